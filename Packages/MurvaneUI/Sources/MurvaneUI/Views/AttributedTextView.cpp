#include "MurvaneUI/Views/AttributedTextView.h"

#include <QFontDatabase>
#include <QResizeEvent>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QtMath>

#include <algorithm>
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

namespace attributed_text_view {

// The character format of text with no emphasis, code or link in the view's style.
QTextCharFormat plainFormat(const AttributedTextView::Style &style)
{
    QTextCharFormat format;
    format.setForeground(style.color);
    format.setFont(style.font);
    if (style.strikeOut)
        format.setFontStrikeOut(true);
    return format;
}

// The paragraph format of the view's style: its line height and alignment.
QTextBlockFormat blockFormat(const AttributedTextView::Style &style)
{
    QTextBlockFormat block;
    if (style.lineSpacing)
        block.setLineHeight(*style.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    else
        block.setLineHeight(style.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
    block.setAlignment(style.alignment);
    return block;
}

// Where the last paragraph of `text` begins (0 when it has one paragraph).
qsizetype lastParagraphStart(const QString &text)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        if (text.at(i) == u'\n' || text.at(i) == QChar::ParagraphSeparator)
            return i + 1;
    return 0;
}

// The unwrapped width of plain text laid out on its own in the view's style: paragraphs are laid
// out each by itself, so the widest of a text's paragraphs is the widest of the parts it is cut into.
double unwrappedWidth(const QString &text, const AttributedTextView::Style &style)
{
    if (text.isEmpty())
        return 0;
    QTextDocument scratch;
    scratch.setDocumentMargin(0);
    scratch.setDefaultFont(style.font);
    QTextCursor cursor(&scratch);
    cursor.setBlockFormat(blockFormat(style));
    cursor.insertText(text, plainFormat(style));
    scratch.setTextWidth(-1);
    return scratch.idealWidth();
}

} // namespace attributed_text_view

bool AttributedTextView::sameStyle(const Style &a, const Style &b)
{
    return a.font == b.font && a.color == b.color && a.linkColor == b.linkColor && a.lineHeight == b.lineHeight
            && a.lineSpacing == b.lineSpacing && a.alignment == b.alignment && a.codeFamily == b.codeFamily
            && a.strikeOut == b.strikeOut;
}

void AttributedTextView::buildRuns(const AttributedString &text, const Style &style)
{
    m_measures.clear();
    m_grows = false;
    document()->clear();
    document()->setDefaultFont(style.font);
    // Half the added line spacing above the first line and half below the last.
    QTextFrameFormat frame = document()->rootFrame()->frameFormat();
    frame.setTopMargin(style.lineSpacing.value_or(0) / 2);
    // The layout adds the spacing below every line, the last one too: half of it is taken back.
    frame.setBottomMargin(-style.lineSpacing.value_or(0) / 2);
    document()->rootFrame()->setFrameFormat(frame);
    QTextCursor cursor(document());
    cursor.setBlockFormat(attributed_text_view::blockFormat(style));
    const QString codeFamily = style.codeFamily.isEmpty()
                                       ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family()
                                       : style.codeFamily;
    for (const AttributedString::Run &run : text.runs()) {
        QTextCharFormat format = attributed_text_view::plainFormat(style);
        const int intent = run.attributes.value(AttributedString::Key::inlinePresentationIntent).toInt();
        if (intent & AttributedString::stronglyEmphasized)
            format.setFontWeight(QFont::Bold);
        if (intent & AttributedString::emphasized)
            format.setFontItalic(true);
        if (intent & AttributedString::strikethrough)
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

void AttributedTextView::setAttributed(const AttributedString &text, const Style &style)
{
    m_plain.reset();
    buildRuns(text, style);
}

void AttributedTextView::setPlain(const QString &text, const Style &style)
{
    // The document must still hold just that text (nothing else wrote into it meanwhile).
    if (m_plain && sameStyle(style, m_plainStyle) && document()->characterCount() == m_plain->size() + 1
        && text.size() >= m_plain->size() && text.startsWith(*m_plain)) {
        if (text.size() > m_plain->size())
            appendPlain(text.mid(m_plain->size()), style);
        return;
    }
    buildRuns(AttributedString(text), style);
    m_plain = text;
    m_plainStyle = style;
    m_settledIdealWidth = attributed_text_view::unwrappedWidth(text.left(attributed_text_view::lastParagraphStart(text)), style);
}

void AttributedTextView::appendPlain(const QString &suffix, const Style &style)
{
    using namespace attributed_text_view;
    // Only the paragraph that was last and the new ones change: the layout redoes just those, and
    // the unwrapped width is measured on them alone.
    const QString tail = m_plain->mid(lastParagraphStart(*m_plain)) + suffix;
    m_plain = *m_plain + suffix;
    m_grows = true;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(suffix, plainFormat(style));
    if (!m_measures.empty()) {
        for (const auto &[measuredWidth, measure] : m_measures) {
            QTextCursor measured(measure.get());
            measured.movePosition(QTextCursor::End);
            measured.insertText(suffix, plainFormat(style));
        }
        m_measureRevision = document()->revision();
    }
    const qsizetype last = lastParagraphStart(tail);
    if (last > 0)
        m_settledIdealWidth = std::max(m_settledIdealWidth, unwrappedWidth(tail.left(last), style));
    m_idealWidth = std::max(m_settledIdealWidth, unwrappedWidth(tail.mid(last), style));
    updateGeometry();
    if (width() > 0)
        fitHeight();
}

int AttributedTextView::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int textWidth = std::max(1, width - margins.left() - margins.right());
    // At the width the view's own document is laid out at, its height is known already. Other
    // widths (the layouts around ask for a few) are measured on copies laid out at those widths and
    // kept: they follow the appends as the view's document does, so a growing text is not laid out
    // whole again.
    if (document()->textWidth() == qreal(textWidth))
        return qCeil(document()->size().height()) + margins.top() + margins.bottom();
    // A text that does not grow is measured on a copy made for the question (kept copies would
    // cost every finished message their memory).
    if (!m_grows) {
        std::unique_ptr<QTextDocument> doc(document()->clone());
        doc->setTextWidth(textWidth);
        return qCeil(doc->size().height()) + margins.top() + margins.bottom();
    }
    if (m_measureRevision != document()->revision()) {
        m_measures.clear();
        m_measureRevision = document()->revision();
    }
    auto found = std::find_if(m_measures.begin(), m_measures.end(), [&](const auto &m) { return m.first == textWidth; });
    if (found == m_measures.end()) {
        if (m_measures.size() >= maxMeasures)
            m_measures.erase(m_measures.begin());
        std::unique_ptr<QTextDocument> copy(document()->clone());
        copy->setTextWidth(textWidth);
        m_measures.emplace_back(textWidth, std::move(copy));
        found = std::prev(m_measures.end());
    }
    return qCeil(found->second->size().height()) + margins.top() + margins.bottom();
}

void AttributedTextView::fitHeight()
{
    // The text's height at the width it has, with the margins around it. Setting the same width
    // again would lay the whole text out anew.
    if (document()->textWidth() != qreal(viewport()->width()))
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
