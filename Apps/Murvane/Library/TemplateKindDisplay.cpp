// The fixed display attributes of the meeting types.
#include "Murvane/Library/TemplateKindDisplay.h"

#include "Murvane/Localization/Localization.h"

namespace murvane::TemplateKindDisplay {

namespace TemplateKindDisplayFile {

// Reads the attributes of every kind from one constant table whose row number is the kind's
// numeric value. of() does the lookup, and the public functions turn its row into localisation
// keys, localised text, an emoji or a translucent colour. The e-mail option's title stands apart
// from the table and comes from a switch.
struct KindDisplay
{
    const char *keySuffix;
    const char *emoji;
    QRgb group;
};

constexpr QRgb groupA = 0x22657D;
constexpr QRgb groupB = 0x5A28A5;
constexpr QRgb groupC = 0x5A4B62;
constexpr QRgb groupD = 0x3B56C3;
constexpr QRgb groupE = 0x6CC53C;

// In the order of the kinds.
constexpr KindDisplay kinds[] = {
        {"regular", "\U0001F4DD", groupA},
        {"one", "\U0001F465", groupA},
        {"weekly", "\U0001F5D3\uFE0F", groupA},
        {"brainstorm", "\U0001F4A1", groupA},
        {"kickOff", "\U0001F94A", groupA},
        {"sync", "\U0001F517", groupB},
        {"planning", "\U0001F3C3\u200D\u2642\uFE0F", groupB},
        {"standUp", "\U0001F9CD", groupB},
        {"retrospective", "\U0001F4FC", groupB},
        {"account", "\U0001F5C3\uFE0F", groupC},
        {"discovery", "\U0001F468\u200D\U0001F4BB", groupC},
        {"existing", "\U0001F486", groupC},
        {"pipeline", "\U0001F58A\uFE0F", groupC},
        {"advisory", "\u2754", groupD},
        {"board", "\U0001F4AA", groupD},
        {"current", "\U0001F4B8", groupD},
        {"initial", "\U0001FAF0", groupD},
        {"demo", "\U0001F468\u200D\U0001F4BB", groupE},
        {"troubleshooting", "\U0001F527", groupE},
        {"interview", "\U0001F5E3\uFE0F", groupE},
        {"onboarding", "\u26F5", groupE},
};
// Catches a row added or dropped without this count being changed, but not two rows in the wrong
// order: those would swap their texts, emoji and colours unnoticed.
static_assert(std::size(kinds) == 21);

const KindDisplay &of(Authorized::TemplateKind kind)
{
    const auto index = std::size_t(kind);
    // Value 5 gives the sync row; 21 or more, or a negative value made huge by the unsigned
    // conversion, gives row 0, regular.
    return kinds[index < std::size(kinds) ? index : 0];
}

} // namespace TemplateKindDisplayFile

using namespace TemplateKindDisplayFile;

QString titleKey(Authorized::TemplateKind kind)
{
    return QStringLiteral("template.kind.") + QString::fromUtf8(of(kind).keySuffix);
}

QString descriptionKey(Authorized::TemplateKind kind)
{
    return QStringLiteral("template.kind.description.") + QString::fromUtf8(of(kind).keySuffix);
}

QString title(Authorized::TemplateKind kind)
{
    return localized(titleKey(kind));
}

QString emoji(Authorized::TemplateKind kind)
{
    return QString::fromUtf8(of(kind).emoji);
}

QColor color(Authorized::TemplateKind kind)
{
    // The group constants leave the alpha byte at zero. fromRgb ignores that byte and yields an
    // opaque colour, so the opacity has to be set afterwards.
    QColor color = QColor::fromRgb(of(kind).group);
    color.setAlphaF(0.6f);
    return color;
}

QString title(Authorized::ParticipantsEmail option)
{
    switch (option) {
    case Authorized::ParticipantsEmail::off:
        return localized(QStringLiteral("settings.recording.participants_email.off"));
    case Authorized::ParticipantsEmail::internal:
        return localized(QStringLiteral("settings.recording.participants_email.internal"));
    case Authorized::ParticipantsEmail::everyone:
        return localized(QStringLiteral("settings.recording.participants_email.everyone"));
    }
    // Reached only by a value that is none of the three enumerators; the title is then a null
    // string.
    return {};
}

} // namespace murvane::TemplateKindDisplay
