// The backend answers the workspace views read: connectors (and the rows built from them), Slack
// recipients, teams, folders, templates, recaps, action items, workspaces and the payloads of push
// events. Any body decodes as each model or fails with a decoding error; a decoded model written
// back and read again is written the same; equal connectors hash the same.
#include "ApiRoundTrip.h"
#include "FuzzSupport.h"

#include "MurvaneAPI/Authorized/ActionItem.h"
#include "MurvaneAPI/Authorized/AuthorizedFolders.h"
#include "MurvaneAPI/Authorized/AuthorizedPrepNotes.h"
#include "MurvaneAPI/Authorized/AuthorizedSlack.h"
#include "MurvaneAPI/Authorized/AuthorizedTeams.h"
#include "MurvaneAPI/Authorized/AuthorizedTemplates.h"
#include "MurvaneAPI/Authorized/AuthorizedWorkspaces.h"
#include "MurvaneAPI/Authorized/Connector.h"
#include "MurvaneAPI/Authorized/ConnectorRow.h"
#include "MurvaneAPI/Authorized/Recap.h"

using namespace murvane;

namespace {

// The rows of every export service, and the accounts its menu offers, from any decoded list.
void connectorRowsHold(const QList<Authorized::Connector> &connectors)
{
    for (const Authorized::Connector &connector : connectors) {
        const auto again = decodeApiResult<Authorized::Connector>(
                QJsonDocument(QJsonObject{{QStringLiteral("data"), connector.encode()}}).toJson(QJsonDocument::Compact));
        fuzz::check(again && *again == connector, "a connector reads back equal", fuzz::compact(connector.encode()));
        fuzz::check(Authorized::qHash(*again) == Authorized::qHash(connector), "equal connectors hash the same",
                    fuzz::compact(connector.encode()));
    }
    for (const Authorized::IntegrationProvider service : Authorized::ConnectorRow::exportServices()) {
        const std::optional<Authorized::ConnectorRow> row = Authorized::ConnectorRow::make(service, connectors);
        if (row)
            (void)Authorized::qHash(*row);
        const QList<std::optional<Authorized::Connector>> accounts
                = Authorized::ConnectorRow::exportAccounts(service, connectors);
        fuzz::check(!accounts.isEmpty(), "an export menu offers at least one entry");
        (void)Authorized::ConnectorRow::isConnected(service, connectors);
    }
}

// A push event's payload: its type and recording read from any object, or nothing.
void pushPayloadHolds(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return;
    const QVariantMap payload = document.object().toVariantMap();
    (void)Authorized::pushEventType(payload);
    (void)Authorized::pushRecordingId(payload);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    if (const auto response = fuzz::roundTripModel<Authorized::ConnectorsResponse>(body))
        connectorRowsHold(response->connectors);
    if (const auto connectors = fuzz::roundTripModel<QList<Authorized::Connector>>(body))
        connectorRowsHold(*connectors);
    fuzz::roundTripModel<Authorized::SlackRecipientsResponse>(body);
    fuzz::roundTripModel<Authorized::Team>(body);
    fuzz::roundTripModel<QList<Authorized::TeamSummary>>(body);
    fuzz::roundTripModel<QList<Authorized::TeamMember>>(body);
    fuzz::roundTripModel<QList<Authorized::Folder>>(body);
    fuzz::roundTripModel<QList<Authorized::Template>>(body);
    fuzz::roundTripModel<QList<Authorized::Recap>>(body);
    fuzz::roundTripModel<Authorized::Workspace>(body);
    fuzz::roundTripModel<QList<Authorized::WorkspaceSummary>>(body);
    fuzz::roundTripModel<Authorized::WorkspaceSeat>(body);
    // Action items are only read.
    (void)decodeApiResult<QList<Authorized::ActionItem>>(body);
    (void)decodeApiResult<Authorized::ActionItem>(body);
    pushPayloadHolds(body);
    return 0;
}
