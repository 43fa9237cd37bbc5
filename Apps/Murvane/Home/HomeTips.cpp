/*
 * Chooses at most one tip for the Home page, remembers the choice in the preferences and draws it
 * as a card. HomeTips::refresh gathers facts through a callback, works out which tips apply and
 * keeps the stored active tip while it is among them. When a tip ends, the day is stored and no
 * other is picked until the date changes. Acting on a tip and dismissing it go through HomeTips as
 * well, while HomeTipCard knows none of these rules and only calls the two callbacks it was given.
 * In the stored strings empty means unset.
 */
#include "Murvane/Home/HomeTips.h"

#include "Murvane/Home/HomeAnalytics.h"
#include "Murvane/Home/HomeCards.h"
#include "Murvane/Home/HomeLabels.h"
#include "Murvane/Home/HomeTexts.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QDate>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace murvane::Home {

namespace HomeTipsFile {

struct TipEntry
{
    HomeTip tip;
    // This string is written to the preferences, sent with the analytics and built into the text
    // keys. Changing it would orphan stored dismissals and miss the tip's texts.
    const char *raw;
    const char *symbol;
};

// The order of the rows has no effect on which tip is shown first; eligibleTips decides that.
constexpr TipEntry tipEntries[] = {
        {HomeTip::whatsNew, "whats_new", "sparkles"},
        {HomeTip::calendarAutostart, "calendar_autostart", "calendar.badge.clock"},
        {HomeTip::templates, "templates", "doc.badge.plus"},
        {HomeTip::integrations, "integrations", "link"},
        {HomeTip::menubarQuick, "menubar_quick", "menubar.arrow.up.rectangle"},
        {HomeTip::importDrag, "import_drag", "square.and.arrow.down"},
};

const TipEntry &entry(HomeTip tip)
{
    // The result is dereferenced without a test for the end, so a tip must have its row in the
    // table before anything asks for its raw value or symbol.
    return *std::find_if(std::begin(tipEntries), std::end(tipEntries), [tip](const TipEntry &e) { return e.tip == tip; });
}

void trackTip(analytics::UserAction action, HomeTip tip)
{
    trackHomeNavigation({"Home Tip", analytics::AppFeature::home_tip, action, analytics::AppTab::home, rawValue(tip)});
}

} // namespace HomeTipsFile

using namespace HomeTipsFile;

QString rawValue(HomeTip tip)
{
    return QString::fromUtf8(entry(tip).raw);
}

// The match is exact, and none is returned for a string that names no tip. refresh relies on that
// to drop a stored value it cannot use.
std::optional<HomeTip> homeTipFromRaw(const QString &raw)
{
    for (const TipEntry &e : tipEntries)
        if (raw == QLatin1String(e.raw))
            return e.tip;
    return std::nullopt;
}

QString symbolName(HomeTip tip)
{
    return QString::fromUtf8(entry(tip).symbol);
}

// The suffix brings its own dot: the templates tip with ".title" gives
// "home.tips.templates.title", which homeText then looks up.
QString localizationKey(HomeTip tip, const QString &suffix)
{
    return QStringLiteral("home.tips.") + rawValue(tip) + suffix;
}

// ---- Preferences ------------------------------------------------------------------------------------

// The realm's name and an underscore before the key, as every preference of a realm is stored.
QString HomeTipsStore::storedKey(const char *key)
{
    return QStringLiteral("home_") + QString::fromUtf8(key);
}

QString HomeTipsStore::value(const char *key)
{
    const QVariant stored = PreferencesStore::standard().value(storedKey(key));
    // A missing value and one of another type both read as an empty string, so callers need only
    // test for empty.
    return stored.typeId() == QMetaType::QString ? stored.toString() : QString();
}

void HomeTipsStore::setValue(const char *key, const QString &value)
{
    PreferencesStore::standard().setValue(storedKey(key), value);
}

// Empty pieces are skipped, so an unset preference gives an empty set and not a set holding one
// empty name. Names that match no tip are kept, and markDismissed writes them back. As the comma
// separates, a raw value must not contain one.
QSet<QString> HomeTipsStore::dismissedRawValues()
{
    const QStringList pieces = value(dismissedKey).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return QSet<QString>(pieces.cbegin(), pieces.cend());
}

void HomeTipsStore::markDismissed(HomeTip tip)
{
    QSet<QString> dismissed = dismissedRawValues();
    dismissed.insert(rawValue(tip));
    // A set has no fixed order; sorting makes the same dismissals always give the same string.
    // Adding import_drag to a stored "templates" writes "import_drag,templates", and a tip
    // dismissed twice appears once.
    QStringList sorted(dismissed.cbegin(), dismissed.cend());
    std::sort(sorted.begin(), sorted.end());
    setValue(dismissedKey, sorted.join(QLatin1Char(',')));
}

// With the switch day cleared, a tip can be picked again the same day. With the seen version
// cleared, the next eligibleTips that knows the version and has loaded recordings to count stores
// it as the new baseline, so that tip waits for another version change.
void HomeTipsStore::resetStoredState()
{
    for (const char *key : {dismissedKey, activeKey, switchDayKey, whatsNewVersionKey})
        setValue(key, QString());
}

// The string is only compared for equality with the stored switch day, so any different date, even
// an earlier one, ends the wait.
QString HomeTipsStore::todayString()
{
    // The day by the program's clock, as every other date of Home: a held clock holds the rotation too.
    return Clock::shared().now().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// ---- Logic ------------------------------------------------------------------------------------------

HomeTips::HomeTips(std::function<HomeTipFacts()> facts, Actions actions, QObject *parent)
    : QObject(parent)
    , m_facts(std::move(facts))
    , m_actions(std::move(actions))
{
}

// The order of the tests is the order of preference, because refresh takes the first entry. The
// call is not a pure query: it may store the version baseline.
QList<HomeTip> HomeTips::eligibleTips()
{
    using namespace HomeTipsStore;
    const HomeTipFacts facts = m_facts ? m_facts() : HomeTipFacts{};
    const QSet<QString> dismissed = dismissedRawValues();
    const auto open = [&dismissed](HomeTip tip) { return !dismissed.contains(rawValue(tip)); };
    QList<HomeTip> tips;
    // This tip is not checked against the dismissed ones. It is settled by storing the running
    // version, so it can return after the next change of version.
    if (facts.shortVersion && facts.recordingsLoaded && facts.previewCount > 0) {
        const QString seen = value(whatsNewVersionKey);
        // The first time only takes the baseline: an update is what makes the tip new.
        if (seen.isEmpty())
            setValue(whatsNewVersionKey, *facts.shortVersion);
        else if (seen != *facts.shortVersion)
            tips.append(HomeTip::whatsNew);
    }
    // The tip applies only while automatic recording is off, so turning that on ends it without a
    // dismissal.
    if (facts.calendarConnected && !facts.autoRecordingEnabled && open(HomeTip::calendarAutostart))
        tips.append(HomeTip::calendarAutostart);
    // With five previews, no templates, no integration, nothing dismissed and the other facts not
    // met, the list is templates, integrations, import; with four previews the templates tip drops
    // out and integrations leads.
    if (facts.previewCount >= 5 && facts.templatesEmpty && open(HomeTip::templates))
        tips.append(HomeTip::templates);
    if (facts.previewCount >= 3 && !facts.hasConnectedIntegration && open(HomeTip::integrations))
        tips.append(HomeTip::integrations);
    if (facts.manualRecordingCount > 2 && open(HomeTip::menubarQuick))
        tips.append(HomeTip::menubarQuick);
    if (facts.previewCount >= 1 && open(HomeTip::importDrag))
        tips.append(HomeTip::importDrag);
    return tips;
}

void HomeTips::refresh(const HomeSetupPresentation &presentation)
{
    using namespace HomeTipsStore;
    // While the setup shows anything the tip gives way to it. The stored active tip is left alone,
    // so the same one can come back once the setup is hidden.
    if (presentation.kind != HomeSetupPresentation::Kind::hidden) {
        setCurrentTip(std::nullopt);
        return;
    }
    const QList<HomeTip> eligible = eligibleTips();
    const QString active = value(activeKey);
    // The active tip stays even when one earlier in the order starts to apply, so the card does
    // not change under the user.
    if (const std::optional<HomeTip> tip = homeTipFromRaw(active); tip && eligible.contains(*tip)) {
        setCurrentTip(tip);
        return;
    }
    const QString today = todayString();
    if (!active.isEmpty()) {
        // The tip stopped applying (or the value is no tip): today was its last day.
        setValue(activeKey, QString());
        // Storing today makes the next test true, so the ended tip is not replaced at once. If
        // automatic recording is turned on one Monday while its tip is active, that day's refresh
        // shows nothing and the first one on Tuesday may pick another.
        setValue(switchDayKey, today);
    }
    if (value(switchDayKey) == today || eligible.isEmpty()) {
        setCurrentTip(std::nullopt);
        return;
    }
    // Stored before the change is announced, so a receiver that calls refresh again finds this tip
    // already active. On a first run the switch day is empty and differs from today, so a tip can
    // appear at once.
    setValue(activeKey, rawValue(eligible.first()));
    setCurrentTip(eligible.first());
}

void HomeTips::performAction(HomeTip tip)
{
    trackTip(analytics::UserAction::select, tip);
    const HomeTipFacts facts = m_facts ? m_facts() : HomeTipFacts{};
    switch (tip) {
    case HomeTip::whatsNew:
        if (facts.shortVersion)
            HomeTipsStore::setValue(HomeTipsStore::whatsNewVersionKey, *facts.shortVersion);
        if (m_actions.openUpdates)
            m_actions.openUpdates();
        retire();
        return;
    // Opening the settings does not retire the tip: it stays until its condition no longer holds
    // at a later refresh, or until it is dismissed. The templates and integrations tips work the
    // same way.
    case HomeTip::calendarAutostart:
        if (m_actions.openSettings)
            m_actions.openSettings(QStringLiteral("events"));
        return;
    case HomeTip::templates:
        if (m_actions.showTemplates)
            m_actions.showTemplates();
        return;
    case HomeTip::integrations:
        if (m_actions.openSettings)
            m_actions.openSettings(QStringLiteral("connections"));
        return;
    case HomeTip::menubarQuick:
        // There is nothing to open here, so the button itself is the acknowledgement and the tip
        // is dismissed for good.
        HomeTipsStore::markDismissed(tip);
        retire();
        return;
    case HomeTip::importDrag:
        // The tip is dismissed and retired before the import starts, so a refresh set off by the
        // import does not find it active.
        HomeTipsStore::markDismissed(tip);
        retire();
        if (m_actions.importFile)
            m_actions.importFile();
        return;
    }
}

void HomeTips::dismiss(HomeTip tip)
{
    trackTip(analytics::UserAction::dismiss, tip);
    const HomeTipFacts facts = m_facts ? m_facts() : HomeTipFacts{};
    // Storing the version silences the tip for this version only, while the dismissed list
    // silences the other tips until the stored state is reset.
    if (tip == HomeTip::whatsNew && facts.shortVersion)
        HomeTipsStore::setValue(HomeTipsStore::whatsNewVersionKey, *facts.shortVersion);
    else
        HomeTipsStore::markDismissed(tip);
    retire();
}

// Ends the active tip for today: with the day stored, refresh picks no successor until the date
// changes. The current tip is cleared here directly, so the card can go without waiting for a
// refresh.
void HomeTips::retire()
{
    HomeTipsStore::setValue(HomeTipsStore::activeKey, QString());
    HomeTipsStore::setValue(HomeTipsStore::switchDayKey, HomeTipsStore::todayString());
    setCurrentTip(std::nullopt);
}

void HomeTips::trackShown(HomeTip tip)
{
    // Only the last tip tracked is remembered, and only in this object. Showing the same tip
    // repeatedly counts once, but A, then B, then A again counts three times.
    if (m_trackedTipId == rawValue(tip))
        return;
    m_trackedTipId = rawValue(tip);
    trackTip(analytics::UserAction::show, tip);
}

// An unchanged tip sends no signal, so repeated refreshes cause no rebuild. The member is set
// before the signal, so receivers read the new tip.
void HomeTips::setCurrentTip(std::optional<HomeTip> tip)
{
    if (m_currentTip == tip)
        return;
    m_currentTip = tip;
    Q_EMIT currentTipChanged();
}

// ---- Card -------------------------------------------------------------------------------------------

HomeTipCard::HomeTipCard(HomeTip tip, std::function<void()> onCTA, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
    , m_tip(tip)
{
    setObjectName(QStringLiteral("homeTipCard"));
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto *icon = new Surface({.fill = ColorToken::accent, .fillOpacity = 0.1, .radius = 8}, this);
    icon->setFixedSize(34, 34);
    auto *iconLayout = new QVBoxLayout(icon);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    auto *symbol = new QLabel(icon);
    symbol->setPixmap(QPixmap::fromImage(Symbols::image(symbolName(tip), 15, paletteColor(ColorToken::accent))));
    symbol->setAlignment(Qt::AlignCenter);
    iconLayout->addWidget(symbol);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *overline = homeLabel(homeText(QStringLiteral("home.tips.overline")), 9, QFont::DemiBold, ColorToken::textTertiary, this);
    QFont spaced = overline->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    overline->setFont(spaced);
    QLabel *title = homeLabel(homeText(localizationKey(tip, QStringLiteral(".title"))), 13, QFont::DemiBold, ColorToken::text, this);
    QLabel *body = homeLabel(homeText(localizationKey(tip, QStringLiteral(".body"))), 11, QFont::Normal, ColorToken::textMuted, this);
    body->setWordWrap(true);
    // Room for two lines of wrapped text and 2 pixels more: a line spacing of 15 gives 32.
    body->setMaximumHeight(QFontMetrics(body->font()).lineSpacing() * 2 + 2);
    texts->addWidget(overline);
    texts->addWidget(title);
    texts->addWidget(body);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    auto *cta = new PillButton(homeText(localizationKey(tip, QStringLiteral(".cta"))),
                               {.fontSize = 11, .weight = QFont::DemiBold, .textColour = ColorToken::textInverse,
                                .fill = ColorToken::accent, .radius = 6, .height = std::nullopt},
                               this);
    cta->setObjectName(QStringLiteral("homeTipAction"));
    // The button holds its own copy of the callback and calls it without a test, so the card must
    // be given a callable one; the same goes for the dismiss button below.
    connect(cta, &QAbstractButton::clicked, this, [onCTA] { onCTA(); });
    row->addWidget(cta);
    auto *dismiss = new PillButton(QStringLiteral("\u2715"),
                                   {.fontSize = 9, .weight = QFont::DemiBold, .textColour = ColorToken::textTertiary,
                                    .radius = 4, .horizontalPadding = 6, .height = 22},
                                   this);
    dismiss->setFixedSize(22, 22);
    dismiss->setObjectName(QStringLiteral("homeTipDismiss"));
    // The button's label is just a cross, so the accessible name is what tells a screen reader its
    // purpose.
    dismiss->setAccessibleName(homeText(QStringLiteral("home.tips.dismiss")));
    dismiss->setToolTip(homeText(QStringLiteral("home.tips.dismiss")));
    connect(dismiss, &QAbstractButton::clicked, this, [onDismiss] { onDismiss(); });
    row->addWidget(dismiss);
    m_cta = cta;
    m_dismiss = dismiss;
    // Seen only while the pointer is over the card; it still takes a click.
    auto *effect = new QGraphicsOpacityEffect(dismiss);
    effect->setOpacity(0);
    // The button takes ownership of the effect. Opacity is used instead of hiding, so the button
    // keeps its place in the row and the texts do not shift when the pointer enters.
    dismiss->setGraphicsEffect(effect);
}

void HomeTipCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path; moving the path in by half a pixel puts the
    // border on whole pixels and keeps it from being cut off at the widget's edge.
    const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(paletteColor(ColorToken::text, 0.03));
    painter.setPen(QPen(paletteColor(ColorToken::borderSubtle), 1));
    painter.drawRoundedRect(inside, 10, 10);
}

void HomeTipCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // The effect is found again through the button rather than kept in a member; the cast gives
    // null if the button has none, and then nothing changes.
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_dismiss->graphicsEffect()))
        effect->setOpacity(1);
}

void HomeTipCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_dismiss->graphicsEffect()))
        effect->setOpacity(0);
}

} // namespace murvane::Home
