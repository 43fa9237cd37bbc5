// The chats against the development backend `make run` starts, as its own process: a new global
// chat joins the history and is renamed, "@de" aims it at the design review, a recording's chat
// shows its commands, and a copilot note is stored with the recording.
#include "../Chat/ChatTestSupport.h"
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/DevBackendProcess.h"

#include "Murvane/Chat/CopilotChatViewModel.h"
#include "Murvane/GlobalChat/GlobalChatView.h"
#include "Murvane/GlobalChat/GlobalChatViewModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace globalchatdevbackendtests {

using namespace murvane;
using namespace murvane::test;
using namespace murvane::test::chat;

// Runs a global chat, a recording's chat and a copilot note against a live backend, so the answers
// are real and the tests assert their shape, not their wording. The first test carries one view
// model through history, scope search, send and rename, with later steps resting on what earlier
// ones left in it; the second works on the recording rec-design. Replies come in through the Qt
// event loop, so results are read after a wait on the model's state. get() then asks the backend
// itself, past the models, whether a scope or a note was stored.
class GlobalChatDevBackendTest : public SignedInDevBackendTest
{
public:
    // The body of a GET, as text.
    QByteArray get(const QString &path)
    {
        // The callers' paths have no leading slash, so QUrl resolves them below the API address's
        // own path; a leading slash would replace that path.
        QNetworkRequest request(dev.api.resolved(QUrl(path)));
        request.setRawHeader("Authorization", "Bearer " + dev.token.toUtf8());
        QNetworkReply *reply = network.get(request);
        waitUntil([&] { return reply->isFinished(); }, 60000);
        const QByteArray body = reply->readAll();
        // A reply from QNetworkAccessManager::get() belongs to the caller. The body is copied out
        // first, and deleteLater() leaves the deletion to the event loop.
        reply->deleteLater();
        return body;
    }

    QNetworkAccessManager network;
    FakeSystemActivity activity;
    // Built from `activity`, so it has to be declared after it: members are constructed in this
    // order and destroyed in the reverse.
    ScopedSystemActivity scopedActivity{activity};
};

TEST_F(GlobalChatDevBackendTest, ANewScopedChatJoinsTheHistoryAndIsRenamed)
{
    GlobalChat::ViewModel model(client, nullptr);
    model.historyModel()->loadChats();
    ASSERT_TRUE(waitUntil([&] { return !model.historyModel()->chats().isEmpty() && !model.historyModel()->isLoading(); }, 60000));
    // The backend's history is not empty to begin with, so the new chat shows as one more than
    // this count.
    const qsizetype before = model.historyModel()->chats().size();

    // "@de" finds the design review on the backend; picking it aims the chat there.
    model.updateDraft(QStringLiteral("What did we decide @de"));
    ASSERT_TRUE(model.showScopePicker());
    model.searchRecordings(model.scopeFilterText());
    ASSERT_TRUE(waitUntil([&] {
        const QList<GlobalChat::RecordingChoice> &found = model.scopeRecordingResults();
        return std::any_of(found.cbegin(), found.cend(), [](const auto &c) { return c.id == QStringLiteral("rec-design"); });
    }, 60000));
    for (const GlobalChat::RecordingChoice &choice : model.scopeRecordingResults())
        if (choice.id == QStringLiteral("rec-design"))
            model.addScope(GlobalChat::ScopeOption::recording(choice.id, choice.title));
    EXPECT_EQ(model.draftText(), QStringLiteral("What did we decide"));

    ASSERT_TRUE(model.send(model.draftText()));
    // The chat has no id until the backend gives it one, and both the read through get() and the
    // check of the rename need it.
    ASSERT_TRUE(waitUntil([&] { return model.selectedChatId().has_value(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return model.historyModel()->chats().size() == before + 1; }, 60000));
    ASSERT_TRUE(waitUntil([&] {
        return !model.chatModel()->streamingMessage() && !model.chatModel()->streamingService()->isStreaming();
    }, 60000));
    const QStringList seen = transcript(model.chatModel()->messages());
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen.last().startsWith(QStringLiteral("assistant: ")));
    EXPECT_GT(seen.last().size(), QStringLiteral("assistant: ").size());
    const QString id = *model.selectedChatId();
    EXPECT_TRUE(get(QStringLiteral("chat/") + id).contains("rec-design")) << "the chat keeps its scope";

    model.renameChat(QStringLiteral("Launch decisions"));
    // The wait looks for the id and the title together, so another chat with this title cannot
    // satisfy it.
    ASSERT_TRUE(waitUntil([&] {
        for (const Authorized::ChatPreviewResponse &chat : model.historyModel()->chats())
            if (chat.id == id && chat.title == QStringLiteral("Launch decisions"))
                return true;
        return false;
    }, 60000));
}

TEST_F(GlobalChatDevBackendTest, ARecordingsChatShowsItsCommandsAndACopilotNoteIsStored)
{
    Chat::RecordingViewModel recording(client, QStringLiteral("rec-design"));
    recording.fetchChatStatus(true);
    ASSERT_TRUE(waitUntil([&] { return recording.commands().has_value() && !recording.messages().isEmpty(); }, 60000));
    EXPECT_FALSE(recording.commands()->isEmpty());
    ASSERT_TRUE(recording.messages().last()->currentCommands());
    EXPECT_FALSE(recording.messages().last()->currentCommands()->isEmpty());

    Chat::CopilotViewModel copilot(client);
    copilot.setRecordingId(QStringLiteral("rec-design"));
    copilot.setSelectedMode(Authorized::CopilotMode{Chat::CopilotViewModel::noteTakerModeId});
    const QString text = QStringLiteral("Remember to send the onboarding deck");
    ASSERT_TRUE(copilot.sendMessage(text));
    // An empty queue alone would not do, as a note may still be on its way; both have to hold
    // before the reply is read.
    ASSERT_TRUE(waitUntil([&] { return !copilot.noteSubmissionInFlight() && copilot.noteSubmissionQueue().isEmpty(); }, 60000));
    EXPECT_EQ(transcript(copilot.messages()).last(), QStringLiteral("assistant: ") + localized(QStringLiteral("chat.note_saved")));
    EXPECT_TRUE(get(QStringLiteral("recording/rec-design")).contains(text.toUtf8()));
}

} // namespace globalchatdevbackendtests
