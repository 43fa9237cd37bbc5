// The hub of one rendered notes document.
#include "Murvane/Notes/NoteRendererActions.h"

namespace murvane {

// Keeps the working blocks and speakers and announces changes by signal. Edits to the blocks end
// in setBlocks, so a listener hears one blocksChanged per edit, sent once the new list is in
// place.
NoteRendererActions::NoteRendererActions(QList<Block> blocks, Speakers speakers, QObject *parent)
    : QObject(parent)
    , m_blocks(std::move(blocks))
    , m_speakers(std::move(speakers))
{
}

void NoteRendererActions::setBlocks(QList<Block> blocks)
{
    m_blocks = std::move(blocks);
    Q_EMIT blocksChanged();
}

void NoteRendererActions::setSpeakers(Speakers speakers)
{
    m_speakers = std::move(speakers);
    Q_EMIT speakersChanged();
}

void NoteRendererActions::insertSpeaker(const MurvaneModelsUI::Speaker &speaker)
{
    // A speaker whose id is already known is replaced, not duplicated.
    m_speakers.insert_or_assign(speaker.id, speaker);
    Q_EMIT speakersChanged();
}

void NoteRendererActions::setActiveActionMenuBlockId(std::optional<QString> id)
{
    // Setting the id that is already active sends no signal, unlike setBlocks and setSpeakers,
    // which do not compare.
    if (id == m_activeActionMenuBlockId)
        return;
    m_activeActionMenuBlockId = std::move(id);
    Q_EMIT activeActionMenuBlockIdChanged();
}

void NoteRendererActions::deleteBlock(const QString &id, const std::function<void(const QString &)> &handler)
{
    QList<Block> remaining = m_blocks;
    remaining.removeIf([&id](const Block &block) { return block.id == id; });
    setBlocks(std::move(remaining));
    // The handler runs after blocksChanged, and also when no block had the id.
    if (handler)
        handler(id);
}

void NoteRendererActions::setSpeaker(const QString &blockId, const QString &speakerId)
{
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        if (m_blocks[i].id != blockId)
            continue;
        auto *transcript = std::get_if<Authorized::MurvaneAnalysis::Content::Transcript>(&m_blocks[i].content.value);
        if (!transcript)
            return;
        // The edit goes into a copy, so m_blocks still holds the old speaker until setBlocks swaps
        // the list.
        QList<Block> changed = m_blocks;
        std::get<Authorized::MurvaneAnalysis::Content::Transcript>(changed[i].content.value).value.speakerId = speakerId;
        setBlocks(std::move(changed));
        return;
    }
}

} // namespace murvane
