// State and logic of the signed-in main window.
#include "Murvane/AppServices/AuthorizedViewState.h"

#include "Murvane/Localization/WindowTexts.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvaneCore/Version.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QFileInfo>
#include <QPointer>

namespace murvane {

namespace {

// The slot is a function-local static returned by reference, so the test setter and
// currentVersionString() work on the same value, and it is built on first use. An empty optional
// means that no override is set.
std::optional<QString> &versionOverride()
{
    static std::optional<QString> version;
    return version;
}

} // namespace

// Fills the members directly from the preferences and emits nothing, because no receiver can be
// connected to the signals during construction.
AuthorizedViewState::AuthorizedViewState(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
{
    PreferencesStore &store = PreferencesStore::standard();
    const QVariant collapsed = store.value(sidebarCollapsedKey);
    // Only a value stored as a real bool counts. A missing value, a number or a text such as
    // "true" starts the window with the sidebar expanded.
    m_sidebarCollapsed = collapsed.typeId() == QMetaType::Bool && collapsed.toBool();
    // A stored number is taken unchanged (no clamping); anything else is the default width.
    const QVariant width = store.value(listingWidthKey);
    switch (width.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Float:
        m_listingWidth = width.toDouble();
        break;
    default:
        m_listingWidth = defaultListingWidth;
    }
    // This read can also write: on a first run it leaves an empty list under the key.
    m_lastCheckedUpdatesVersion = storedLastCheckedUpdatesVersion();
}

// Accepts two stored forms: a string list, and a variant list whose entries are all texts, which
// is the form storeLastCheckedUpdatesVersion() writes.
QStringList AuthorizedViewState::storedLastCheckedUpdatesVersion()
{
    PreferencesStore &store = PreferencesStore::standard();
    const QVariant value = store.value(lastCheckedUpdatesVersionKey);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList list;
        // One entry of another type rejects the whole list: "3.1.0" followed by the number 7 reads
        // as empty, and "3.1.0" is lost when the empty list is stored. An empty variant list
        // passes this test and is returned without another write.
        bool allTexts = true;
        for (const QVariant &entry : value.toList()) {
            allTexts = allTexts && entry.typeId() == QMetaType::QString;
            list.append(entry.toString());
        }
        if (allTexts)
            return list;
    }
    // Absent or not a list of texts: the empty list, stored in its place.
    store.setValue(lastCheckedUpdatesVersionKey, QVariantList());
    return {};
}

// Writes the preference only. An instance's own list and its change signal are left to the caller,
// as markCurrentVersionChecked() does.
void AuthorizedViewState::storeLastCheckedUpdatesVersion(const QStringList &versions)
{
    QVariantList stored;
    for (const QString &entry : versions)
        stored.append(entry);
    PreferencesStore::standard().setValue(lastCheckedUpdatesVersionKey, stored);
}

AuthorizedViewState::~AuthorizedViewState() = default;

QString AuthorizedViewState::currentVersionString()
{
    // The override is looked up on each call, ahead of the cached text, so setting or clearing it
    // takes effect at once even after the real version has been computed.
    if (versionOverride())
        return *versionOverride();
    static const QString version = Version::current().description();
    return version;
}

// Passing nullopt brings the real version back. The override holds for the whole process, so it
// changes the answer of hasUnseenUpdates() in every instance, and no signal tells them.
void AuthorizedViewState::setCurrentVersionStringForTesting(const std::optional<QString> &version)
{
    versionOverride() = version;
}

// Screen and placement are fixed to "main". A missing tab or metadata leaves its key out of the
// map instead of sending an empty text: "Dismiss Selection" passes no tab but the metadata
// "keyboard", so its map has six entries.
QVariantMap AuthorizedViewState::navigationProperties(const QString &info, const QString &introducedIn,
                                                      const std::optional<QString> &tab, const QString &action,
                                                      const std::optional<QString> &metadata)
{
    QVariantMap properties{
        {QStringLiteral("meta.info"), info},
        {QStringLiteral("meta.introduced_in"), introducedIn},
        {QStringLiteral("screen"), QStringLiteral("main")},
        {QStringLiteral("placement"), QStringLiteral("main")},
        {QStringLiteral("action"), action},
    };
    if (tab)
        properties.insert(QStringLiteral("tab"), *tab);
    if (metadata)
        properties.insert(QStringLiteral("metadata"), *metadata);
    return properties;
}

void AuthorizedViewState::trackNavigation(const QString &info, const QString &introducedIn,
                                          const std::optional<QString> &tab, const QString &action,
                                          const std::optional<QString> &metadata)
{
    AnalyticsTracker::trackEvent(
        AnalyticsEvent(QStringLiteral("app_navigation"), navigationProperties(info, introducedIn, tab, action, metadata)));
}

// ---- Layout -----------------------------------------------------------------------------------

void AuthorizedViewState::setSidebarCollapsed(bool collapsed)
{
    // Compared before the member is overwritten. The preference is written even when nothing
    // changed, while the signal goes out only on a real change.
    const bool changed = m_sidebarCollapsed != collapsed;
    m_sidebarCollapsed = collapsed;
    PreferencesStore::standard().setValue(sidebarCollapsedKey, collapsed);
    if (changed)
        Q_EMIT sidebarCollapsedChanged();
}

// The flip uses the member, and wasCollapsed only decides whether the narrow-window rule follows.
// The caller must pass the state from before the call, or the rule would run on closing instead of
// opening.
void AuthorizedViewState::toggleSidebar(bool wasCollapsed)
{
    setSidebarCollapsed(!m_sidebarCollapsed);
    if (wasCollapsed)
        applyNarrowWindowRule();
}

// Hides the side panel by writing false under the section's preference key. It never writes true,
// so collapsing the sidebar again does not bring the panel back. Sections other than notes and
// calendar have no such key and are left alone.
void AuthorizedViewState::applyNarrowWindowRule()
{
    if (!m_c.router)
        return;
    QString key;
    switch (m_c.router->selectedSidebarSection()) {
    case SidebarSection::notes:
        key = notesDigestVisibleKey;
        break;
    case SidebarSection::calendar:
        key = calendarRailVisibleKey;
        break;
    default:
        return;
    }
    const NotesViewMode mode = m_c.router->effectiveViewMode();
    PreferencesStore &store = PreferencesStore::standard();
    const QVariant stored = store.value(key);
    // A missing value, or one that is not a bool, counts as visible, so the rule also works for a
    // user who never touched the panel.
    const bool visible = stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
    if (mode != NotesViewMode::timeline || !visible)
        return;
    // Without a callback, or without a window to measure, the width is unknown and the panel stays
    // as it is.
    const std::optional<double> width = m_c.keyWindowWidth ? m_c.keyWindowWidth() : std::nullopt;
    // The limit itself is wide enough: a window of 1119 loses the panel, one of 1120 keeps it.
    if (width && *width < narrowWindowWidth)
        store.setValue(key, false);
}

void AuthorizedViewState::toggleSidebarAction()
{
    // The argument is copied before the flip, so toggleSidebar() receives the old state although
    // it changes the same member.
    toggleSidebar(m_sidebarCollapsed);
    // The flag is read after the toggle here, so the event names what just happened: "close" when
    // the sidebar is now collapsed, "open" when it is now expanded.
    trackNavigation(QStringLiteral("Toggle Sidebar"), QStringLiteral("3.1.0"), std::nullopt,
                    m_sidebarCollapsed ? QStringLiteral("close") : QStringLiteral("open"), QStringLiteral("sidebar"));
}

// Works in one direction only: an already collapsed sidebar stays so, where a toggle would open
// it. No navigation event is recorded, unlike for the toolbar's action.
void AuthorizedViewState::handleCollapseRequest()
{
    if (m_sidebarCollapsed)
        return;
    setSidebarCollapsed(true);
}

void AuthorizedViewState::setListingWidth(double width)
{
    // The comparison is relative, so rounding noise during a resize, such as 275 against
    // 275.0000000001, emits no signal.
    if (qFuzzyCompare(m_listingWidth, width))
        return;
    m_listingWidth = width;
    Q_EMIT listingWidthChanged();
}

// ---- Updates ------------------------------------------------------------------------------------

bool AuthorizedViewState::hasUnseenUpdates() const
{
    // The version text must match an entry exactly, so any new version counts as unseen until it
    // is marked. Going back to a version that is still in the list shows nothing new.
    return !m_lastCheckedUpdatesVersion.contains(currentVersionString());
}

void AuthorizedViewState::markCurrentVersionChecked()
{
    const QString version = currentVersionString();
    // A version already in the list keeps its place; nothing is stored or signalled again.
    if (m_lastCheckedUpdatesVersion.contains(version))
        return;
    m_lastCheckedUpdatesVersion.append(version);
    // New versions go to the end, so the front holds the oldest. With five entries, a sixth pushes
    // the first one out; the loop also shortens a stored list that was longer than that.
    while (m_lastCheckedUpdatesVersion.size() > 5)
        m_lastCheckedUpdatesVersion.removeFirst();
    storeLastCheckedUpdatesVersion(m_lastCheckedUpdatesVersion);
    Q_EMIT lastCheckedUpdatesVersionChanged();
}

// ---- Search -------------------------------------------------------------------------------------

void AuthorizedViewState::setSearchText(const QString &text)
{
    // An unchanged text does not run the search again.
    if (m_searchText == text)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    // Counts characters as the user sees them, not UTF-16 units, so a single emoji is still one
    // character. "a" ends the search and "ab" starts it; shortening the text this way leaves the
    // search presented.
    if (Graphemes::count(text) < 2) {
        if (m_c.resetSearch)
            m_c.resetSearch();
        return;
    }
    if (m_c.search)
        m_c.search(text);
    // Both setters ignore a value they already hold, so only the first search of a session of
    // typing emits their signals.
    setSearchPresented(true);
    setSearchFieldFocused(true);
}

// The new state is set and signalled before the text is cleared, so a receiver of this signal can
// still read the old text. While the toolbar's field has the focus, the text is kept.
void AuthorizedViewState::setSearchPresented(bool presented)
{
    if (m_isSearchPresented == presented)
        return;
    m_isSearchPresented = presented;
    Q_EMIT isSearchPresentedChanged();
    // The toolbar's rule: search ending while the field has no focus clears it.
    if (!presented && !m_toolbarSearchFocused)
        clearSearch();
}

void AuthorizedViewState::setSearchFieldFocused(bool focused)
{
    if (m_isSearchFieldFocused == focused)
        return;
    m_isSearchFieldFocused = focused;
    Q_EMIT isSearchFieldFocusedChanged();
}

void AuthorizedViewState::setToolbarSearchFocused(bool focused)
{
    if (m_toolbarSearchFocused == focused)
        return;
    m_toolbarSearchFocused = focused;
    Q_EMIT toolbarSearchFocusedChanged();
}

void AuthorizedViewState::setSearchFocusRequested(bool requested)
{
    if (m_searchFocusRequested == requested)
        return;
    m_searchFocusRequested = requested;
    Q_EMIT searchFocusRequestedChanged();
}

// The answer depends on why the focus came: a pending request or the mouse lets the field keep it.
// Losing the focus only drops the toolbar flag; the search text and the presented state stay.
bool AuthorizedViewState::toolbarFocusChanged(bool focused, bool byMouse)
{
    if (!focused) {
        setToolbarSearchFocused(false);
        return true;
    }
    // A repeated report for a field that already has the focus is accepted without looking at its
    // cause.
    if (m_toolbarSearchFocused)
        return true;
    // The request is good for one focus only. It is cleared here, so a later Tab into the field is
    // refused again.
    if (m_searchFocusRequested) {
        setToolbarSearchFocused(true);
        setSearchFocusRequested(false);
        setSearchPresented(true);
        setSearchFieldFocused(true);
        return true;
    }
    // A click gives the focus without presenting the search; that follows once two characters have
    // been typed.
    if (byMouse) {
        setToolbarSearchFocused(true);
        return true;
    }
    // Tab, the window's initial focus or no event at all: the field gives the focus up at once.
    return false;
}

void AuthorizedViewState::focusSearch()
{
    // The request must be set before the signal goes out: when the window moves the focus,
    // toolbarFocusChanged() looks for it and would otherwise answer false.
    setSearchFocusRequested(true);
    setSearchPresented(true);
    Q_EMIT focusSearchFieldRequested();
}

void AuthorizedViewState::clickReleased()
{
    if (!m_toolbarSearchFocused)
        return;
    // The flag has to drop before the search is closed below, because setSearchPresented(false)
    // calls clearSearch() only while the toolbar's field is unfocused. With a text such as "plan"
    // in the field, the search stays presented and only the focus goes.
    setToolbarSearchFocused(false);
    Q_EMIT resignSearchFocusRequested();
    if (m_isSearchPresented && m_searchText.isEmpty())
        setSearchPresented(false);
}

// Empties the member directly, since going through setSearchText() would call resetSearch a second
// time. The reset runs even when the text is already empty; the presented state and the focus
// flags are not touched.
void AuthorizedViewState::clearSearch()
{
    if (!m_searchText.isEmpty()) {
        m_searchText.clear();
        Q_EMIT searchTextChanged();
    }
    if (m_c.resetSearch)
        m_c.resetSearch();
}

// ---- Keyboard commands ----------------------------------------------------------------------------

void AuthorizedViewState::openAIChat()
{
    if (!m_c.router)
        return;
    // On Home the ask bar is asked to take the focus through a notification. The section does not
    // change, so no navigation event is recorded.
    if (m_c.router->selectedSidebarSection() == SidebarSection::home) {
        NotificationCenter::defaultCenter().post(focusAskBarNotification);
        return;
    }
    trackNavigation(QStringLiteral("Open AI Chat"), QStringLiteral("3.0.0"), QStringLiteral("chat"),
                    QStringLiteral("select"), std::nullopt);
    m_c.router->setSelectedSidebarSection(SidebarSection::chat);
}

void AuthorizedViewState::switchToSectionKey(int digit)
{
    if (!m_c.router || digit < 0 || digit > 8)
        return;
    if (digit >= 6) {
        // Without the callback the user counts as having no team, and the digits 6 to 8 do
        // nothing.
        if (!m_c.hasTeam || !m_c.hasTeam())
            return;
        // The order fixes the keys: digit 7 gives index 1, the team folders. These three switches
        // record no navigation event.
        static const SidebarSection teamSections[] = {SidebarSection::teamNotes, SidebarSection::teamFolders,
                                                      SidebarSection::teamTemplates};
        m_c.router->setSelectedSidebarSection(teamSections[digit - 6]);
        m_c.router->clearSelection();
        return;
    }
    struct SectionKey
    {
        SidebarSection section;
        const char *info;
        const char *introducedIn;
        const char *tab;
    };
    // The row number is the digit, so moving a row changes the shortcut: 4 opens Recaps. The last
    // column is the tab name sent to analytics, which need not match the section: Notes is sent as
    // "recordings".
    static const SectionKey keys[] = {
        {SidebarSection::home, "Switch to Home", "3.5.0", "home"},
        {SidebarSection::notes, "Switch to Notes", "3.0.0", "recordings"},
        {SidebarSection::folders, "Switch to Folders", "3.0.0", "folders"},
        {SidebarSection::templates, "Switch to Templates", "3.0.0", "templates"},
        {SidebarSection::recaps, "Switch to Recaps", "3.0.0", "recaps"},
        {SidebarSection::calendar, "Switch to Calendar", "3.0.0", "calendar"},
    };
    const SectionKey &key = keys[digit];
    m_c.router->setSelectedSidebarSection(key.section);
    m_c.router->clearSelection();
    trackNavigation(QString::fromLatin1(key.info), QString::fromLatin1(key.introducedIn), QString::fromLatin1(key.tab),
                    QStringLiteral("select"), QStringLiteral("keyboard"));
}

// Undoes one layer per call: the search first, then a full-screen detail, then the selection. The
// event is recorded in each case, even when there is no router to act on.
void AuthorizedViewState::dismissSelection()
{
    if (m_isSearchPresented) {
        // Presented first, then the text: the toolbar's own rule sees the field's focus as it is.
        m_isSearchPresented = false;
        Q_EMIT isSearchPresentedChanged();
        // An empty text is below the two-character limit, so this also calls resetSearch and does
        // not present the search again. If the text was already empty, the call returns at once.
        setSearchText(QString());
    } else if (m_c.router && m_c.router->presentation() == NotesPresentation::detail) {
        m_c.router->closeFullScreenDetail();
    } else if (m_c.router) {
        m_c.router->clearSelection();
    }
    trackNavigation(QStringLiteral("Dismiss Selection"), QStringLiteral("3.0.0"), std::nullopt, QStringLiteral("close"),
                    QStringLiteral("keyboard"));
}

void AuthorizedViewState::openSettings(const std::optional<QString> &category)
{
    if (m_c.router)
        m_c.router->presentSheet(SheetDestination::settings(category));
    trackNavigation(QStringLiteral("Open Settings"), QStringLiteral("3.0.0"), QStringLiteral("settings"),
                    QStringLiteral("select"), std::nullopt);
}

// ---- Profile menu ---------------------------------------------------------------------------------

void AuthorizedViewState::setShowProfileMenu(bool show)
{
    if (m_showProfileMenu == show)
        return;
    m_showProfileMenu = show;
    Q_EMIT showProfileMenuChanged();
    // The submenu closes with its parent, so it cannot still be open when the profile menu is
    // shown the next time.
    if (!show)
        setShowSupportSubmenu(false);
}

void AuthorizedViewState::setShowSupportSubmenu(bool show)
{
    if (m_showSupportSubmenu == show)
        return;
    m_showSupportSubmenu = show;
    Q_EMIT showSupportSubmenuChanged();
}

void AuthorizedViewState::setShowSupportWebForm(bool show)
{
    if (m_showSupportWebForm == show)
        return;
    m_showSupportWebForm = show;
    Q_EMIT showSupportWebFormChanged();
}

// profileMenuBottomInset() is worked out from this height and the collapsed flag and has no signal
// of its own, so a view that uses it must follow both of their signals.
void AuthorizedViewState::setSidebarUserCardHeight(double height)
{
    if (qFuzzyCompare(m_sidebarUserCardHeight, height))
        return;
    m_sidebarUserCardHeight = height;
    Q_EMIT sidebarUserCardHeightChanged();
}

void AuthorizedViewState::closeProfileMenu(std::function<void()> then)
{
    setShowProfileMenu(false);
    // The follow-up runs later, when this object may be gone; the guarded pointer is then null and
    // the follow-up is dropped. An empty follow-up is allowed and just closes the menu.
    QPointer<AuthorizedViewState> self(this);
    DispatchQueue::runOnMain(0.1, [self, then = std::move(then)] {
        if (self && then)
            then();
    });
}

// Builds a new list on each call. Labels and the updates dot are fixed at that moment, so the list
// must be fetched again to show a change.
QList<AuthorizedViewState::MenuItem> AuthorizedViewState::profileMenuItems()
{
    using Kind = MenuItem::Kind;
    auto label = [](const char *key) { return WindowTexts::text(key); };
    // A divider gets an empty action instead of none, so calling it does nothing, whereas calling
    // an empty std::function throws.
    auto divider = [](const char *id) { return MenuItem{QString::fromLatin1(id), Kind::divider, {}, std::nullopt, {}, false, false, [] {}}; };
    QPointer<AuthorizedViewState> self(this);
    return {
        {QStringLiteral("settings"), Kind::button, QStringLiteral("gearshape"), std::nullopt, label("app.sidebar.tab.settings"),
         false, false,
         [self] {
             // The two checks cover different moments: this one the click, the inner one the
             // delayed run. The router is also looked up only then.
             if (self)
                 self->closeProfileMenu([self] {
                     if (self && self->m_c.router)
                         self->m_c.router->presentSheet(SheetDestination::settings());
                 });
         }},
        {QStringLiteral("account"), Kind::button, QStringLiteral("person.crop.circle"), std::nullopt,
         label("settings.hub.account"), false, false,
         [self] {
             if (self)
                 self->closeProfileMenu([self] {
                     if (self && self->m_c.router)
                         self->m_c.router->presentSheet(SheetDestination::settings(QStringLiteral("account")));
                 });
         }},
        divider("div-links"),
        {QStringLiteral("community"), Kind::button, QStringLiteral("bubble.left.and.bubble.right"),
         QStringLiteral("slack-16"), label("app.sidebar.community"), false, false,
         [self] {
             if (!self)
                 return;
             self->setShowProfileMenu(false);
             self->trackNavigation(QStringLiteral("Open Community"), QStringLiteral("3.0.0"),
                                   QStringLiteral("join_community"), QStringLiteral("select"), std::nullopt);
             if (self->m_c.openUrl)
                 self->m_c.openUrl(AppURLs::communityURL());
         }},
        {QStringLiteral("updates"), Kind::button, QStringLiteral("gift"), std::nullopt, label("app.sidebar.updates"), false,
         hasUnseenUpdates(),
         [self] {
             if (!self)
                 return;
             self->setShowProfileMenu(false);
             self->trackNavigation(QStringLiteral("Open Updates"), QStringLiteral("3.0.0"), QStringLiteral("updates"),
                                   QStringLiteral("select"), std::nullopt);
             // The dot was decided when this list was built, so it disappears with the next list.
             // The version is marked as seen even if no handler for opening addresses was given.
             self->markCurrentVersionChecked();
             if (self->m_c.openUrl)
                 self->m_c.openUrl(AppURLs::webURL(QStringLiteral("updates")));
         }},
        {QStringLiteral("support"), Kind::button, QStringLiteral("lifepreserver"), std::nullopt,
         label("settings.general.contact_support"), false, false,
         [self] {
             // The profile menu stays open here, because closing it would close the submenu too.
             if (self)
                 self->setShowSupportSubmenu(true);
         }},
        divider("div-signout"),
        {QStringLiteral("signout"), Kind::button, QStringLiteral("rectangle.portrait.and.arrow.right"), std::nullopt,
         label("app.action.logout"), true, false,
         [self] {
             if (self)
                 self->closeProfileMenu([self] {
                     if (self && self->m_c.requestSignOut)
                         self->m_c.requestSignOut();
                 });
         }},
    };
}

QList<AuthorizedViewState::MenuItem> AuthorizedViewState::supportMenuItems()
{
    using Kind = MenuItem::Kind;
    QPointer<AuthorizedViewState> self(this);
    // Shared by both items. The submenu is closed first, so closing the profile menu finds it
    // already closed and sends no second signal.
    auto closeBoth = [self](std::function<void()> then) {
        if (!self)
            return;
        self->setShowSupportSubmenu(false);
        self->setShowProfileMenu(false);
        DispatchQueue::runOnMain(0.1, [self, then = std::move(then)] {
            // This check covers the follow-ups as well, which is why they use the pointer without
            // testing it. The follow-up itself is not tested, so callers must pass a non-empty
            // one.
            if (self)
                then();
        });
    };
    return {
        {QStringLiteral("support-web"), Kind::button, QStringLiteral("safari"), std::nullopt,
         WindowTexts::text("settings.support.choice.web"), false, false,
         [self, closeBoth] { closeBoth([self] { self->setShowSupportWebForm(true); }); }},
        {QStringLiteral("support-email"), Kind::button, QStringLiteral("envelope"), std::nullopt,
         WindowTexts::text("settings.support.choice.email"), false, false,
         [self, closeBoth] {
             closeBoth([self] {
                 if (self->m_c.contactSupportByEmail)
                     self->m_c.contactSupportByEmail();
             });
         }},
    };
}

// ---- Import -------------------------------------------------------------------------------------

void AuthorizedViewState::setShowImportSheet(bool show)
{
    if (m_showImportSheet == show)
        return;
    m_showImportSheet = show;
    Q_EMIT showImportSheetChanged();
}

// The event counts each press, also when the sheet is already open and setShowImportSheet()
// changes nothing.
void AuthorizedViewState::openImport()
{
    setShowImportSheet(true);
    AnalyticsTracker::trackEvent(AnalyticsEvent(
        QStringLiteral("app_recording"),
        analytics::withMicrophoneName({{QStringLiteral("meta.info"), QStringLiteral("Open Import")},
                                       {QStringLiteral("meta.introduced_in"), QStringLiteral("3.0.0")},
                                       {QStringLiteral("feature"), QStringLiteral("audio_import")},
                                       {QStringLiteral("screen"), QStringLiteral("main")},
                                       {QStringLiteral("placement"), QStringLiteral("main")},
                                       {QStringLiteral("action"), QStringLiteral("open")}})));
}

// While a dropped file is held, canAcceptDrop() and acceptDroppedFile() refuse any other, so this
// has to run before the next drop can be taken.
void AuthorizedViewState::clearDroppedImportFile()
{
    if (!m_droppedImportFile)
        return;
    m_droppedImportFile.reset();
    Q_EMIT droppedImportFileChanged();
}

void AuthorizedViewState::setImportDropTargeted(bool targeted)
{
    if (m_isImportDropTargeted == targeted)
        return;
    m_isImportDropTargeted = targeted;
    Q_EMIT isImportDropTargetedChanged();
}

bool AuthorizedViewState::canAcceptDrop(int itemCount) const
{
    if (m_droppedImportFile || m_showImportSheet || itemCount <= 0)
        return false;
    // A missing callback counts as no import interface in use.
    return !(m_c.importUIActive && m_c.importUIActive());
}

// Entries are lower case and without the dot, because isAcceptedImportFile() compares them with a
// lowered suffix.
const QStringList &AuthorizedViewState::acceptedExtensions()
{
    static const QStringList extensions = {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("aiff"),
                                           QStringLiteral("aif"), QStringLiteral("flac"), QStringLiteral("m4a"),
                                           QStringLiteral("aac"), QStringLiteral("ogg"), QStringLiteral("mp4"),
                                           QStringLiteral("mov")};
    return extensions;
}

bool AuthorizedViewState::isAcceptedImportFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QFileInfo info(url.toLocalFile());
    // A folder named "x.mp3" has the extension but is no file to import.
    if (!info.isFile() || !info.isReadable())
        return false;
    // The suffix is the part after the last dot, so "talk.final.MP3" is checked as "mp3". Only the
    // name decides here; the content is not read.
    return acceptedExtensions().contains(info.suffix().toLower());
}

void AuthorizedViewState::acceptDroppedFile(const std::optional<QUrl> &url, bool isMultiple)
{
    // The state is tested again because a sheet or another import may have opened between the drop
    // and this call. Such a drop is ignored without a toast.
    if (m_droppedImportFile || m_showImportSheet || (m_c.importUIActive && m_c.importUIActive()))
        return;
    if (!url || !isAcceptedImportFile(*url)) {
        if (m_c.showToast)
            m_c.showToast(true, WindowTexts::text("import.drop.unsupported.title"),
                          WindowTexts::text("import.drop.unsupported.message"));
        return;
    }
    // The file passed in is still imported; the toast only informs, so it uses the non-failure
    // style. A refused file has already returned above and never shows both toasts.
    if (isMultiple && m_c.showToast)
        m_c.showToast(false, WindowTexts::text("import.drop.multiple_files.title"),
                      WindowTexts::text("import.drop.multiple_files.message"));
    // Recorded only for an accepted file. The metadata "drop" tells this event from the one
    // openImport() sends for the button.
    AnalyticsTracker::trackEvent(AnalyticsEvent(
        QStringLiteral("app_recording"),
        analytics::withMicrophoneName({{QStringLiteral("meta.info"), QStringLiteral("Open Import")},
                                       {QStringLiteral("meta.introduced_in"), QStringLiteral("3.0.0")},
                                       {QStringLiteral("feature"), QStringLiteral("audio_import")},
                                       {QStringLiteral("screen"), QStringLiteral("main")},
                                       {QStringLiteral("placement"), QStringLiteral("main")},
                                       {QStringLiteral("action"), QStringLiteral("open")},
                                       {QStringLiteral("metadata"), QStringLiteral("drop")}})));
    m_droppedImportFile = *url;
    Q_EMIT droppedImportFileChanged();
}

void AuthorizedViewState::setImportFlight(bool flight)
{
    if (m_importFlight == flight)
        return;
    m_importFlight = flight;
    Q_EMIT importFlightChanged();
}

void AuthorizedViewState::backgroundImportChanged(bool present)
{
    if (present)
        setImportFlight(true);
}

void AuthorizedViewState::setTinted(bool tinted)
{
    if (m_isTinted == tinted)
        return;
    m_isTinted = tinted;
    Q_EMIT isTintedChanged();
}

} // namespace murvane
