// The hub every view of one rendered notes document reaches: the working copy of the blocks and
// speakers, the one open action menu, and the host's callbacks.
#pragma once

#include "Murvane/Recordings/SpeakerUIModel.h"
#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace murvane {

namespace NoteRenderer {
using Block = Authorized::MurvaneAnalysis::Block;
using Speakers = std::map<QString, MurvaneModelsUI::Speaker>;
// How an exported task leaves: the tool and account the user picked, as the exporter names them.
using TaskExportOption = QString;
} // namespace NoteRenderer

class NoteRendererActions : public QObject
{
    Q_OBJECT

public:
    using Block = NoteRenderer::Block;
    using Speakers = NoteRenderer::Speakers;

    NoteRendererActions(QList<Block> blocks, Speakers speakers, QObject *parent = nullptr);

    const QList<Block> &blocks() const { return m_blocks; }
    void setBlocks(QList<Block> blocks);
    const Speakers &speakers() const { return m_speakers; }
    void setSpeakers(Speakers speakers);
    void insertSpeaker(const MurvaneModelsUI::Speaker &speaker);
    const std::optional<QString> &activeActionMenuBlockId() const { return m_activeActionMenuBlockId; }
    void setActiveActionMenuBlockId(std::optional<QString> id);

    // Removes every block of the id (one change), then calls the handler with it.
    void deleteBlock(const QString &id, const std::function<void(const QString &)> &handler);
    // The first block of the id, when it is an utterance, gets the speaker; times and text stay.
    void setSpeaker(const QString &blockId, const QString &speakerId);

    std::function<void(const QString &)> onBlockDelete;
    std::function<void(const QString &, const Authorized::MurvaneAnalysis::TaskContent &, const NoteRenderer::TaskExportOption &)>
            onTaskExport;
    std::function<void()> onRegenerateSummary;
    std::function<void(double)> onPlayTranscript;
    std::function<void(const QString &, const QString &)> onChangeSpeakerExternal;
    std::function<void(const MurvaneModelsUI::Speaker &)> onRenameSpeakerExternal;
    std::function<void(const MurvaneModelsUI::Speaker &, const QString &)> onCreateSpeakerExternal;
    // The tools a task may be exported to; empty hides the export button's choices.
    std::function<QList<NoteRenderer::TaskExportOption>(const Authorized::MurvaneAnalysis::TaskContent &)> taskExportOptions;

Q_SIGNALS:
    void blocksChanged();
    void speakersChanged();
    void activeActionMenuBlockIdChanged();

private:
    QList<Block> m_blocks;
    Speakers m_speakers;
    std::optional<QString> m_activeActionMenuBlockId;
};

} // namespace murvane
