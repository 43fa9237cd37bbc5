// The editable transcript of an import and the review's row model over it.
#include "Murvane/Import/ImportTranscriptEditor.h"

#include "MurvaneKit/ColorPalette.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace murvane {

namespace importTranscriptEditor {
// Shared by the constructor and addSpeaker(), so imported and added speakers are numbered in one
// style, as in "Speaker S3".
const QString speakerNamePrefix = QStringLiteral("Speaker S");
} // namespace importTranscriptEditor

const QList<QColor> &ImportTranscriptEditorModel::speakerPalette()
{
    static const QList<QColor> palette{Color::Murvane::blue(),   Color::Murvane::green(), Color::Murvane::orange(),
                                       Color::Murvane::purple(), Color::Murvane::pink(),  Color::Murvane::sky(),
                                       Color::Murvane::teal(),   Color::Murvane::indigo()};
    return palette;
}

QColor ImportTranscriptEditorModel::unlistedSpeakerColor()
{
    return Color::Murvane::gray();
}

QString ImportTranscriptEditorModel::formatTime(double seconds)
{
    // Truncation comes before the range check, so the cast to qint64 below is defined. The upper
    // bound is exclusive because double(max) rounds up to 2^63, which no longer fits. 125.9
    // becomes 125, or 2 minutes and a rest of 5, and reads "2:05".
    const double truncated = std::trunc(seconds);
    if (!std::isfinite(truncated) || truncated < double(std::numeric_limits<qint64>::min())
        || truncated >= double(std::numeric_limits<qint64>::max()))
        return QStringLiteral("0:00");
    const auto t = qint64(truncated);
    const qint64 rest = t % 60;
    // The field is one wider for a negative rest because the minus sign takes up a place.
    return QString::number(t / 60) + QLatin1Char(':')
            + QStringLiteral("%1").arg(rest, rest < 0 ? 3 : 2, 10, QLatin1Char('0'));
}

ImportTranscriptEditorModel::ImportTranscriptEditorModel(const ImportResult &result, QString title, QObject *parent)
    : QObject(parent)
    , m_title(std::move(title))
{
    QStringList ids = result.speakers;
    // Sorting makes numbers and colours independent of the order in which the importer listed the
    // speakers. The order is that of the strings, so "S10" comes before "S2" and gets the lower
    // number.
    std::stable_sort(ids.begin(), ids.end());
    const auto &palette = speakerPalette();
    for (qsizetype i = 0; i < ids.size(); ++i)
        m_speakers.append({ids[i], importTranscriptEditor::speakerNamePrefix + QString::number(i + 1),
                           palette[i % palette.size()]});
    m_segments.reserve(result.segments.size());
    for (qsizetype i = 0; i < result.segments.size(); ++i) {
        const ImportedSegment &s = result.segments[i];
        m_segments.append({QStringLiteral("seg_") + QString::number(i), s.text, s.startTime, s.endTime, s.speakerId,
                           s.language, s.words});
    }
}

void ImportTranscriptEditorModel::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void ImportTranscriptEditorModel::renameSpeaker(const QString &id, const QString &name)
{
    // An unknown id changes nothing and emits nothing. The id itself stays, so segments that refer
    // to the speaker need no update.
    const auto it = std::find_if(m_speakers.begin(), m_speakers.end(), [&](const EditableSpeaker &s) { return s.id == id; });
    if (it == m_speakers.end())
        return;
    it->displayName = name;
    Q_EMIT speakersChanged();
}

void ImportTranscriptEditorModel::reassignSegment(qsizetype index, const std::optional<QString> &speakerId)
{
    if (index < 0 || index >= m_segments.size())
        return;
    // The id is not checked against the speaker list. An unlisted one is kept and shown in the
    // unlisted colour, and nullopt takes the speaker away.
    m_segments[index].speakerId = speakerId;
    Q_EMIT segmentChanged(int(index));
}

void ImportTranscriptEditorModel::addSpeaker()
{
    // Nothing in this class removes speakers, so the count grows with each call. With eight
    // speakers present the next is "speaker_9", named "Speaker S9", and 8 % 8 gives it the first
    // colour again.
    const qsizetype n = m_speakers.size();
    const auto &palette = speakerPalette();
    m_speakers.append({QStringLiteral("speaker_") + QString::number(n + 1),
                       importTranscriptEditor::speakerNamePrefix + QString::number(n + 1), palette[n % palette.size()]});
    Q_EMIT speakersChanged();
}

void ImportTranscriptEditorModel::deleteSegment(qsizetype index)
{
    if (index < 0 || index >= m_segments.size())
        return;
    // The two signals must enclose the removal: the list model opens its row removal on the first,
    // while the row still exists, and closes it on the second. Speakers stay listed even when
    // their last segment goes.
    Q_EMIT segmentAboutToBeRemoved(int(index));
    m_segments.removeAt(index);
    Q_EMIT segmentRemoved(int(index));
}

const ImportTranscriptEditorModel::EditableSpeaker *
ImportTranscriptEditorModel::speaker(const std::optional<QString> &speakerId) const
{
    // The pointer returned points into m_speakers, so it must not be kept across addSpeaker(),
    // which may move the entries.
    if (!speakerId)
        return nullptr;
    for (const EditableSpeaker &s : m_speakers)
        if (s.id == *speakerId)
            return &s;
    return nullptr;
}

QColor ImportTranscriptEditorModel::speakerColor(const std::optional<QString> &speakerId) const
{
    const EditableSpeaker *s = speaker(speakerId);
    return s ? s->color : unlistedSpeakerColor();
}

std::optional<QString> ImportTranscriptEditorModel::displayName(const std::optional<QString> &speakerId) const
{
    // Nullopt stands both for no speaker and for an unlisted one, and the caller picks the
    // fallback: markdown() writes "Unknown", the list model shows the raw id.
    const EditableSpeaker *s = speaker(speakerId);
    return s ? std::optional<QString>(s->displayName) : std::nullopt;
}

QString ImportTranscriptEditorModel::markdown() const
{
    QStringList lines{QStringLiteral("# ") + m_title, QString()};
    std::optional<QString> previous;
    for (const EditableSegment &segment : m_segments) {
        // A heading is written where the speaker changes, so consecutive segments of one speaker
        // share it. Two segments of S1 and one of S2 give a heading and two lines, a blank line,
        // then a second heading and one line. The time in a heading is the start of the first
        // segment below it.
        if (segment.speakerId != previous) {
            if (previous)
                lines.append(QString());
            lines.append(QStringLiteral("**") + displayName(segment.speakerId).value_or(QStringLiteral("Unknown"))
                         + QStringLiteral("** (") + formatTime(segment.startTime) + QLatin1Char(')'));
            previous = segment.speakerId;
        }
        lines.append(segment.text);
    }
    return lines.join(QLatin1Char('\n'));
}

ImportReviewListModel::ImportReviewListModel(ImportTranscriptEditorModel *editor, QObject *parent)
    : QAbstractListModel(parent)
    , m_editor(editor)
{
    connect(editor, &ImportTranscriptEditorModel::segmentChanged, this, [this](int row) {
        const QModelIndex i = index(row);
        Q_EMIT dataChanged(i, i);
    });
    connect(editor, &ImportTranscriptEditorModel::segmentAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows({}, row, row); });
    connect(editor, &ImportTranscriptEditorModel::segmentRemoved, this, [this] { endRemoveRows(); });
    connect(editor, &ImportTranscriptEditorModel::speakersChanged, this, [this] {
        // An empty list has no valid first or last index, hence the check. Naming the two roles
        // tells views that texts and times have not changed.
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SpeakerNameRole, SpeakerColorRole});
    });
}

int ImportReviewListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_editor->segments().size());
}

QVariant ImportReviewListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto &segment = m_editor->segments()[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TextRole: return segment.text;
    case TimeRangeRole:
        return QString(ImportTranscriptEditorModel::formatTime(segment.startTime) + QStringLiteral(" \u2013 ")
                       + ImportTranscriptEditorModel::formatTime(segment.endTime));
    case SpeakerIdRole: return segment.speakerId ? QVariant(*segment.speakerId) : QVariant();
    case SpeakerNameRole:
        // The empty string marks a segment without a speaker, while an unlisted speaker falls
        // through to its raw id below.
        if (!segment.speakerId)
            return QString();
        return m_editor->displayName(segment.speakerId).value_or(*segment.speakerId);
    case SpeakerColorRole: return m_editor->speakerColor(segment.speakerId);
    case SegmentIdRole: return segment.id;
    default: return {};
    }
}

} // namespace murvane
