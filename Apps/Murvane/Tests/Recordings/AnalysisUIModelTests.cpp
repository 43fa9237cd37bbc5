// The observable analysis of one recording version: what it is built from, which stores tell its
// readers, its callout text and its equality.
#include "Murvane/Recordings/AnalysisUIModel.h"

#include "../Notes/NoteFixtures.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace murvane::test {
namespace {

using MurvaneModelsUI::Analysis;
using Server = Authorized::MurvaneRecording;
using namespace notes;

Server::Transcript analysisTranscript(std::optional<ApiLang> language)
{
    Server::Transcript transcript;
    transcript.blocks = {utterance(QStringLiteral("u1"), QStringLiteral("s1"), 0, QStringLiteral("Hello"))};
    transcript.speakers = QList<MA::Speaker>{{QStringLiteral("s1"), QStringLiteral("Ann"), {}, {}},
                                             {QStringLiteral("s2"), QStringLiteral("Bob"), {}, {}}};
    transcript.language = language;
    transcript.engine = Server::Transcript::Engine::local;
    return transcript;
}

Server::Summary analysisSummary(std::optional<ApiLang> language, QList<Block> blocks = {})
{
    Server::Summary summary;
    summary.blocks = std::move(blocks);
    summary.language = language;
    summary.length = Authorized::SummaryLength::medium;
    return summary;
}

} // namespace

TEST(AnalysisUIModel, WithoutSectionsEverythingIsEmptyOrAbsent)
{
    const Analysis analysis(QStringLiteral("r1"), 7, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(analysis.recordingId(), QStringLiteral("r1"));
    EXPECT_EQ(analysis.recordingVersion(), 7);
    EXPECT_TRUE(analysis.speakers().isEmpty());
    EXPECT_TRUE(analysis.aiNotes().isEmpty());
    EXPECT_TRUE(analysis.transcript().isEmpty());
    EXPECT_TRUE(analysis.notes().isEmpty());
    EXPECT_FALSE(analysis.length());
    EXPECT_FALSE(analysis.language());
    EXPECT_FALSE(analysis.summaryKind());
    EXPECT_FALSE(analysis.engine());
    EXPECT_FALSE(analysis.transcriptEngine());
    EXPECT_EQ(analysis.calloutText(), QString());
}

// The summary's language wins; the transcript's stands in when the summary names none.
TEST(AnalysisUIModel, TheLanguageComesFromTheSummaryElseTheTranscript)
{
    struct Case
    {
        std::optional<ApiLang> summary;
        bool withSummary;
        std::optional<ApiLang> transcript;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
            {std::nullopt, true, ApiLang::en, QStringLiteral("en")},
            {ApiLang::de, true, ApiLang::en, QStringLiteral("de")},
            {std::nullopt, false, ApiLang::fr, QStringLiteral("fr")},
            {std::nullopt, true, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const Analysis analysis(QStringLiteral("r1"), 1, analysisTranscript(c.transcript),
                                c.withSummary ? std::optional(analysisSummary(c.summary)) : std::nullopt, std::nullopt);
        EXPECT_EQ(analysis.language(), c.expected) << (c.expected ? c.expected->toStdString() : "absent");
    }
}

TEST(AnalysisUIModel, SpeakersAreKeyedByIdWithTheirPositions)
{
    const Analysis analysis(QStringLiteral("r1"), 1, analysisTranscript(ApiLang::en), std::nullopt,
                            Server::Notes{{note(QStringLiteral("n1"), QStringLiteral("mine"))}});
    ASSERT_EQ(analysis.speakers().size(), 2);
    EXPECT_EQ(analysis.speakers().value(QStringLiteral("s2"))->name, QStringLiteral("Bob"));
    EXPECT_EQ(analysis.transcript().size(), 1);
    EXPECT_EQ(analysis.transcriptEngine(), Server::Transcript::Engine::local);
    EXPECT_EQ(analysis.notes().size(), 1);
}

// Equal stores are silent, changed ones send their own signal (and the group signal their readers
// follow); a store of speakers always tells.
TEST(AnalysisUIModel, OnlyRealChangesAreToldExceptForSpeakers)
{
    Analysis analysis(QStringLiteral("r1"), 1, analysisTranscript(ApiLang::en),
                      analysisSummary(ApiLang::en, {paragraph(QStringLiteral("p1"), {seg(QStringLiteral("a"))})}),
                      std::nullopt);
    QSignalSpy aiNotes(&analysis, &Analysis::aiNotesChanged);
    QSignalSpy length(&analysis, &Analysis::lengthChanged);
    QSignalSpy language(&analysis, &Analysis::languageChanged);
    QSignalSpy summary(&analysis, &Analysis::summaryChanged);
    QSignalSpy engine(&analysis, &Analysis::transcriptEngineChanged);
    QSignalSpy transcript(&analysis, &Analysis::transcriptChanged);
    QSignalSpy speakers(&analysis, &Analysis::speakersChanged);

    analysis.setAiNotes(analysis.aiNotes());
    analysis.setLength(Authorized::SummaryLength::medium);
    analysis.setLanguage(QStringLiteral("en"));
    analysis.setTranscriptEngine(Server::Transcript::Engine::local);
    EXPECT_EQ(aiNotes.size() + length.size() + language.size() + summary.size() + engine.size() + transcript.size(), 0);

    analysis.setSpeakers(analysis.speakers());
    EXPECT_EQ(speakers.size(), 1);

    analysis.setAiNotes({paragraph(QStringLiteral("p1"), {seg(QStringLiteral("b"))})});
    analysis.setLength(Authorized::SummaryLength::long_);
    analysis.setTranscriptEngine(Server::Transcript::Engine::server);
    EXPECT_EQ(aiNotes.size(), 1);
    EXPECT_EQ(length.size(), 1);
    EXPECT_EQ(language.size(), 0);
    EXPECT_EQ(summary.size(), 1);
    EXPECT_EQ(engine.size(), 1);
    EXPECT_EQ(transcript.size(), 1);
}

TEST(AnalysisUIModel, TheCalloutTextIsTheFirstTopLevelCallout)
{
    struct Case
    {
        const char *name;
        QList<Block> blocks;
        QString expected;
    };
    const QList<Case> cases{
            {"two paragraphs",
             {header(QStringLiteral("h"), {seg(QStringLiteral("Title"))}),
              callout(QStringLiteral("c1"), {paragraph(QStringLiteral("a"), {seg(QStringLiteral("First"))}),
                                             paragraph(QStringLiteral("b"), {seg(QStringLiteral("Second"))})})},
             QStringLiteral("First\nSecond")},
            {"two callouts",
             {callout(QStringLiteral("c1"), {paragraph(QStringLiteral("a"), {seg(QStringLiteral("One"))})}),
              callout(QStringLiteral("c2"), {paragraph(QStringLiteral("b"), {seg(QStringLiteral("Two"))})})},
             QStringLiteral("One")},
            {"nested only",
             {columns(QStringLiteral("col"),
                      {{callout(QStringLiteral("c1"), {paragraph(QStringLiteral("a"), {seg(QStringLiteral("In"))})})}})},
             QString()},
            {"none", {paragraph(QStringLiteral("a"), {seg(QStringLiteral("Plain"))})}, QString()},
    };
    for (const Case &c : cases) {
        const Analysis analysis(QStringLiteral("r1"), 1, std::nullopt, analysisSummary(std::nullopt, c.blocks),
                                std::nullopt);
        EXPECT_EQ(analysis.calloutText(), c.expected) << c.name;
    }
}

TEST(AnalysisUIModel, AnalysesOfOneRecordingVersionAreEqualWhateverTheirBlocks)
{
    const Analysis a(QStringLiteral("r1"), 3, std::nullopt,
                     analysisSummary(std::nullopt, {paragraph(QStringLiteral("p"), {seg(QStringLiteral("x"))})}),
                     std::nullopt);
    const Analysis b(QStringLiteral("r1"), 3, analysisTranscript(ApiLang::en), std::nullopt, std::nullopt);
    const Analysis newer(QStringLiteral("r1"), 4, std::nullopt, std::nullopt, std::nullopt);
    const Analysis other(QStringLiteral("r2"), 3, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(a.isSameAs(&b));
    EXPECT_FALSE(a.isSameAs(&newer));
    EXPECT_FALSE(a.isSameAs(&other));
    EXPECT_FALSE(a.isSameAs(nullptr));
    // The version is a 64-bit figure.
    const Analysis large(QStringLiteral("r1"), qint64(1) << 40, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(large.recordingVersion(), qint64(1) << 40);
}

} // namespace murvane::test
