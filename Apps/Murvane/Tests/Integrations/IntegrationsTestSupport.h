// Recordings and note blocks made to order for the export tests.
#pragma once

#include "Murvane/Integrations/MeetingExport.h"
#include "Murvane/Recordings/RecordingUIModel.h"

#include <QSet>

#include <QTimeZone>

#include <memory>

namespace murvane::test::integrations {

using Block = Authorized::MurvaneAnalysis::Block;
using Content = Authorized::MurvaneAnalysis::Content;
using Segment = Authorized::MurvaneAnalysis::RichTextSegment;
using Annotation = Authorized::MurvaneAnalysis::Annotation;
using TextSize = Authorized::MurvaneAnalysis::TextSize;

// The annotation defaults to none, so the builders below that pass only a text produce plain,
// unannotated segments.
inline Segment seg(QString text, std::optional<Annotation> annotation = std::nullopt)
{
    return Segment{std::move(text), std::move(annotation)};
}
// Wraps a ready header; header(text, size) builds its segment and delegates here. The block ids in
// these builders are fixed per kind, so two headers in one list both carry "h": tell blocks apart
// by content or position, not by id.
inline Block block(Content::Header header)
{
    return Block{QStringLiteral("h"), Authorized::MurvaneAnalysis::BlockKind::header, Content{header}, std::nullopt};
}
inline Block header(QString text, std::optional<TextSize> size)
{
    return block(Content::Header{{{seg(std::move(text))}, size}});
}
inline Block topic(QString text)
{
    return Block{QStringLiteral("t"), Authorized::MurvaneAnalysis::BlockKind::topic,
                 Content{Content::Topic{{{seg(std::move(text))}, std::nullopt}}}, std::nullopt};
}
inline Block paragraph(QList<Segment> segments)
{
    return Block{QStringLiteral("p"), Authorized::MurvaneAnalysis::BlockKind::rich_text,
                 Content{Content::RichText{std::move(segments)}}, std::nullopt};
}
// Puts the text into a one-segment list and hands it to the overload above, so both forms yield
// the same kind of block. Use the list form when a paragraph needs several segments or an
// annotation.
inline Block paragraph(QString text)
{
    return paragraph(QList<Segment>{seg(std::move(text))});
}
inline Block quote(QString text)
{
    return Block{QStringLiteral("q"), Authorized::MurvaneAnalysis::BlockKind::quote,
                 Content{Content::Quote{{seg(std::move(text))}}}, std::nullopt};
}
inline Block list(QList<Authorized::MurvaneAnalysis::ListElement> elements)
{
    return Block{QStringLiteral("l"), Authorized::MurvaneAnalysis::BlockKind::list,
                 Content{Content::List{std::move(elements)}}, std::nullopt};
}
inline Authorized::MurvaneAnalysis::ListElement element(QString marker, QList<Block> blocks)
{
    return Authorized::MurvaneAnalysis::ListElement{std::move(marker), std::nullopt, std::move(blocks)};
}
// The end is derived as one second after the start: a start of 4 gives an utterance from 4 to 5.
// The speaker is an id, not a name, and makeRecording knows only "s1".
inline Block utterance(std::optional<QString> speakerId, double start, QString text)
{
    return Block{QStringLiteral("u"), Authorized::MurvaneAnalysis::BlockKind::transcript,
                 Content{Content::Transcript{{std::move(speakerId), start, start + 1, std::move(text)}}}, std::nullopt};
}
inline Block note(QString text)
{
    return Block{QStringLiteral("n"), Authorized::MurvaneAnalysis::BlockKind::note,
                 Content{Content::Note{{std::move(text), std::nullopt, std::nullopt, std::nullopt}}}, std::nullopt};
}
inline Block task(QString name, QString context, std::optional<QString> owner)
{
    return Block{QStringLiteral("k"), Authorized::MurvaneAnalysis::BlockKind::task,
                 Content{Content::Task{{std::move(name), std::move(context), std::move(owner), {}}}}, std::nullopt};
}
inline Block callout(QString icon, QList<Block> blocks)
{
    return Block{QStringLiteral("c"), Authorized::MurvaneAnalysis::BlockKind::callout,
                 Content{Content::Callout{{std::move(icon), std::move(blocks)}}}, std::nullopt};
}
inline Block divider()
{
    return Block{QStringLiteral("d"), Authorized::MurvaneAnalysis::BlockKind::divider, Content{Content::Divider{}},
                 std::nullopt};
}
inline Block button()
{
    return Block{QStringLiteral("b"), Authorized::MurvaneAnalysis::BlockKind::button,
                 Content{Content::ButtonCase{}}, std::nullopt};
}

// A recording of 4 March 2025, 09:30 UTC; notes and speakers only when given.
inline std::unique_ptr<MurvaneModelsUI::Recording> makeRecording(const QString &title, double duration = 3725,
                                                                 QList<Block> notes = {}, QList<Block> transcript = {})
{
    Authorized::MurvaneRecording server;
    server.id = QStringLiteral("rec-1");
    // The time zone is given explicitly, so the instant is the same whatever zone the test machine
    // runs in.
    server.time = QDateTime(QDate(2025, 3, 4), QTime(9, 30), QTimeZone::utc());
    server.title = title;
    auto recording = std::make_unique<MurvaneModelsUI::Recording>(server);
    recording->setDuration(duration);
    // With both lists empty no analysis is made at all, which is how tests get a recording whose
    // notes are not ready. A test that goes on to use recording->analysis() must therefore pass
    // notes or a transcript.
    if (!notes.isEmpty() || !transcript.isEmpty()) {
        auto *analysis = new MurvaneModelsUI::Analysis(server.id, 0, std::nullopt, std::nullopt, std::nullopt,
                                                       recording.get());
        analysis->setAiNotes(std::move(notes));
        analysis->setTranscript(std::move(transcript));
        // One speaker is registered whenever there is an analysis: "s1" is Ann, so an utterance
        // with that id is exported under the name Ann.
        MurvaneModelsUI::Analysis::Speakers speakers;
        speakers.insert(QStringLiteral("s1"), std::make_shared<MurvaneModelsUI::Speaker>(QStringLiteral("s1"),
                                                                                          QStringLiteral("Ann"), 0));
        analysis->setSpeakers(speakers);
        recording->setAnalysis(analysis);
    }
    return recording;
}

// Builds a new event with just an id and the participants, so the other event fields keep their
// defaults.
inline void setParticipants(MurvaneModelsUI::Recording &recording, QStringList participants)
{
    Authorized::RecordingEventResponse event;
    event.id = QStringLiteral("ev");
    event.participants = std::move(participants);
    recording.setEvent(event);
}

// The profile's connections: connected tools, connectors, and a connect flow the test finishes.
class FakeConnections final : public Recordings::IntegrationConnections
{
public:
    // Answers from the set the test fills. Finishing a connect flow does not add to it, so a
    // provider stays unconnected here even after pending(true).
    bool isConnected(Authorized::IntegrationProvider provider) const override { return connected.contains(provider); }
    QList<Authorized::Connector> connectors() const override { return connectorList; }
    // Nothing is completed here: the provider is noted and the callback kept, so the test decides
    // when and how the flow ends. A second request replaces the first callback.
    void connectIntegration(Authorized::IntegrationProvider provider, const std::optional<QString> &,
                            std::function<void(bool)> completion) override
    {
        asked.append(provider);
        pending = std::move(completion);
    }
    QSet<Authorized::IntegrationProvider> connected;
    QList<Authorized::Connector> connectorList;
    // Providers in the order they were asked for, repeats included, so a test can also prove that
    // no flow was started.
    QList<Authorized::IntegrationProvider> asked;
    // Empty until a flow has been requested; calling it before that throws std::bad_function_call,
    // so check asked first.
    std::function<void(bool)> pending;
};

} // namespace murvane::test::integrations
