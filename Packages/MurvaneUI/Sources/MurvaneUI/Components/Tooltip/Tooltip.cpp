// Tooltips: items into one document, the dark card, its panel, and the hover tracking of a view.
#include "MurvaneUI/Components/Tooltip/Tooltip.h"

#include "MurvaneLog/Log.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvaneUI/Controls/KeyCombinationCell.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/Animator.h"
#include "MurvaneUI/Views/CardShadow.h"
#include "MurvaneUI/Views/ScrollView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace murvane {

namespace {

// The card is dark whatever the appearance: its texts take the dark theme's colours.
QColor tooltipTextColor(const ThemeColorName &name)
{
    // Theme::murvaneDark() is asked directly instead of the current theme, and the colour is
    // unwrapped to a plain QColor that can be stored in a document's formats.
    return Theme::murvaneDark().color(name).wrappedColor();
}

// Writes one run at the end of the document. A colour or font that is not given stays out of the
// format, so such a run falls back to the document's default font and to the palette's text colour
// set in TooltipView::paintEvent.
void appendText(QTextDocument &document, const QString &text, const std::optional<QColor> &color,
                const std::optional<ThemeFontStyleName> &font)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    if (color)
        format.setForeground(*color);
    if (font)
        format.setFont(Theme::currentFont(*font, true));
    cursor.insertText(text, format);
}

int keyCapCount(const KeyCombination &combination)
{
    return int(combination.displayComponents().size());
}

} // namespace

TooltipRenderingContext TooltipRenderingContext::make(const QList<TooltipItem> &items,
                                                      std::optional<ThemeFontStyleName> fontStyleName)
{
    TooltipRenderingContext context;
    context.fontStyleName = std::move(fontStyleName);
    // The test looks at the item itself, not at what it will yield: a DynamicTooltipItem that
    // returns a one-key combination keeps its plate. Items from Tooltip::dynamic are already
    // resolved here, so a lone one-key shortcut from that provider loses its plate.
    if (items.size() == 1)
        if (const auto *combination = std::get_if<KeyCombination>(&items.first().value))
            context.shortcutsAppearsWithoutBackground = keyCapCount(*combination) == 1;
    return context;
}

TooltipErrorItem TooltipErrorItem::of(const MurvaneError &error)
{
    return {error.fullDescription()};
}

// Picks the branch by the type held in the variant. A dynamic item calls its provider and renders
// the result with the same context, so nested items keep the font chosen for the whole tooltip; an
// empty provider or an empty result adds no run.
void TooltipItem::render(QTextDocument &document, const TooltipRenderingContext &context) const
{
    const ThemeFontStyleName textFont = context.fontStyleName.value_or(ThemeFontStyleName::tooltipText);
    if (const auto *text = std::get_if<QString>(&value)) {
        appendText(document, *text, tooltipTextColor(ThemeColorName::text), textFont);
    } else if (const auto *error = std::get_if<TooltipErrorItem>(&value)) {
        appendText(document, error->fullDescription, tooltipTextColor(ThemeColorName::errorRedText), textFont);
    } else if (const auto *spacer = std::get_if<TooltipSpacerItem>(&value)) {
        appendText(document, spacer->string, std::nullopt, std::nullopt);
    } else if (const auto *dynamic = std::get_if<DynamicTooltipItem>(&value)) {
        if (dynamic->provider)
            if (const std::optional<TooltipItem> item = dynamic->provider())
                item->render(document, context);
    } else if (const auto *combination = std::get_if<KeyCombination>(&value)) {
        KeyCombinationCell::registerWith(&document);
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        const QStringList caps = combination->displayComponents();
        // Caps and texts share the tooltip's own font when it has one; without it they part, with
        // hotkeyText for caps and tooltipText for words.
        const ThemeFontStyleName capFont = context.fontStyleName.value_or(ThemeFontStyleName::hotkeyText);
        for (qsizetype i = 0; i < caps.size(); ++i) {
            // The gap goes only between caps, and with an empty format, so that it does not carry
            // the cell format of the cap before it. Three caps get two gaps.
            if (i > 0)
                cursor.insertText(QStringLiteral(" "), QTextCharFormat());
            KeyCombinationCell::insert(cursor, caps[i], ThemeColorName::text,
                                       context.shortcutsAppearsWithoutBackground ? ThemeColorName::clear
                                                                                 : ThemeColorName::tokenBackground,
                                       capFont);
            // The card is dark whatever the appearance.
            QTextCursor marker(&document);
            // The cursor stands just behind the inserted cap, so the range from position - 1 to
            // position covers its single character. With the cursor at 5, the mark goes on the
            // character between 4 and 5. This relies on insert() moving the cursor and writing one
            // character per cap.
            marker.setPosition(cursor.position() - 1);
            marker.setPosition(cursor.position(), QTextCursor::KeepAnchor);
            QTextCharFormat dark;
            dark.setProperty(KeyCombinationCell::darkCardProperty, true);
            // Merged, not set: setting the format would drop the cell's object type and text,
            // which plainText() reads back.
            marker.mergeCharFormat(dark);
        }
    }
}

// MARK: tooltip

Tooltip::Tooltip(QList<TooltipItem> items, TooltipItem separator)
{
    // Interleaves the separator: a, b, c becomes a, sep, b, sep, c. A single item gets no
    // separator and an empty list stays empty, which is why the one-item constructors can delegate
    // here.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            m_staticItems.append(separator);
        m_staticItems.append(items[i]);
    }
}

Tooltip::Tooltip(QString text)
    : Tooltip(QList<TooltipItem>{TooltipItem(std::move(text))})
{
}

Tooltip::Tooltip(KeyCombination combination)
    : Tooltip(QList<TooltipItem>{TooltipItem(std::move(combination))})
{
}

// Leaves the static items empty and stores only the provider; items() then uses the provider for
// as long as it is set.
Tooltip Tooltip::dynamic(std::function<QList<TooltipItem>()> itemsDynamicProvider)
{
    Tooltip tooltip;
    tooltip.m_itemsDynamicProvider = std::move(itemsDynamicProvider);
    return tooltip;
}

Tooltip Tooltip::withPreferredEdge(ViewEdge edge) const
{
    Tooltip copy = *this;
    copy.preferredEdge = edge;
    return copy;
}

QList<TooltipItem> Tooltip::items() const
{
    if (!m_itemsDynamicProvider)
        return m_staticItems;
    // A temporary Tooltip is built just to put the default separators between the provider's
    // items. The provider runs on each call, so two calls may give different items.
    return Tooltip(m_itemsDynamicProvider()).m_staticItems;
}

std::unique_ptr<QTextDocument> Tooltip::attributedString() const
{
    auto document = std::make_unique<QTextDocument>();
    // A text document has a margin of its own by default. It is zeroed because fittingSize() adds
    // the card's padding itself, and the document's size must be that of the text alone.
    document->setDocumentMargin(0);
    const QList<TooltipItem> shown = items();
    const TooltipRenderingContext context = TooltipRenderingContext::make(shown, fontStyleName);
    for (const TooltipItem &item : shown)
        item.render(*document, context);
    return document;
}

// Walks the fragments of the rendered document instead of the items, so dynamic content and
// separators are included. The text "Save", the default separator and the caps Ctrl and S give
// "Save  [Ctrl] [S]". This builds a new document and so runs a dynamic provider again.
QString Tooltip::plainText() const
{
    auto document = attributedString();
    QString text;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() == KeyCombinationCell::objectType)
                text += QStringLiteral("[%1]").arg(format.property(KeyCombinationCell::textProperty).toString());
            else
                text += fragment.text();
        }
    }
    return text;
}

// MARK: card

TooltipView::TooltipView(Tooltip tooltip, QWidget *parent)
    : QWidget(parent), m_tooltip(std::move(tooltip))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Fills the content now and again whenever the theme or the text size changes.
    Theme::Proxy<TooltipView>::proxy(this)->onThemeChange([](TooltipView &view) { view.updateContent(); });
}

TooltipView::~TooltipView() = default;

void TooltipView::updateContent()
{
    auto document = m_tooltip.attributedString();
    // Runs without a font of their own (the spacers) take the card's small text.
    document->setDefaultFont(Theme::currentFont(ThemeFontStyleName::regularTextSmall, true));
    // Taken after the default font is set, since the HTML carries that font: a new text size then
    // changes the string even where no run names a font. Equal HTML keeps the present document and
    // skips the repaint.
    const QString html = document->toHtml();
    if (m_document && html == m_shownHtml)
        return;
    ++m_contentUpdates;
    m_shownHtml = html;
    m_document = std::move(document);
    // The card is painted, not a label: screen readers read its text here.
    setAccessibleName(m_document->toPlainText());
    update();
}

// Wraps the text to the bound and returns the card's size with padding. It changes the text width
// of the document that paintEvent() draws, so measuring also fixes the line breaks. The document
// must exist, which the constructor's first update sees to.
QSize TooltipView::fittingSize(qreal bound)
{
    // The icon's room includes a gap of 4 and is counted in device-independent units: a 32-pixel
    // image at ratio 2 takes 16 + 4 = 20.
    const qreal iconWidth = m_tooltip.icon.isNull() ? 0 : m_tooltip.icon.deviceIndependentSize().width() + 4;
    qreal textBound = m_tooltip.maxWidth ? std::min(bound, *m_tooltip.maxWidth) : bound;
    // Keeps the bound from going negative when the icon is wider than the room allowed; a negative
    // text width would mean no wrapping at all.
    textBound = std::max<qreal>(0, textBound - iconWidth);
    // Lifts the wrapping left by an earlier call; otherwise idealWidth() would report the old
    // wrapped width and not the natural one.
    m_document->setTextWidth(-1);
    qreal idealWidth = m_document->idealWidth();
    if (idealWidth > textBound) {
        m_document->setTextWidth(textBound);
        // After wrapping, the ideal width is that of the widest line, so the card shrinks to it:
        // text of 500 in a bound of 300 may break into lines of at most 280, and 280 is used. The
        // minimum holds the bound when a single word is wider.
        idealWidth = std::min(textBound, m_document->idealWidth());
    } else {
        m_document->setTextWidth(idealWidth);
    }
    const QSizeF text(std::ceil(idealWidth), std::ceil(m_document->size().height()));
    QSizeF content = text;
    if (!m_tooltip.icon.isNull())
        content = QSizeF(iconWidth + text.width(), std::max(text.height(), m_tooltip.icon.deviceIndependentSize().height()));
    // Text of 280 by 30 without an icon gives 300 by 42. The 20 across are 10 on either side,
    // matching the x that paintEvent() starts from; change both together.
    return QSize(int(std::ceil(content.width() + 8 + 8 + 4)), int(std::ceil(content.height() + 6 + 6)));
}

void TooltipView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(card, tooltipTextColor(ThemeColorName::tooltipBackground));
    qreal x = 2 + 8;
    if (!m_tooltip.icon.isNull()) {
        const QSizeF size = m_tooltip.icon.deviceIndependentSize();
        painter.drawImage(QRectF(QPointF(x, (height() - size.height()) / 2), size), m_tooltip.icon);
        x += size.width() + 4;
    }
    if (!m_document)
        return;
    // Centres the document vertically, since the card can be taller than the text, as with a high
    // icon.
    painter.translate(x, (height() - m_document->size().height()) / 2);
    QAbstractTextDocumentLayout::PaintContext context;
    // Reaches only the runs without a foreground of their own; the texts and errors carry their
    // colours in their formats.
    context.palette.setColor(QPalette::Text, tooltipTextColor(ThemeColorName::secondaryText));
    m_document->documentLayout()->draw(&painter, context);
}

// MARK: panel

std::optional<QRectF> TooltipPanel::tooltipFrame(TooltipView *tooltipView, QWidget *parentView)
{
    if (!parentView || !parentView->window() || !parentView->window()->screen())
        return std::nullopt;
    const QRect screen = parentView->window()->screen()->geometry();
    QSizeF size = tooltipView->fittingSize(screen.width() / 3.0);
    size.setHeight(std::min(size.height(), screen.height() / 3.0));
    // Grows the view's own rectangle so that the card keeps a distance: a view of 100 by 20
    // becomes an anchor of 112 by 28 starting at (-6, -4).
    const QRectF anchor = QRectF(parentView->rect()).adjusted(-6, -4, 6, 4);
    return ViewEdgePlacement::screenRectWithSize(tooltipView->tooltip().preferredEdge, size, anchor, parentView);
}

TooltipPanel::TooltipPanel(QWidget *parentWindow, TooltipView *tooltipView)
    : QWidget(parentWindow, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                                | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
    , m_view(tooltipView)
    , m_shadowMargins(CardShadow::margins())
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(m_shadowMargins);
    layout->addWidget(tooltipView);
}

void TooltipPanel::setCardFrame(const QRect &frame)
{
    // Widens the card's frame by the same margins the layout insets the card with, so the card
    // itself lands exactly on the given frame.
    setGeometry(frame.marginsAdded(m_shadowMargins));
}

void TooltipPanel::paintEvent(QPaintEvent *)
{
    if (m_shadowMargins.isNull())
        return;
    QPainter painter(this);
    CardShadow::paint(painter, QRectF(rect()), QRectF(rect()).marginsRemoved(m_shadowMargins.toMarginsF()),
                      TooltipView::cornerRadius);
}

void TooltipPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    CardShadow::cutWindowToCard(this, TooltipView::cornerRadius);
}

TooltipPanel::~TooltipPanel()
{
    // The card belongs to its payload and is shown again by the next panel.
    if (m_view)
        m_view->setParent(nullptr);
}

TooltipPanel *TooltipPanel::create(TooltipView *tooltipView, QWidget *parentView)
{
    const std::optional<QRectF> frame = tooltipFrame(tooltipView, parentView);
    if (!frame) {
        Log::error("Cannot show tooltip because its position on screen cannot be calculated", {.domain = Log::Domain::ui});
        return nullptr;
    }
    QWidget *window = parentView->window();
    if (QGuiApplication::applicationState() != Qt::ApplicationActive || !window->isVisible() || !window->windowHandle()) {
        Log::debug("Skip tooltip: app inactive or window not ready", {.domain = Log::Domain::ui});
        return nullptr;
    }
    // The parent window owns the panel, and the layout makes the card its child for as long as the
    // panel lives. Callers hold the panel through a QPointer because the window may delete it
    // first.
    auto *panel = new TooltipPanel(window, tooltipView);
    panel->setCardFrame(frame->toAlignedRect());
    return panel;
}

// MARK: the view's tooltip

namespace tooltip_detail {

// payloadOf() finds the payload by this object name, and the class declares no Q_OBJECT to tell it
// apart by type. No other direct child of a view may carry the name.
const QString payloadName = QStringLiteral("murvane_tooltipPayload");

// One per view with a tooltip: follows the pointer over the view and shows and hides the card.
class TooltipViewPayload : public QObject
{
public:
    TooltipViewPayload(QWidget *parentView, Tooltip tooltip)
        : QObject(parentView), m_parentView(parentView), m_tooltip(std::move(tooltip))
    {
        setObjectName(payloadName);
        parentView->installEventFilter(this);
        // A view already on screen sends no Show event, so tracking starts here; for a hidden view
        // the event filter starts it on Show.
        if (parentView->isVisible() && parentView->window()->isVisible())
            startTracking();
    }
    ~TooltipViewPayload() override
    {
        stopTracking();
        // Hiding has normally emptied m_panel and left the panel to deleteLater(). The card is
        // deleted now, and the panel's QPointer to it turns null, so the panel's destructor later
        // leaves it alone.
        delete m_panel;
        delete m_tooltipView;
    }

    const Tooltip &tooltip() const { return m_tooltip; }
    TooltipPanel *panel() const { return m_panel; }

    // The one place that shows or hides the card. The flag records the request and not the result:
    // if no panel can be made it stays true, and the next attempt comes only after a hide.
    void setVisible(bool visible, bool animated)
    {
        if (visible == m_isVisible)
            return;
        m_isVisible = visible;
        // Dropped on each change and installed again only at the end of a successful show, so the
        // application filter is never installed twice.
        removeDismissalMonitor();
        if (!visible) {
            // Remembers where the pointer was at the hide. A click at (400, 300) hides the card, a
            // move event reported at that same point does not bring it back, and one at (401, 300)
            // does.
            m_lastMouseLocation = QCursor::pos();
            // m_panel is emptied before the fade, so panel() reports no card while the old one
            // fades out. The closures hold their own QPointer because the window can delete the
            // panel in the meantime.
            QPointer<TooltipPanel> panel = std::exchange(m_panel, nullptr);
            if (!panel)
                return;
            if (animated) {
                // Starts from the present opacity, so a card hidden halfway through its fade in
                // does not flash: from 0.6 it passes 0.3 at t = 0.5.
                const qreal start = panel->windowOpacity();
                panel->fade = Animator::run({.duration = 0.35, .context = panel,
                               .step = [panel, start](qreal t) {
                                   if (panel)
                                       panel->setWindowOpacity(start * (1 - t));
                               },
                               .completion = [panel](bool) {
                                   if (panel)
                                       panel->deleteLater();
                               }, .reducible = true});
            } else {
                // Deleted later, not here: this runs inside the widgets' own hiding, and a window
                // that closes or is destroyed hides its children over a list that also holds the
                // card's window (deleted now, the list would be left with a freed widget).
                panel->hide();
                panel->deleteLater();
            }
            return;
        }
        if (!m_parentView || !m_parentView->window()) {
            Log::error("Cannot show tooltip because the parent view has been deallocated", {.domain = Log::Domain::ui});
            return;
        }
        // Made at the first show and kept for later ones, so a dynamic provider does not run for a
        // tooltip that is never shown.
        if (!m_tooltipView)
            m_tooltipView = new TooltipView(m_tooltip);
        m_panel = TooltipPanel::create(m_tooltipView, m_parentView);
        if (!m_panel)
            return;
        m_tooltipView->updateContent();
        m_panel->show();
        if (animated) {
            QPointer<TooltipPanel> panel = m_panel;
            panel->setWindowOpacity(0);
            panel->fade = Animator::run({.duration = 0.15, .context = panel, .step = [panel](qreal t) {
                               if (panel)
                                   panel->setWindowOpacity(t);
                           }, .reducible = true});
        }
        // Only an unpinned card listens to the whole application, for clicks, wheel and window
        // changes. A pinned one stays through them and follows its view's visibility.
        if (!m_tooltip.isPinned) {
            qApp->installEventFilter(this);
            m_monitoring = true;
        }
    }

    void startTracking()
    {
        if (m_tracking)
            return;
        m_tracking = true;
        m_lastMouseLocation = QCursor::pos();
        // Without this, move events would come only while a button is held, and hovering could not
        // show the card.
        m_parentView->setMouseTracking(true);
        if (m_tooltip.isPinned) {
            setVisible(true, false);
            followEnclosingScrollView();
        }
    }

    void stopTracking()
    {
        if (!m_tracking)
            return;
        m_tracking = false;
        // The document is not owned and may already be gone, hence the QPointer and the check
        // before the filter is taken off.
        if (m_scrolledDocument)
            m_scrolledDocument->removeEventFilter(this);
        m_scrolledDocument = nullptr;
        setVisible(false, false);
    }

protected:
    // Serves three sources: the scrolled document, the view itself and, while an unpinned card is
    // up, every object of the application. It returns false throughout, so it watches events
    // without consuming them.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_scrolledDocument && m_scrolledDocument) {
            // The document moves when its scroll view scrolls: the card follows once the scroll
            // view has finished the change.
            if ((type == QEvent::Move || type == QEvent::Resize) && !m_repositionQueued) {
                // One scroll can send several moves and resizes; the flag folds them into a single
                // repositioning on the next turn of the event loop. With this object as the
                // timer's context, the call is dropped if the payload is deleted first.
                m_repositionQueued = true;
                QTimer::singleShot(0, this, [this] {
                    m_repositionQueued = false;
                    repositionPinned();
                });
            }
            return false;
        }
        if (watched == m_parentView) {
            switch (type) {
            case QEvent::Show:
                startTracking();
                // On the first show startTracking() has already shown the card and this does
                // nothing. After a hide a pinned payload is still tracking, so startTracking()
                // returns early and this call brings the card back.
                if (m_tooltip.isPinned)
                    setVisible(true, false);
                break;
            case QEvent::Hide:
                if (m_tooltip.isPinned)
                    setVisible(false, false);
                else
                    stopTracking();
                break;
            case QEvent::Enter:
                // The entry point counts as the last location, so the card waits for real movement
                // inside the view.
                m_lastMouseLocation = static_cast<QEnterEvent *>(event)->globalPosition();
                break;
            case QEvent::MouseMove: {
                const auto *mouse = static_cast<QMouseEvent *>(event);
                updateVisibility(false, mouse->globalPosition());
                break;
            }
            case QEvent::Leave:
                if (!m_tooltip.isPinned)
                    setVisible(false, true);
                break;
            default:
                break;
            }
            return false;
        }
        if (m_monitoring) {
            switch (type) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                setVisible(false, false);
                break;
            case QEvent::Wheel:
                // Wheel events can only hide: the view may have scrolled away from under the
                // pointer, or another widget may now cover it.
                if (m_parentView && m_parentView->window())
                    updateVisibility(true, static_cast<QWheelEvent *>(event)->globalPosition());
                break;
            case QEvent::WindowDeactivate:
            case QEvent::Close:
                if (m_parentView && watched == m_parentView->window())
                    setVisible(false, false);
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    // Watches the document of the nearest enclosing ScrollView only; the walk ends there even if
    // that view has no document.
    void followEnclosingScrollView()
    {
        for (QWidget *ancestor = m_parentView ? m_parentView->parentWidget() : nullptr; ancestor;
             ancestor = ancestor->parentWidget()) {
            if (auto *scroll = qobject_cast<ScrollView *>(ancestor)) {
                if (QWidget *document = scroll->documentView(); document && document != m_scrolledDocument) {
                    if (m_scrolledDocument)
                        m_scrolledDocument->removeEventFilter(this);
                    m_scrolledDocument = document;
                    document->installEventFilter(this);
                }
                return;
            }
        }
    }

    void repositionPinned()
    {
        if (!m_parentView || !m_panel)
            return;
        TooltipView *card = m_panel->tooltipView();
        const std::optional<QRectF> frame = card ? TooltipPanel::tooltipFrame(card, m_parentView) : std::nullopt;
        if (!frame) {
            Log::error("Failed to update tooltip frame", {.domain = Log::Domain::ui});
            return;
        }
        m_panel->setCardFrame(frame->toAlignedRect());
    }

    void removeDismissalMonitor()
    {
        if (m_monitoring) {
            qApp->removeEventFilter(this);
            m_monitoring = false;
        }
    }

    // Decides from the pointer's position whether the card may stay or appear. Each obstacle hides
    // it with a fade, and only a move that passes them all can show it.
    void updateVisibility(bool afterScroll, QPointF globalPoint)
    {
        if (m_tooltip.isPinned)
            return;
        if (!m_parentView || !m_parentView->window()) {
            setVisible(false, true);
            return;
        }
        for (QWidget *ancestor = m_parentView->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            if (auto *scroll = qobject_cast<ScrollView *>(ancestor)) {
                if (scroll->isScrolling()) {
                    setVisible(false, true);
                    return;
                }
                // Only the nearest scroll view is asked; outer ones are not looked at.
                break;
            }
        }
        QWidget *window = m_parentView->window();
        // Tool windows count without being active, so their views show tooltips while another
        // window has the focus.
        const bool windowCounts = window->isActiveWindow() || window->windowFlags().testFlag(Qt::Tool);
        if (!windowCounts) {
            setVisible(false, true);
            return;
        }
        // Finds the topmost child under the pointer. The view or one of its descendants, such as a
        // label inside it, is fine; a sibling lying over it counts as covering. No child at all is
        // accepted only when the view is itself the window.
        QWidget *hit = window->childAt(window->mapFromGlobal(globalPoint.toPoint()));
        const bool covered = !(hit == m_parentView || (hit && m_parentView->isAncestorOf(hit)))
            && !(hit == nullptr && window == m_parentView.data());
        if (covered) {
            setVisible(false, true);
            return;
        }
        if (afterScroll)
            return;
        if (globalPoint != m_lastMouseLocation)
            setVisible(true, true);
    }

    QPointer<QWidget> m_parentView;
    Tooltip m_tooltip;
    bool m_isVisible = false;
    bool m_tracking = false;
    bool m_monitoring = false;
    QPointer<TooltipPanel> m_panel;
    QPointer<TooltipView> m_tooltipView;
    QPointF m_lastMouseLocation;
    QPointer<QWidget> m_scrolledDocument;
    bool m_repositionQueued = false;
};

TooltipViewPayload *payloadOf(const QWidget *view)
{
    // Direct children only: a tooltip set on a nested view must not be taken for this view's own.
    return view ? view->findChild<TooltipViewPayload *>(payloadName, Qt::FindDirectChildrenOnly) : nullptr;
}

TooltipPanel *shownPanel(const QWidget *view)
{
    TooltipViewPayload *payload = payloadOf(view);
    return payload ? payload->panel() : nullptr;
}

} // namespace tooltip_detail

std::optional<Tooltip> Tooltip::tooltip(const QWidget *view)
{
    if (auto *payload = tooltip_detail::payloadOf(view))
        return payload->tooltip();
    return std::nullopt;
}

void Tooltip::setTooltip(QWidget *view, std::optional<Tooltip> tooltip)
{
    if (!view)
        return;
    // The old payload goes first, taking its card and filters with it; two payloads under one view
    // would share the name that payloadOf() searches by. The new one is owned by the view and dies
    // with it.
    delete tooltip_detail::payloadOf(view);
    if (tooltip)
        new tooltip_detail::TooltipViewPayload(view, std::move(*tooltip));
}

} // namespace murvane
