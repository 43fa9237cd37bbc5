// Menu screens (search bar, rows, keys, sizes) and the controller that stacks them.
#include "MurvaneUI/Menus/MenuViewController.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneUI/Extensions/TextViewAdditions.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneLog/Log.h"
#include "MurvaneUI/Images/ImageDisplay.h"
#include "MurvaneUI/Views/Animator.h"
#include "MurvaneUI/Views/MurvaneView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace murvane {

namespace menuview_detail {

enum class RowKind { item, header, separator, emptyState };

enum Role {
    kindRole = Qt::UserRole + 1,
    idRole,
    accessoryRole,
    destructiveRole,
    enabledRole,
    shortcutRole,
    iconTintRole,
    elideRole,
    scalingRole,
};

const TextSized<int> minimumMenuWidth(232, 240, 268);
const TextSized<int> searchBarHeight(37, 41, 45);
const TextSized<int> headerHeight(28, 30, 32);
constexpr int separatorHeight = 9;
constexpr int rowPadding = 18;
constexpr int trailingPadding = 16;
constexpr int selectionInset = 8;
const TextSized<int> menuIconSize(12, 16, 18);
constexpr int iconSpacing = 10;

QColor menuColor(const ThemeColorName &name)
{
    return Theme::current().color(name).wrappedColor();
}

QFont menuFont(const ThemeFontStyleName &name)
{
    return Theme::currentFont(name, true);
}

// The key caps of a combination: the modifier symbols, then the key's name.
QStringList shortcutTokens(const KeyCombination &combination)
{
    return combination.displayComponents();
}

// The icon in the row's colour: every pixel keeps its coverage and takes the tint.
QImage tinted(const QImage &image, const QColor &tint)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), tint);
    return result;
}

class MenuRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return index.data(Qt::SizeHintRole).toSize().expandedTo(QSize(option.rect.width(), 0));
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect rect = option.rect;
        const auto kind = RowKind(index.data(kindRole).toInt());
        switch (kind) {
        case RowKind::separator:
            painter->fillRect(QRect(rect.left(), rect.center().y(), rect.width(), 1), menuColor(ThemeColorName::separator));
            break;
        case RowKind::header: {
            painter->setFont(menuFont(ThemeFontStyleName::listViewGroupTitleSmall));
            painter->setPen(menuColor(ThemeColorName::secondaryText));
            const QRect textRect = rect.adjusted(rowPadding, 8, -trailingPadding, 0);
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                              painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                                textRect.width()));
            break;
        }
        case RowKind::emptyState:
            painter->setFont(menuFont(ThemeFontStyleName::bodyRegular));
            painter->setPen(menuColor(ThemeColorName::secondaryText));
            painter->drawText(rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
            break;
        case RowKind::item: {
            const bool enabled = index.data(enabledRole).toBool();
            const bool highlighted = option.state.testFlag(QStyle::State_Selected) && enabled;
            // Text on the highlighted row takes the selection's text colour (white on its blue).
            const QColor onHighlight = option.palette.color(QPalette::HighlightedText);
            if (highlighted) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(menuColor(ThemeColorName::listSelectionBackground));
                painter->drawRoundedRect(QRectF(rect.adjusted(selectionInset, 1, -selectionInset, -1)), 6, 6);
            }
            painter->setOpacity(enabled ? 1.0 : 0.3);
            int right = rect.right() - trailingPadding;
            painter->setFont(menuFont(ThemeFontStyleName::bodyRegular));
            const QString accessory = index.data(accessoryRole).toString();
            const QStringList tokens = index.data(shortcutRole).toStringList();
            if (!accessory.isEmpty()) {
                painter->setPen(highlighted ? onHighlight : menuColor(ThemeColorName::secondaryText));
                const int width = painter->fontMetrics().horizontalAdvance(accessory);
                painter->drawText(QRect(right - width, rect.top(), width + 1, rect.height()), Qt::AlignVCenter, accessory);
                right -= width + 8;
            } else if (!tokens.isEmpty()) {
                painter->setFont(menuFont(ThemeFontStyleName::hotkeyText));
                const QFontMetrics metrics = painter->fontMetrics();
                for (qsizetype i = tokens.size() - 1; i >= 0; --i) {
                    const int width = qMax(metrics.horizontalAdvance(tokens[i]) + 8, 18);
                    const QRect cap(right - width, rect.center().y() - 9, width, 18);
                    painter->setPen(Qt::NoPen);
                    painter->setBrush(menuColor(ThemeColorName::tokenBackground));
                    painter->drawRoundedRect(QRectF(cap), 4, 4);
                    painter->setPen(highlighted ? onHighlight : menuColor(ThemeColorName::secondaryText));
                    painter->drawText(cap, Qt::AlignCenter, tokens[i]);
                    right -= width + 4;
                }
                right -= 4;
                painter->setFont(menuFont(ThemeFontStyleName::bodyRegular));
            }
            painter->setPen(highlighted ? onHighlight
                                        : menuColor(index.data(destructiveRole).toBool() ? ThemeColorName::errorRedText
                                                                                         : ThemeColorName::text));
            int left = rect.left() + rowPadding;
            if (const QVariant icon = index.data(Qt::DecorationRole); icon.canConvert<QImage>()) {
                const int size = menuIconSize.value(TextSizeSetting::current());
                const QRect iconRect(left, rect.center().y() - size / 2, size, size);
                const QImage image = icon.value<QImage>();
                const QImage shown = tinted(image, menuColor(ThemeColorName{index.data(iconTintRole).toString()}));
                const Qt::AspectRatioMode scaling = Qt::AspectRatioMode(index.data(scalingRole).toInt());
                const QSize fitted = shown.size().scaled(iconRect.size(), scaling);
                painter->setRenderHint(QPainter::SmoothPixmapTransform);
                painter->drawImage(QRect(QPoint(), fitted).translated(iconRect.center() - QRect(QPoint(), fitted).center()), shown);
                left += size + iconSpacing;
            }
            const QRect titleRect(left, rect.top(), qMax(0, right - left), rect.height());
            const auto elide = Qt::TextElideMode(index.data(elideRole).toInt());
            painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                              painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), elide,
                                                                titleRect.width()));
            break;
        }
        }
        painter->restore();
    }
};

// Puts a row's icon into its item once the image display delivers it; lives as long as the rows.
class MenuRowIcon : public MurvaneImageResourceDisplaying
{
public:
    MenuRowIcon(QObject *rowsGeneration, QStandardItem *row, int size)
        : m_generation(rowsGeneration), m_row(row), m_size(size)
    {
    }
    QObject *displayObject() const override { return m_generation; }
    std::optional<QImage> displayedImage() const override { return m_image; }
    std::optional<QSizeF> imageSizeHint() const override { return QSizeF(m_size * 2, m_size * 2); }
    std::optional<QImage> defaultPlaceholder() const override { return std::nullopt; }
    void displayImage(const std::optional<QImage> &image) override
    {
        m_image = image;
        if (m_generation)
            m_row->setData(image ? QVariant(*image) : QVariant(), Qt::DecorationRole);
    }

private:
    QPointer<QObject> m_generation;
    QStandardItem *m_row;
    int m_size;
    std::optional<QImage> m_image;
};

// A small spinning arc, turned on the shared scheduler's ticks while it runs.
class MenuActivityIndicator : public QWidget
{
public:
    explicit MenuActivityIndicator(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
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
        m_spinning = false;
        if (m_animator)
            m_animator->stop();
        m_animator.reset();
    }
    bool isAnimating() const { return m_spinning; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(menuColor(ThemeColorName::secondaryText), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), int(-m_angle * 16), 270 * 16);
    }

private:
    void turn()
    {
        QPointer<MenuActivityIndicator> guarded(this);
        m_animator = Animator::run({.duration = 1.0,
                                    .context = this,
                                    .step = [guarded](qreal progress) {
                                        if (guarded) {
                                            guarded->m_angle = 360 * progress;
                                            guarded->update();
                                        }
                                    },
                                    .completion = [guarded](bool finished) {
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

QStandardItem *makeRow(RowKind kind, const QString &id, const QString &text, int height)
{
    auto *row = new QStandardItem(text);
    row->setData(int(kind), kindRole);
    row->setData(id, idRole);
    row->setData(QSize(0, height), Qt::SizeHintRole);
    row->setFlags(Qt::NoItemFlags);
    return row;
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
    for (const auto &[key, preset] : named)
        if (event.key() == key)
            return KeyCombination(combination->modifierKeys, preset->keyEquivalent);
    return combination;
}

bool isSelectableRow(const QModelIndex &index)
{
    return index.isValid() && index.flags().testFlag(Qt::ItemIsSelectable);
}

} // namespace menuview_detail

int MenuListItem::height(SizingStyle style)
{
    return style == SizingStyle::dropdown ? 38 : 56;
}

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
    m_model = model ? std::move(model) : MenuModel::create(MenuModel::Options{});
}

MenuListItem::SizingStyle MenuListViewController::sizingStyle() const
{
    return m_navigationController ? m_navigationController->listItemSizingStyle()
                                  : MenuListItem::SizingStyle::commandPalette;
}

QLineEdit *MenuListViewController::searchTextField()
{
    view();
    return m_searchTextField;
}

QListView *MenuListViewController::listView()
{
    view();
    return m_listView;
}

bool MenuListViewController::isSearchActivityIndicatorShown() const
{
    return m_searchActivityIndicator && !m_searchActivityIndicator->isHidden();
}

bool MenuListViewController::isSearchBarVisible() const
{
    return m_searchBarContainer && !m_searchBarContainer->isHidden();
}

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
    auto *searchSpinner = new MenuActivityIndicator(bar);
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

    m_rows = new QStandardItemModel(this);
    auto *list = new QListView(root);
    list->setModel(m_rows);
    list->setItemDelegate(new MenuRowDelegate(list));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setUniformItemSizes(false);
    list->setMouseTracking(true);
    list->setFocusPolicy(Qt::NoFocus);
    list->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_listView = list;

    auto *stack = new QVBoxLayout(root);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    switch (m_searchBarPosition) {
    case MenuSearchBarPosition::top: stack->addWidget(bar); stack->addWidget(list, 1); break;
    case MenuSearchBarPosition::bottom: stack->addWidget(list, 1); stack->addWidget(bar); break;
    case MenuSearchBarPosition::hidden: stack->addWidget(list, 1); bar->hide(); break;
    }

    auto *initialSpinner = new MenuActivityIndicator(root);
    m_initialLoadingIndicator = initialSpinner;
    root->installEventFilter(this);

    connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { performSearch(text); });
    field->installEventFilter(this);
    list->installEventFilter(this);
    connect(list, &QAbstractItemView::entered, this, [this](const QModelIndex &index) {
        if (menuview_detail::isSelectableRow(index))
            m_listView->setCurrentIndex(index);
    });
    connect(list, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (menuview_detail::isSelectableRow(index)) {
            m_listView->setCurrentIndex(index);
            performSelectedItem(std::nullopt);
        }
    });

    applyCurrentTheme();
    // Colours, fonts and the bar's height follow theme and text-size changes.
    m_themeSubscription = Notifications::observe(Theme::didChangeNotification, nullptr,
                                                 [weak = QPointer<MenuListViewController>(this)](const NotificationData &) {
                                                     if (weak)
                                                         weak->applyCurrentTheme();
                                                 });

    reloadFromModel();
    m_preferredContentSize = QSize(int(m_preferredWidth.value_or(minimumMenuWidth.value(size))), 100);
    updatePreferredContentSize();
}

void MenuListViewController::applyCurrentTheme()
{
    using namespace menuview_detail;
    if (!m_searchTextField)
        return;
    m_searchBarContainer->setFixedHeight(searchBarHeight.value(TextSizeSetting::current()));
    m_searchTextField->setFont(menuFont(ThemeFontStyleName::bodyRegular));
    QPalette palette = m_searchTextField->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, menuColor(ThemeColorName::text));
    palette.setColor(QPalette::PlaceholderText, menuColor(ThemeColorName::placeholderText));
    m_searchTextField->setPalette(palette);
    if (m_errorLabel) {
        QPalette labelPalette = m_errorLabel->palette();
        labelPalette.setColor(QPalette::WindowText, menuColor(ThemeColorName::secondaryText));
        m_errorLabel->setPalette(labelPalette);
    }
    m_listView->viewport()->update();
    updatePreferredContentSize();
}

void MenuListViewController::viewDidAppear()
{
    ViewController::viewDidAppear();
    QWidget *target = isSearchBarVisible() ? static_cast<QWidget *>(m_searchTextField) : m_listView.data();
    QPointer<QWidget> guarded(target);
    DispatchQueue::runOnMain(0, [guarded] {
        if (guarded && guarded->isVisible())
            guarded->setFocus(Qt::OtherFocusReason);
    });
}

bool MenuListViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchBarContainer && event->type() == QEvent::Resize) {
        if (auto *line = m_searchBarContainer->findChild<QWidget *>(QStringLiteral("menuSearchBarSeparator"))) {
            const int y = m_searchBarPosition == MenuSearchBarPosition::top ? m_searchBarContainer->height() - 1 : 0;
            line->setGeometry(0, y, m_searchBarContainer->width(), 1);
        }
    }
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize) {
        const QRect bounds = view()->rect();
        if (m_initialLoadingIndicator)
            m_initialLoadingIndicator->move(bounds.center() - QPoint(8, 8));
        if (m_errorView) {
            m_errorView->setFixedWidth(qMax(0, bounds.width() - 32));
            m_errorView->adjustSize();
            m_errorView->move(16, (bounds.height() - m_errorView->height()) / 2);
        }
    }
    if ((watched == m_searchTextField || watched == m_listView) && event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (const auto combination = menuview_detail::menuKeyCombination(*keyEvent)) {
            // With the search bar hidden every key stops at the menu; Return on an empty menu goes back.
            // Escape that nothing takes goes on to the popover, which closes.
            if (watched == m_listView && !isSearchBarVisible()) {
                const bool handled = m_model->hasNoItems() && *combination == KeyCombination::returnKey()
                        ? handleEscape()
                        : handleKeyCombination(*combination);
                event->setAccepted(handled || !(*combination == KeyCombination::escape()));
                return event->isAccepted();
            }
            if (handleKeyCombination(*combination)) {
                event->accept();
                return true;
            }
        }
    }
    return ViewController::eventFilter(watched, event);
}

void MenuListViewController::reloadFromModel()
{
    if (m_searchBarContainer && m_searchBarPosition != MenuSearchBarPosition::hidden)
        m_searchBarContainer->show();
    if (m_errorView)
        m_errorView->hide();
    m_lastSearchText.reset();
    m_didLoadInitialSections = false;
    if (!isViewLoaded() || !m_searchTextField)
        return;
    m_searchTextField->setPlaceholderText(m_model->searchFieldPlaceholder().value_or(QStringLiteral("Search")));
    performSearch(m_searchTextField->text());
}

void MenuListViewController::performSearch(const QString &text)
{
    // Without a search bar there is nothing to type: the first search lists everything.
    if (!isSearchBarVisible() && m_didLoadInitialSections) {
        if (!text.isEmpty())
            m_searchTextField->clear();
        return;
    }
    if (m_errorView)
        m_errorView->hide();
    m_currentSearchRequest.cancel();
    m_searchActivityIndicatorThrottler.cancel();
    QPointer<MenuListViewController> weak(this);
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
        const bool keep = weak->m_lastSearchText == text || weak->m_restoreSelection;
        weak->applySearchResults(*result, text, keep);
        weak->m_lastSearchText = text;
    });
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
    if (!m_itemIdToItemMap.isEmpty())
        return;
    if (!m_errorView) {
        m_errorView = new QWidget(view());
        auto *layout = new QVBoxLayout(m_errorView);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        m_errorLabel = new QLabel(m_errorView);
        m_errorLabel->setWordWrap(true);
        m_errorLabel->setAlignment(Qt::AlignCenter);
        m_errorLabel->setFont(menuview_detail::menuFont(ThemeFontStyleName::formLabel));
        QPalette palette = m_errorLabel->palette();
        palette.setColor(QPalette::WindowText, menuview_detail::menuColor(ThemeColorName::secondaryText));
        m_errorLabel->setPalette(palette);
        m_errorRetryButton = new QPushButton(QStringLiteral("Retry"), m_errorView);
        m_errorRetryButton->setFixedHeight(24);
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
    QResizeEvent resize(view()->size(), view()->size());
    eventFilter(view(), &resize);
}

void MenuListViewController::applySearchResults(const QList<MenuSection> &sections, const QString &searchText,
                                                bool keepSelection)
{
    using namespace menuview_detail;
    const std::optional<QString> previousSelection = keepSelection ? selectedItemId() : std::nullopt;
    const TextSize size = TextSizeSetting::current();
    const int rowHeight = MenuListItem::height(sizingStyle());
    m_searchActivityIndicatorThrottler.cancel();
    setIndicatorShown(m_searchActivityIndicator, false);
    m_currentSearchRequest = AnyCancellable();
    clearRows();

    if (const QString title = m_model->headerTitle().value_or(QString()), description = m_model->headerDescription().value_or(QString());
        !title.isEmpty() || !description.isEmpty()) {
        const QString text = description.isEmpty() ? title : title.isEmpty() ? description : title + u'\n' + description;
        m_rows->appendRow(makeRow(RowKind::header, QStringLiteral("menuListViewController_headerTitleItem"), text,
                                  headerHeight.value(size) + (description.isEmpty() || title.isEmpty() ? 0 : 18)));
    }

    QList<MenuSection> shown;
    for (const MenuSection &section : sections)
        if (!section.items.isEmpty())
            shown.append(section);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const MenuSection &section = shown[i];
        if (searchText.isEmpty() && section.title)
            m_rows->appendRow(makeRow(RowKind::header, QStringLiteral("header:") + section.id, *section.title,
                                      headerHeight.value(size)));
        for (const auto &item : section.items) {
            m_itemIdToItemMap.insert(item->id(), item);
            QStandardItem *row = makeRow(RowKind::item, item->id(), item->title(), rowHeight);
            row->setData(item->accessoryLabel().value_or(QString()), accessoryRole);
            row->setData(item->actionType() == MenuItem::ActionType::destructive, destructiveRole);
            row->setData(item->isEnabled(), enabledRole);
            row->setData(int(item->preferredTitleLineBreakMode()), elideRole);
            if (!item->accessoryLabel() && !item->shortcuts().isEmpty())
                row->setData(shortcutTokens(item->shortcuts().first()), shortcutRole);
            const ThemeColorName titleColor = item->actionType() == MenuItem::ActionType::destructive
                    ? ThemeColorName::errorRedText
                    : ThemeColorName::text;
            row->setData(item->imageTintColorName().value_or(titleColor).rawValue, iconTintRole);
            row->setData(int(item->imageScaling().value_or(Qt::KeepAspectRatio)), scalingRole);
            if (item->image())
                ImageDisplay::setImageResource(
                        std::make_shared<MenuRowIcon>(m_rowsGeneration, row, menuIconSize.value(size)), item->image());
            if (item->isEnabled())
                row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_rows->appendRow(row);
        }
        if (searchText.isEmpty() && i + 1 < shown.size())
            m_rows->appendRow(makeRow(RowKind::separator, QStringLiteral("separator_%1").arg(i), {}, separatorHeight));
    }

    if (m_model->hidesSearchBar() || m_searchBarPosition == MenuSearchBarPosition::hidden) {
        if (m_searchBarContainer->isVisibleTo(typedView()) || !m_searchBarContainer->isHidden())
            m_searchBarContainer->hide();
        if (typedView()->isVisible())
            m_listView->setFocus(Qt::OtherFocusReason);
    } else {
        m_searchBarContainer->show();
    }
    m_listView->setFocusPolicy(isSearchBarVisible() ? Qt::NoFocus : Qt::StrongFocus);

    std::optional<QString> highlight;
    if (!m_didLoadInitialSections) {
        m_didLoadInitialSections = true;
        setIndicatorShown(m_initialLoadingIndicator, false);
        highlight = m_model->initiallyHighlightedItemId();
    }
    const bool showsEmptyState = isSearchBarVisible() && !m_model->headerDescription() && m_itemIdToItemMap.isEmpty();
    if (showsEmptyState)
        m_rows->appendRow(makeRow(RowKind::emptyState, QStringLiteral("emptyState"),
                                  m_model->emptyStateDescription().value_or(QStringLiteral("No Results")), rowHeight));

    if (!(highlight && selectItem(*highlight)) && !(previousSelection && selectItem(*previousSelection)))
        moveSelection(0);

    // Submenus that want their items early get asked once the rows are up.
    QList<std::shared_ptr<MenuItem>> items = m_itemIdToItemMap.values();
    DispatchQueue::runOnMain(0, [items] {
        for (const auto &item : items)
            item->prefetchSubmenuItemsIfNeeded();
    });
    updatePreferredContentSize();
}

void MenuListViewController::clearRows()
{
    m_itemIdToItemMap.clear();
    // Icons still loading for the old rows stop with their generation, before the rows go.
    delete m_rowsGeneration;
    m_rowsGeneration = new QObject(this);
    m_rows->clear();
}

QStringList MenuListViewController::rowIds() const
{
    QStringList ids;
    if (m_rows)
        for (int row = 0; row < m_rows->rowCount(); ++row)
            ids.append(m_rows->item(row)->data(menuview_detail::idRole).toString());
    return ids;
}

std::optional<QString> MenuListViewController::selectedItemId() const
{
    if (!m_listView)
        return std::nullopt;
    const QModelIndex current = m_listView->currentIndex();
    if (!menuview_detail::isSelectableRow(current) || !m_listView->selectionModel()->isSelected(current))
        return std::nullopt;
    return current.data(menuview_detail::idRole).toString();
}

bool MenuListViewController::selectItem(const QString &id)
{
    for (int row = 0; m_rows && row < m_rows->rowCount(); ++row) {
        const QModelIndex index = m_rows->index(row, 0);
        if (index.data(menuview_detail::idRole).toString() == id && menuview_detail::isSelectableRow(index)) {
            m_listView->setCurrentIndex(index);
            m_listView->scrollTo(index);
            return true;
        }
    }
    return false;
}

// Moves the selection by `step` selectable rows (0: the first selectable row when none is selected).
bool MenuListViewController::moveSelection(int step)
{
    if (!m_rows || !m_listView)
        return false;
    QList<int> selectable;
    for (int row = 0; row < m_rows->rowCount(); ++row)
        if (menuview_detail::isSelectableRow(m_rows->index(row, 0)))
            selectable.append(row);
    if (selectable.isEmpty()) {
        m_listView->clearSelection();
        return false;
    }
    const int current = selectable.indexOf(selectedItemId() ? m_listView->currentIndex().row() : -1);
    int next = current < 0 ? (step < 0 ? int(selectable.size()) - 1 : 0) : current + step;
    if (next < 0 || next >= selectable.size())
        return false;
    const QModelIndex index = m_rows->index(selectable[next], 0);
    m_listView->setCurrentIndex(index);
    m_listView->scrollTo(index);
    return true;
}

bool MenuListViewController::handleKeyCombination(const KeyCombination &combination)
{
    if (combination.keyEquivalent == KeyCombination::upArrow().keyEquivalent)
        return moveSelection(-1);
    if (combination.keyEquivalent == KeyCombination::downArrow().keyEquivalent)
        return moveSelection(1);
    if (combination.modifierKeys == ModifierKeys::control) {
        const NavigationCommandStyle style = NavigationCommandStyleSetting::read(PreferencesStore::standard());
        const bool vim = style == NavigationCommandStyle::vim || style == NavigationCommandStyle::legacy;
        const bool mac = style == NavigationCommandStyle::macOS || style == NavigationCommandStyle::legacy;
        if ((vim && combination == KeyCombination::controlJ()) || (mac && combination == KeyCombination::controlN()))
            return moveSelection(1);
        if ((vim && combination == KeyCombination::controlK()) || (mac && combination == KeyCombination::controlP()))
            return moveSelection(-1);
    }
    if (combination == KeyCombination::home() || combination == KeyCombination::pageUp()
        || combination == KeyCombination::end() || combination == KeyCombination::pageDown()) {
        QScrollBar *bar = m_listView->verticalScrollBar();
        const int page = int(m_listView->viewport()->height() * 0.9);
        if (combination == KeyCombination::home())
            bar->setValue(bar->minimum());
        else if (combination == KeyCombination::end())
            bar->setValue(bar->maximum());
        else
            bar->setValue(bar->value() + (combination == KeyCombination::pageUp() ? -page : page));
        return true;
    }
    if (combination == KeyCombination::returnKey()) {
        performSelectedItem(combination);
        return true;
    }
    if (combination == KeyCombination::escape())
        return handleEscape();
    bool isDigit = false;
    const int digit = combination.keyEquivalent.displayName().toInt(&isDigit);
    if (isDigit && digit >= 0 && digit <= 9 && combination.modifierKeys == ModifierKeys::command) {
        QList<int> selectable;
        for (int row = 0; row < m_rows->rowCount(); ++row)
            if (menuview_detail::isSelectableRow(m_rows->index(row, 0)))
                selectable.append(row);
        const int wanted = digit == 0 ? 9 : digit - 1;
        if (wanted >= selectable.size())
            return false;
        m_listView->setCurrentIndex(m_rows->index(selectable[wanted], 0));
        performSelectedItem(combination);
        return true;
    }
    for (const MenuSection &section : m_model->sections())
        for (const auto &item : section.items)
            for (const KeyCombination &shortcut : item->shortcuts())
                if (shortcut == combination) {
                    perform(item, combination);
                    return true;
                }
    return false;
}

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
    if (const auto item = m_itemIdToItemMap.value(*id))
        perform(item, usedShortcut);
}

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
    if (!model->headerTitle())
        model->setHeaderTitle(item->title());
    const std::function<void()> onShow = submenu->onShow;
    auto screen = std::make_unique<MenuListViewController>(m_searchBarPosition, m_style, m_preferredWidth);
    screen->setModel(model);
    if (m_navigationController) {
        screen->setNavigationController(m_navigationController);
        screen->reloadFromModel();
        m_navigationController->push(std::move(screen));
    }
    if (onShow)
        onShow();
}

int MenuListViewController::listContentHeight(qreal maxHeight) const
{
    int total = 0;
    QList<QPair<int, int>> rows; // bottom edge, row index
    for (int row = 0; m_rows && row < m_rows->rowCount(); ++row) {
        total += m_rows->item(row)->data(Qt::SizeHintRole).toSize().height();
        rows.append({total, row});
    }
    if (maxHeight <= 0 || total <= maxHeight + 8)
        return total;
    // Cut at a row near the limit so that the last visible row shows partly, hinting at more.
    for (const auto &[bottom, row] : rows) {
        if (bottom <= maxHeight)
            continue;
        int chosen = row;
        for (int next = row; next < m_rows->rowCount(); ++next)
            if (menuview_detail::isSelectableRow(m_rows->index(next, 0))) {
                chosen = next;
                break;
            }
        const int chosenBottom = rows[chosen].first;
        const int height = m_rows->item(chosen)->data(Qt::SizeHintRole).toSize().height();
        if (chosenBottom == total && total - maxHeight < height * 2.0 / 3.0)
            return total;
        return int(std::ceil(chosenBottom - height * 2.0 / 5.0));
    }
    return total;
}

void MenuListViewController::updatePreferredContentSize()
{
    using namespace menuview_detail;
    if (!isViewLoaded())
        return;
    const TextSize size = TextSizeSetting::current();
    const int width = qMax(minimumMenuWidth.value(size), int(std::ceil(m_preferredWidth.value_or(0))));
    int height = listContentHeight(m_model->maxHeight());
    if (isSearchBarVisible())
        height += searchBarHeight.value(size);
    const QSize preferred(width, height);
    if (preferred == m_preferredContentSize)
        return;
    m_preferredContentSize = preferred;
    if (m_navigationController)
        m_navigationController->preferredContentSizeDidChange(this);
}

// MARK: - MenuViewController

MenuViewController::MenuViewController(Options options, QObject *parent)
    : ViewController(parent),
      m_listItemSizingStyle(options.listItemSizingStyle),
      m_showsNavigationBar(options.showsNavigationBar)
{
    auto root = std::make_unique<MenuListViewController>(options.searchBarPosition, options.style, options.preferredWidth);
    root->setNavigationController(this);
    m_screens.push_back(std::move(root));
}

MenuViewController::~MenuViewController()
{
    // Screens' views are children of this view: let each controller delete its own first.
    while (!m_screens.empty())
        m_screens.pop_back();
}

MenuListViewController *MenuViewController::rootViewController() const
{
    return m_screens.front().get();
}

MenuListViewController *MenuViewController::topViewController() const
{
    return m_screens.back().get();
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
    if (!m_preserveNavigationStack || !model) {
        if (!m_preserveNavigationStack)
            popToRoot();
        MenuListViewController *root = rootViewController();
        root->setRestoreSelection(false);
        root->setModel(std::move(model));
        root->reloadFromModel();
        return;
    }
    const auto byId = model->menuModelsById();
    for (const auto &screen : m_screens) {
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
    ViewController::loadView();
    m_stack = new QStackedLayout(typedView());
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(rootViewController()->view());
    typedView()->installEventFilter(this);
    showTop();
}

bool MenuViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Each presentation starts again at the root with an empty search.
    if (watched == typedView() && event->type() == QEvent::Hide && !event->spontaneous())
        reset();
    return ViewController::eventFilter(watched, event);
}

void MenuViewController::push(std::unique_ptr<MenuListViewController> screen)
{
    screen->setNavigationController(this);
    m_screens.push_back(std::move(screen));
    if (m_stack)
        m_stack->addWidget(topViewController()->view());
    showTop();
}

bool MenuViewController::goBack()
{
    if (m_screens.size() <= 1)
        return false;
    m_screens.pop_back();
    showTop();
    return true;
}

void MenuViewController::popToRoot()
{
    while (m_screens.size() > 1)
        m_screens.pop_back();
    showTop();
}

void MenuViewController::reset()
{
    popToRoot();
    MenuListViewController *root = rootViewController();
    if (root->isViewLoaded()) {
        if (!root->searchTextField()->text().isEmpty()) {
            root->searchTextField()->selectAll();
            root->searchTextField()->insert(QString());
        }
        root->listView()->scrollToTop();
    }
}

void MenuViewController::setSearchText(const QString &text)
{
    QLineEdit *field = topViewController()->searchTextField();
    field->selectAll();
    field->insert(text);
}

QSize MenuViewController::preferredContentSize() const
{
    return topViewController()->preferredContentSize();
}

void MenuViewController::preferredContentSizeDidChange(MenuListViewController *screen)
{
    if (screen == topViewController() && isViewLoaded() && !preferredContentSize().isEmpty())
        typedView()->setFixedSize(preferredContentSize());
}

void MenuViewController::showTop()
{
    if (!m_stack)
        return;
    MenuListViewController *top = topViewController();
    m_stack->setCurrentWidget(top->view());
    if (!top->preferredContentSize().isEmpty())
        typedView()->setFixedSize(top->preferredContentSize());
    if (top->isSearchBarVisible())
        top->searchTextField()->setFocus(Qt::OtherFocusReason);
}

} // namespace murvane
