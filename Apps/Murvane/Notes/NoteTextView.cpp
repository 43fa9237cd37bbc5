// A selectable, non-scrolling text of the notes views.
#include "Murvane/Notes/NoteTextView.h"

#include "Murvane/Notes/NoteRichText.h"

#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace murvane::NoteRenderer {

NoteTextView::NoteTextView(std::unique_ptr<QTextDocument> document, QWidget *parent)
    : QTextBrowser(parent)
    , m_document(std::move(document))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Neither the frame nor its viewport fills a background: the row under the text shows through.
    // (No style sheet: a style sheet's style is polished again at every reparenting, and rows are
    // built and placed by the hundred.)
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setViewportMargins(0, 0, 0, 0);
    setDocument(m_document.get());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl &url) { openNoteLink(url); });
}

int NoteTextView::heightForWidth(int width) const
{
    QTextDocument *text = document();
    const qreal previous = text->textWidth();
    text->setTextWidth(std::max(1, width));
    const int height = int(std::ceil(text->size().height()));
    text->setTextWidth(previous);
    return height;
}

QSize NoteTextView::sizeHint() const
{
    const int width = std::max(1, this->width());
    return {int(std::ceil(idealWidth())), heightForWidth(width)};
}

QSize NoteTextView::minimumSizeHint() const
{
    return {0, 0};
}

qreal NoteTextView::idealWidth() const
{
    return document()->idealWidth();
}

void NoteTextView::recolor(const QColor &color)
{
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setForeground(color);
    all.mergeCharFormat(format);
}

QVariant NoteTextView::loadResource(int, const QUrl &)
{
    // Our documents hold no image or style sheet; nothing is ever fetched for them.
    return {};
}

void NoteTextView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    const int height = heightForWidth(event->size().width());
    if (height != this->height())
        updateGeometry();
}

} // namespace murvane::NoteRenderer
