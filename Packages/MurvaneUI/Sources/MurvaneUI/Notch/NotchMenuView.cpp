// The island's menus: entries per menu and the painted, scrolling column.
#include "MurvaneUI/Notch/NotchMenuView.h"

#include "MurvaneUI/Notch/NotchAccessibility.h"
#include "MurvaneUI/Notch/NotchControls.h"
#include "MurvaneUI/Notch/NotchTheme.h"
#include "MurvaneUI/Views/CardShadow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>

namespace murvane {

namespace Pal = NotchTheme::Palette;

namespace {

// Turns a menu kind into entries, measures them into rows and paints them as one scrolling column.
// showMenu() builds the entries, relayout() places them in content coordinates, and painting,
// clicks and screen readers subtract the same m_scroll from those rows. One spring, m_appear,
// drives the fade and scale of the menu and of its shadow, a sibling widget that has to follow the
// menu's geometry. Closing is finished when that spring comes to rest. Items carry their own
// actions, which hold the model weakly and dismiss the menu after running.
constexpr double menuPadding = 7;
constexpr double menuSpacing = 1;
constexpr double menuRadius = 12;
// The menu's shadow: black at 45 %, blurred over 15, falling 12 down.
constexpr double menuShadowOpacity = 0.45;
// placeShadow() works out the margin around the menu from this radius and the offset below, so a
// larger shadow is not cut off.
constexpr double menuShadowRadius = 15;
constexpr double menuShadowOffset = 12;

// Opening and closing: a fade combined with a scale from 96 % about the top-trailing corner of `card`.
void applyAppearance(QPainter &p, const QRectF &card, double appear)
{
    // At full appearance the painter is left untouched, so a spring running past 1 does not
    // enlarge the menu.
    if (appear >= 1)
        return;
    // Halfway, at 0.5, the menu is drawn at 98 % of its size and half opaque.
    const double scale = 0.96 + 0.04 * appear;
    p.setOpacity(std::clamp(appear, 0.0, 1.0));
    // Moving the corner to the origin, scaling and moving back keeps that corner still while the
    // rest grows from it.
    p.translate(card.right(), card.top());
    p.scale(scale, scale);
    p.translate(-card.right(), -card.top());
}

// The shadow of the menu, painted around the menu's place as the menu opens and closes.
class NotchMenuShadow final : public QWidget
{
public:
    explicit NotchMenuShadow(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("notchMenuShadow"));
        // The shadow reaches beyond the menu over its neighbours, whose clicks must pass through
        // it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }
    void setCard(const QRectF &card, double appear)
    {
        // The card is in this widget's own coordinates, where the menu sits inset by the shadow's
        // margin.
        m_card = card;
        m_appear = appear;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The same transform as the menu's own painting, about the same corner, so the shadow does
        // not drift from the menu while it scales.
        applyAppearance(p, m_card, m_appear);
        QPainterPath shape;
        shape.addRoundedRect(m_card, menuRadius, menuRadius);
        CardShadow::paintBlurred(p, shape, QColor(0, 0, 0, qRound(menuShadowOpacity * 255)), menuShadowRadius,
                                 QPointF(0, menuShadowOffset));
    }

private:
    QRectF m_card;
    double m_appear = 1;
};

// Measuring and painting both take the header font from here, so the letter spacing is counted in
// the width.
QFont menuHeaderFont()
{
    QFont font = NotchTheme::Typeface::ui(10.5, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

// The paddings are repeated by the offsets in paintEvent(): a header is drawn 8 below its row's
// top and 4 above its bottom, a divider 4 down. Change both together.
double menuEntryHeight(const NotchMenuEntry &entry)
{
    switch (entry.kind) {
    case NotchMenuEntry::Kind::header:
        return 8 + QFontMetricsF(menuHeaderFont()).height() + 4;
    case NotchMenuEntry::Kind::divider:
        return 4 + 1 + 4;
    case NotchMenuEntry::Kind::item:
        return 7 + QFontMetricsF(NotchTheme::Typeface::ui(13)).height() + 7;
    }
    return 0;
}

// Adds up what paintEvent() draws side by side, gaps included. An item with a dot and a check mark
// needs 20 for the sides, its title, 18 for the dot and 23 for the mark.
double menuEntryWidth(const NotchMenuEntry &entry)
{
    switch (entry.kind) {
    case NotchMenuEntry::Kind::header:
        // Measured in capitals because it is painted in capitals.
        return 20 + QFontMetricsF(menuHeaderFont()).horizontalAdvance(entry.title.toUpper());
    case NotchMenuEntry::Kind::divider:
        return 12;
    case NotchMenuEntry::Kind::item: {
        const NotchMenuItem &item = entry.item;
        double width = 20 + QFontMetricsF(NotchTheme::Typeface::ui(13)).horizontalAdvance(item.title);
        // An image takes the place of a dot when both are set, as in the painting: 14 or 8 wide,
        // then a gap of 10.
        if (item.imageName || item.dotColorHex)
            width += (item.imageName ? 14 : 8) + 10;
        if (item.note)
            width += 10 + QFontMetricsF(NotchTheme::Typeface::ui(11)).horizontalAdvance(*item.note);
        if (item.isChecked)
            width += 10 + 13;
        return width;
    }
    }
    return 0;
}

NotchMenuEntry menuHeader(const QString &title)
{
    NotchMenuEntry entry;
    entry.kind = NotchMenuEntry::Kind::header;
    entry.title = title;
    return entry;
}

NotchMenuEntry menuDivider()
{
    NotchMenuEntry entry;
    entry.kind = NotchMenuEntry::Kind::divider;
    return entry;
}

// Wraps the action so that choosing the item also dismisses the menu. The entry's kind is not set
// here, so items rely on its default value.
NotchMenuEntry menuItem(NotchModel &model, QString id, QString title, std::function<void()> action, QColor color = Pal::text)
{
    NotchMenuEntry entry;
    QPointer<NotchModel> weak(&model);
    // The action runs first and may take the model with it, hence the weak pointer checked before
    // dismissing. An item without an action still closes the menu.
    entry.item = NotchMenuItem{std::move(id), std::move(title), {}, {}, {}, false, color, [weak, action] {
                                   if (action)
                                       action();
                                   if (weak)
                                       weak->dismissMenu();
                               }};
    return entry;
}

// A painted item of the island's menu as a screen reader meets it: a menu item named by its title
// (and its note), checked where it is the chosen one, pressed by its action.
class NotchMenuItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // Keeps the item's position, not a copy of it: each query looks the item up again, so
    // scrolling and new entries are seen without an update here.
    NotchMenuItemAccessible(NotchMenuView *view, int index)
        : m_view(view)
        , m_index(index)
    {
    }
    bool isValid() const override { return m_view != nullptr; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        // Empty once the view is gone or now has fewer items; the name is then empty too.
        const std::optional<NotchMenuView::ShownItem> shown = item();
        if (!shown || kind != QAccessible::Name)
            return {};
        return shown->item.note ? shown->item.title + QStringLiteral(", ") + *shown->item.note : shown->item.title;
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const std::optional<NotchMenuView::ShownItem> shown = item();
        if (!shown)
            return {};
        const QRect inView = shown->rect.toAlignedRect();
        // item() returned a value, so m_view is not null here. The row's rectangle is in the
        // view's coordinates and has to be mapped to the screen.
        return {m_view->mapToGlobal(inView.topLeft()), inView.size()};
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const std::optional<NotchMenuView::ShownItem> shown = item();
        // A missing item is tested first, which keeps m_view from being used after the view is
        // gone.
        state.invisible = !shown || !m_view->isVisible();
        // Scrolled out of the menu's view.
        state.offscreen = shown && !QRectF(m_view->rect()).intersects(shown->rect);
        state.checkable = true;
        state.checked = shown && shown->item.isChecked;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the action interface is a second base class at another address, and a
        // void pointer would lose that adjustment.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // A copy of the item, so its action stays alive while it runs even if the menu's entries
        // are replaced meanwhile.
        const std::optional<NotchMenuView::ShownItem> shown = item();
        if (name == pressAction() && shown && shown->item.action)
            shown->item.action();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    std::optional<NotchMenuView::ShownItem> item() const
    {
        if (!m_view)
            return std::nullopt;
        // The index counts items alone, as shownItems() leaves out headers and dividers.
        const QList<NotchMenuView::ShownItem> items = m_view->shownItems();
        return m_index < items.size() ? std::optional(items.at(m_index)) : std::nullopt;
    }

    QPointer<NotchMenuView> m_view;
    int m_index;
};

// The open menu: a popup menu of its painted items.
class NotchMenuViewAccessible final : public QAccessibleWidget
{
public:
    explicit NotchMenuViewAccessible(NotchMenuView *view)
        : QAccessibleWidget(view, QAccessible::PopupMenu)
        , m_items([this](int index) {
            return new NotchMenuItemAccessible(static_cast<NotchMenuView *>(widget()), index);
        })
    {
    }
    int childCount() const override { return int(items()); }
    QAccessibleInterface *child(int index) const override
    {
        // Checked against the items shown now, since the menu may have been refilled with fewer
        // since a child was last handed out.
        if (index < 0 || index >= items())
            return nullptr;
        return m_items.at(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const int i = m_items.indexOf(child);
        // An interface left from a longer menu may still be found, but it is no longer a child.
        return i < items() ? i : -1;
    }

private:
    qsizetype items() const
    {
        // widget() is null once the view has been destroyed; there are no children then.
        auto *view = static_cast<NotchMenuView *>(widget());
        return view ? view->shownItems().size() : 0;
    }

    NotchPaintedAccessibles m_items;
};

QAccessibleInterface *notchMenuViewAccessible(const QString &className, QObject *object)
{
    // Qt asks with the class name from the meta-object, namespace included. Null for other classes
    // lets Qt go on to its other factories.
    if (className == QLatin1String("murvane::NotchMenuView") && object && object->isWidgetType())
        return new NotchMenuViewAccessible(static_cast<NotchMenuView *>(object));
    return nullptr;
}

} // namespace

// The prefix keeps the kinds apart, so a header and an item with the same text differ. An item
// "mute" becomes "i-mute", and a template "a" becomes "i-t-a".
QString NotchMenuEntry::id() const
{
    switch (kind) {
    case Kind::header:
        return QStringLiteral("h-") + title;
    case Kind::divider:
        return QStringLiteral("d-") + QString::number(number);
    case Kind::item:
        return QStringLiteral("i-") + item.id;
    }
    return {};
}

QList<NotchMenuEntry> NotchMenuView::entries(NotchModel::Menu menu, NotchModel &model)
{
    const NotchStrings &s = model.strings();
    QPointer<NotchModel> weak(&model);
    // Calls a callback of the owner as it is set when the item is chosen.
    const auto callback = [weak](auto member, auto... args) {
        return [weak, member, args...] {
            if (weak && (weak->actions().*member))
                (weak->actions().*member)(args...);
        };
    };
    QList<NotchMenuEntry> result;
    // Builds one checkable group. The prefix keeps ids of templates and languages apart, as both
    // stand in the settings menu.
    const auto choices = [&](const QList<NotchChoice> &list, const std::optional<QString> &selected, const QString &prefix,
                             auto member, bool decorated) {
        for (const NotchChoice &choice : list) {
            NotchMenuEntry entry = menuItem(model, prefix + choice.id, choice.title, callback(member, choice.id));
            // Without a selected id no entry is checked.
            entry.item.isChecked = selected && *selected == choice.id;
            // Notes go to the models, which are decorated, and to the templates; microphones and
            // languages show their title alone.
            if (decorated || prefix == QStringLiteral("t-"))
                entry.item.note = choice.note;
            if (decorated) {
                entry.item.dotColorHex = choice.dotColorHex;
                entry.item.imageName = choice.imageName;
            }
            result.append(entry);
        }
    };
    switch (menu) {
    case NotchModel::Menu::microphone:
        result.append(menuHeader(s.microphone));
        choices(model.microphones(), model.selectedMicrophoneID(), QString(), &NotchActions::selectMicrophone, false);
        result.append(menuDivider());
        result.append(menuItem(model, QStringLiteral("mute"), model.isMuted() ? s.unmuteMicrophone : s.muteMicrophone,
                               callback(&NotchActions::toggleMute)));
        break;
    case NotchModel::Menu::stop:
        // Calls the model's own stop() where the other entries call a callback of NotchActions.
        result.append(menuItem(model, QStringLiteral("summarize"), s.stopAndSummarize, [weak] {
            if (weak)
                weak->stop();
        }));
        result.append(menuItem(model, QStringLiteral("discard"), s.discardAndStop, callback(&NotchActions::discardAndStop),
                               Pal::destructive));
        // Looked at while the menu is being built: without this callback neither the divider nor
        // the entry appears.
        if (model.actions().hideUntilRecordingEnds) {
            result.append(menuDivider());
            result.append(menuItem(model, QStringLiteral("hide"), s.hideUntilRecordingEnds,
                                   callback(&NotchActions::hideUntilRecordingEnds)));
        }
        break;
    case NotchModel::Menu::model:
        result.append(menuHeader(s.aiModel));
        choices(model.models(), model.selectedModelID(), QString(), &NotchActions::selectModel, true);
        break;
    case NotchModel::Menu::settings:
        result.append(menuHeader(s.summaryTemplate));
        choices(model.templates(), model.selectedTemplateID(), QStringLiteral("t-"), &NotchActions::selectTemplate, false);
        result.append(menuDivider());
        result.append(menuHeader(s.summaryLanguage));
        choices(model.languages(), model.selectedLanguageID(), QStringLiteral("l-"), &NotchActions::selectLanguage, false);
        break;
    case NotchModel::Menu::snooze:
        result.append(menuItem(model, QStringLiteral("2h"), s.snooze2h, callback(&NotchActions::reminderSnooze, QStringLiteral("2h"))));
        result.append(menuItem(model, QStringLiteral("rest"), s.snoozeRestOfDay,
                               callback(&NotchActions::reminderSnooze, QStringLiteral("rest_of_day"))));
        if (model.actions().reminderSettings) {
            result.append(menuDivider());
            result.append(menuItem(model, QStringLiteral("settings"), s.reminderSettings, callback(&NotchActions::reminderSettings)));
        }
        break;
    }
    return result;
}

// The spring starts at rest at 1; showMenu() sets it to 0 before a hidden menu opens.
NotchMenuView::NotchMenuView(NotchModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_appear({0, NotchSpring{0.25, 0.9}}, 1)
{
    m_appear.attach(notchMonotonicSeconds, model ? &model->scheduler() : nullptr, [this] {
        // Runs as the spring moves. The menu stays visible through the closing motion and is
        // hidden here once it has come to rest; m_closing tells that rest from the end of an
        // opening.
        if (m_closing && !m_appear.isMoving()) {
            m_closing = false;
            hide();
        }
        update();
        placeShadow();
    });
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, moves would arrive only while a button is held, and rows would not light
    // up under the pointer.
    setMouseTracking(true);
    // A child of the menu's parent, because a child of the menu would be clipped to the menu's
    // rectangle. A menu without a parent has no shadow.
    if (parent)
        m_shadow = new NotchMenuShadow(parent);
    // Its items are painted: screen readers are told about them here.
    static const bool accessible = [] {
        // Inside a static initialiser, so the factory is installed once however many menus are
        // made.
        QAccessible::installFactory(notchMenuViewAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
}

bool NotchMenuView::event(QEvent *event)
{
    // The base class handles the event first; the shadow then follows the menu's visibility, place
    // and stacking.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ZOrderChange: placeShadow(); break;
    default: break;
    }
    return handled;
}

void NotchMenuView::placeShadow()
{
    auto *shadow = static_cast<NotchMenuShadow *>(m_shadow.data());
    if (!shadow)
        return;
    if (!isVisible()) {
        shadow->hide();
        return;
    }
    // The blur counts for one and a half radii plus the fall: 15 * 1.5 + 12 = 34.5, rounded up to
    // 35, plus 1 gives 36 on each side.
    const int room = int(std::ceil(menuShadowRadius * 1.5 + menuShadowOffset)) + 1;
    shadow->setGeometry(geometry().adjusted(-room, -room, room, room));
    // Inset by that margin, the card lies exactly behind the menu.
    shadow->setCard(QRectF(room, room, width(), height()), m_appear.value());
    shadow->show();
    // Directly beneath the menu, so the shadow still falls on the siblings under it.
    shadow->stackUnder(this);
}

QList<NotchMenuView::ShownItem> NotchMenuView::shownItems() const
{
    QList<ShownItem> items;
    for (const Row &row : m_rows)
        if (const NotchMenuEntry &entry = m_entries.at(row.entry); entry.kind == NotchMenuEntry::Kind::item)
            items.append({row.rect.translated(0, -m_scroll), entry.item});
    return items;
}

// Measures m_entries into rows and sets the column width, the heights and the scroll range; it
// must run after the entries change, because m_rows refers to them by index.
void NotchMenuView::relayout(double maxHeight)
{
    m_rows.clear();
    // At least 230 wide, more if an entry needs it. All rows get the full column width, so hover
    // and clicks cover the whole line.
    double width = 230;
    for (const NotchMenuEntry &entry : std::as_const(m_entries))
        width = std::max(width, menuEntryWidth(entry));
    m_columnWidth = width;
    double y = menuPadding;
    for (int i = 0; i < m_entries.size(); ++i) {
        const double height = menuEntryHeight(m_entries.at(i));
        m_rows.append(Row{QRectF(menuPadding, y, width, height), i});
        // The gap goes between rows, with none after the last.
        y += height + (i + 1 < m_entries.size() ? menuSpacing : 0);
    }
    m_contentHeight = y + menuPadding;
    // A negative maximum, from a panel too low for the menu, counts as 0.
    m_visibleHeight = std::min(m_contentHeight, std::max(maxHeight, 0.0));
    // A position left from the last showing is brought into the new range, which is 0 when
    // everything fits.
    m_scroll = std::clamp(m_scroll, 0.0, std::max(0.0, m_contentHeight - m_visibleHeight));
}

void NotchMenuView::showMenu(NotchModel::Menu menu, double bandHeight, double islandRight, const QSizeF &panelSize)
{
    if (!m_model)
        return;
    // Indexed by the value of NotchModel::Menu, so the rows must keep the order of that enum, and
    // a new menu needs a row here.
    static const struct
    {
        double extraTop, trailing;
    } placement[] = {{84, 136}, {84, 0}, {362, 56}, {84, 186}, {100, 120}};
    const auto place = placement[int(menu)];
    // With a band of 32, an extraTop of 362 gives a top of 360.
    const double top = bandHeight - 34 + place.extraTop;
    m_entries = entries(menu, *m_model);
    // Ends 16 above the panel's foot and is at most 420 high: a panel 628 high with the top at 360
    // leaves 252, so a longer menu scrolls.
    relayout(std::min(panelSize.height() - top - 16, 420.0));
    const double width = m_columnWidth + 2 * menuPadding;
    // The right edge is what is fixed; a wider column grows to the left.
    const double right = std::max(islandRight, 0.0) - place.trailing;
    setGeometry(QRectF(right - width, top, width, m_visibleHeight).toAlignedRect());
    // A menu that is already visible keeps its present value, so changing from one menu to another
    // does not fade in afresh.
    if (!isVisible())
        m_appear.jumpTo(0);
    // Opened again while it was fading away: it comes back from where it is.
    m_closing = false;
    // Undoes what closeMenu() set; a menu reopened during its fade would otherwise ignore clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_appear.moveTo(1, !m_reduceMotion);
    show();
    update();
}

void NotchMenuView::closeMenu()
{
    // A second call during the fade changes nothing.
    if (!isVisible() || m_closing)
        return;
    // Fades and shrinks back the way it came; clicks already pass through it.
    m_closing = true;
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_appear.moveTo(0, !m_reduceMotion);
    // Under reduced motion the spring is at rest at once, so the hiding is done here without
    // waiting for a step of it.
    if (!m_appear.isMoving()) {
        m_closing = false;
        hide();
    }
}

void NotchMenuView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    applyAppearance(p, bounds, m_appear.value());
    QPainterPath shape;
    shape.addRoundedRect(bounds, menuRadius, menuRadius);
    p.fillPath(shape, m_reduceTransparency ? QColor(0x1E, 0x1F, 0x23) : Pal::menuBackground);
    // Keeps half-scrolled rows and hover fills inside the rounded corners.
    p.setClipPath(shape);
    for (const Row &row : std::as_const(m_rows)) {
        const QRectF r = row.rect.translated(0, -m_scroll);
        // Rows scrolled wholly out of view are skipped.
        if (r.bottom() < 0 || r.top() > bounds.bottom())
            continue;
        const NotchMenuEntry &entry = m_entries.at(row.entry);
        switch (entry.kind) {
        case NotchMenuEntry::Kind::header:
            p.setFont(menuHeaderFont());
            p.setPen(Pal::textFaint);
            p.drawText(r.adjusted(10, 8, -10, -4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, entry.title.toUpper());
            break;
        case NotchMenuEntry::Kind::divider:
            p.fillRect(QRectF(r.left() + 6, r.top() + 4, r.width() - 12, 1), Pal::menuDivider);
            break;
        case NotchMenuEntry::Kind::item: {
            const NotchMenuItem &item = entry.item;
            // The pointer is tested against the scrolled rectangle, so the highlight moves to
            // another row when the wheel scrolls under a still pointer.
            if (r.contains(m_pointer)) {
                p.setPen(Qt::NoPen);
                p.setBrush(Pal::menuHover);
                p.drawRoundedRect(r, 7, 7);
            }
            double x = r.left() + 10;
            const double cy = r.center().y();
            if (item.imageName) {
                paintNotchChoiceLogo(p, *item.imageName, QRectF(x, cy - 7, 14, 14));
                x += 14 + 10;
            } else if (item.dotColorHex) {
                p.setPen(Qt::NoPen);
                p.setBrush(Pal::fromHex(*item.dotColorHex));
                p.drawEllipse(QRectF(x, cy - 4, 8, 8));
                x += 8 + 10;
            }
            // From here the right edge moves inwards past the check mark and then the note; the
            // title gets what is left between x and it, and is elided if that is too little.
            double right = r.right() - 10;
            if (item.isChecked) {
                NotchIcon::paint(p, NotchIconName::check, QRectF(right - 13, cy - 6.5, 13, 13), Pal::text);
                right -= 13 + 10;
            }
            if (item.note) {
                const QFont noteFont = NotchTheme::Typeface::ui(11);
                const double w = QFontMetricsF(noteFont).horizontalAdvance(*item.note);
                p.setFont(noteFont);
                p.setPen(Pal::textFaint);
                p.drawText(QRectF(right - w, r.top(), w + 1, r.height()), Qt::AlignVCenter | Qt::TextSingleLine, *item.note);
                right -= w + 10;
            }
            const QFont titleFont = NotchTheme::Typeface::ui(13);
            p.setFont(titleFont);
            p.setPen(item.color);
            p.drawText(QRectF(x, r.top(), std::max(0.0, right - x), r.height()), Qt::AlignVCenter | Qt::TextSingleLine,
                       QFontMetricsF(titleFont).elidedText(item.title, Qt::ElideRight, std::max(0.0, right - x)));
            break;
        }
        }
    }
    if (isScrolling()) {
        const double track = bounds.height() - 8;
        // The thumb has the visible share of the track but at least 20. With 420 of 840 visible
        // the track is 412 and the thumb 206, moving from y = 4 to y = 210.
        const double thumb = std::max(20.0, track * m_visibleHeight / m_contentHeight);
        const double y = 4 + (track - thumb) * (m_scroll / (m_contentHeight - m_visibleHeight));
        p.setPen(Qt::NoPen);
        p.setBrush(Pal::scrollerThumb);
        p.drawRoundedRect(QRectF(bounds.right() - 6, y, 3, thumb), 1.5, 1.5);
    }
    // The border is drawn last and unclipped, over the rows; the inset of half a point keeps its
    // 1-wide line within the widget.
    p.setClipping(false);
    p.setPen(QPen(Pal::menuStroke, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), menuRadius, menuRadius);
}

// A press on a header, a divider or the padding runs nothing, but it stays accepted and does not
// reach the widgets behind the menu.
void NotchMenuView::mousePressEvent(QMouseEvent *event)
{
    for (const Row &row : std::as_const(m_rows)) {
        const NotchMenuEntry &entry = m_entries.at(row.entry);
        if (entry.kind == NotchMenuEntry::Kind::item && row.rect.translated(0, -m_scroll).contains(event->position())) {
            // Copied because the action may lead to m_entries being replaced, which would destroy
            // the function while it runs. The return then leaves the loop before the rows are
            // touched again.
            const auto action = entry.item.action;
            if (action)
                action();
            return;
        }
    }
}

void NotchMenuView::mouseMoveEvent(QMouseEvent *event)
{
    m_pointer = event->position();
    update();
}

void NotchMenuView::leaveEvent(QEvent *)
{
    // No row contains x = -1, as rows start at menuPadding, so the highlight goes out.
    m_pointer = QPointF(-1, -1);
    update();
}

void NotchMenuView::wheelEvent(QWheelEvent *event)
{
    if (!isScrolling())
        return;
    // A usual wheel notch is 120 units and so scrolls 30 points. Turning towards the user gives a
    // negative delta and moves further down the list.
    m_scroll = std::clamp(m_scroll - event->angleDelta().y() / 4.0, 0.0, m_contentHeight - m_visibleHeight);
    update();
}

} // namespace murvane
