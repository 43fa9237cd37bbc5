/*
 * Paints the header's menu buttons and builds the popovers they open. A MenuButton asks its
 * content function for a new widget at each opening and hands it a function that closes the
 * popover; the share and export factories answer with MenuLists wired to it. A click on a row goes
 * to MenuList::pick(), which closes the popover first and then runs the entry's action. Callbacks
 * can arrive after the button has gone or while a row is still handling its click, hence the
 * guarded pointers and the delayed release of the popover.
 */
#include "Murvane/RecordingDetail/DetailHeaderActions.h"

#include "Murvane/RecordingDetail/DetailTexts.h"
#include "Murvane/UIKit/ImageViews.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/Controls/AccessibilityRole.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Popovers/Popover.h"
#include "MurvaneUI/Views/ViewController.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace murvane::RecordingDetail::DetailHeaderActions {

namespace DetailHeaderActionsFile {

// Hands a ready widget to the popover as its content.
class WidgetController final : public ViewControllerBase
{
public:
    // Just carries the pointer until loadView() passes it on; it does not delete the widget
    // itself.
    explicit WidgetController(QWidget *widget)
        : m_widget(widget)
    {
    }

protected:
    void loadView() override { setView(m_widget); }

private:
    QWidget *m_widget;
};

void drawIcon(QPainter &painter, const QString &icon, const QRectF &box, const QColor &tint)
{
    // A hyphen in the name marks a candidate for an app image. Names without one, and images that
    // are not found, are drawn as symbols.
    if (icon.contains(u'-')) {
        if (const std::optional<QImage> image = AppImages::named(icon, 28)) {
            // Keeps the proportions and centres the result: a 28 by 14 image in a 14 by 14 box is
            // drawn 14 by 7. The tint applies to symbols, not to images.
            const QSizeF size = QSizeF(image->size()).scaled(box.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), *image);
            return;
        }
    }
    Symbols::draw(painter, icon, box, tint);
}

class MenuRow final : public QWidget
{
public:
    MenuRow(Item item, std::function<void()> pick, QWidget *parent)
        : QWidget(parent)
        , m_item(std::move(item))
        , m_pick(std::move(pick))
    {
        setObjectName(QStringLiteral("menuRow:") + m_item.id);
        setFixedHeight(28);
        // Repaints the row when the pointer enters or leaves, which the underMouse() test in
        // paintEvent() depends on.
        setAttribute(Qt::WA_Hover);
        setFont(appFont(12, QFont::Medium));
        setToolTip(m_item.title);
        setCursor(m_item.isEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Painted: a screen reader reads the row as an item of the menu, by its title.
        setAccessibleName(m_item.title);
        NSAccessibility::setAccessibilityRole(this, QAccessible::MenuItem);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() && m_item.isEnabled) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(path, paletteColor(ColorToken::surfaceHover));
        }
        // An addable entry looks muted but can still be picked. The danger colour takes precedence
        // over both, even on a disabled row.
        const bool muted = !m_item.isEnabled || m_item.accessory == Item::Accessory::addable;
        const QColor tint = m_item.isDestructive ? paletteColor(ColorToken::danger)
                                                 : paletteColor(muted ? ColorToken::textMuted : ColorToken::text);
        drawIcon(painter, m_item.icon, QRectF(8, 7, 14, 14), tint);
        // The title gives way to the mark: in a row 218 wide it gets 176 without a mark and 162
        // with one, and is shortened with an ellipsis beyond that.
        const int markWidth = m_item.accessory == Item::Accessory::none ? 0 : 14;
        const QRectF textBox(30, 0, width() - 30 - 8 - markWidth - 4, height());
        painter.setPen(tint);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(m_item.title, Qt::ElideRight, int(textBox.width())));
        const QRectF mark(width() - 8 - 10, 9, 10, 10);
        if (m_item.accessory == Item::Accessory::connected)
            Symbols::draw(painter, QStringLiteral("checkmark"), mark, paletteColor(ColorToken::success));
        else if (m_item.accessory == Item::Accessory::addable)
            Symbols::draw(painter, QStringLiteral("plus"), mark, paletteColor(ColorToken::textTertiary));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Releasing outside the row cancels the click. A disabled row still calls m_pick;
        // MenuList::pick() is what turns it down.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_pick();
    }

private:
    Item m_item;
    std::function<void()> m_pick;
};

} // namespace DetailHeaderActionsFile

MenuList::MenuList(QList<Item> items, std::function<void()> onPick, QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_onPick(std::move(onPick))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (const Item &item : m_items) {
        // The row passes just the id, and pick() looks the entry up in m_items, so ids need to be
        // unique within a list.
        const QString id = item.id;
        layout->addWidget(new DetailHeaderActionsFile::MenuRow(
                item, [this, id] { pick(id); }, this));
    }
}

// Returns true when an enabled entry was found, even one without an action. The first entry with
// the id decides: if it is disabled, the search ends with false.
bool MenuList::pick(const QString &id)
{
    for (const Item &item : m_items) {
        if (item.id != id)
            continue;
        if (!item.isEnabled)
            return false;
        // The action may close the popover that owns this list: keep what it needs first.
        const std::function<void()> action = item.action;
        const std::function<void()> onPick = m_onPick;
        // Closing comes before the action, so the action runs with the menu already gone. From
        // here on just the two local copies are used, not the list or its item.
        if (onPick)
            onPick();
        if (action)
            action();
        return true;
    }
    return false;
}

QWidget *makeMenuCaption(const QString &text, QWidget *parent)
{
    auto *caption = new QLabel(text.toUpper(), parent);
    caption->setObjectName(QStringLiteral("menuCaption"));
    caption->setTextFormat(Qt::PlainText);
    QFont font = appFont(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    caption->setFont(font);
    caption->setContentsMargins(8, 6, 8, 2);
    QPalette p = caption->palette();
    p.setColor(QPalette::WindowText, paletteColor(ColorToken::textTertiary));
    caption->setPalette(p);
    return caption;
}

QWidget *makeMenuSeparator(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("menuSeparator"));
    // 4 above, the 1 point line and 4 below.
    holder->setFixedHeight(9);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 4, 0, 4);
    auto *line = new QWidget(holder);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, paletteColor(ColorToken::border));
    line->setPalette(p);
    layout->addWidget(line);
    return holder;
}

QWidget *makeExportMenu(const QList<Item> &connected, const QList<Item> &available, const QList<Item> &extras,
                        std::function<void()> onPick, QWidget *parent)
{
    auto *menu = new QWidget(parent);
    menu->setObjectName(QStringLiteral("exportMenu"));
    auto *layout = new QVBoxLayout(menu);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // A group without entries leaves out its caption too.
    if (!connected.isEmpty()) {
        layout->addWidget(makeMenuCaption(detailText(QStringLiteral("recording.export.connected")), menu));
        // Each list gets its own copy of onPick, so a pick in any group closes the same menu.
        layout->addWidget(new MenuList(connected, onPick, menu));
    }
    if (!available.isEmpty()) {
        // Divides the two groups, so it is needed when both have entries.
        if (!connected.isEmpty())
            layout->addWidget(makeMenuSeparator(menu));
        layout->addWidget(makeMenuCaption(detailText(QStringLiteral("recording.export.add")), menu));
        layout->addWidget(new MenuList(available, onPick, menu));
    }
    if (!extras.isEmpty()) {
        layout->addWidget(makeMenuSeparator(menu));
        layout->addWidget(new MenuList(extras, onPick, menu));
    }
    return menu;
}

std::shared_ptr<Popover> showAnchoredPopover(QWidget *content, QWidget *anchor, std::function<void()> onClosed)
{
    std::shared_ptr<Popover> popover = Popover::create();
    popover->setAnimates(false);
    popover->setBehavior(Popover::Behavior::transient);
    popover->setContentViewController(std::make_shared<DetailHeaderActionsFile::WidgetController>(content));
    // Installed before show(), so the handler is in place by the time the popover can close.
    popover->setDidCloseHandler(std::move(onClosed));
    popover->show(anchor->rect(), anchor, Popover::Edge::maxY);
    // The caller keeps the popover; MenuButton holds it in m_popover and asks it whether it is
    // shown.
    return popover;
}

MenuButton::MenuButton(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFont(appFont(12, QFont::Medium));
    setFixedHeight(30);
    // After setFont(), because sizeHint() measures the title in the widget's font.
    setFixedWidth(sizeHint().width());
    setToolTip(m_options.title);
    // Painted: its title and its role are told to screen readers (and the tours) here.
    setAccessibleName(m_options.title);
    NSAccessibility::setAccessibilityRole(this, QAccessible::Button);
}

MenuButton::~MenuButton()
{
    // An open menu closes along with the button it is anchored to.
    if (m_popover)
        m_popover->close();
}

QSize MenuButton::sizeHint() const
{
    // Left inset, symbol, gap, title and right inset; a title 40 wide gives 81, or 95 with the
    // chevron. paintEvent() places its parts by the same numbers, so they change together.
    int width = 12 + 11 + 6 + fontMetrics().horizontalAdvance(m_options.title) + 12;
    if (m_options.showsChevron)
        width += 6 + 8;
    return {width, 30};
}

bool MenuButton::isPresented() const
{
    // A closed popover can stay in m_popover for a while, so the pointer alone does not mean that
    // the menu is open.
    return m_popover && m_popover->isShown();
}

void MenuButton::setPresented(bool presented)
{
    // Asking for the present state does nothing, so opening twice does not stack a second popover.
    if (presented == isPresented())
        return;
    if (!presented) {
        if (m_popover)
            m_popover->close();
        m_popover.reset();
        m_content = nullptr;
        return;
    }
    // The popover's content is a fixed 230 wide with 6 of inset on every side.
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("menuPopoverContent"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(6, 6, 6, 6);
    // Guarded, because the callbacks below are held outside the button and may run after it is
    // deleted.
    QPointer<MenuButton> self(this);
    // A pick closes the popover at once, before the entry's action; the popover object is let go on
    // the next turn, since the pick runs inside one of its rows.
    const auto close = [self] {
        if (!self || !self->m_popover)
            return;
        self->m_popover->close();
        self->m_content = nullptr;
        self->update();
        QMetaObject::invokeMethod(
                self,
                [self] {
                    // By the time this runs the menu may have been opened again; the isShown()
                    // test keeps that new popover from being dropped.
                    if (self && self->m_popover && !self->m_popover->isShown())
                        self->m_popover.reset();
                },
                Qt::QueuedConnection);
    };
    // Built anew at each opening, so the menu can show entries that changed since the last one.
    // Without a content function the popover is empty.
    QWidget *content = m_options.content ? m_options.content(close) : new QWidget;
    // The content may come without a parent, as the export menu does; from here the frame owns it.
    content->setParent(frame);
    layout->addWidget(content);
    // Set before adjustSize(), which then works out the height for this width. The insets leave
    // 218 for the content.
    frame->setFixedWidth(230);
    frame->adjustSize();
    m_content = frame;
    // Runs on a close that did not come from a pick, too. m_popover is left in place;
    // isPresented() reads false by then, and the next opening replaces it.
    m_popover = showAnchoredPopover(frame, this, [self] {
        if (self) {
            self->m_content = nullptr;
            self->update();
        }
    });
    update();
}

void MenuButton::toggle()
{
    setPresented(!isPresented());
}

void MenuButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (m_isHovered)
        painter.fillPath(shape, paletteColor(ColorToken::surfaceHover));
    const QColor tint = paletteColor(m_options.successTint ? ColorToken::success : ColorToken::text);
    painter.setPen(QPen(m_options.successTint ? withOpacity(tint, 0.4) : paletteColor(ColorToken::border), 1));
    painter.drawPath(shape);
    const QRectF symbolBox(12, 9.5, 11, 11);
    // The tap effect scales the symbol about its own centre: move the centre to the origin, scale,
    // move back. The restore keeps the title and the chevron at their normal size.
    const SymbolTapEffect::Frame bounce = m_tap.frame();
    painter.save();
    painter.translate(symbolBox.center());
    painter.scale(bounce.scale, bounce.scale);
    painter.translate(-symbolBox.center());
    Symbols::draw(painter, m_options.systemImage, symbolBox, tint);
    painter.restore();
    const int textX = 12 + 11 + 6;
    const int textWidth = fontMetrics().horizontalAdvance(m_options.title);
    painter.setPen(tint);
    painter.drawText(QRectF(textX, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_options.title);
    if (m_options.showsChevron)
        Symbols::draw(painter, QStringLiteral("chevron.down"), QRectF(textX + textWidth + 6, 11, 8, 8),
                      paletteColor(ColorToken::textTertiary));
}

void MenuButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the button cancels the click.
    if (!isEnabled() || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The counter goes up so that each tap hands the effect a new value.
    m_tap.tap(this, ++m_tapTick);
    toggle();
}

void MenuButton::enterEvent(QEnterEvent *)
{
    m_isHovered = true;
    update();
}

void MenuButton::leaveEvent(QEvent *)
{
    m_isHovered = false;
    update();
}

MenuButton *makeShareButton(QList<Item> items, QWidget *parent)
{
    // The entries are copied into the content function and stay as they were when the button was
    // made; just the list widget is new at each opening.
    auto *button = new MenuButton(
            {.title = detailText(QStringLiteral("app.action.share")),
             .systemImage = QStringLiteral("square.and.arrow.up"),
             .successTint = true,
             .showsChevron = false,
             .content = [items](std::function<void()> close) -> QWidget * { return new MenuList(items, close); }},
            parent);
    button->setObjectName(QStringLiteral("shareButton"));
    return button;
}

MenuButton *makeExportButton(std::function<QList<Item>()> connected, std::function<QList<Item>()> available,
                             QList<Item> extras, QWidget *parent)
{
    // Unlike the extras, which are fixed here, the connected and available entries come from
    // functions called at each opening, so the menu follows their current state. A missing
    // function counts as an empty group.
    auto *button = new MenuButton({.title = detailText(QStringLiteral("recording.action.export")),
                                   .systemImage = QStringLiteral("square.and.arrow.down"),
                                   .successTint = false,
                                   .showsChevron = true,
                                   .content =
                                           [connected, available, extras](std::function<void()> close) {
                                               return makeExportMenu(connected ? connected() : QList<Item>{},
                                                                     available ? available() : QList<Item>{}, extras,
                                                                     close, nullptr);
                                           }},
                                  parent);
    button->setObjectName(QStringLiteral("exportButton"));
    return button;
}

} // namespace murvane::RecordingDetail::DetailHeaderActions
