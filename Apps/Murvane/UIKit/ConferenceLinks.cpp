// Provider types and duplicate-link removal.
#include "Murvane/UIKit/ConferenceLinks.h"

#include <array>

namespace murvane {

namespace {

// The kind is a template argument, so each instantiation is a plain function whose address fits
// the table's `make` pointer, which has no parameter for the kind.
template<ConferenceDataType Type>
std::optional<ConferenceData> makeConference(const QUrl &url, const std::optional<QString> &email,
                                             const std::optional<QString> &eventId)
{
    return ConferenceData::make(Type, url, email, eventId);
}

template<ConferenceDataType Type>
QString conferenceDisplayName()
{
    return ConferenceDataTypes::typeName(Type);
}

template<ConferenceDataType Type>
constexpr ConferenceDataProvider provider(const char *name)
{
    return {Type, name, &makeConference<Type>, &conferenceDisplayName<Type>};
}

const std::array<ConferenceDataProvider, 10> providers = {
    provider<ConferenceDataType::around>("ConferenceDataAround"),
    provider<ConferenceDataType::bluejeans>("ConferenceDataBlueJeans"),
    provider<ConferenceDataType::google>("ConferenceDataGoogle"),
    provider<ConferenceDataType::jitsi>("ConferenceDataJitsi"),
    provider<ConferenceDataType::skype>("ConferenceDataSkype"),
    provider<ConferenceDataType::teams>("ConferenceDataTeams"),
    provider<ConferenceDataType::webex>("ConferenceDataWebex"),
    provider<ConferenceDataType::whereby>("ConferenceDataWhereby"),
    provider<ConferenceDataType::workplace>("ConferenceDataWorkplace"),
    provider<ConferenceDataType::zoom>("ConferenceDataZoom"),
};

} // namespace

const ConferenceDataProvider &dataType(ConferenceDataType type)
{
    for (const ConferenceDataProvider &entry : providers) {
        if (entry.type == type)
            return entry;
    }
    // Reaching this point is undefined behaviour, so every kind passed in needs a row in the
    // table; adding a row also means raising the array's size.
    Q_UNREACHABLE();
}

QList<ConferenceData> removingDuplicateLinks(const QList<ConferenceData> &links)
{
    QList<ConferenceData> result;
    for (const ConferenceData &link : links) {
        const QString text = link.joinURL().toString(QUrl::FullyEncoded);
        // Both texts are fully encoded, so they compare in the same form. The size test is strict:
        // an identical link is no extension, and the one kept first stays.
        const auto extended = std::find_if(result.cbegin(), result.cend(), [&](const ConferenceData &kept) {
            const QString keptText = kept.joinURL().toString(QUrl::FullyEncoded);
            return kept.type() == link.type() && keptText.size() < text.size() && text.startsWith(keptText);
        });
        if (extended != result.cend()) {
            // Copied out before the removal, because `removeIf` invalidates the iterator
            // `extended`.
            const QUrl replaced = extended->joinURL();
            result.removeIf([&](const ConferenceData &kept) { return kept.joinURL() == replaced; });
        }
        // Removing a shorter link has just freed its type, so the longer one passes this test and
        // is appended. With Zoom "a", Teams "b", Zoom "a?p=1" the result is Teams "b", Zoom
        // "a?p=1"; a second Zoom link "c" would be dropped instead.
        const bool hasType = std::any_of(result.cbegin(), result.cend(),
                                         [&](const ConferenceData &kept) { return kept.type() == link.type(); });
        if (!hasType)
            result.append(link);
    }
    return result;
}

} // namespace murvane
