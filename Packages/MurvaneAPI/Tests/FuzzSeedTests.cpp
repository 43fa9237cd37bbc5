// The seed answers of the backend-model fuzz targets: each one decodes as the model it is for. A
// seed that fails at its first field (a date in a form the decoder refuses, a key the model
// requires) leaves the fuzzer mutating the envelope while the model's own decoder sees nothing.
#include "LibraryTestSupport.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Anonymous/AnonymousAuth.h"
#include "MurvaneAPI/Authorized/ActionItem.h"
#include "MurvaneAPI/Authorized/AuthorizedFolders.h"
#include "MurvaneAPI/Authorized/AuthorizedSlack.h"
#include "MurvaneAPI/Authorized/AuthorizedTeams.h"
#include "MurvaneAPI/Authorized/AuthorizedTemplates.h"
#include "MurvaneAPI/Authorized/AuthorizedWorkspaces.h"
#include "MurvaneAPI/Authorized/Connector.h"
#include "MurvaneAPI/Authorized/Recap.h"
#include "MurvaneAPI/Authorized/User/API/UserCalendars.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"

#include <QDir>
#include <QFile>

using namespace murvane;
using namespace murvane::Authorized;

namespace {

// Each instantiation has the same signature whatever the model, so the table below can hold models
// of different types as plain function pointers. An empty optional means the body decoded;
// otherwise the optional holds the text of the decoding error.
template<typename T>
std::optional<QString> decodingFailure(const QByteArray &body)
{
    const auto decoded = decodeApiResult<T>(body);
    if (decoded)
        return std::nullopt;
    // error() is dereferenced here, which is valid because the success case has already returned.
    return QString::fromStdString(decoded.error()->what());
}

TEST(FuzzSeedTest, EverySeedDecodesAsTheModelItIsFor)
{
    const QString corpus = qEnvironmentVariable("MURVANE_FUZZ_CORPUS");
    // The test stops here when the variable is unset, because an empty QDir path means the current
    // directory and the seeds would then be looked up wherever the test was started.
    ASSERT_FALSE(corpus.isEmpty()) << "run through CTest, which names the corpus folder";
    using Decode = std::optional<QString> (*)(const QByteArray &);
    // Each row pairs a path below the corpus folder, target folder first, with the decoder of the
    // model that seed is for. The corpus folder is not scanned, so a new seed is checked once it
    // has a row here.
    const struct
    {
        const char *seed;
        Decode decode;
    } seeds[] = {
            {"fuzz_api_view_models/connectors-response", decodingFailure<ConnectorsResponse>},
            {"fuzz_api_view_models/connectors-list", decodingFailure<QList<Connector>>},
            {"fuzz_api_view_models/slack-recipients", decodingFailure<SlackRecipientsResponse>},
            {"fuzz_api_view_models/team", decodingFailure<Team>},
            {"fuzz_api_view_models/teams", decodingFailure<QList<TeamSummary>>},
            {"fuzz_api_view_models/team-members", decodingFailure<QList<TeamMember>>},
            {"fuzz_api_view_models/folders", decodingFailure<QList<Folder>>},
            {"fuzz_api_view_models/templates", decodingFailure<QList<Template>>},
            {"fuzz_api_view_models/recaps", decodingFailure<QList<Recap>>},
            {"fuzz_api_view_models/workspace", decodingFailure<Workspace>},
            {"fuzz_api_view_models/workspaces", decodingFailure<QList<WorkspaceSummary>>},
            {"fuzz_api_view_models/workspace-seat", decodingFailure<WorkspaceSeat>},
            {"fuzz_api_view_models/action-items", decodingFailure<QList<ActionItem>>},
            {"fuzz_api_view_models/action-item", decodingFailure<ActionItem>},
            {"fuzz_api_models/token", decodingFailure<MurvaneToken>},
            {"fuzz_api_models/credentials", decodingFailure<UserCredentials>},
            {"fuzz_api_models/user", decodingFailure<MurvaneUser>},
            {"fuzz_api_models/calendar", decodingFailure<CalendarRes>},
            {"fuzz_api_models/seed-08", decodingFailure<MurvaneRecording>},
            {"fuzz_api_models/seed-09", decodingFailure<QList<MurvaneRecording>>},
    };
    for (const auto &seed : seeds) {
        // The loop shares its assertions between all rows, so the trace is what names the seed in
        // a failure message.
        SCOPED_TRACE(seed.seed);
        QFile file(QDir(corpus).filePath(QString::fromLatin1(seed.seed)));
        // A seed that cannot be opened ends the whole test, and the rows after it are not tried. A
        // seed that opens but does not decode is reported by the EXPECT below and the loop goes
        // on.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
        const std::optional<QString> failure = seed.decode(file.readAll());
        EXPECT_FALSE(failure) << failure.value_or(QString()).toStdString();
    }
}

} // namespace
