// The speaker-names switch.
#include "Murvane/Settings/SettingsSpeakerNamesRow.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/WorkspaceAdditions.h"
#include "MurvaneMeetingKit/SpeakerNames/SpeakerNamesSessions.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace murvane::Settings {

namespace SpeakerNamesRowParts {

// Keeps three things in step: the stored preference, the switch, and the desktop's accessibility
// permission. Switching on with the permission present stores the preference at once; without it
// an explanation opens first, and its two buttons lead to confirmPrePrompt() or cancelPrePrompt().
// The permission is read at construction and again when the application becomes active, which is
// also when the answer to a request is recorded. refresh() then derives the dimming and the
// permission line from the current state, so each path that changes that state ends with it.
const QString kAskedKey = QStringLiteral("speakerNamesAccessibilityAsked");

// Fills in what the row's events have in common. A permission is passed just for the result of a
// request; the events for the switch leave it empty.
void track(const char *info, analytics::UserAction action, std::optional<analytics::Permission> permission = std::nullopt)
{
    analytics::AppConfiguration input{.meta = analytics::Meta{QString::fromLatin1(info), Version(3, 0, 0)}};
    input.placement = analytics::Placement::settings;
    input.tab = analytics::AppTab::recording;
    input.permission = permission;
    input.action = action;
    input.metadata = QStringLiteral("speaker_names");
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
}

} // namespace SpeakerNamesRowParts

using namespace SpeakerNamesRowParts;

SpeakerNamesRow::SpeakerNamesRow(bool diarizationOn, Environment environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_diarizationOn(diarizationOn)
{
    // Hooks left empty get the desktop's own functions, so the rest of the class can call both
    // without checking them.
    if (!m_environment.isTrusted)
        m_environment.isTrusted = [] { return AccessibilityPermission::isTrusted(); };
    if (!m_environment.requestTrust)
        m_environment.requestTrust = [] { AccessibilityPermission::requestTrust(); };
    setObjectName(QStringLiteral("settingsSpeakerNames"));
    // Read before the rows are built, as refresh() at the end of the constructor needs it to
    // decide on the permission line.
    m_granted = m_environment.isTrusted();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toggle = new SettingToggle(localized(QStringLiteral("settings.recording.speaker_names.title")),
                                 localized(QStringLiteral("settings.recording.speaker_names.subtitle")),
                                 SpeakerNamesDefaults::speakerNamesFromApps() ? CheckboxState::on : CheckboxState::off,
                                 [this](CheckboxState state) { handleToggle(state); });
    column->addWidget(m_toggle);
    m_permissionLine = new QWidget;
    m_permissionLine->setObjectName(QStringLiteral("settingsSpeakerNamesPermission"));
    auto *line = new QHBoxLayout(m_permissionLine);
    line->setContentsMargins(highlightBleed, 10, highlightBleed, 10);
    QLabel *needed = settingsLabel(localized(QStringLiteral("settings.recording.speaker_names.permission_needed")), 12, QFont::Normal);
    QPalette palette = needed->palette();
    palette.setColor(QPalette::WindowText, paletteColor(ColorToken::textTertiary));
    needed->setPalette(palette);
    line->addWidget(needed);
    line->addSpacing(12);
    line->addStretch(1);
    auto *open = new QPushButton(localized(QStringLiteral("settings.recording.speaker_names.open_settings")));
    open->setFlat(true);
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                                .arg(paletteColor(ColorToken::accent).name(QColor::HexArgb)));
    // Asks the desktop again without setting m_awaitingAnswer, so no permission result is recorded
    // for this way in.
    connect(open, &QPushButton::clicked, this, [this] { m_environment.requestTrust(); });
    line->addWidget(open);
    column->addWidget(m_permissionLine);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshGrant();
    });
    refresh();
}

// Changes the dimming alone: the switch position and the stored preference stay as they were and
// count again when speaker separation returns.
void SpeakerNamesRow::setDiarizationOn(bool on)
{
    if (m_diarizationOn == on)
        return;
    m_diarizationOn = on;
    refresh();
}

// Switching on without the permission stores nothing yet. Switching off writes and records just
// when the preference was on, so a cancelled explanation, where it was still off, leaves no
// "disable" event.
void SpeakerNamesRow::handleToggle(CheckboxState state)
{
    if (state == CheckboxState::on) {
        if (m_granted)
            enableSpeakerNames();
        else
            showPrePrompt(); // the switch stays on while the explanation is up
    } else if (SpeakerNamesDefaults::speakerNamesFromApps()) {
        SpeakerNamesDefaults::setSpeakerNamesFromApps(false);
        track("Toggle Speaker Names", analytics::UserAction::disable);
    }
    refresh();
}

void SpeakerNamesRow::enableSpeakerNames()
{
    SpeakerNamesDefaults::setSpeakerNamesFromApps(true);
    track("Toggle Speaker Names", analytics::UserAction::enable);
}

void SpeakerNamesRow::showPrePrompt()
{
    // One explanation at a time: a second request while the box is there is ignored.
    if (m_prePrompt)
        return;
    auto *box = new QMessageBox(QMessageBox::NoIcon, localized(QStringLiteral("speaker_names.preprompt.title")),
                                localized(QStringLiteral("speaker_names.preprompt.body")), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("settingsSpeakerNamesPrePrompt"));
    box->setTextFormat(Qt::PlainText);
    QPushButton *proceed = box->addButton(localized(QStringLiteral("speaker_names.preprompt.continue")), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(localized(QStringLiteral("speaker_names.preprompt.cancel")), QMessageBox::RejectRole);
    box->setDefaultButton(proceed);
    // The Escape key presses the cancel button and so runs cancelPrePrompt(), which puts the
    // switch back.
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(proceed, &QPushButton::clicked, this, [this] { confirmPrePrompt(); });
    connect(cancel, &QPushButton::clicked, this, [this] { cancelPrePrompt(); });
    m_prePrompt = box;
    box->open();
}

void SpeakerNamesRow::closePrePrompt()
{
    if (QWidget *box = m_prePrompt) {
        // Forgotten before it is closed, so a new box can be opened even if the old one is not
        // deleted yet.
        m_prePrompt = nullptr;
        box->close();
    }
}

// Stores the preference without waiting for the permission. m_granted is still false here, so the
// permission line stays visible until refreshGrant() finds the interface on.
void SpeakerNamesRow::confirmPrePrompt()
{
    closePrePrompt();
    // Set before the request, so that a return to the application, however soon, is taken as the
    // answer.
    m_awaitingAnswer = true;
    PreferencesStore::standard().setValue(kAskedKey, true);
    m_environment.requestTrust();
    enableSpeakerNames();
    refresh();
}

void SpeakerNamesRow::cancelPrePrompt()
{
    closePrePrompt();
    m_toggle->setState(CheckboxState::off);
    // The switch reports nothing when set from here; the handler would find the preference false.
    handleToggle(CheckboxState::off);
}

// The first activation after a request records grant or deny once; later ones just read the
// permission again. If the permission was withdrawn meanwhile, the line returns while the
// preference stays on.
void SpeakerNamesRow::refreshGrant()
{
    const bool trusted = m_environment.isTrusted();
    if (m_awaitingAnswer) {
        m_awaitingAnswer = false;
        track("Accessibility Permission Result", trusted ? analytics::UserAction::grant : analytics::UserAction::deny,
              analytics::Permission::accessibility);
    }
    m_granted = trusted;
    refresh();
}

// The line follows the switch and not the stored preference, so it also shows while the
// explanation is open. Switch on and permission missing shows it; any other pair hides it.
void SpeakerNamesRow::refresh()
{
    setDimmed(m_toggle, !m_diarizationOn);
    m_permissionLine->setVisible(m_toggle->state() == CheckboxState::on && !m_granted);
}

} // namespace murvane::Settings
