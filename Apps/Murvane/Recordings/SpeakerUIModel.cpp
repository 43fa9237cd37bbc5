// One transcript speaker as the views show it.
#include "Murvane/Recordings/SpeakerUIModel.h"

#include "Murvane/Localization/Localization.h"

#include "MurvaneFeatureFlags/ClientSettingsValues.h"

#include <QLocale>

namespace murvane::MurvaneModelsUI {

namespace {
std::shared_ptr<DynamicColor> speakerPaletteColor(int index)
{
    const QList<QColor> &palette = Speaker::speakerPalette();
    const int count = int(palette.size());
    return contrastAdjusted(palette.at(((index % count) + count) % count));
}
} // namespace

const QList<QColor> &Speaker::speakerPalette()
{
    // Made once for the whole process; a function-local static is safe to initialise from any thread.
    static const QList<QColor> palette{QColor(0xD7, 0x2A, 0x2A), QColor(0xB9, 0x24, 0x85), QColor(0x6A, 0x3D, 0xEC),
                                       QColor(0x13, 0x8A, 0xF2), QColor(0x11, 0x96, 0x73), QColor(0xF8, 0xA3, 0x00),
                                       QColor(0xE8, 0x7A, 0x00), QColor(0x90, 0x42, 0x0F), QColor(0x70, 0x77, 0x7D),
                                       QColor(0x40, 0x45, 0x49)};
    return palette;
}

Speaker::Speaker(QString id, QString name, int colorIndex)
    : id(std::move(id))
    , name(std::move(name))
    , m_color(speakerPaletteColor(colorIndex))
{
}

Speaker::Speaker(const Authorized::MurvaneAnalysis::Speaker &speaker, int index)
    : id(speaker.id)
    , name(speaker.name)
    , m_color(speakerPaletteColor(index))
{
    const std::optional<ClientSettings::SpeakersConfig> config = ClientSettings::speakersConfig();
    if (config && config->placeholder_label.value_or(false))
        placeholderIndex = speaker.placeholderIndex;
    using Source = Authorized::MurvaneAnalysis::Speaker::NameSource;
    m_isUnnamed = speaker.placeholderIndex.has_value() || speaker.source == Source::placeholder;
}

QString Speaker::displayName() const
{
    if (!placeholderIndex)
        return name;
    // The text is a format of one integer: the placeholder number itself, no offset added.
    return placeholderLabel(localized(QStringLiteral("recording.detail.transcript.unknown_participant")),
                            *placeholderIndex);
}

QString Speaker::placeholderLabel(const QString &format, qint64 index)
{
    if (!format.contains(QLatin1String("%1")))
        return format;
    // As "%d" writes it in that locale: its digits, no group separators.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return format.arg(locale.toString(index));
}

} // namespace murvane::MurvaneModelsUI
