// Provider types of meeting links: from a provider kind to the operations of its type, and the
// reduction of a list of recognised links to one link per provider.
#pragma once

#include "MurvaneCore/ConferenceData.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace murvane {

// The type-level operations of one provider's meeting links.
struct ConferenceDataProvider
{
    ConferenceDataType type;
    // The type's name ("ConferenceDataZoom").
    const char *typeName;
    // The provider's recogniser: nothing when the URL is not one of its meeting links.
    std::optional<ConferenceData> (*make)(const QUrl &url, const std::optional<QString> &email,
                                          const std::optional<QString> &eventId);
    // The provider's display name ("Zoom").
    QString (*displayName)();
};

// The provider type that handles a kind: a fixed table, one distinct type per kind.
const ConferenceDataProvider &dataType(ConferenceDataType type);

// At most one link per provider type: the first of each type stays unless a later link of that
// type extends it (its text starts with the kept link's text and is longer), in which case the
// later link takes its place at the end. The input is not changed.
[[nodiscard]] QList<ConferenceData> removingDuplicateLinks(const QList<ConferenceData> &links);

} // namespace murvane
