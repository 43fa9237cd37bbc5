// The description of a calendar event with its links.
#include "Murvane/Notes/LinkifiedText.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Notes/NoteBlockViews.h"
#include "Murvane/Notes/NoteRichText.h"
#include "Murvane/Notes/NoteTextView.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneCore/LinkDetection.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneExtensions/Markdown.h"
#include "MurvaneUI/FontStore.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QPushButton>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextDocument>

#include <cmath>

namespace murvane {

namespace linkified_text {

struct Entry
{
    QString raw;
    AttributedString text;
};

QList<Entry> &cache()
{
    static QList<Entry> entries;
    return entries;
}

} // namespace linkified_text

using namespace linkified_text;

AttributedString LinkifiedText::linkedText(const QString &rawNotes)
{
    for (const Entry &entry : cache()) {
        if (entry.raw == rawNotes)
            return entry.text;
    }
    const QString plain = String::plainTextFromHTML(rawNotes);
    AttributedString text(plain);
    for (const auto &[url, range] : LinkDetection::links(plain)) {
        const auto [location, length] = range;
        if (location < 0 || length <= 0 || location + length > plain.size())
            continue;
        text.addAttribute(AttributedString::Key::link, url, TextRange{location, length});
    }
    if (cache().size() >= 2)
        cache().removeFirst();
    cache().append({rawNotes, text});
    return text;
}

bool LinkifiedText::needsToggle(const QString &text)
{
    // Characters as a reader counts them: an emoji or an accented letter is one.
    return Graphemes::count(text) > 700 || text.count(u'\n') >= 12;
}

LinkifiedTextView::LinkifiedTextView(const QString &rawNotes, QWidget *parent)
    : QWidget(parent)
    , m_rawNotes(rawNotes)
{
    setObjectName(QStringLiteral("linkifiedText"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_toggle = new QPushButton(this);
    m_toggle->setObjectName(QStringLiteral("linkifiedTextToggle"));
    m_toggle->setFlat(true);
    m_toggle->setFont(appFont(13, QFont::Normal));
    QPalette palette = m_toggle->palette();
    palette.setColor(QPalette::ButtonText, paletteColor(ColorToken::accent));
    m_toggle->setPalette(palette);
    connect(m_toggle, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);
    layout->addStretch(1);
    rebuild();
}

void LinkifiedTextView::setRawNotes(const QString &rawNotes)
{
    if (rawNotes == m_rawNotes)
        return;
    m_rawNotes = rawNotes;
    m_expanded = false;
    rebuild();
}

void LinkifiedTextView::setExpanded(bool expanded)
{
    m_expanded = expanded;
    applyExpansion();
}

void LinkifiedTextView::rebuild()
{
    delete m_text;
    const AttributedString text = LinkifiedText::linkedText(m_rawNotes);
    NoteRenderer::TextStyle style{appFont(13, QFont::Normal), paletteColor(ColorToken::textMuted), 3};
    m_text = new NoteRenderer::NoteTextView(NoteRenderer::textDocument(text, style), this);
    m_text->setObjectName(QStringLiteral("linkifiedTextBody"));
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_text);
    m_toggle->setVisible(LinkifiedText::needsToggle(text.string()));
    applyExpansion();
}

int LinkifiedTextView::collapsedHeight() const
{
    // The bottom of the twelfth laid-out line at the current width, so no line shows cut.
    QTextDocument *document = m_text->document();
    document->setTextWidth(std::max(1, width()));
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextLayout *layout = block.layout();
        const QPointF origin = document->documentLayout()->blockBoundingRect(block).topLeft();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            if (++lines == collapsedLines)
                return int(std::ceil(origin.y() + layout->lineAt(i).rect().bottom()));
        }
    }
    return QWIDGETSIZE_MAX;
}

void LinkifiedTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_expanded)
        m_text->setMaximumHeight(collapsedHeight());
}

void LinkifiedTextView::applyExpansion()
{
    m_toggle->setText(NoteRenderer::noteText(m_expanded ? QStringLiteral("calendar.event.description.show_less")
                                                                 : QStringLiteral("calendar.event.description.show_more")));
    if (m_expanded) {
        m_text->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        m_text->setMaximumHeight(collapsedHeight());
    }
    updateGeometry();
}

} // namespace murvane
