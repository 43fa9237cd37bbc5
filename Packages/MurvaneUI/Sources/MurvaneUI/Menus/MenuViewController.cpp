// Menu screens (search bar, rows, keys, sizes) and the controller that stacks them.
#include "MurvaneUI/Menus/MenuViewController.h"

#include "MurvaneUI/Controls/TextFieldDelegateHandler.h"

#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/Components/List/ListViewController.h"
#include "MurvaneUI/Extensions/TextViewAdditions.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/Animator.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Views/MurvaneView.h"
#include "MurvaneUI/Views/ScrollView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace murvane {

namespace menuview_detail {

// The least width for each text size; updatePreferredContentSize() raises a smaller preferred
// width to it.
const TextSized<int> minimumMenuWidth(232, 240, 268);
const TextSized<int> searchBarHeight(37, 41, 45);

QColor menuColor(const ThemeColorName &name)
{
    return Theme::current().color(name).wrappedColor();
}

QFont menuFont(const ThemeFontStyleName &name)
{
    return Theme::currentFont(name, true);
}

// A small spinning arc, turned on the shared scheduler's ticks while it runs; it stands still while
// reduced motion is asked for.
class MenuActivityIndicator : public QWidget
{
public:
    explicit MenuActivityIndicator(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
        // Clicks go through the spinner to whatever lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    ~MenuActivityIndicator() override { stopAnimation(); }

    void startAnimation()
    {
        m_spinning = true;
        turn();
    }
    void stopAnimation()
    {
        // Cleared before the animator is stopped, so that a completion arriving from the stop
        // cannot start another turn.
        m_spinning = false;
        if (m_animator)
            m_animator->stop();
        m_animator.reset();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(menuColor(ThemeColorName::secondaryText), 2, Qt::SolidLine, Qt::RoundCap));
        // QPainter counts in sixteenths of a degree, counter-clockwise: the minus sign makes the
        // arc turn clockwise, and 270 * 16 draws three quarters of a circle. At a quarter of a
        // turn the start angle is -90 * 16 = -1440. The inset of 2 keeps the 2 wide pen inside the
        // widget.
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), int(-m_angle * 16), 270 * 16);
    }

private:
    // Runs one revolution; its completion starts the next for as long as m_spinning holds. The
    // callbacks hold a QPointer because the animator may call them after the widget is gone.
    void turn()
    {
        QPointer<MenuActivityIndicator> guarded(this);
        m_animator = Animator::run({.duration = 1.0,
                                    .context = this,
                                    .step =
                                            [guarded](qreal progress) {
                                                if (!guarded)
                                                    return;
                                                // Under reduced motion the arc stands at its start and
                                                // asks for no frames.
                                                const qreal angle = Motion::isReduced() ? 0 : 360 * progress;
                                                if (angle != guarded->m_angle) {
                                                    guarded->m_angle = angle;
                                                    guarded->update();
                                                }
                                            },
                                    .completion =
                                            [guarded](bool finished) {
                                                if (guarded && finished && guarded->m_spinning)
                                                    guarded->turn();
                                            }});
    }

    std::shared_ptr<Animator> m_animator;
    qreal m_angle = 0;
    bool m_spinning = false;
};

void setIndicatorShown(MenuActivityIndicator *indicator, bool shown)
{
    // A screen whose view has not been loaded has no indicators yet.
    if (!indicator)
        return;
    if (shown) {
        indicator->startAnimation();
        indicator->show();
    } else {
        indicator->stopAnimation();
        indicator->hide();
    }
}

// The combination of a key press; the menu's named keys are recognised by their key code, since a
// synthesised press may carry a control character (Escape) or no text at all (arrows).
std::optional<KeyCombination> menuKeyCombination(const QKeyEvent &event)
{
    const std::optional<KeyCombination> combination = KeyCombination::fromEvent(event);
    if (!combination)
        return combination;
    const std::pair<int, const KeyCombination *> named[] = {
            {Qt::Key_Escape, &KeyCombination::escape()},  {Qt::Key_Return, &KeyCombination::returnKey()},
            {Qt::Key_Enter, &KeyCombination::returnKey()}, {Qt::Key_Up, &KeyCombination::upArrow()},
            {Qt::Key_Down, &KeyCombination::downArrow()},  {Qt::Key_Home, &KeyCombination::home()},
            {Qt::Key_End, &KeyCombination::end()},         {Qt::Key_PageUp, &KeyCombination::pageUp()},
            {Qt::Key_PageDown, &KeyCombination::pageDown()}};
    // Only the key is replaced and the modifiers of the press are kept, so keypad Enter with a
    // modifier equals Return with the same modifier.
    for (const auto &[key, preset] : named)
        if (event.key() == key)
            return KeyCombination(combination->modifierKeys, preset->keyEquivalent);
    return combination;
}

} // namespace menuview_detail

// MARK: - MenuListViewController

MenuListViewController::MenuListViewController(MenuSearchBarPosition searchBarPosition, MenuStyle style,
                                               std::optional<qreal> preferredWidth, QObject *parent)
    : ViewController(parent),
      m_model(MenuModel::create(MenuModel::Options{})),
      m_searchBarPosition(searchBarPosition),
      m_style(style),
      m_preferredWidth(preferredWidth)
{
}

MenuListViewController::~MenuListViewController()
{
    m_currentSearchRequest.cancel();
}

void MenuListViewController::setModel(std::shared_ptr<MenuModel> model)
{
    // Rows are kept by item address for the old model's items, so they go with it. Resetting
    // m_shownForSearchText makes the next applySearchResults() rebuild the list even if its
    // sections compare equal. Nothing on screen changes until reloadFromModel() runs.
    m_rowItems.clear();
    m_shownForSearchText.reset();
    // A null model becomes an empty one, so the rest of the screen can use m_model without a
    // check.
    m_model = model ? std::move(model) : MenuModel::create(MenuModel::Options{});
}

MenuListItem::SizingStyle MenuListViewController::sizingStyle() const
{
    // A screen outside a navigation controller falls back to the palette's rows. The link must
    // therefore be set before the view loads, since loadView() and the first results read this
    // style.
    return m_navigationController ? m_navigationController->listItemSizingStyle()
                                  : MenuListItem::SizingStyle::commandPalette;
}

QLineEdit *MenuListViewController::searchTextField()
{
    // Asking for the view first makes sure loadView() has run, which is where the field is
    // created.
    view();
    return m_searchTextField;
}

ListViewController *MenuListViewController::listViewController()
{
    view();
    return m_list;
}

bool MenuListViewController::isSearchBarVisible() const
{
    // isHidden() asks about the bar's own state and not its window's, so the bar already counts
    // while the menu is not yet on screen; the preferred height is worked out at that time.
    return m_searchBarContainer && !m_searchBarContainer->isHidden();
}

// Builds the bar, the list and the spinners, connects keys and theme changes, and then runs the
// first search. The search comes last because results go straight into m_list, the bar and the
// indicators, and a local model answers before search() returns.
void MenuListViewController::loadView()
{
    using namespace menuview_detail;
    ViewController::loadView();
    MurvaneView *root = typedView();
    root->setPropogatesMouseDownEvents(false);
    if (m_style == MenuStyle::regular) {
        root->setCornerRadius(16);
        root->setBorderColorName(ThemeColorName::controlBackground);
        root->setBorderWidth(1);
        root->setBackgroundColorName(ThemeColorName::actionPanelBackground);
    }
    const TextSize size = TextSizeSetting::current();

    auto *bar = new MurvaneView(root);
    bar->setFixedHeight(searchBarHeight.value(size));
    auto *field = new QLineEdit(bar);
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setAccessibleDescription(QStringLiteral("murvane_searchField"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 0, 16, 0);
    barLayout->addWidget(field);
    // The layout gives a hidden spinner no room, so the field uses the whole width until the
    // spinner shows.
    auto *searchSpinner = new MenuActivityIndicator(bar);
    searchSpinner->setObjectName(QStringLiteral("menuSearchSpinner"));
    barLayout->addSpacing(0);
    barLayout->addWidget(searchSpinner);
    m_searchActivityIndicator = searchSpinner;
    if (m_searchBarPosition != MenuSearchBarPosition::hidden) {
        auto *line = new MurvaneView(bar);
        line->setBackgroundColorName(ThemeColorName::separator);
        line->setFixedHeight(1);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Along the bar's edge next to the list (placed on every resize of the bar).
        bar->installEventFilter(this);
        line->setObjectName(QStringLiteral("menuSearchBarSeparator"));
    }
    m_searchBarContainer = bar;
    m_searchTextField = field;

    m_list = new ListViewController(this);
    // The text comes from the model the screen has when its list is made.
    m_list->setEmptyState(EmptyState{.description = m_model->emptyStateDescription().value_or(QStringLiteral("No Results"))});
    // The same heights as one row of each style, so an empty list still has room for its text.
    m_list->setMinimumHeightForEmptyStateView(sizingStyle() == MenuListItem::SizingStyle::dropdown ? 38 : 56);
    m_list->setAction([weak = QPointer<MenuListViewController>(this)](ListViewController &) {
        if (weak)
            weak->performSelectedItem(std::nullopt);
    });
    QWidget *list = m_list->view();

    auto *stack = new QVBoxLayout(root);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The list has the stretch and takes all height the bar leaves. In the hidden position the bar
    // is still created, because performSearch() and reloadFromModel() work with its field.
    switch (m_searchBarPosition) {
    case MenuSearchBarPosition::top: stack->addWidget(bar); stack->addWidget(list, 1); break;
    case MenuSearchBarPosition::bottom: stack->addWidget(list, 1); stack->addWidget(bar); break;
    case MenuSearchBarPosition::hidden: stack->addWidget(list, 1); bar->hide(); break;
    }

    // This spinner is in no layout; the event filter on the root centres it at each resize.
    auto *initialSpinner = new MenuActivityIndicator(root);
    initialSpinner->setObjectName(QStringLiteral("menuLoadingSpinner"));
    m_initialLoadingIndicator = initialSpinner;
    root->installEventFilter(this);

    // The field's delegate handler searches as it changes and gives the menu the keys that type no
    // text; it keeps unhandled Return and Tab in the field. The menu's own filter, installed after
    // it and so asked first, takes the menu's keys as the keypad sends them too.
    m_searchFieldDelegateHandler = std::make_unique<TextFieldDelegateHandler>(field, true, true);
    const QPointer<MenuListViewController> weakSelf(this);
    m_searchFieldDelegateHandler->textDidChangeHandler = [weakSelf](QLineEdit &searched) {
        if (weakSelf)
            weakSelf->performSearch(searched.text());
    };
    // The handler's result tells the field whether the menu took the key; a screen that is gone
    // takes none.
    m_searchFieldDelegateHandler->specialKeyHandler = [weakSelf](QLineEdit &, const KeyCombination &combination, bool) {
        return weakSelf && weakSelf->handleKeyCombination(combination);
    };
    field->installEventFilter(this);
    // With the search bar hidden the screen itself takes the keys.
    root->setFocusPolicy(Qt::NoFocus);

    applyCurrentTheme();
    // Colours, fonts and the bar's height follow theme and text-size changes.
    m_themeSubscription = Notifications::observe(Theme::didChangeNotification, nullptr,
                                                 [weak = QPointer<MenuListViewController>(this)](const NotificationData &) {
                                                     if (weak)
                                                         weak->applyCurrentTheme();
                                                 });

    reloadFromModel();
    // A provisional size, with the minimum width not yet applied to a preferred one; the update
    // below replaces it with the measured size.
    m_preferredContentSize = QSize(int(m_preferredWidth.value_or(minimumMenuWidth.value(size))), 100);
    updatePreferredContentSize();
}

void MenuListViewController::applyCurrentTheme()
{
    using namespace menuview_detail;
    // The field is created halfway through loadView(); before that there is nothing to colour.
    if (!m_searchTextField)
        return;
    // Must be the same height that updatePreferredContentSize() adds for the bar, or the list
    // would get too much or too little room after a text-size change.
    m_searchBarContainer->setFixedHeight(searchBarHeight.value(TextSizeSetting::current()));
    m_searchTextField->setFont(menuFont(ThemeFontStyleName::bodyRegular));
    QPalette palette = m_searchTextField->palette();
    // A transparent base lets the menu's own background show through the field.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, menuColor(ThemeColorName::text));
    palette.setColor(QPalette::PlaceholderText, menuColor(ThemeColorName::placeholderText));
    m_searchTextField->setPalette(palette);
    // The label exists only after a first error; showError() gives it these colours when it
    // creates it.
    if (m_errorLabel) {
        QPalette labelPalette = m_errorLabel->palette();
        labelPalette.setColor(QPalette::WindowText, menuColor(ThemeColorName::secondaryText));
        m_errorLabel->setPalette(labelPalette);
    }
    updatePreferredContentSize();
}

void MenuListViewController::viewDidAppear()
{
    ViewController::viewDidAppear();
    // With the bar visible the field takes the typing; without it the screen itself must have the
    // focus, since the event filter then reads the keys from the root view.
    QWidget *target = isSearchBarVisible() ? static_cast<QWidget *>(m_searchTextField) : view();
    QPointer<QWidget> guarded(target);
    // Focus is set in a later main-thread call, by which time the screen may have been destroyed
    // or hidden; hence the guard and the visibility check.
    DispatchQueue::runOnMain(0, [guarded] {
        if (guarded && guarded->isVisible())
            guarded->setFocus(Qt::OtherFocusReason);
    });
}

bool MenuListViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchBarContainer && event->type() == QEvent::Resize) {
        if (auto *line = m_searchBarContainer->findChild<QWidget *>(QStringLiteral("menuSearchBarSeparator"))) {
            // The line lies on the side facing the list: for a bar on top 41 high that is y = 40,
            // its last pixel row, and for a bar at the bottom y = 0.
            const int y = m_searchBarPosition == MenuSearchBarPosition::top ? m_searchBarContainer->height() - 1 : 0;
            line->setGeometry(0, y, m_searchBarContainer->width(), 1);
        }
    }
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize) {
        const QRect bounds = view()->rect();
        // 8 is half the spinner's side of 16.
        if (m_initialLoadingIndicator)
            m_initialLoadingIndicator->move(bounds.center() - QPoint(8, 8));
        if (m_errorView) {
            // Leaves 16 on each side, so a view 240 wide gives 208. The width is fixed before
            // adjustSize() because the height of the wrapped text depends on it, and the centring
            // below needs that height.
            m_errorView->setFixedWidth(qMax(0, bounds.width() - 32));
            m_errorView->adjustSize();
            m_errorView->move(16, (bounds.height() - m_errorView->height()) / 2);
        }
    }
    // While the bar is hidden, keys are read from the root view instead of the field.
    const bool intercepting = isViewLoaded() && watched == view() && !isSearchBarVisible();
    if ((watched == m_searchTextField || intercepting) && event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (const auto combination = menuview_detail::menuKeyCombination(*keyEvent)) {
            // With the search bar hidden every key stops at the menu; Return on an empty menu goes back.
            // Escape that nothing takes goes on to the popover, which closes.
            if (intercepting) {
                const bool handled = m_model->hasNoItems() && *combination == KeyCombination::returnKey()
                        ? handleEscape()
                        : handleKeyCombination(*combination);
                // Returning the accepted state makes the filter swallow the press: an unknown
                // letter stops here although nothing handled it, while an unhandled Escape is left
                // unaccepted and travels on.
                event->setAccepted(handled || !(*combination == KeyCombination::escape()));
                return event->isAccepted();
            }
            // A key the menu does not handle falls through to the field, which types it.
            if (handleKeyCombination(*combination)) {
                event->accept();
                return true;
            }
        }
    }
    return ViewController::eventFilter(watched, event);
}

// Puts the screen back to its state before any results and searches again with the text still in
// the field. Before the view is loaded it only resets the state; loadView() calls it again.
void MenuListViewController::reloadFromModel()
{
    if (m_searchBarContainer && m_searchBarPosition != MenuSearchBarPosition::hidden)
        m_searchBarContainer->show();
    if (m_errorView)
        m_errorView->hide();
    // With no last text the coming search does not count as a repeat, so the selection is kept
    // only when m_restoreSelection asks for it. The cleared flag below makes that search a first
    // load: it passes the hidden-bar check in performSearch() and applies the initial highlight.
    m_lastSearchText.reset();
    m_didLoadInitialSections = false;
    if (m_list) {
        EmptyState empty = m_list->emptyState();
        // No empty text while loading; applySearchResults() chooses the display again when results
        // arrive.
        empty.display = EmptyState::Display::never;
        m_list->setEmptyState(empty);
    }
    if (!isViewLoaded() || !m_searchTextField)
        return;
    m_searchTextField->setPlaceholderText(m_model->searchFieldPlaceholder().value_or(QStringLiteral("Search")));
    const QString title = m_model->headerTitle().value_or(QString());
    const QString description = m_model->headerDescription().value_or(QString());
    // One of the two texts is enough for a header above the rows. Without either, the header left
    // by an earlier model is removed.
    if (!title.isEmpty() || !description.isEmpty()) {
        DefaultListSection::HeaderInfo info = DefaultListSection::HeaderInfo::make(title);
        info.description = m_model->headerDescription();
        info.allowMultilineTitle = true;
        m_list->setTableHeaderItem(
                std::make_shared<MenuListHeaderItem>(QStringLiteral("menuListViewController_headerTitleItem"), std::move(info)));
    } else {
        m_list->setTableHeaderItem(nullptr);
    }
    performSearch(m_searchTextField->text());
}

void MenuListViewController::performSearch(const QString &text)
{
    // Without a search bar there is nothing to type: the first search lists everything.
    if (!isSearchBarVisible() && m_didLoadInitialSections) {
        // Text that reaches the field of a hidden bar is thrown away and the rows stay as they
        // are.
        if (!text.isEmpty())
            m_searchTextField->clear();
        return;
    }
    if (m_errorView)
        m_errorView->hide();
    // Both are cancelled before the new search starts, so that an earlier answer does not replace
    // newer rows and an earlier spinner does not appear beside them.
    m_currentSearchRequest.cancel();
    m_searchActivityIndicatorThrottler.cancel();
    QPointer<MenuListViewController> weak(this);
    // The spinner is only scheduled here; applySearchResults() cancels it, so a quick answer shows
    // none. Listing everything for an empty text never schedules it.
    if (!text.isEmpty())
        m_searchActivityIndicatorThrottler.throttle([weak] {
            if (weak)
                menuview_detail::setIndicatorShown(weak->m_searchActivityIndicator, true);
        });
    m_currentSearchRequest = m_model->search(text, [weak, text](Result<QList<MenuSection>> result) {
        if (!weak)
            return;
        if (!result) {
            weak->showError(result.error());
            return;
        }
        // The selection stays when the same text is searched again or when setModel() swapped
        // models under a preserved stack. A different text starts with a fresh selection.
        const bool keep = weak->m_lastSearchText == text || weak->m_restoreSelection;
        weak->applySearchResults(*result, text, keep);
        weak->m_lastSearchText = text;
    });
    // A model that answered before search() returned has already set this flag through
    // applySearchResults(), so a local menu skips the loading state below.
    if (m_didLoadInitialSections)
        return;
    // Results come later: an empty list with a spinner, and no search bar until they arrive.
    clearRows();
    menuview_detail::setIndicatorShown(m_initialLoadingIndicator, true);
    m_searchBarContainer->hide();
    updatePreferredContentSize();
}

void MenuListViewController::showError(const CommonError &error)
{
    menuview_detail::setIndicatorShown(m_initialLoadingIndicator, false);
    Log::error(Log::message("Couldn't load menu items: ", error.fullDescription()), {.domain = Log::Domain::ui});
    // Rows on screen are worth more than the message: a failed search then only reaches the log.
    // During a first load clearRows() has emptied the map, so the error is shown.
    if (!itemIdToItemMap().isEmpty())
        return;
    // Built at the first error and reused afterwards; reloadFromModel() and performSearch() only
    // hide it.
    if (!m_errorView) {
        m_errorView = new QWidget(view());
        auto *layout = new QVBoxLayout(m_errorView);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        m_errorLabel = new QLabel(m_errorView);
        // The error's text comes from the loader (a server, the network): shown as written.
        m_errorLabel->setTextFormat(Qt::PlainText);
        m_errorLabel->setWordWrap(true);
        m_errorLabel->setAlignment(Qt::AlignCenter);
        m_errorLabel->setFont(menuview_detail::menuFont(ThemeFontStyleName::formLabel));
        QPalette palette = m_errorLabel->palette();
        palette.setColor(QPalette::WindowText, menuview_detail::menuColor(ThemeColorName::secondaryText));
        m_errorLabel->setPalette(palette);
        m_errorRetryButton = new QPushButton(QStringLiteral("Retry"), m_errorView);
        m_errorRetryButton->setFixedHeight(24);
        // Clicking the button must not take the keyboard focus from the menu.
        m_errorRetryButton->setFocusPolicy(Qt::NoFocus);
        connect(m_errorRetryButton, &QPushButton::clicked, this, [this] {
            reloadFromModel();
            m_searchTextField->setFocus(Qt::OtherFocusReason);
        });
        layout->addWidget(m_errorLabel);
        layout->addWidget(m_errorRetryButton, 0, Qt::AlignHCenter);
    }
    m_errorLabel->setText(QStringLiteral("Couldn't load data: ") + error.fullDescription() + u'\n');
    // At most three lines of text.
    m_errorLabel->setMaximumHeight(m_errorLabel->fontMetrics().lineSpacing() * 3);
    m_errorView->show();
    m_errorView->raise();
    // No real resize happens here, so one is passed to the event filter by hand, which sizes and
    // centres the error view for its new text.
    QResizeEvent resize(view()->size(), view()->size());
    eventFilter(view(), &resize);
}

void MenuListViewController::applySearchResults(const QList<MenuSection> &sections, const QString &searchText,
                                                bool keepSelection)
{
    using namespace menuview_detail;
    // Cancelled first, or a spinner still waiting in the throttler could appear after the results
    // it was meant to announce.
    m_searchActivityIndicatorThrottler.cancel();
    setIndicatorShown(m_searchActivityIndicator, false);
    m_currentSearchRequest = AnyCancellable();

    // Sections without items are dropped here, so they bring neither a header nor a separator, and
    // the separators below are counted over visible sections.
    QList<MenuSection> shown;
    qsizetype itemCount = 0;
    for (const MenuSection &section : sections)
        if (!section.items.isEmpty()) {
            shown.append(section);
            itemCount += section.items.size();
        }
    const MenuListItem::SizingStyle style = sizingStyle();
    // Typing often keeps the very same items (every title holds the first letters): the rows made
    // for them last time are handed to the list again.
    const bool sameRows = m_shownForSearchText == !searchText.isEmpty() && m_shownStyle == style && shown == m_shownSections;
    // Filled only when rows are rebuilt, so typing that keeps the same rows does not ask the
    // submenus for their items again.
    QList<std::shared_ptr<MenuItem>> submenuItems;
    // Whether the text is empty is part of the comparison because headers and separators are shown
    // only without one. m_shownForSearchText without a value equals neither state, which is how
    // setModel() and clearRows() force a rebuild.
    if (!sameRows) {
        // A model that answers with new items each time (a remote search) would grow the kept rows
        // without end: they start again once they far outnumber the results.
        if (m_rowItems.size() > 4 * itemCount + 1000)
            m_rowItems.clear();
        QList<ListSectionPtr> listSections;
        listSections.reserve(shown.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const MenuSection &section = shown[i];
            QList<ListItemPtr> items;
            items.reserve(section.items.size() + 1);
            for (const auto &item : section.items) {
                // The key is the item's address. A kept row owns its item, so the address cannot
                // pass to another item while the row is in the map. A row made for another sizing
                // style is replaced.
                std::shared_ptr<MenuListItem> &row = m_rowItems[item.get()];
                if (!row || row->menuItem() != item || row->sizingStyle() != style)
                    row = MenuListItem::create(item, style);
                items.append(row);
                if (std::holds_alternative<MenuItem::ShowSubmenu>(item->action()))
                    submenuItems.append(item);
            }
            // A separator ends every section but the last: three sections get separators 0 and 1.
            // While searching the sections follow each other without them.
            if (searchText.isEmpty() && i + 1 < shown.size())
                items.append(SeparatorListItem::withIndex(int(i)));
            std::optional<DefaultListSection::HeaderInfo> header;
            if (searchText.isEmpty() && section.title)
                header = DefaultListSection::HeaderInfo::make(*section.title);
            listSections.append(MenuListSection::create(section.id, std::move(header), std::move(items)));
        }
        // `shown` is moved away here, after its last use in building the rows. The id map is only
        // marked stale, because typing rarely needs it before the next result replaces these
        // sections.
        m_shownSections = std::move(shown);
        m_shownForSearchText = !searchText.isEmpty();
        m_shownStyle = style;
        m_shownListSections = std::move(listSections);
        m_itemIdToItemMapIsStale = true;
    }

    std::optional<QString> highlight;
    // The first results after a reload end the loading state: the bar hidden by performSearch()
    // comes back and the initial highlight is read, once. The model's own wish to hide the bar is
    // applied further down.
    if (!m_didLoadInitialSections) {
        if (m_searchBarContainer->isHidden() && m_searchBarPosition != MenuSearchBarPosition::hidden)
            m_searchBarContainer->show();
        m_didLoadInitialSections = true;
        setIndicatorShown(m_initialLoadingIndicator, false);
        highlight = m_model->initiallyHighlightedItemId();
    }
    // The rows must be in the list before the highlight is selected and before the preferred size
    // is measured below.
    m_list->updateSections(m_shownListSections, keepSelection, true, false);

    EmptyState empty = m_list->emptyState();
    if (m_model->hidesSearchBar() || m_searchBarPosition == MenuSearchBarPosition::hidden) {
        // Every key stops at the screen itself.
        empty.display = EmptyState::Display::never;
        m_searchBarContainer->hide();
        typedView()->setFocusPolicy(Qt::StrongFocus);
        // If the menu is not on screen yet, viewDidAppear() sets the focus later.
        if (typedView()->isVisible())
            typedView()->setFocus(Qt::OtherFocusReason);
    } else {
        m_searchBarContainer->show();
        empty.display = EmptyState::Display::whenEmpty;
        typedView()->setFocusPolicy(Qt::NoFocus);
    }
    // Overrides both cases above: a menu with a header description shows no empty text.
    if (m_model->headerDescription())
        empty.display = EmptyState::Display::never;
    m_list->setEmptyState(empty);

    // Comes after the update, so the initial highlight wins over a selection that was kept.
    if (highlight)
        m_list->selectItem(*highlight, true);

    // Submenus that want their items early get asked once their rows are up.
    if (!submenuItems.isEmpty())
        DispatchQueue::runOnMain(0, [items = std::move(submenuItems)] {
            for (const auto &item : items)
                item->prefetchSubmenuItemsIfNeeded();
        });
    updatePreferredContentSize();
}

// Forgets what is shown, so the next results are built anew even if they equal the old ones.
// m_rowItems stays, and rows of the same items are reused.
void MenuListViewController::clearRows()
{
    m_shownSections.clear();
    m_shownForSearchText.reset();
    m_shownListSections.clear();
    m_itemIdToItemMap.clear();
    m_itemIdToItemMapIsStale = false;
    m_list->updateSections({}, false, true, false);
}

const QHash<QString, std::shared_ptr<MenuItem>> &MenuListViewController::itemIdToItemMap()
{
    // Built on first use after the rows changed. If two items share an id, the later one is found.
    if (m_itemIdToItemMapIsStale) {
        m_itemIdToItemMapIsStale = false;
        m_itemIdToItemMap.clear();
        for (const MenuSection &section : std::as_const(m_shownSections))
            for (const auto &item : section.items)
                m_itemIdToItemMap.insert(item->id(), item);
    }
    return m_itemIdToItemMap;
}

std::optional<QString> MenuListViewController::selectedItemId() const
{
    if (!m_list)
        return std::nullopt;
    const ListItemPtr item = m_list->selectedItem();
    // An item can be disabled after it was selected; asking again here keeps Return from running
    // it.
    if (!item || !item->isSelectable())
        return std::nullopt;
    return item->id();
}

bool MenuListViewController::selectItem(const QString &id)
{
    // The map holds menu items alone, so the id of a separator or header is refused, as is one
    // filtered out by the search.
    if (!m_list || !itemIdToItemMap().contains(id))
        return false;
    return m_list->selectItem(id, true);
}

void MenuListViewController::scrollListTo(qreal y)
{
    ScrollView *scroll = m_list->scrollView();
    // The resting position is minus the top inset, and smaller targets are raised to it. For End
    // in a short list, a document of 100 in a clip of 200 with insets of 8 gives -92, which
    // becomes -8.
    const qreal top = -scroll->contentInsets().top;
    scroll->scrollTo(QPointF(0, std::max(top, y)), true, true);
}

// Tries the arrows, the control keys, scrolling, Return, Escape, command with a digit and last the
// items' own shortcuts, so a shortcut equal to an earlier key is not reached. True means the key
// is used up; false lets the field or the popover have it.
bool MenuListViewController::handleKeyCombination(const KeyCombination &combination)
{
    view();
    // Only the key is compared, so arrows arrive here with any modifiers, and the list is told
    // which.
    if (combination.keyEquivalent == KeyCombination::upArrow().keyEquivalent)
        return m_list->selectPreviousItem(combination.modifierKeys);
    if (combination.keyEquivalent == KeyCombination::downArrow().keyEquivalent)
        return m_list->selectNextItem(combination.modifierKeys);
    if (combination.modifierKeys == ModifierKeys::control) {
        // Read at each press, so a changed preference works at once. The legacy style accepts both
        // pairs of keys.
        const NavigationCommandStyle style = NavigationCommandStyleSetting::read(PreferencesStore::standard());
        const bool vim = style == NavigationCommandStyle::vim || style == NavigationCommandStyle::legacy;
        const bool mac = style == NavigationCommandStyle::macOS || style == NavigationCommandStyle::legacy;
        if ((vim && combination == KeyCombination::controlJ()) || (mac && combination == KeyCombination::controlN()))
            return m_list->selectSelectableRowAfter(m_list->selectedRow(), true);
        if ((vim && combination == KeyCombination::controlK()) || (mac && combination == KeyCombination::controlP()))
            return m_list->selectSelectableRowBefore(m_list->selectedRow(), true, false);
    }
    ScrollView *scroll = m_list->scrollView();
    if (combination == KeyCombination::home()) {
        scrollListTo(-scroll->contentInsets().top);
        return true;
    }
    if (combination == KeyCombination::end()) {
        const qreal document = scroll->documentView() ? scroll->documentView()->height() : 0;
        scrollListTo(document - scroll->clipBounds().height() + scroll->contentInsets().bottom);
        return true;
    }
    if (combination == KeyCombination::pageUp() || combination == KeyCombination::pageDown()) {
        // A page is nine tenths of the height, so a tenth of the old rows stays in view: 200 high
        // scrolls by 180.
        const qreal page = scroll->height() * 0.9;
        scrollListTo(scroll->clipBounds().y() + (combination == KeyCombination::pageUp() ? -page : page));
        return true;
    }
    if (combination == KeyCombination::returnKey()) {
        // Return counts as handled even when no row is selected.
        performSelectedItem(combination);
        return true;
    }
    if (combination == KeyCombination::escape())
        return handleEscape();
    bool isDigit = false;
    const int digit = combination.keyEquivalent.displayName().toInt(&isDigit);
    if (isDigit && digit >= 0 && digit <= 9 && combination.modifierKeys == ModifierKeys::command) {
        // Digits count selectable rows from 1, with 0 as the tenth: command-1 takes index 0,
        // command-9 index 8 and command-0 index 9. Without such a row the key is given back.
        if (!m_list->selectItemAtSelectableIndex(digit == 0 ? 9 : digit - 1))
            return false;
        performSelectedItem(combination);
        return true;
    }
    // Searches the model's sections and not the shown rows, so a shortcut also works while the
    // search text hides its item. The first match in menu order runs.
    for (const MenuSection &section : m_model->sections())
        for (const auto &item : section.items)
            for (const KeyCombination &shortcut : item->shortcuts())
                if (shortcut == combination) {
                    perform(item, combination);
                    return true;
                }
    return false;
}

// Goes one step per press: first the search text is cleared, then the submenu is left. At the root
// with an empty field it returns false, and the key is free for the popover.
bool MenuListViewController::handleEscape()
{
    if (m_searchTextField && !m_searchTextField->text().isEmpty()) {
        m_searchTextField->selectAll();
        m_searchTextField->insert(QString());
        return true;
    }
    if (m_navigationController)
        return m_navigationController->goBack();
    return false;
}

void MenuListViewController::performSelectedItem(const std::optional<KeyCombination> &usedShortcut)
{
    const std::optional<QString> id = selectedItemId();
    if (!id)
        return;
    if (const auto item = itemIdToItemMap().value(*id))
        perform(item, usedShortcut);
}

// Runs a plain item, or opens the submenu on a new screen with this screen's bar position, style
// and width.
void MenuListViewController::perform(const std::shared_ptr<MenuItem> &item,
                                     const std::optional<KeyCombination> &usedShortcut)
{
    const auto *submenu = std::get_if<MenuItem::ShowSubmenu>(&item->action());
    if (!submenu) {
        item->performAction(usedShortcut);
        return;
    }
    const std::shared_ptr<MenuModel> model = submenu->menuModel ? submenu->menuModel
                                                                : MenuModel::create(MenuModel::Options{});
    // A submenu without a title takes its item's. It is written to the model, so it stays there
    // for later openings.
    if (!model->headerTitle())
        model->setHeaderTitle(item->title());
    // A copy, since `submenu` points into the item's action and the push in between could change
    // what it refers to.
    const std::function<void()> onShow = submenu->onShow;
    auto screen = std::make_shared<MenuListViewController>(m_searchBarPosition, m_style, m_preferredWidth);
    screen->setModel(model);
    if (m_navigationController) {
        // The link comes before the reload and the push, because the new screen takes its row
        // style from the controller. The reload only resets state while the view is not loaded.
        screen->setNavigationController(m_navigationController);
        screen->reloadFromModel();
        m_navigationController->push(std::move(screen));
    }
    if (onShow)
        onShow();
}

void MenuListViewController::updatePreferredContentSize()
{
    using namespace menuview_detail;
    if (!isViewLoaded())
        return;
    const TextSize size = TextSizeSetting::current();
    // With a minimum of 240, a preferred 300.5 becomes 301, and 200 or no value becomes 240.
    const int width = qMax(minimumMenuWidth.value(size), int(std::ceil(m_preferredWidth.value_or(0))));
    // The model's maximum caps the list alone and the bar is added on top: a list cut at 206 with
    // a bar of 41 makes 247.
    int height = int(std::ceil(m_list->preferredContentHeight(m_model->maxHeight())));
    if (isSearchBarVisible())
        height += searchBarHeight.value(size);
    const QSize preferred(width, height);
    // An unchanged size is not reported, so the frequent calls while typing do not resize the menu
    // each time.
    if (preferred == m_preferredContentSize)
        return;
    m_preferredContentSize = preferred;
    if (m_navigationController)
        m_navigationController->preferredContentSizeDidChange(this);
}

// MARK: - MenuViewController

MenuViewController::MenuViewController(Options options, QObject *parent)
    : NavigationController(std::make_shared<MenuListViewController>(options.searchBarPosition, options.style,
                                                                    options.preferredWidth),
                           false, parent),
      m_listItemSizingStyle(options.listItemSizingStyle)
{
    // The root is made before this object is complete, so the link back is set here and not
    // through its constructor.
    rootViewController()->setNavigationController(this);
}

MenuViewController::~MenuViewController() = default;

MenuListViewController *MenuViewController::rootViewController() const
{
    // The cast holds because the constructor creates a MenuListViewController as the root and
    // push() takes nothing else.
    return static_cast<MenuListViewController *>(NavigationController::rootViewController());
}

MenuListViewController *MenuViewController::topViewController() const
{
    return static_cast<MenuListViewController *>(NavigationController::topViewController());
}

std::shared_ptr<MenuModel> MenuViewController::model() const
{
    return rootViewController()->model();
}

std::shared_ptr<MenuModel> MenuViewController::topModel() const
{
    return topViewController()->model();
}

void MenuViewController::setModel(std::shared_ptr<MenuModel> model)
{
    // Without a preserved stack the menu returns to its root and loads the model there. A null
    // model also goes to the root, which then shows an empty menu.
    if (!m_preserveNavigationStack || !model) {
        if (!m_preserveNavigationStack)
            popToRoot();
        MenuListViewController *root = rootViewController();
        root->setRestoreSelection(false);
        root->setModel(std::move(model));
        root->reloadFromModel();
        return;
    }
    // Open submenus survive a new model: each screen looks up its model's id in the new tree,
    // takes the model found there and keeps its selection. A screen whose id is missing from the
    // new tree keeps its old model.
    const auto byId = model->menuModelsById();
    for (const auto &controller : viewControllers()) {
        auto *screen = static_cast<MenuListViewController *>(controller.get());
        const auto found = byId.find(screen->model()->id());
        if (found == byId.end())
            continue;
        screen->setRestoreSelection(true);
        screen->setModel(found->second);
        screen->reloadFromModel();
    }
}

void MenuViewController::loadView()
{
    NavigationController::loadView();
    typedView()->installEventFilter(this);
    showTop();
}

bool MenuViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Each presentation starts again at the root with an empty search. A view being destroyed is
    // hidden by its destructor, when it is a plain widget again: that hide is no presentation's end.
    if (event->type() == QEvent::Hide && !event->spontaneous() && isViewLoaded()) {
        // Only a hide from within the program gets here. One from the window system, such as
        // minimising, is spontaneous and leaves the open submenu and the text alone.
        if (auto *view = qobject_cast<MurvaneView *>(watched); view && view == typedView())
            reset();
    }
    return NavigationController::eventFilter(watched, event);
}

void MenuViewController::push(std::shared_ptr<MenuListViewController> screen)
{
    // Set before the base class takes the screen, since loading its view already asks the
    // controller for the row style.
    screen->setNavigationController(this);
    NavigationController::push(std::move(screen), false);
    showTop();
}

bool MenuViewController::goBack()
{
    // False at the root tells handleEscape() that there was nothing to leave.
    if (!popViewController())
        return false;
    showTop();
    return true;
}

void MenuViewController::popToRoot()
{
    popToRootViewController();
    showTop();
}

void MenuViewController::reset()
{
    popToRoot();
    MenuListViewController *root = rootViewController();
    // Checked first because searchTextField() would load the view just to clear an empty field.
    if (root->isViewLoaded()) {
        if (!root->searchTextField()->text().isEmpty()) {
            root->searchTextField()->selectAll();
            root->searchTextField()->insert(QString());
        }
        // Back to the top, at once.
        ScrollView *scroll = root->listViewController()->scrollView();
        scroll->scrollTo(QPointF(0, -scroll->contentInsets().top), false, true);
    }
}

QSize MenuViewController::preferredContentSize() const
{
    return topViewController()->preferredContentSize();
}

void MenuViewController::preferredContentSizeDidChange(MenuListViewController *screen)
{
    // A covered screen can change its size too, for example on a theme change; it waits until
    // showTop() brings that screen back.
    if (screen == topViewController() && isViewLoaded() && !preferredContentSize().isEmpty())
        typedView()->setFixedSize(preferredContentSize());
}

// Called after each change of the stack: gives the menu the size of the screen now on top and puts
// the focus in its search field, if that is visible.
void MenuViewController::showTop()
{
    if (!isViewLoaded())
        return;
    MenuListViewController *top = topViewController();
    if (!top->preferredContentSize().isEmpty())
        typedView()->setFixedSize(top->preferredContentSize());
    if (top->isSearchBarVisible())
        top->searchTextField()->setFocus(Qt::OtherFocusReason);
}

} // namespace murvane
