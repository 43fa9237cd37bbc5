/*
 * Builds the merge dialog once, in the constructor, from the previews handed in, with MergeRules
 * judging them. Later only the colours change, through restyle. A click on merge goes to runMerge,
 * which checks the selection again and passes the ids to onMerge; cancelling goes to onCancel. The
 * previews are held as plain pointers and read again at the click, so they must outlive the
 * dialog's use of them.
 */
#include "Murvane/NotesList/MergeDialog.h"

#include "Murvane/NotesList/MergeRules.h"
#include "Murvane/Localization/NotesListTexts.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneKit/ColorPalette.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace murvane::NotesList {

namespace merge_dialog {

// Recording titles pass through here. QLabel guesses the format by default and would render a
// title that looks like markup, hence the plain text format.
QLabel *plainLabel(const QString &text, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

// A warning's text: the palette's warning colour, readable on the dialog in both looks.
QString warningStyle()
{
    // HexArgb writes the alpha too, so a translucent palette colour keeps its look in the style
    // sheet.
    return QStringLiteral("color: %1;").arg(paletteColor(ColorToken::warning).name(QColor::HexArgb));
}

// The dialog's default button: the accent with the palette's label colour on it.
QString mergeButtonStyle()
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px;"
                          " padding: 4px 14px; }")
            .arg(paletteColor(ColorToken::textInverse).name(QColor::HexArgb),
                 paletteColor(ColorToken::accent).name(QColor::HexArgb));
}

// Each pointer is dereferenced, so the list must hold no null.
QList<MergeSource> sourcesOf(const QList<Recordings::Preview *> &previews)
{
    QList<MergeSource> list;
    for (const Recordings::Preview *preview : previews)
        list.append(mergeSource(*preview));
    return list;
}

} // namespace merge_dialog

using namespace merge_dialog;

MergeDialog::MergeDialog(Options options, QWidget *parent)
    : QDialog(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("mergeDialog"));
    setFixedWidth(420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    const QList<MergeSource> sources = sourcesOf(m_options.sources);

    auto *title = plainLabel(text(QStringLiteral("recording.merge.title"), {QString::number(sources.size())}), 16, this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addWidget(plainLabel(text(QStringLiteral("recording.merge.order_hint")), 12, this));

    auto *list = new QWidget(this);
    list->setObjectName(QStringLiteral("mergeSources"));
    list->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background on the box itself; without it the labels inside would
    // take it as well.
    list->setStyleSheet(QStringLiteral("#mergeSources { background: rgba(0,0,0,10); border-radius: 8px; }"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(16, 0, 16, 0);
    rows->setSpacing(0);
    for (qsizetype i = 0; i < m_options.sources.size(); ++i) {
        const Recordings::Preview *preview = m_options.sources.at(i);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(10);
        auto *number = plainLabel(QString::number(i + 1), 12, list);
        number->setFixedWidth(18);
        row->addWidget(number);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(plainLabel(preview->title(), 13, list));
        texts->addWidget(plainLabel(preview->dateText(), 11, list));
        row->addLayout(texts, 1);
        row->addWidget(plainLabel(preview->durationRepresentable(), 11, list));
        rows->addLayout(row);
        // The last row has no successor: three recordings give three rows and two gap lines.
        if (i + 1 < m_options.sources.size()) {
            const double gap = preview->gap(*m_options.sources.at(i + 1));
            auto *gapLine = plainLabel(QStringLiteral("↓ ") + Recordings::Preview::gapText(gap), 11, list);
            gapLine->setObjectName(QStringLiteral("gapLine"));
            // Only collected here; restyle gives the collected lines their colour. A gap of
            // exactly the limit counts as large, as in hasLargeGap.
            if (gap >= kLargeGapSeconds)
                m_warnings.append(gapLine);
            rows->addWidget(gapLine);
        }
    }
    layout->addWidget(list);

    const double total = totalDuration(sources);
    // Strictly over the limit, to agree with mergeEligible, which still accepts a total exactly at
    // it.
    const bool tooLong = total > kMaxMergeSeconds;
    m_total = plainLabel((tooLong ? QStringLiteral("⚠ ") : QStringLiteral("🕒 "))
                                 + text(tooLong ? QStringLiteral("recording.merge.total_duration_warning")
                                                : QStringLiteral("recording.merge.total_duration"),
                                        {Recordings::Preview::durationText(total)}),
                         11, this);
    if (tooLong)
        m_warnings.append(m_total);
    layout->addWidget(m_total);
    m_largeGap = plainLabel(QStringLiteral("⚠ ") + text(QStringLiteral("recording.merge.large_gap_warning")), 11, this);
    m_largeGap->setObjectName(QStringLiteral("largeGapWarning"));
    // Collected whether it shows or not, as restyle may colour a hidden label without harm. A
    // hidden label takes no room in the layout.
    m_warnings.append(m_largeGap);
    m_largeGap->setVisible(hasLargeGap(sources));
    layout->addWidget(m_largeGap);
    m_language = plainLabel(QStringLiteral("🌐 ") + text(QStringLiteral("recording.merge.language_mismatch_warning")), 11, this);
    m_language->setObjectName(QStringLiteral("languageWarning"));
    m_warnings.append(m_language);
    // Mixed languages and large gaps only warn; mergeEligible looks at neither, so the merge can
    // still go ahead.
    m_language->setVisible(hasLanguageMismatch(sources));
    layout->addWidget(m_language);

    m_deleteSources = new QCheckBox(text(QStringLiteral("recording.merge.delete_originals")), this);
    layout->addWidget(m_deleteSources);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(text(QStringLiteral("app.action.cancel")), this);
    // Escape and closing the window reach the same override, as QDialog sends both through
    // reject().
    connect(cancel, &QPushButton::clicked, this, &MergeDialog::reject);
    m_merge = new QPushButton(text(QStringLiteral("recording.bulk.merge")), this);
    m_merge->setDefault(true);
    // The result is dropped by the signal, so a click on an ineligible selection changes nothing
    // in the dialog.
    connect(m_merge, &QPushButton::clicked, this, &MergeDialog::runMerge);
    buttons->addWidget(cancel);
    buttons->addWidget(m_merge);
    layout->addLayout(buttons);
    // Has to come after the button is made and the warnings are collected, since restyle uses
    // m_merge unchecked and colours just the labels already in the list.
    restyle();
    onThemeChange(this, [this] { restyle(); });
}

void MergeDialog::restyle()
{
    for (QLabel *warning : std::as_const(m_warnings))
        warning->setStyleSheet(warningStyle());
    m_merge->setStyleSheet(mergeButtonStyle());
}

bool MergeDialog::runMerge()
{
    // Read from the previews again, not kept from the constructor, so the check goes by their
    // transcripts and lengths at the moment of the click.
    const QList<MergeSource> sources = sourcesOf(m_options.sources);
    if (!mergeEligible(sources))
        return false;
    QStringList ids;
    // The ids keep the order of the sources, which is the order shown by the row numbers.
    for (const Recordings::Preview *preview : m_options.sources)
        ids.append(preview->id());
    if (m_options.onMerge)
        m_options.onMerge(ids, m_deleteSources->isChecked());
    // Reports that the selection passed, also when no onMerge is set. The dialog is not closed
    // here; that is left to the callback.
    return true;
}

// QDialog::reject() is not called, so the dialog neither hides nor emits rejected() by itself.
// Whoever sets onCancel has to take it down; without a callback it stays open.
void MergeDialog::reject()
{
    if (m_options.onCancel)
        m_options.onCancel();
}

} // namespace murvane::NotesList
