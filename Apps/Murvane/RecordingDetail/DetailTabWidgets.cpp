/*
 * Paints and drives the small controls that the detail tabs share. One spinner drawing serves both
 * the standalone indicator and the busy chip, and each of them advances its own step on a
 * repeating schedule, asking for a repaint there when the step has changed. The banner is put
 * together from the indicator, the warning glyph and a chip. The Markdown view turns parsed runs
 * into text formats and then fixes its own height to the laid-out text, so that it needs no
 * scrolling.
 */
#include "Murvane/RecordingDetail/DetailTabWidgets.h"

#include "Murvane/UIKit/Symbols.h"

#include "MurvaneExtensions/Markdown.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/CardShadow.h"
#include "MurvaneUI/Views/ElidedLabel.h"
#include "MurvaneUI/Views/Motion.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace murvane::RecordingDetail {

namespace DetailTabWidgetsFile {

// Eight spokes stand 45 degrees apart and rise in opacity from 0.15 at i = 0 to 1.0 at i = 7. Each
// step shifts the pattern by one spoke, so step 8 would look like step 0 and the callers count
// modulo 8. In a square of 14 the radius is 7, and the spokes run from 3.15 to 6.65 off the
// centre.
void drawSpinner(QPainter &painter, const QRectF &rect, int step, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = rect.center();
    const double radius = std::min(rect.width(), rect.height()) / 2.0;
    for (int i = 0; i < 8; ++i) {
        const double angle = (i * 45.0 - step * 45.0) * M_PI / 180.0;
        QColor c = color;
        c.setAlphaF(float(0.15 + 0.85 * double(i) / 7.0));
        painter.setPen(QPen(c, std::max(1.0, radius / 4.0), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + QPointF(std::cos(angle), std::sin(angle)) * radius * 0.45,
                         centre + QPointF(std::cos(angle), std::sin(angle)) * radius * 0.95);
    }
    painter.restore();
}

} // namespace DetailTabWidgetsFile

BusyIndicator::BusyIndicator(int side, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
}

void BusyIndicator::turn()
{
    // Under reduced motion the spinner stands at its first step and asks for no frames.
    const int step = Motion::isReduced() ? 0 : (m_step + 1) % 8;
    if (step == m_step)
        return;
    m_step = step;
    update();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DetailTabWidgetsFile::drawSpinner(painter, rect(), m_step, paletteColor(ColorToken::textMuted));
}

void BusyIndicator::showEvent(QShowEvent *)
{
    // An id of 0 means that no schedule runs. The check keeps a repeated show event from starting
    // a second one whose id would replace, and so lose, the first.
    if (!m_frames)
        m_frames = Scheduler::shared().scheduleRepeating(0.1, [this] { turn(); }, this);
}

void BusyIndicator::hideEvent(QHideEvent *)
{
    Scheduler::shared().cancel(std::exchange(m_frames, 0));
}

ChipButton::ChipButton(QString symbol, QString text, Style style, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
    , m_style(style)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void ChipButton::setContent(QString symbol, QString text, bool busy)
{
    m_symbol = std::move(symbol);
    setText(text);
    m_busy = busy;
    // Making a busy chip busy again keeps the running schedule, so the spinner goes on from its
    // present step.
    if (busy && !m_spinner) {
        m_spinner = Scheduler::shared().scheduleRepeating(0.1, [this] {
            // Under reduced motion the spinner stands at its first step and asks for no frames.
            const int spin = Motion::isReduced() ? 0 : (m_spin + 1) % 8;
            if (spin == m_spin)
                return;
            m_spin = spin;
            update();
        }, this);
    } else if (!busy) {
        Scheduler::shared().cancel(std::exchange(m_spinner, 0));
    }
    updateGeometry();
    update();
}

QSize ChipButton::sizeHint() const
{
    const QFontMetrics metrics(appFont(m_style.fontSize, QFont::Medium));
    // The 10 + 4 are the icon's side and its gap, and must match the icon rectangle and the 14
    // added to x in paintEvent. A text 40 wide gives 70 with an icon and 56 without.
    const int lead = (m_busy || !m_symbol.isEmpty()) ? 10 + 4 : 0;
    return QSize(8 + lead + metrics.horizontalAdvance(text()) + 8, m_style.height);
}

void ChipButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.6);
    // Half a pixel of inset keeps the outline inside the widget. A shadow takes 2 more at the
    // bottom: at a height of 22 the frame then ends at 19.5, and the icon and text are centred in
    // that frame, not in the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, m_style.shadow ? -2.5 : -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, m_style.radius, m_style.radius);
    if (m_style.shadow) // black at 8 %, blurred over 6 points, 2 down
        CardShadow::paintBlurred(painter, path, QColor(0, 0, 0, qRound(0.08 * 255)), 6, QPointF(0, 2));
    if (m_style.fill)
        painter.fillPath(path, paletteColor(*m_style.fill));
    if (isDown())
        painter.fillPath(path, paletteColor(ColorToken::surfaceHover));
    painter.setPen(QPen(paletteColor(m_style.outline), 1));
    painter.drawPath(path);
    const QColor foreground = paletteColor(m_style.foreground);
    double x = 8;
    const QRectF iconRect(x, frame.center().y() - 5, 10, 10);
    if (m_busy) {
        DetailTabWidgetsFile::drawSpinner(painter, iconRect, m_spin, foreground);
        x += 14;
    } else if (!m_symbol.isEmpty()) {
        Symbols::draw(painter, m_symbol, iconRect, foreground);
        x += 14;
    }
    painter.setFont(appFont(m_style.fontSize, QFont::Medium));
    painter.setPen(foreground);
    painter.drawText(QRectF(x, frame.top(), frame.right() - x, frame.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
    if (hasFocus()) {
        painter.setPen(QPen(paletteColor(ColorToken::focusRing), 2));
        painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), m_style.radius, m_style.radius);
    }
}

SymbolCircle::SymbolCircle(QString symbol, int side, int glyph, ColorToken fill, double fillOpacity,
                           ColorToken glyphColor, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_glyph(glyph)
    , m_fill(fill)
    , m_fillOpacity(fillOpacity)
    , m_glyphColor(glyphColor)
{
    setFixedSize(side, side);
}

void SymbolCircle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_fillOpacity > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(paletteColor(m_fill, m_fillOpacity));
        painter.drawEllipse(rect());
    }
    const QRectF glyph(width() / 2.0 - m_glyph / 2.0, height() / 2.0 - m_glyph / 2.0, m_glyph, m_glyph);
    Symbols::draw(painter, m_symbol, glyph, paletteColor(m_glyphColor));
}

WarningGlyph::WarningGlyph(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(12, 12);
}

void WarningGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Symbols::draw(painter, QStringLiteral("exclamationmark.triangle.fill"), rect(), QColor(255, 149, 0));
}

ReanalysisBanner::ReanalysisBanner(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reanalysisBanner"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(8);
    m_busy = new BusyIndicator(14, this);
    m_warning = new WarningGlyph(this);
    m_label = new ElidedLabel({}, this);
    m_label->setObjectName(QStringLiteral("bannerText"));
    m_label->setFont(appFont(12, QFont::Normal));
    // Ignoring the width hint keeps a long text from widening the banner; the label takes the
    // width that the other parts leave.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_retry = new ChipButton({}, {}, {.foreground = ColorToken::text, .outline = ColorToken::borderSubtle}, this);
    m_retry->setObjectName(QStringLiteral("bannerRetry"));
    m_retry->hide();
    layout->addWidget(m_busy);
    layout->addWidget(m_warning);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_retry);
    hide();
}

// Calling this on a visible banner swaps its kind and text in place. The retry chip is left as it
// is, so a caller going from failed to progress takes it away by giving setRetryText an empty
// text.
void ReanalysisBanner::show(Kind kind, const QString &text)
{
    m_kind = kind;
    m_busy->setVisible(kind == Kind::progress);
    m_warning->setVisible(kind == Kind::failed);
    // A backend's long reason stays a banner: the failure text keeps to three lines.
    m_label->setMaximumNumberOfLines(kind == Kind::failed ? failedTextLines : std::numeric_limits<int>::max());
    m_label->setText(text);
    QWidget::show();
    update();
}

QString ReanalysisBanner::text() const
{
    return m_label->text();
}

void ReanalysisBanner::setRetryText(const QString &text)
{
    m_retry->setContent({}, text, false);
    m_retry->setVisible(!text.isEmpty());
}

void ReanalysisBanner::paintEvent(QPaintEvent *)
{
    // The text follows the palette like the token labels around it.
    const QColor muted = paletteColor(ColorToken::textMuted);
    // Setting colours asks the label for another repaint, so doing it only on a difference keeps
    // painting from triggering itself without end.
    if (m_label->palette().color(QPalette::WindowText) != muted) {
        m_label->setTextColor(muted);
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, muted);
        m_label->setPalette(palette);
    }
    QPainter painter(this);
    painter.fillRect(rect(), m_kind == Kind::progress ? paletteColor(ColorToken::accent, 0.08) : QColor(255, 149, 0, 20));
}

// Without a look value the box is drawn fully ticked or fully unticked; values outside 0 to 1 are
// clamped. At a look of 0.5 the accent fill is half opaque and the outline colour is mixed by the
// same 0.5. The antialiasing hint and the pen stay changed on the caller's painter.
void paintTickBox(QPainter &painter, const TickBox &tick)
{
    const double look = std::clamp(tick.look.value_or(tick.ticked ? 1.0 : 0.0), 0.0, 1.0);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(tick.box, 4, 4);
    const QColor accent = paletteColor(ColorToken::accent);
    if (look > 0)
        painter.fillPath(path, paletteColor(ColorToken::accent, look));
    painter.setPen(QPen(Motion::mixed(paletteColor(ColorToken::border), accent, look), tick.lineWidth));
    painter.drawPath(path);
    if (look > 0) {
        painter.save();
        // Multiplying keeps a dimming the caller has set: a painter at 0.6 and a look of 0.5 draw
        // the checkmark at 0.3.
        painter.setOpacity(painter.opacity() * look);
        Symbols::draw(painter, QStringLiteral("checkmark"), tick.mark, Qt::white);
        painter.restore();
    }
}

bool isOpenableLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"https" || scheme == u"http") && !url.host().isEmpty();
}

InlineMarkdownView::InlineMarkdownView(QWidget *parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("inlineMarkdown"));
    setFrameShape(QFrame::NoFrame);
    // With its own link handling off, the browser doesn't load a clicked link into itself but
    // still emits anchorClicked, which leaves the decision to the handler below.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    openLink = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (isOpenableLink(url) && openLink)
            openLink(url);
    });
}

void InlineMarkdownView::setMarkdown(const QString &markdown, const QFont &font, ColorToken color,
                                     Qt::Alignment alignment)
{
    QTextDocument *document = this->document();
    document->clear();
    document->setDocumentMargin(0);
    document->setDefaultFont(font);
    QTextCursor cursor(document);
    QTextBlockFormat blockFormat;
    blockFormat.setAlignment(alignment);
    blockFormat.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(blockFormat);
    const Markdown::ParseResult parsed = Markdown::parseInline(markdown);
    // When parsing gives no value, the message is shown as it came, Markdown marks included.
    const AttributedString text = parsed.value ? *parsed.value : AttributedString(markdown);
    const QColor base = paletteColor(color);
    for (const AttributedString::Run &run : text.runs()) {
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(base);
        // The intent is a set of bits, so one run can be bold, italic and struck through at once.
        const int intent = run.attributes.value(AttributedString::Key::inlinePresentationIntent).toInt();
        if (intent & AttributedString::stronglyEmphasized)
            format.setFontWeight(QFont::Bold);
        if (intent & AttributedString::emphasized)
            format.setFontItalic(true);
        if (intent & AttributedString::strikethrough)
            format.setFontStrikeOut(true);
        if (intent & AttributedString::code)
            format.setFontFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
        const QUrl link = run.attributes.value(AttributedString::Key::link).toUrl();
        // A link that may not be opened keeps its words but gets no anchor, so it looks like the
        // text around it.
        if (!link.isEmpty() && isOpenableLink(link)) {
            format.setAnchor(true);
            format.setAnchorHref(link.toString(QUrl::FullyEncoded));
            format.setForeground(paletteColor(ColorToken::accent));
            format.setFontUnderline(true);
        }
        // Inserted as text: nothing of the message is read as markup.
        cursor.insertText(text.string().mid(run.range.location, run.range.length), format);
    }
    // The loop inserts nothing when there are no runs, so the plain string goes in here.
    if (text.runs().isEmpty())
        cursor.insertText(text.string());
    moveCursor(QTextCursor::Start);
    fitHeight();
}

void InlineMarkdownView::fitHeight()
{
    // Before the first layout the viewport may have no useful width, so 360 stands in; resizeEvent
    // sets the height again once the real width is known.
    setFixedHeight(std::max(1, heightForWidth(viewport()->width() > 1 ? viewport()->width() : 360)));
    // The scroll bars are hidden, so an offset left from a smaller height would cut off the first
    // lines with nothing to show it.
    verticalScrollBar()->setValue(0);
}

void InlineMarkdownView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    fitHeight();
}

int InlineMarkdownView::heightForWidth(int width) const
{
    // Measuring on a clone leaves the text width of the shown document alone. Fractions round up,
    // 33.2 to 34, so that the last line isn't clipped.
    QTextDocument *doc = document()->clone();
    doc->setTextWidth(width);
    const int height = int(std::ceil(doc->size().height()));
    delete doc;
    return height;
}

QSize InlineMarkdownView::sizeHint() const
{
    // The floor of 100 keeps a view that is still very narrow from reporting an enormous height.
    const int width = std::max(100, this->width());
    return QSize(width, heightForWidth(width));
}

} // namespace murvane::RecordingDetail
