#include "MurvaneUI/Views/AttributedTextView.h"

#include <QFontDatabase>
#include <QResizeEvent>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>

#include <memory>

namespace murvane {

AttributedTextView::AttributedTextView(OutsideLinkKind links, QWidget *parent) : QTextBrowser(parent), m_links(links)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("background: transparent;"));
    document()->setDocumentMargin(0);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        const bool opened = opens(url) && Workspace::shared().openOutsideLink(url, m_links);
        Q_EMIT linkActivated(url, opened);
    });
}

void AttributedTextView::setAttributed(const AttributedString &text, const Style &style)
{
    document()->clear();
    document()->setDefaultFont(style.font);
    QTextCursor cursor(document());
    QTextBlockFormat block;
    block.setLineHeight(style.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(block);
    const QString codeFamily = style.codeFamily.isEmpty()
                                       ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family()
                                       : style.codeFamily;
    for (const AttributedString::Run &run : text.runs()) {
        QTextCharFormat format;
        format.setForeground(style.color);
        format.setFont(style.font);
        const int intent = run.attributes.value(AttributedString::Key::inlinePresentationIntent).toInt();
        if (intent & AttributedString::stronglyEmphasized)
            format.setFontWeight(QFont::Bold);
        if (intent & AttributedString::emphasized)
            format.setFontItalic(true);
        if ((intent & AttributedString::strikethrough) || style.strikeOut)
            format.setFontStrikeOut(true);
        if (intent & AttributedString::code)
            format.setFontFamilies({codeFamily});
        const QUrl link = run.attributes.value(AttributedString::Key::link).toUrl();
        // A link that would not open is shown as its text.
        if (link.isValid() && !link.isEmpty() && opens(link)) {
            format.setAnchor(true);
            format.setAnchorHref(link.toString());
            format.setForeground(style.linkColor.isValid() ? style.linkColor : style.color);
            format.setFontUnderline(true);
        }
        cursor.insertText(text.string().mid(run.range.location, run.range.length), format);
    }
    // The width of the longest line unwrapped, whatever width the view has now.
    std::unique_ptr<QTextDocument> unwrapped(document()->clone());
    unwrapped->setTextWidth(-1);
    m_idealWidth = unwrapped->idealWidth();
    updateGeometry();
    if (width() > 0)
        fitHeight();
}

void AttributedTextView::setPlain(const QString &text, const Style &style)
{
    setAttributed(AttributedString(text), style);
}

int AttributedTextView::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    std::unique_ptr<QTextDocument> doc(document()->clone());
    doc->setTextWidth(std::max(1, width - margins.left() - margins.right()));
    return qCeil(doc->size().height()) + margins.top() + margins.bottom();
}

void AttributedTextView::fitHeight()
{
    // The text's height at the width it has, with the margins around it.
    document()->setTextWidth(viewport()->width());
    const QMargins margins = contentsMargins();
    const int height = qCeil(document()->size().height()) + margins.top() + margins.bottom();
    if (height != this->height())
        setFixedHeight(height);
}

QSize AttributedTextView::sizeHint() const
{
    const int width = qCeil(m_idealWidth) + 2;
    return QSize(width, heightForWidth(this->width() > 0 ? this->width() : width));
}

void AttributedTextView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    fitHeight();
}

} // namespace murvane
