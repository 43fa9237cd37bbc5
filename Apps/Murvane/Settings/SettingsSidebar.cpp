// Settings sidebar.
#include "Murvane/Settings/SettingsSidebar.h"

#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/SidebarList.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/UIKit/AppFonts.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/DefaultAvatar.h"
#include "Murvane/UIKit/ImageViews.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneAnalytics/UserProperties.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/CardShadow.h"
#include "MurvaneUI/Views/ElidedLabel.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace murvane::Settings {

namespace SettingsSidebarParts {

// The profile photo comes from the backend as base64 text: larger texts are not decoded at all,
// and the picture is decoded off the GUI thread at the size it is shown.
constexpr qsizetype maxPhotoBase64Length = 4 * 1024 * 1024;

// Shows the account picture in a 32 by 32 square. A placeholder is there from the start, so
// something is visible while a picture loads or when none can be used. A base64 photo is decoded
// on a worker and painted by this widget itself; otherwise an http or https image address is given
// to a child view. An empty or oversized photo text falls through to the address, but a text that
// fails to decode does not: the placeholder then stays.
class AvatarPhoto : public QWidget
{
public:
    AvatarPhoto(const Authorized::MurvaneUser &user, QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(32, 32);
        auto *placeholder = new DefaultAvatarView(user.name, this);
        placeholder->setGeometry(rect());
        m_placeholder = placeholder;
        const QString photo = user.profile.photo_base64.value_or(QString());
        if (!photo.isEmpty() && photo.size() <= maxPhotoBase64Length) {
            // Twice the shown side, so the picture has 64 pixels for 32 points and stays sharp on
            // a screen with a scale factor of 2.
            constexpr int side = 32 * 2;
            // The watcher is a child of this widget. If the widget goes first, the watcher goes
            // with it and the handler below does not run, so its captured pointers are not used
            // late.
            auto *watcher = new QFutureWatcher<std::optional<QImage>>(this);
            connect(watcher, &QFutureWatcher<std::optional<QImage>>::finished, this, [this, watcher] {
                const std::optional<QImage> image = watcher->result();
                watcher->deleteLater();
                // A failed decode leaves the placeholder visible and m_image null, which keeps
                // paintEvent() from drawing.
                if (!image)
                    return;
                m_image = *image;
                m_placeholder->hide();
                update();
            });
            // The worker gets its own copy of the text and touches no widget, so it may finish
            // after this view has gone. The future is set after the signal is connected, so a
            // quick finish is not missed.
            watcher->setFuture(QtConcurrent::run([photo]() -> std::optional<QImage> {
                std::optional<QImage> image = Base64ImageView::decode(photo);
                if (!image)
                    return std::nullopt;
                // Expanding keeps the proportions and makes the shorter side 64: a picture of 400
                // by 200 becomes 128 by 64. The large original is then dropped on the worker, and
                // the small copy is what the view keeps.
                return image->scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            }));
        } else if (user.imageURL && (user.imageURL->scheme() == QLatin1String("https")
                                     || user.imageURL->scheme() == QLatin1String("http"))) {
            // The placeholder leaves this widget before it is handed to the image view, which then
            // takes its place in m_placeholder. m_image stays null on this path, so the child does
            // the drawing.
            placeholder->setParent(nullptr);
            auto *image = new AsyncImageView(*user.imageURL, placeholder, this);
            image->setGeometry(rect());
            m_placeholder = image;
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Nothing to draw until a base64 photo has been decoded; the child placeholder or image
        // view is what shows.
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawCircularImage(painter, m_image, QRectF(rect()));
    }

private:
    QWidget *m_placeholder;
    QImage m_image;
};

// Works on its own copy of the palette and sets two roles, because a QLabel draws its text with
// WindowText and a QLineEdit with Text. The caller has to set the returned palette on the widget.
QPalette textPalette(QPalette palette, ColorToken token)
{
    palette.setColor(QPalette::WindowText, paletteColor(token));
    palette.setColor(QPalette::Text, paletteColor(token));
    return palette;
}

// The small upper-case heading over a group of search results. The text is upper-cased after
// translation, so the translations can keep their normal case.
QLabel *resultHeader(const QString &key, QWidget *parent)
{
    QLabel *label = settingsLabel(localized(key).toUpper(), 10, QFont::Bold, parent);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(font);
    label->setContentsMargins(6, 10, 6, 2);
    label->setPalette(textPalette(label->palette(), ColorToken::textTertiary));
    return label;
}

// Records a category chosen through a search result. The version is passed in by the caller, since
// it belongs to the named event and not to this helper.
void trackNavigation(const QString &info, Version version, Category category)
{
    analytics::AppNavigation input{.meta = analytics::Meta{info, version}};
    input.placement = analytics::Placement::settings;
    input.tab = analyticsTab(category);
    input.action = analytics::UserAction::select;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appNavigation(input));
}

// The room above the sidebar's list holding the account card, which casts its shadow into the
// padding below it: the page's colour at 25 %, blurred over 6 points, 4 down.
class HeaderHolder final : public QWidget
{
public:
    // The card is made before its holder and becomes its child when makeHeader() adds it to the
    // layout. From then on it lives as long as the holder, which keeps the plain pointer valid.
    explicit HeaderHolder(QWidget *card)
        : m_card(card)
    {
    }

protected:
    // A parent is painted before its children, so the card covers the middle of the shadow and its
    // edge remains visible. The shape is read from the card's current geometry and follows each
    // new layout.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QPainterPath shape;
        // The radius of 8 matches the card's own border radius in makeHeader(); change both
        // together or the shadow's corners will not fit the card.
        shape.addRoundedRect(QRectF(m_card->geometry()), 8, 8);
        CardShadow::paintBlurred(painter, shape, paletteColor(ColorToken::bg, 0.25), 6, QPointF(0, 4));
    }

private:
    QWidget *m_card;
};

} // namespace SettingsSidebarParts

using namespace SettingsSidebarParts;

QString Sidebar::trimmedQuery(const QString &query)
{
    return trimmedBlanks(query);
}

// Finds the categories for a typed query, in the order of allCategories(). An empty or blank query
// gives no categories, although an empty text is contained in every title.
QList<Category> Sidebar::matchingTabs(const QString &query)
{
    const QString q = trimmedQuery(query).toLower();
    QList<Category> tabs;
    if (q.isEmpty())
        return tabs;
    for (Category category : allCategories()) {
        // Titles are lower-cased for the comparison but keywords are compared as they are stored,
        // so a keyword has to be in lower case to be found. The query may be any part of a word:
        // "cord" finds "recording".
        const QStringList &keywords = searchKeywords(category);
        if (title(category).toLower().contains(q)
            || std::any_of(keywords.cbegin(), keywords.cend(), [&q](const QString &k) { return k.contains(q); }))
            tabs.append(category);
    }
    return tabs;
}

// Builds the search field over a stack of two pages: the category list and the search results.
// Typing goes through textChanged to rebuildResults(), which picks the page; list clicks and
// result rows report a category through m_options.select. m_options is filled first because
// makeHeader() and the list read it during construction.
Sidebar::Sidebar(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("settingsSidebar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // The search field: magnifier, text, clear button, in a rounded surface.
    auto *field = new QWidget(this);
    field->setObjectName(QStringLiteral("settingsSearchField"));
    auto *fieldLayout = new QHBoxLayout(field);
    fieldLayout->setContentsMargins(8, 6, 8, 6);
    fieldLayout->setSpacing(6);
    auto *magnifier = new QLabel(field);
    magnifier->setFixedSize(12, 12);
    fieldLayout->addWidget(magnifier);
    m_searchField = new QLineEdit(field);
    m_searchField->setFrame(false);
    setAppFont(m_searchField, 12, QFont::Normal);
    m_searchField->setPlaceholderText(localized(QStringLiteral("settings.search.placeholder")));
    m_searchField->setAccessibleName(localized(QStringLiteral("settings.search.placeholder")));
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_searchField->setPalette(textPalette(m_searchField->palette(), ColorToken::text));
    fieldLayout->addWidget(m_searchField, 1);
    // Clears through the line edit, so textChanged hides this button again and brings the category
    // list back without further code here.
    auto *clear = new ButtonStyleNone(
        [](QPainter &painter, const QRect &rect) {
            Symbols::draw(painter, QStringLiteral("xmark.circle.fill"), QRectF(rect), paletteColor(ColorToken::textMuted));
        },
        field);
    clear->setFixedSize(12, 12);
    clear->setAccessibleName(localized(QStringLiteral("app.action.clear")));
    clear->hide();
    fieldLayout->addWidget(clear);
    m_clear = clear;
    m_clear->setObjectName(QStringLiteral("clearButton"));
    connect(clear, &QAbstractButton::clicked, this, [this] { m_searchField->clear(); });
    // Also called while the field's children are being destroyed (a focused search field gives up
    // the focus from its destructor, after the magnifier has gone): nothing to draw then.
    auto paintField = [field, magnifier = QPointer<QLabel>(magnifier), search = QPointer<QLineEdit>(m_searchField)] {
        if (!magnifier || !search)
            return;
        const bool focused = search->hasFocus();
        // 24 pixels at a ratio of 2 make a picture of 12 by 12 points. The ratio is set before
        // painting starts, so the symbol is drawn in those 12 point coordinates.
        QPixmap pixmap(24, 24);
        pixmap.setDevicePixelRatio(2);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        Symbols::draw(painter, QStringLiteral("magnifyingglass"), QRectF(0, 0, 12, 12),
                      focused ? paletteColor(ColorToken::accent) : paletteColor(ColorToken::textMuted));
        // Painting ends before the pixmap is handed to the label, because a pixmap should not be
        // copied while a painter is still active on it.
        painter.end();
        magnifier->setPixmap(pixmap);
        // The selector names the field by its object name, so its child widgets do not get the
        // border too. Colours are written with their alpha, without which the half-transparent
        // accent border would turn solid.
        field->setStyleSheet(QStringLiteral("#settingsSearchField { background: %1; border-radius: 8px; border: 1px solid %2; }")
                                 .arg(paletteColor(ColorToken::surface).name(QColor::HexArgb),
                                      focused ? paletteColor(ColorToken::accent, 0.5).name(QColor::HexArgb)
                                              : paletteColor(ColorToken::borderSubtle).name(QColor::HexArgb)));
    };
    // Painted once by hand for the first look; later changes of colour come with the focus signal
    // below.
    paintField();
    // The signal reports focus changes of the whole application, so the field is repainted for
    // moves elsewhere too. With the field as context, the connection ends when the field is
    // destroyed.
    connect(qApp, &QApplication::focusChanged, field, [paintField](QWidget *, QWidget *) { paintField(); });
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(10, 8, 10, 0);
    fieldRow->addWidget(field);
    layout->addLayout(fieldRow);

    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);

    // The category list with the user above and log-out below.
    QList<SidebarList::Tab> tabs;
    // The list knows its tabs by the category's raw value; the selection handler below turns that
    // id back into a category.
    for (Category category : allCategories())
        tabs.append({rawValue(category), title(category), icon(category)});
    // The badge is a red exclamation mark on the notifications row, shown while a permission
    // object exists and is not granted. The closure holds a guarded pointer, so a permission
    // object that has gone means no badge.
    m_list = new SidebarList::List({.tabs = tabs,
                                    .selectedTab = rawValue(m_options.selectedTab),
                                    .header = makeHeader(),
                                    .footer = makeFooter(),
                                    .badgeForTab = [permission = QPointer<PermissionState>(m_options.notificationsPermission)](
                                                       const SidebarList::Tab &tab) -> std::optional<SidebarList::BadgeData> {
                                        if (tab.id != rawValue(Category::notifications) || !permission || permission->granted())
                                            return std::nullopt;
                                        return SidebarList::BadgeData{QStringLiteral("!"), {Color::Murvane::red(), Color::Murvane::red()}};
                                    }},
                                   m_stack);
    m_list->setObjectName(QStringLiteral("categoryList"));
    // An id that matches no category is ignored, and so is a selection when no select hook was
    // given.
    connect(m_list, &SidebarList::List::selectedTabChanged, this, [this](const QString &id) {
        if (const std::optional<Category> category = categoryFromRawValue(id); category && m_options.select)
            m_options.select(*category);
    });
    if (m_options.notificationsPermission)
        connect(m_options.notificationsPermission, &PermissionState::changed, m_list, &SidebarList::List::refreshBadges);
    // A window shorter than the list (a card over its top takes part of it) scrolls the list: its
    // header, rows and Log Out never lie over each other.
    auto *listScroll = new QScrollArea(m_stack);
    listScroll->setObjectName(QStringLiteral("categoryListScroll"));
    listScroll->setFrameShape(QFrame::NoFrame);
    listScroll->setWidgetResizable(true);
    listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listScroll->viewport()->setAutoFillBackground(false);
    listScroll->setWidget(m_list);
    // The first page added gets index 0 and is the one shown at the start. rebuildResults()
    // chooses pages by number, so the order of the two addWidget calls on the stack matters.
    m_stack->addWidget(listScroll);

    auto *scroll = new QScrollArea(m_stack);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_results = new QWidget;
    m_results->setObjectName(QStringLiteral("settingsSearchResults"));
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(6, 0, 6, 0);
    m_resultsLayout->setSpacing(2);
    scroll->setWidget(m_results);
    // Index 1, shown while the trimmed query has text.
    m_stack->addWidget(scroll);

    // Connected last, when the clear button, the stack and the results layout exist, since the
    // handler uses all of them. The button follows the raw text and the page the trimmed one: two
    // spaces show the button but keep the category list.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        rebuildResults();
    });
}

// Clearing the text reaches rebuildResults() through textChanged and so returns to the category
// list. If the field was already empty no signal comes, but then the list is the current page
// anyway.
void Sidebar::resetSearch()
{
    m_searchField->clear();
    m_searchField->clearFocus();
}

void Sidebar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown without the search field holding the focus: the window gives it the focus as it
    // appears, so it is taken back on the next turn.
    Scheduler::shared().schedule(0, [this] { m_searchField->clearFocus(); }, this);
}

// Builds the account card and the holder that paints its shadow. The user is read once, at
// construction; without a profile model the card is built from an empty user.
QWidget *Sidebar::makeHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("settingsSidebarHeader"));
    header->setFixedHeight(56);
    header->setStyleSheet(QStringLiteral("#settingsSidebarHeader { background: %1; border-radius: 8px; }")
                              .arg(paletteColor(ColorToken::surface).name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 8, 0);
    row->setSpacing(6);
    const Authorized::MurvaneUser user = m_options.profileModel ? m_options.profileModel->user() : Authorized::MurvaneUser{};
    row->addWidget(new AvatarPhoto(user, header));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    // A long address or name ends with an ellipsis inside the card (at a large scale factor the
    // sidebar is narrow, and a plain label ran past the card's edge, cut); the whole in its tip.
    const auto line = [header](const QString &text, double size, ColorToken colour, const char *objectName) {
        auto *label = new ElidedLabel(text, header);
        setAppFont(label, size, QFont::Normal);
        label->setPalette(textPalette(label->palette(), colour));
        label->setObjectName(QLatin1String(objectName));
        label->setToolTip(text);
        // The ignored width lets the layout make the label narrower than its text. With the usual
        // policy a long address would push the card wider instead of being shortened.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        return label;
    };
    ElidedLabel *email = line(user.email, 12, ColorToken::textMuted, "settingsSidebarEmail");
    ElidedLabel *name = line(user.name, 15, ColorToken::text, "settingsSidebarName");
    // The two lines at their own heights, together in the middle of the card (beside the avatar):
    // stretched to halves of the card, each painted from its top, they crowded the card's top edge.
    texts->addStretch(1);
    texts->addWidget(email);
    texts->addWidget(name);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    auto *wrapper = new HeaderHolder(header);
    wrapper->setObjectName(QStringLiteral("settingsSidebarHeaderHolder"));
    auto *wrap = new QVBoxLayout(wrapper);
    // The 16 points under the card are the space the holder paints the shadow into; without them
    // the shadow would be cut at the holder's edge.
    wrap->setContentsMargins(0, 0, 0, 16);
    wrap->addWidget(header);
    return wrapper;
}

// Log Out sits at the bottom because of the stretch above it. The button paints its own symbol and
// text, so the text is also set as its accessible name for screen readers.
QWidget *Sidebar::makeFooter()
{
    auto *footer = new QWidget;
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    const QString text = localized(QStringLiteral("app.action.logout"));
    auto *button = new ButtonStyleNone(
        [text](QPainter &painter, const QRect &rect) {
            const QColor red = readableOnPage(Color::Murvane::red());
            Symbols::draw(painter, QStringLiteral("rectangle.portrait.and.arrow.right"),
                          QRectF(rect.left() + 12, rect.center().y() - 6.5, 13, 13), red);
            painter.setFont(appFont(13, QFont::Normal));
            painter.setPen(red);
            // The text starts after a margin of 12, the symbol's 13 and a gap of 8. These add up
            // to the 33 taken from the width, so the right edge stays at the button's edge: a
            // button 200 wide leaves 167 for the text.
            painter.drawText(QRect(rect.left() + 12 + 13 + 8, rect.top(), rect.width() - 33, rect.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, text);
        },
        footer);
    followAppFonts(button, [button] { button->setFixedHeight(QFontMetrics(appFont(13, QFont::Normal)).height() + 16); });
    button->setAccessibleName(text);
    connect(button, &QAbstractButton::clicked, this, &Sidebar::logOut);
    m_logOut = button;
    column->addWidget(button);
    return footer;
}

// Moves the highlight to a category chosen by the root. The query is left alone, so search results
// that are open stay open.
void Sidebar::setSelectedTab(Category category)
{
    m_list->setSelectedTab(rawValue(category));
    m_searchField->clearFocus();
}

// Shows the page that fits the current query and, for a query with text, builds all result rows
// anew: matching settings first, then matching categories, or one line saying that nothing
// matches.
void Sidebar::rebuildResults()
{
    const QString trimmed = trimmedQuery(m_searchField->text());
    if (trimmed.isEmpty()) {
        // The old rows stay on the hidden page; they are removed when the next query with text
        // comes.
        m_stack->setCurrentIndex(0);
        return;
    }
    // takeAt() gives up the layout's hold on the item, so the widget and the item are both deleted
    // here. The rows go at once, so this must not run from inside a row's own click; jump() and
    // selectFromResults() themselves leave the text unchanged for that reason to hold.
    while (QLayoutItem *item = m_resultsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        delete item;
    }
    const QList<SearchEntry> entries = SearchEntry::matching(trimmed);
    const QList<Category> tabs = matchingTabs(trimmed);
    if (!entries.isEmpty()) {
        m_resultsLayout->addWidget(resultHeader(QStringLiteral("settings.search.jump_to"), m_results));
        for (const SearchEntry &entry : entries) {
            auto *row = new SearchResultRow(entry, m_results);
            // The entry is captured by copy, because the list it comes from ends with this call
            // while the row can be clicked much later.
            connect(row, &QAbstractButton::clicked, this, [this, entry] { jump(entry); });
            m_resultsLayout->addWidget(row);
        }
    }
    m_noMatches = entries.isEmpty() && tabs.isEmpty();
    if (m_noMatches) {
        QLabel *none = settingsLabel(localized(QStringLiteral("settings.search.no_matches")), 12, QFont::Normal, m_results);
        none->setObjectName(QStringLiteral("settingsSearchNoMatches"));
        none->setContentsMargins(10, 8, 10, 0);
        none->setPalette(textPalette(none->palette(), ColorToken::textMuted));
        m_resultsLayout->addWidget(none);
    }
    if (!tabs.isEmpty()) {
        m_resultsLayout->addWidget(resultHeader(QStringLiteral("settings.search.sections"), m_results));
        for (Category category : tabs) {
            auto *row = new SearchResultRow(category, m_results);
            connect(row, &QAbstractButton::clicked, this, [this, category] { selectFromResults(category); });
            m_resultsLayout->addWidget(row);
        }
    }
    // The stretch takes the spare height, so a few rows stay together at the top.
    m_resultsLayout->addStretch(1);
    m_stack->setCurrentIndex(1);
}

// Opens the category of a found setting and then asks its page to scroll to the setting. The entry
// is read again after the select hook has run, so the reference must stay valid through that call.
void Sidebar::jump(const SearchEntry &entry)
{
    m_searchField->clearFocus();
    if (m_options.select)
        m_options.select(entry.category);
    trackNavigation(QStringLiteral("Settings Search Jump"), Version(3, 3, 1), entry.category);
    const QString key = entry.anchorKey();
    // The scroll request follows 0.08 s after the category change, not in the same turn. It
    // carries just the key and has no context object, so it is sent even if this sidebar has gone
    // by then.
    Scheduler::shared().schedule(jumpDelay, [key] { SectionScrollProxy::requestScroll(key); });
}

// Opens a category found by its title or keywords. Unlike jump(), it asks for no scrolling.
void Sidebar::selectFromResults(Category category)
{
    m_searchField->clearFocus();
    if (m_options.select)
        m_options.select(category);
}

// Records the event, closes the settings and then asks for the confirmation. The order matters:
// everything needed from this object has to be read before dismissSheet is called.
void Sidebar::logOut()
{
    analytics::AppAccount input{.meta = analytics::Meta{QStringLiteral("Log Out"), Version(3, 0, 0)}};
    input.feature = analytics::AppFeature::logout;
    input.placement = analytics::Placement::settings;
    input.tab = analytics::AppTab::account;
    // Declared outside the block below because the event input keeps a pointer to it; it has to
    // live until trackEvent() has been called. With no profile model the event is sent without a
    // user.
    std::optional<TrackableMurvaneUser> user;
    if (m_options.profileModel) {
        user.emplace(m_options.profileModel->user());
        input.user = &*user;
    }
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAccount(input));
    // Closing the sheet destroys this sidebar: the confirmation is asked for by a copy of the hook.
    std::function<void()> confirm = m_options.showSignOutConfirm;
    if (m_options.dismissSheet)
        m_options.dismissSheet();
    // No context object is given, unlike in showEvent(), since a timer tied to this sidebar would
    // end with it and the confirmation would not appear. An empty hook makes the timer do nothing.
    Scheduler::shared().schedule(signOutConfirmDelay, [confirm] {
        if (confirm)
            confirm();
    });
}

} // namespace murvane::Settings
