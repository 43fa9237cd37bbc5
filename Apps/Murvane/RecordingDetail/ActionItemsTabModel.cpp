#include "Murvane/RecordingDetail/ActionItemsTabModel.h"
#include "MurvaneExtensions/Graphemes.h"

#include <QStringList>

namespace murvane::RecordingDetail::ActionItemsTabModel {

QList<Block> actionBlocks(const QList<Block> &notes)
{
    QList<Block> blocks;
    for (const Block &block : notes) {
        if (block.kind == Authorized::MurvaneAnalysis::BlockKind::task)
            blocks.append(block);
    }
    return blocks;
}

const TaskContent *taskContent(const Block &block)
{
    if (const auto *task = std::get_if<Authorized::MurvaneAnalysis::Content::Task>(&block.content.value))
        return &task->value;
    return nullptr;
}

QString ownerInitials(const QString &owner)
{
    const QStringList words = owner.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString initials;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) {
        // A whole character as the user sees it: an emoji sequence or a letter with its accents.
        const QString &word = words[i];
        initials += word.left(Graphemes::offsetAfter(word, 1));
    }
    return initials.toUpper();
}

const QList<QColor> &ownerPalette()
{
    static const QList<QColor> palette{QColor::fromRgbF(0.376f, 0.647f, 0.98f), QColor::fromRgbF(0.957f, 0.447f, 0.698f),
                                       QColor::fromRgbF(0.204f, 0.827f, 0.6f), QColor::fromRgbF(0.506f, 0.549f, 0.973f),
                                       QColor::fromRgbF(0.984f, 0.749f, 0.141f)};
    return palette;
}

int ownerColorIndex(const QString &owner)
{
    // FNV-1a over the UTF-16 units: unsigned, so no magnitude to overflow, and unseeded, so a
    // person keeps their colour across launches.
    quint64 hash = 14695981039346656037ull;
    for (QChar c : owner) {
        hash ^= c.unicode();
        hash *= 1099511628211ull;
    }
    return int(hash % quint64(ownerPalette().size()));
}

QColor ownerColor(const QString &owner)
{
    return ownerPalette().at(ownerColorIndex(owner));
}

QString copyText(const TaskContent &task)
{
    if (task.context.isEmpty())
        return task.name;
    return task.name + QLatin1Char('\n') + task.context;
}

} // namespace murvane::RecordingDetail::ActionItemsTabModel
