// The error model: domains, descriptions, copy-on-write, chains and status codes.
#include "MurvaneLog/Log.h"
#include "MurvaneLog/Result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace murvane;
using Log::Domain;

namespace murvane {
// Which storage an error holds: copies share it until one of them changes.
struct CommonErrorTestPeer
{
    // Checks what callers may rely on in errors, messages and log calls: the domain taken from a
    // source path, copy-on-write storage, searches along underlying errors, and masked values
    // staying out of redacted text. CommonErrorTestPeer exposes the address of an error's storage,
    // so tests can tell a shared copy from a detached one, which equal contents would not show.
    // Expected texts are written out in full, so a change in separators, masks or order fails
    // here.
    static const void *storage(const CommonError &error) { return error.m_storage.get(); }
};
} // namespace murvane

namespace {
// Only the path varies between cases; the function, line and column are fixed fillers.
Log::SourceCodeLocation locationIn(const char *path)
{
    return {path, "f()", 1, 1};
}
} // namespace

TEST(ErrorModel, DomainComesFromTheModuleOfTheFile)
{
    struct Case { const char *path; Domain domain; qint64 code; };
    // The directory below "Sources" names the module, however deep the file lies:
    // MurvaneWhisper/Deep/Er/Kernels.cpp still gives recognition. MurvaneRecording is recognised
    // without a "Sources" parent, and both app layouts map to app. Unlisted modules, a bare file
    // name and an empty path fall back to unknown with code -1.
    const Case cases[] = {
        {"/src/Packages/MurvaneAPI/Sources/MurvaneAPI/Client.cpp", Domain::api, 25000},
        {"/src/MacOS/Main/AppDelegate.cpp", Domain::app, 0},
        {"../../../../../Apps/Murvane/Main/AppDelegate.cpp", Domain::app, 0},
        {"/src/Apps/MurvaneMenu/HelperMenu.cpp", Domain::unknown, -1},
        {"/src/Packages/MurvaneKit/Sources/MurvaneCore/Tokens.cpp", Domain::unknown, -1},
        {"Loose.cpp", Domain::unknown, -1},
        {"/src/Packages/Murvane/Sources/MurvaneWhisper/Deep/Er/Kernels.cpp", Domain::recognition, 300},
        {"/src/Packages/MurvanePlatform/Clock/Clock.cpp", Domain::unknown, -1},
        {"/MurvaneRecording/Recorder.cpp", Domain::recording, 500},
        {"", Domain::unknown, -1},
    };
    for (const auto &c : cases) {
        // No domain is passed, so the location alone has to supply it.
        CommonError error("boom", {}, locationIn(c.path));
        EXPECT_EQ(error.domain(), c.domain) << c.path;
        EXPECT_EQ(error.errorCode(), c.code) << c.path;
        // A message logged from the file lands in the same domain.
        const Log::Event event(Log::Message("x"), Log::Level::info, std::nullopt, false, std::nullopt,
                               locationIn(c.path));
        EXPECT_EQ(event.domain, c.domain) << c.path;
    }
    // The module name can also be looked up directly, without a path.
    EXPECT_EQ(Log::domainForModule(u"Murvane_AI_Internal"), Domain::app);
    EXPECT_EQ(Log::Error("x").errorCode(), 15000);
}

TEST(ErrorModel, FullDescriptionJoinsPartsWithFullStops)
{
    // Parts are joined with ". ", the help anchor ahead of the recovery suggestion. After a part
    // that already ends in a full stop nothing is inserted, not even a space, as the last case
    // fixes.
    EXPECT_EQ(CommonError("Upload failed").fullDescription(), "Upload failed");
    EXPECT_EQ(CommonError("Upload failed", {.helpAnchor = Log::Message("See help"), .recoverySuggestion = Log::Message("Try again")})
                  .fullDescription(),
              "Upload failed. See help. Try again");
    EXPECT_EQ(CommonError("Upload failed.", {.recoverySuggestion = Log::Message("Try again")}).fullDescription(),
              "Upload failed.Try again");
}

TEST(ErrorModel, CopiesDoNotShareChanges)
{
    CommonError first("original");
    CommonError second = first;
    // Equal addresses show that copying did not duplicate the contents; the setter below must
    // detach second and leave first as it was.
    EXPECT_EQ(CommonErrorTestPeer::storage(first), CommonErrorTestPeer::storage(second));
    second.setFailureReason("changed");
    EXPECT_EQ(first.failureReason().plainText(), "original");
    EXPECT_EQ(second.failureReason().plainText(), "changed");
    CommonError third = first;
    // Setting a value equal to the current one must not detach the copy.
    third.setDomain(first.domain()); // unchanged value: no copy
    EXPECT_EQ(CommonErrorTestPeer::storage(first), CommonErrorTestPeer::storage(third));
}

TEST(ErrorModel, WhatStaysValidWhileOtherThreadsAskForIt)
{
    // One error shared by several threads (as an ErrorPtr is): every answer of what() stays
    // readable and right while the others ask too.
    const auto shared = std::make_shared<const CommonError>(Log::message("Upload of chunk ", 7, " failed"));
    std::vector<std::thread> threads;
    // Threads count mismatches here and the check follows after joining, so 4 × 2000 = 8000
    // answers are judged by a single expectation.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const char *text = shared->what();
                if (std::strcmp(text, "Upload of chunk 7 failed") != 0)
                    ++wrong;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);

    // what() is asked once before the change on purpose: a text kept from that first call must not
    // be returned after the setter. The assignment below checks the same for a target that has
    // already answered.
    CommonError changed("before");
    EXPECT_STREQ(changed.what(), "before");
    changed.setFailureReason("after");
    EXPECT_STREQ(changed.what(), "after");
    CommonError assigned("x");
    EXPECT_STREQ(assigned.what(), "x");
    assigned = changed;
    EXPECT_STREQ(assigned.what(), "after");
}

TEST(ErrorModel, CancellationIsFoundThroughSystemErrorsOnly)
{
    // The cancellation sits two levels down, outer to inner to urlCancel, and is found through
    // underlyingError. The PlatformError "other" holds the same error in its list, yet does not
    // count as cancelled.
    auto urlCancel = makeErrorPtr(PlatformError(PlatformError::urlErrorDomain, PlatformError::urlErrorCancelled));
    CommonError inner("inner", {.underlyingError = urlCancel});
    CommonError outer("outer", {.underlyingError = makeErrorPtr(inner)});
    EXPECT_TRUE(isCancellation(outer));
    PlatformError plain("other", 1, {}, {urlCancel});
    EXPECT_FALSE(isCancellation(plain));
    EXPECT_TRUE(isCancellation(CancellationError()));
}

TEST(ErrorModel, HttpStatusCodeIsSearchedAlongTheChain)
{
    // "abc" is not a number, so the search passes over middle and takes 503 from the error beneath
    // it. With no digits and nothing underneath, the result is nullopt.
    CommonError deep("Server returned HTTP 503");
    CommonError middle("Server returned HTTP abc", {.underlyingError = makeErrorPtr(deep)});
    EXPECT_EQ(middle.httpStatusCode(), 503);
    EXPECT_EQ(CommonError("Server returned HTTP ").httpStatusCode(), std::nullopt);
}

TEST(ErrorModel, AttachmentsOfTheChainOuterFirst)
{
    auto a = std::make_shared<Log::Attachment>("a", QByteArray("1"), Log::Attachment::ContentType::json);
    auto b = std::make_shared<Log::Attachment>("b", QByteArray("2"), Log::Attachment::ContentType::json);
    auto c = std::make_shared<Log::Attachment>("c", QByteArray("3"), Log::Attachment::ContentType::json);
    CommonError inner("inner", {.attachments = {b, c}});
    // The outer error's own attachment comes first, then those of inner in their given order: a,
    // b, c.
    CommonError outer("outer", {.underlyingError = makeErrorPtr(inner), .attachments = {a}});
    const auto all = outer.allAttachments();
    // A fatal check, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0]->name(), "a");
    EXPECT_EQ(all[2]->name(), "c");
}

TEST(LogMessage, RedactedTextNeverHoldsTheMaskedValue)
{
    const Log::Message message = Log::message("id=", Log::redact(QStringLiteral("12345")), " ok=", true, " n=", 42);
    // The five characters of "12345" become four signs, so the mask does not give away the length.
    // Values not wrapped in redact stay readable in both texts.
    EXPECT_EQ(message.plainText(), "id=12345 ok=true n=42");
    EXPECT_EQ(message.redactedText(), "id=#### ok=true n=42");
    // A list is masked element by element: three numbers give three dashes pairs, so the count
    // remains visible.
    EXPECT_EQ(Log::message(Log::redact(QList<int>{1, 2, 3}, Log::Mask::dash(2))).redactedText(), "--, --, --");
    // An empty literal still makes one fragment, so callers can't take a fragment count of one as
    // a sign of text; isEmpty answers that.
    EXPECT_EQ(Log::Message("").fragments().size(), 1);
    EXPECT_TRUE(Log::message("", QString()).isEmpty());
}

TEST(LogMessage, UsernameIsMaskedOnlyAsAWholePathComponent)
{
    const auto text = [](const QString &path) {
        return Log::Message(Log::redactUsername(path, "tester", Log::Mask::underline())).redactedText();
    };
    // "tester" is masked as a directory but kept inside "testers.m4a". Case is ignored, and a text
    // consisting of the name alone is masked too.
    EXPECT_EQ(text("/Users/tester/Music/testers.m4a"), "/Users/____/Music/testers.m4a");
    EXPECT_EQ(text("/Users/TESTER/x"), "/Users/____/x");
    EXPECT_EQ(text("tester"), "____");
    EXPECT_EQ(text("/Users/testers/x"), "/Users/testers/x");
}

TEST(LogMessage, SetsGeometryAndOptionalUserPathsInterpolate)
{
    // A set has no fixed order, so this one holds a single element and the next masks its elements
    // alike; neither result depends on the order.
    EXPECT_EQ(Log::message("{", QSet<int>{7}, "}").plainText(), "{7}");
    // Three elements give two masks: the empty string is left out along with its separator.
    EXPECT_EQ(Log::message(Log::redact(QSet<QString>{"a", "b", ""}, Log::Mask::dash(1))).redactedText(), "-, -");
    EXPECT_EQ(Log::message(QPointF(1.5, 2), " ", QSizeF(640, 480), " ", QRect(0, 0, 10, 20)).plainText(),
              "(1.5, 2) (640, 480) (0, 0, 10, 20)");
    // A point is masked as one value, not per coordinate.
    EXPECT_EQ(Log::message("at ", Log::redact(QPointF(1, 2))).redactedText(), "at ####");

    const QString user = Log::currentUserName();
    // With an empty name the path would have no component to mask, and the expectations below
    // would mean nothing.
    ASSERT_FALSE(user.isEmpty());
    // redactUsername gets no name here and masks the current user's; "nowhere" is the text for an
    // absent path and plays no part while the path is present.
    const std::optional<QString> path = QString(QStringLiteral("/home/") + user + QStringLiteral("/notes.m4a"));
    EXPECT_EQ(Log::message("at ", Log::redactUsername(path, "nowhere")).redactedText(), "at /home/____/notes.m4a");
    EXPECT_EQ(Log::message("at ", Log::redactUsername(path, "nowhere")).plainText(), "at " + *path);
    // The fallback text appears as written, even with a mask given.
    EXPECT_EQ(Log::message("at ", Log::redactUsername(std::optional<QString>(), "nowhere", Log::Mask::hash()))
                      .redactedText(),
              "at nowhere");
    // An absent path with an empty fallback adds no fragment, leaving just "at ".
    EXPECT_EQ(Log::message("at ", Log::redactUsername(std::optional<QUrl>(), "")).fragments().size(), 1);
}

TEST(LogMessage, TimeFormatUsesTheTwelveHourClockWithoutMarker)
{
    // Hour 0 reads as 12 and hour 23 as 11, with no AM or PM, so the text alone does not tell
    // morning from evening. Milliseconds are padded to three digits: 5 gives ".005".
    EXPECT_EQ(Log::timeFormat(QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0, 5), Qt::UTC)), "12:00:00.005");
    EXPECT_EQ(Log::timeFormat(QDateTime(QDate(2026, 1, 1), QTime(23, 59, 59, 999), Qt::UTC)), "11:59:59.999");
}

TEST(LogEntryPoints, ErrorFormReturnsTheErrorAndConfigureRunsFirst)
{
    CommonError error("kept");
    bool configured = false;
    CommonError returned = Log::error(error, true, [&](Log::Event &event) {
        configured = true;
        // The `true` passed to Log::error is already in the event when the closure sees it, and
        // the closure may still change the level.
        EXPECT_TRUE(event.submitToServer);
        event.level = Log::Level::debug;
    });
    EXPECT_TRUE(configured);
    // Log::error hands back the same storage, not a rebuilt error, so a caller can log and return
    // the failure in one expression, as the next line does in two steps.
    EXPECT_EQ(CommonErrorTestPeer::storage(returned), CommonErrorTestPeer::storage(error));
    Result<int> result = failure(returned);
    EXPECT_FALSE(result.has_value());
}
