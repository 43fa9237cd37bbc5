// The sign-in screen: its state, its controls and what follows each sign-in's answer.
#include "Murvane/SignIn/SignInView.h"

#include "Murvane/SignIn/SignInTexts.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/SignIn/PendingSignIn.h"
#include "Murvane/SignIn/SignInBrandViews.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Network/URLSession.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneAnalytics/AnalyticsFailure.h"
#include "MurvaneCore/Version.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvaneCore/CalendarVisibilityPolicy.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/ThemeManager.h"
#include "MurvaneUI/Views/Motion.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace murvane {

namespace {

// Runs the sign-in screen as a small state machine drawn by one method. User actions and network
// answers change a few fields (the stage, the busy flag, the error text, the typed email and
// password, the resend countdown), and refresh() then copies those fields into the widgets that
// buildLayout() created once. Google and Apple go out through the browser and leave a pending
// sign-in for the returning link to claim, the email link goes through a request and a countdown,
// and the password form goes through the session. Answers that may arrive late hold the view
// through a QPointer and touch it on the main thread.
constexpr qint64 kUserAuthenticationRequired = -1013;
const QColor kSignInViewPurple = QColor::fromRgbF(0.749f, 0.353f, 0.949f);

analytics::Meta signInMeta(const char *info, int major, int minor, int patch)
{
    return {QString::fromLatin1(info), Version(major, minor, patch)};
}

QString signInTrimmed(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

QLabel *signInViewLabel(const QString &text, double size, QWidget *parent, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text, parent);
    // Plain text is forced because QLabel otherwise guesses the format, and one of these labels
    // shows an address the user typed: markup in it must appear as characters.
    label->setTextFormat(Qt::PlainText);
    QFont font = QApplication::font();
    font.setPointSizeF(size);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

QPushButton *signInPlainButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; text-align: left; }"));
    return button;
}

// A "%@"/"%s"/"%1" format with one text argument.
QString signInFormat(const QString &format, const QString &argument)
{
    QString text = format;
    // The first placeholder in this list that occurs in the text is the one used, and each
    // occurrence of it is replaced. "Resend in %@ s" with "59" gives "Resend in 59 s".
    for (const char *placeholder : {"%@", "%s", "%1", "%lld", "%d"}) {
        const QString p = QString::fromLatin1(placeholder);
        if (text.contains(p))
            return text.replace(p, argument);
    }
    // A format without a placeholder still shows its argument, added at the end after a space.
    return text + QLatin1Char(' ') + argument;
}

} // namespace

SignInView::SignInView(QWidget *parent) : SignInView(Options{}, parent) {}

SignInView::SignInView(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("signInView"));
    // The widgets have to exist before anything calls refresh(), which uses them without null
    // checks. The signals connected next may do so at any later time.
    buildLayout();
    connect(&ThemeAppearanceStore::shared(), &ThemeAppearanceStore::modeChanged, this, [this] { refresh(); });
    // The browser gives no answer when the user closes it: coming back to the application without
    // a callback ends the wait, so the pills can be used again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Both flags are needed. A password login also sets m_signingIn, and without
        // m_webSignInOpen a mere switch between windows would end its busy state while the request
        // is still running.
        if (state == Qt::ApplicationActive && m_webSignInOpen && m_signingIn) {
            m_webSignInOpen = false;
            endSigningIn();
        }
    });
    refresh();
}

SignInView::~SignInView()
{
    // The scheduler holds the timer by handle, so it would go on firing after the view is gone
    // unless it is cancelled here.
    cancelResendTimer();
}

// A session given in the options takes the place of the shared one. It is looked up again on every
// call, so it has to stay valid for as long as the view can start a request.
SessionManager &SignInView::session() const
{
    return m_options.session ? *m_options.session : SessionManager::shared();
}

void SignInView::setEmailField(const QString &text)
{
    // An unchanged text needs no refresh. The two email inputs share this field, so what is typed
    // in one is written to the other by refresh().
    if (m_emailField == text)
        return;
    m_emailField = text;
    refresh();
}

void SignInView::setPasswordField(const QString &text)
{
    if (m_passwordField == text)
        return;
    m_passwordField = text;
    refresh();
}

// An explicit light or dark mode decides by itself. In system mode the application's window colour
// decides: a near-black window with a lightness of 0.12 counts as dark, and exactly 0.5 counts as
// light.
bool SignInView::usesLightAppearance() const
{
    switch (ThemeAppearanceStore::shared().mode()) {
    case ThemeManager::AppearanceMode::light:
        return true;
    case ThemeManager::AppearanceMode::dark:
        return false;
    case ThemeManager::AppearanceMode::system:
        break;
    }
    return QApplication::palette().color(QPalette::Window).lightnessF() >= 0.5;
}

void SignInView::toggleTheme()
{
    // Read before apply() changes the mode, since the answer depends on that mode. From system
    // mode, the first click switches to the explicit opposite of what is on screen now.
    const bool toDark = usesLightAppearance();
    ThemeManager::apply(toDark ? ThemeManager::AppearanceMode::dark : ThemeManager::AppearanceMode::light);
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration({
            .meta = signInMeta("Toggle Theme", 3, 1, 0),
            .placement = analytics::Placement::onboarding,
            .action = analytics::UserAction::select,
            .appConfig = analytics::AppConfig::theme,
            .metadata = toDark ? QStringLiteral("dark") : QStringLiteral("light"),
    }));
    refresh();
}

// Every change of the form's state that should fade goes through here. The state change and
// refresh() run in one step, so no half-updated form is drawn. The closure holds change by
// reference, which limits its use to the duration of this call.
void SignInView::animatedChange(const std::function<void()> &change)
{
    // The form changes at once under a picture of how it looked, which fades away with the
    // platform's default ease-in-out (at once under reduced motion).
    Motion::crossfade({m_form}, defaultAnimationSeconds, [this, &change] {
        change();
        refresh();
    });
}

// Marks the form busy, which disables the provider pills, and drops the previous error in the same
// fade so that an old message does not stand beside a new attempt.
void SignInView::beginSigningIn()
{
    animatedChange([this] {
        m_signingIn = true;
        m_errorMessage.clear();
    });
}

// Leaves m_errorMessage alone. Failure handlers set their message after this call and therefore
// refresh once more.
void SignInView::endSigningIn()
{
    animatedChange([this] { m_signingIn = false; });
}

void SignInView::startWebSignIn(SignInMethod provider)
{
    beginSigningIn();
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAccount({
            .meta = signInMeta("Start Sign In", 3, 1, 0),
            .feature = analytics::AppFeature::login,
            .authMethod = provider,
            .placement = analytics::Placement::onboarding,
            .action = analytics::UserAction::start,
    }));
    const std::optional<QUrl> url = Anonymous::Client::oauthURL(provider);
    if (!url) {
        Log::error("Cannot build OAuth URL", {.domain = Log::Domain::auth});
        const CommonError error("Cannot build OAuth URL", {.domain = Log::Domain::auth});
        // The failure is posted to the main queue instead of being handled inside the click, so
        // this method returns first. The view may be destroyed before the queue gets there, hence
        // the QPointer check.
        DispatchQueue::runOnMain(0, [self = QPointer(this), provider, error] {
            if (self)
                self->handleSignInFailure(provider, error);
        });
        return;
    }
    // The answer comes back as a link to this program; only a pending sign-in may take it.
    PendingSignIn::shared().begin();
    // A caller can supply its own way to open the link; its return value must say whether opening
    // worked, because false takes the failure path below. begin() comes first so that a quick
    // answer already finds the sign-in pending.
    const bool opened = m_options.openURL ? m_options.openURL(*url) : QDesktopServices::openUrl(*url);
    if (!opened) {
        // No browser opened, so no answer is expected, and the pending sign-in is withdrawn before
        // the failure is reported.
        PendingSignIn::shared().reset();
        const CommonError error("Cannot open the browser", {.domain = Log::Domain::auth});
        DispatchQueue::runOnMain(0, [self = QPointer(this), provider, error] {
            if (self)
                self->handleSignInFailure(provider, error);
        });
        return;
    }
    // Set after the browser has opened, not before: this flag lets a return to the application end
    // the wait, and the failure paths above must not arm it.
    m_webSignInOpen = true;
}

void SignInView::startAppleSignIn()
{
    // The native Apple flow has no counterpart here: Apple always signs in through the browser.
    startWebSignIn(SignInMethod::apple);
}

// Moves the form to the sending stage and requests the link. Both the email pill and
// resendMagicLink() come through here, and handleMagicLinkResult() moves the stage on whichever
// way the request ends.
void SignInView::sendMagicLink()
{
    const QString email = signInTrimmed(m_emailField);
    if (!Email::isValid(m_emailField))
        return;
    animatedChange([this] {
        m_stage = Stage::sending;
        m_errorMessage.clear();
    });
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAccount({
            .meta = signInMeta("Request Email Sign In", 3, 5, 2),
            .feature = analytics::AppFeature::login,
            .authMethod = SignInMethod::email,
            .placement = analytics::Placement::onboarding,
            .action = analytics::UserAction::start,
    }));
    QPointer<SignInView> self(this);
    // The address is captured by value, so the notice later names the one the request was made
    // for, even if the field has been edited meanwhile.
    executeAsync(session().anonymousAPI().requestEmailSignIn({email}), [self, email](Result<EmptyResponse> result) {
        // Widgets may be touched on the main thread only, so the answer is passed on there before
        // the view is checked and used.
        DispatchQueue::runOnMain(0, [self, email, result] {
            if (!self)
                return;
            // The empty response body is dropped here and success or the error is kept, which is
            // all the handler needs.
            self->handleMagicLinkResult(result ? Result<void>() : Result<void>(failure(result.error())), email);
        });
    });
}

void SignInView::handleMagicLinkResult(const Result<void> &result, const QString &email)
{
    if (result) {
        // Must precede the stage change: animatedChange() refreshes at once, and the notice it
        // reveals puts m_sentEmail into its text.
        m_sentEmail = email;
        animatedChange([this] { m_stage = Stage::sent; });
        // The link in the mail comes back to this program: it is expected now.
        PendingSignIn::shared().begin();
        startResendCooldown();
        refresh();
        return;
    }
    // A failure returns to the picker, so the address is still in the field and can be sent again
    // at once, with the reason shown above it.
    animatedChange([this, &result] {
        m_stage = Stage::picker;
        m_errorMessage = magicLinkFailureMessage(result.error());
    });
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAccount({
            .meta = signInMeta("Request Email Sign In Failed", 3, 5, 2),
            .feature = analytics::AppFeature::login,
            .authMethod = SignInMethod::email,
            .placement = analytics::Placement::onboarding,
            .action = analytics::UserAction::start,
            .failure = AnalyticsFailure(result.error()),
    }));
    refresh();
}

// Tries the causes in order: network trouble, then an error object from the server, then the
// generic text. handleSignInFailure() asks about the server first, so the two can word the same
// error differently.
QString SignInView::magicLinkFailureMessage(const CommonError &error)
{
    if (isNetworkError(error)) {
        const std::optional<PlatformError> url = URLError::find(error);
        // An error with kUserAuthenticationRequired is a URL error but no sign of a lost
        // connection, so it falls through to the checks below. Network errors that are not URL
        // errors, such as POSIX ones, leave url empty and get the network text.
        if (!url || url->code() != kUserAuthenticationRequired)
            return signInLocalized(QStringLiteral("auth.signin.error.network"));
    }
    // The server's own message is preferred. If it is missing or empty, the rate limit text is
    // used.
    if (auto object = serverErrorObject(error)) {
        if (object->message && !object->message->isEmpty())
            return *object->message;
        return signInLocalized(QStringLiteral("auth.signin.error.rate_limited"));
    }
    return signInLocalized(QStringLiteral("auth.signin.error.generic"));
}

// Follows the chain of wrapped errors until one of them is recognised or there is nothing further
// inside. A MurvaneError around a PlatformError of the POSIX domain therefore counts as a network
// error.
bool SignInView::isNetworkError(const std::exception &error)
{
    if (URLError::find(error))
        return true;
    if (const auto *platform = dynamic_cast<const PlatformError *>(&error))
        return platform->domain() == QLatin1String("NSPOSIXErrorDomain");
    if (const auto *murvane = dynamic_cast<const MurvaneError *>(&error)) {
        if (const ErrorPtr underlying = murvane->underlyingError())
            return isNetworkError(*underlying);
    }
    return false;
}

// Searches the same chain for the server's error object. It returns a copy because the pointer to
// the inner error is released when the search returns.
std::optional<ServerError::ErrorObject> SignInView::serverErrorObject(const std::exception &error)
{
    if (const auto *object = dynamic_cast<const ServerError::ErrorObject *>(&error))
        return *object;
    if (const auto *murvane = dynamic_cast<const MurvaneError *>(&error)) {
        if (const ErrorPtr underlying = murvane->underlyingError())
            return serverErrorObject(*underlying);
    }
    return std::nullopt;
}

void SignInView::startResendCooldown()
{
    // A running timer is cancelled first; two of them would count down at double speed, and the
    // handle of the older one would be lost.
    cancelResendTimer();
    m_resendCooldown = 60;
    QPointer<SignInView> self(this);
    m_resendTimer = Scheduler::shared().scheduleRepeating(
            1.0,
            [self] {
                // The scheduler's callback only forwards the tick. The count and the labels are
                // changed on the main thread, and only if the view still exists.
                DispatchQueue::runOnMain(0, [self] {
                    if (self)
                        self->tickResendCooldown();
                });
            },
            this);
    refresh();
}

// Starting from 60, the first 59 ticks lower the count to 1 and the 60th stops the timer and sets
// 0, the value that allows a resend. The count never goes below zero.
void SignInView::tickResendCooldown()
{
    if (m_resendCooldown > 1) {
        --m_resendCooldown;
    } else {
        cancelResendTimer();
        m_resendCooldown = 0;
    }
    refresh();
}

// A handle of 0 means that no timer is running, so this may be called at any time and any number
// of times. It does not change m_resendCooldown.
void SignInView::cancelResendTimer()
{
    if (m_resendTimer) {
        Scheduler::shared().cancel(m_resendTimer);
        m_resendTimer = 0;
    }
}

void SignInView::resendMagicLink()
{
    if (m_resendCooldown != 0 || m_signingIn)
        return;
    // Goes back to the address named in the notice, since the field may hold something else by
    // now. The notice gives way to the sending stage, and a successful answer brings it back with
    // a fresh countdown.
    m_emailField = m_sentEmail;
    sendMagicLink();
    refresh();
}

void SignInView::useDifferentEmail()
{
    animatedChange([this] {
        m_stage = Stage::picker;
        m_sentEmail.clear();
        m_emailField.clear();
        m_errorMessage.clear();
    });
    cancelResendTimer();
    // Cancelling the timer leaves the count where it was, so it is cleared separately; otherwise
    // the next address would start with the remainder of the old wait.
    m_resendCooldown = 0;
    refresh();
}

void SignInView::submitPasswordLogin()
{
    // The button is disabled while either field is empty, but the Return key in the password field
    // calls this directly, so the check has to be repeated here.
    if (m_emailField.isEmpty() || m_passwordField.isEmpty())
        return;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAccount({
            .meta = signInMeta("Submit Email Login", 3, 1, 0),
            .feature = analytics::AppFeature::login,
            .placement = analytics::Placement::onboarding,
            .action = analytics::UserAction::submit,
    }));
    beginSigningIn();
    QPointer<SignInView> self(this);
    session().login(m_emailField, m_passwordField, [self](Result<UserCredentials> result) {
        if (self)
            self->handlePasswordLoginResult(result);
    });
}

// Success changes nothing here: the form stays busy. A failure is shown from the main thread, with
// the same generic text whatever the error was.
void SignInView::handlePasswordLoginResult(const Result<UserCredentials> &result)
{
    if (result)
        return;
    DispatchQueue::runOnMain(0, [self = QPointer(this)] {
        if (self)
            self->showPasswordLoginFailure();
    });
}

void SignInView::showPasswordLoginFailure()
{
    endSigningIn();
    // endSigningIn() has already refreshed the form, so a message set after it needs the refresh
    // below to appear.
    m_errorMessage = signInLocalized(QStringLiteral("auth.signin.error.generic"));
    refresh();
}

// The common end of a failed browser sign-in: it clears the wait, records the event, picks a
// message and redraws the form.
void SignInView::handleSignInFailure(SignInMethod method, const CommonError &error)
{
    // Cleared first, so that a later return to the application does not take this finished attempt
    // for one still waiting.
    m_webSignInOpen = false;
    endSigningIn();
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAccount({
            .meta = signInMeta("Sign In Failed", 3, 0, 0),
            .feature = analytics::AppFeature::login,
            .authMethod = method,
            .failure = AnalyticsFailure(error),
    }));
    if (auto object = serverErrorObject(error); object && object->message)
        m_errorMessage = *object->message;
    else if (isNetworkError(error))
        m_errorMessage = signInLocalized(QStringLiteral("auth.signin.error.network"));
    else
        m_errorMessage = signInLocalized(QStringLiteral("auth.signin.error.generic"));
    if (MurvaneAPI::serverMode() == ServerMode::prod) {
        // The original error is wrapped instead of replaced, so the log entry has a constant
        // headline and keeps the cause beneath it.
        CommonError logged("Failure during auth", {.underlyingError = makeErrorPtr(error)});
        Log::error(logged, Log::Submission{QStringLiteral("app"), QStringLiteral("signin")});
    }
    refresh();
}

// Swaps the provider pills for the email and password form and back. The typed address survives
// the swap because both forms read m_emailField.
void SignInView::toggleInternalEmailLogin()
{
    animatedChange([this] { m_showInternalEmailLogin = !m_showInternalEmailLogin; });
}

void SignInView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void SignInView::hideEvent(QHideEvent *event)
{
    // Leaving the screen stops the countdown.
    cancelResendTimer();
    QWidget::hideEvent(event);
}

void SignInView::changeEvent(QEvent *event)
{
    // In system mode the colours come from the application's palette, so a change of it must be
    // followed. refresh() sets palettes on the form and its labels, not on this widget, so it does
    // not lead back here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refresh();
    QWidget::changeEvent(event);
}

// The brand, the form and the theme switch are in no layout, so this is what places them. At a
// width of 1000 the brand gets 512 and the form the remaining 488; taking the remainder instead of
// rounding twice leaves no gap or overlap between them.
void SignInView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The brand column takes 21/41 of the width.
    const int brandWidth = int(width() * 21.0 / 41.0 + 0.5);
    m_brand->setGeometry(0, 0, brandWidth, height());
    m_form->setGeometry(brandWidth, 0, width() - brandWidth, height());
    m_themeToggle->move(width() - 14 - m_themeToggle->width(), 14);
    // The switch overlaps the form's area, in the corner 14 pixels from the top and right, and has
    // to stay above it to receive clicks.
    m_themeToggle->raise();
}

// The form does not fill its own background, so the colour painted here is what shows behind its
// controls.
void SignInView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), usesLightAppearance() ? QColor::fromRgbF(0.949f, 0.941f, 0.961f)
                                                   : QColor::fromRgbF(0.039f, 0.035f, 0.059f));
}

// Runs once, from the constructor. Both the provider block and the password block are created
// here, and refresh() decides which is visible. Widgets are freed through their Qt parents. Texts
// are read at this point, except those that refresh() composes itself.
void SignInView::buildLayout()
{
    m_brand = new BrandCanvas(this);
    m_brand->setObjectName(QStringLiteral("brandCanvas"));
    m_brand->onToggleInternalLogin = [this] { toggleInternalEmailLogin(); };

    m_form = new QWidget(this);
    auto *outer = new QVBoxLayout(m_form);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // This stretch and the one after the form share the spare height and keep the form centred.
    // The footer is added after the second one, so it stays at the bottom edge.
    outer->addStretch();
    auto *formHolder = new QHBoxLayout;
    formHolder->setContentsMargins(32, 0, 32, 0);
    auto *form = new QWidget(m_form);
    form->setMaximumWidth(360);
    formHolder->addWidget(form);
    outer->addLayout(formHolder);
    outer->addStretch();

    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel *eyebrow = signInViewLabel(signInLocalized(QStringLiteral("auth.signin.eyebrow")), 10.5, form);
    // refresh() finds labels by the names "tertiary" and "secondary" to tint them, so several
    // labels share a name on purpose. A label without one takes the form's primary colour.
    eyebrow->setObjectName(QStringLiteral("tertiary"));
    column->addWidget(eyebrow);
    column->addSpacing(14);
    QLabel *title = signInViewLabel(signInLocalized(QStringLiteral("auth.welcome")), 24, form, QFont::DemiBold);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(8);
    QLabel *subtitle = signInViewLabel(signInLocalized(QStringLiteral("auth.signin.subtitle")), 12.5, form);
    subtitle->setWordWrap(true);
    subtitle->setObjectName(QStringLiteral("secondary"));
    column->addWidget(subtitle);
    column->addSpacing(18);
    m_errorBanner = new ErrorBanner(form);
    m_errorBanner->setObjectName(QStringLiteral("errorBanner"));
    column->addWidget(m_errorBanner);
    column->addSpacing(14);

    m_providerBlock = new QWidget(form);
    auto *providers = new QVBoxLayout(m_providerBlock);
    providers->setContentsMargins(0, 0, 0, 0);
    providers->setSpacing(10);
    m_google = new AuthPillButton(AuthPillButton::Kind::google, m_providerBlock);
    m_google->setObjectName(QStringLiteral("googlePill"));
    connect(m_google, &QAbstractButton::clicked, this, [this] { startWebSignIn(SignInMethod::google); });
    providers->addWidget(m_google);
    m_apple = new AuthPillButton(AuthPillButton::Kind::apple, m_providerBlock);
    m_apple->setObjectName(QStringLiteral("applePill"));
    connect(m_apple, &QAbstractButton::clicked, this, [this] { startAppleSignIn(); });
    providers->addWidget(m_apple);
    auto *divider = new QHBoxLayout;
    divider->setContentsMargins(0, 8, 0, 2);
    divider->setSpacing(10);
    // Lays out a rule, the text and another rule. The stretch of 1 on both rules makes them share
    // the remaining width, which centres the text.
    for (int i = 0; i < 3; ++i) {
        if (i == 1) {
            QLabel *text = signInViewLabel(signInLocalized(QStringLiteral("auth.signin.divider.magic_link")), 10.5, m_providerBlock);
            text->setObjectName(QStringLiteral("tertiary"));
            divider->addWidget(text);
            continue;
        }
        auto *rule = new QFrame(m_providerBlock);
        rule->setFrameShape(QFrame::HLine);
        rule->setObjectName(QStringLiteral("rule"));
        divider->addWidget(rule, 1);
    }
    providers->addLayout(divider);
    m_emailPill = new EmailPill(m_providerBlock);
    m_emailPill->setObjectName(QStringLiteral("emailPill"));
    m_emailPill->setPlaceholder(signInLocalized(QStringLiteral("auth.signin.email.placeholder")));
    m_emailPill->setTitles(signInLocalized(QStringLiteral("auth.signin.send_link")), signInLocalized(QStringLiteral("auth.signin.sending")));
    m_emailPill->onSubmit = [this] { sendMagicLink(); };
    // textEdited reports the user's typing but not setText(), so refresh() can write the field
    // back without calling itself again through this connection.
    connect(m_emailPill->field(), &QLineEdit::textEdited, this, [this](const QString &text) { setEmailField(text); });
    providers->addWidget(m_emailPill);

    m_sentNotice = new QWidget(m_providerBlock);
    m_sentNotice->setObjectName(QStringLiteral("sentNotice"));
    m_sentNotice->setStyleSheet(QStringLiteral("#sentNotice { background: rgba(191,90,242,20); border: 1px solid rgba(191,90,242,51);"
                                               " border-radius: 10px; }"));
    auto *notice = new QVBoxLayout(m_sentNotice);
    notice->setContentsMargins(12, 12, 12, 12);
    notice->setSpacing(4);
    notice->addWidget(signInViewLabel(signInLocalized(QStringLiteral("auth.signin.sent.title")), 12.5, m_sentNotice, QFont::DemiBold));
    m_sentDescription = signInViewLabel(QString(), 11.5, m_sentNotice);
    m_sentDescription->setWordWrap(true);
    notice->addWidget(m_sentDescription);
    auto *resendRow = new QHBoxLayout;
    resendRow->setSpacing(10);
    m_resend = signInPlainButton(QString(), m_sentNotice);
    // Keeps the neighbouring button from shifting as the countdown loses a digit, as long as the
    // text fits into this width.
    m_resend->setMinimumWidth(90);
    m_resend->setObjectName(QStringLiteral("resendButton"));
    connect(m_resend, &QPushButton::clicked, this, [this] { resendMagicLink(); });
    resendRow->addWidget(m_resend);
    resendRow->addWidget(signInViewLabel(QStringLiteral("·"), 11, m_sentNotice));
    QPushButton *different = signInPlainButton(signInLocalized(QStringLiteral("auth.signin.sent.use_different")), m_sentNotice);
    connect(different, &QPushButton::clicked, this, [this] { useDifferentEmail(); });
    resendRow->addWidget(different);
    resendRow->addStretch();
    notice->addLayout(resendRow);
    providers->addSpacing(4);
    providers->addWidget(m_sentNotice);
    column->addWidget(m_providerBlock);

    m_internalBlock = new QWidget(form);
    auto *internal = new QVBoxLayout(m_internalBlock);
    internal->setContentsMargins(0, 0, 0, 0);
    internal->setSpacing(8);
    m_internalEmail = new QLineEdit(m_internalBlock);
    m_internalEmail->setPlaceholderText(signInLocalized(QStringLiteral("auth.signin.email.placeholder")));
    m_internalEmail->setFixedHeight(40);
    connect(m_internalEmail, &QLineEdit::textEdited, this, [this](const QString &text) { setEmailField(text); });
    internal->addWidget(m_internalEmail);
    m_internalPassword = new QLineEdit(m_internalBlock);
    m_internalPassword->setEchoMode(QLineEdit::Password);
    m_internalPassword->setPlaceholderText(signInLocalized(QStringLiteral("auth.signin.password_placeholder")));
    m_internalPassword->setFixedHeight(40);
    connect(m_internalPassword, &QLineEdit::textEdited, this, [this](const QString &text) { setPasswordField(text); });
    connect(m_internalPassword, &QLineEdit::returnPressed, this, [this] { submitPasswordLogin(); });
    internal->addWidget(m_internalPassword);
    m_internalSignIn = new QPushButton(signInLocalized(QStringLiteral("app.action.sign_in")), m_internalBlock);
    m_internalSignIn->setFixedHeight(40);
    m_internalSignIn->setObjectName(QStringLiteral("internalSignIn"));
    connect(m_internalSignIn, &QPushButton::clicked, this, [this] { submitPasswordLogin(); });
    internal->addWidget(m_internalSignIn);
    column->addWidget(m_internalBlock);

    column->addSpacing(18);
    // The terms line: links to pages of our own web site, opened by the browser.
    const auto link = [](const char *key, const char *path) {
        // Both values go into one arg() call, which substitutes them in a single pass. With two
        // chained calls, a "%20" in the encoded address could be taken for a placeholder by the
        // second.
        return QStringLiteral("<a href=\"%1\">%2</a>")
                .arg(AppURLs::webURL(QString::fromLatin1(path)).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                     signInLocalized(QString::fromLatin1(key)).toHtmlEscaped());
    };
    // The label is rich text, so each piece of wording is escaped before it is joined; the anchors
    // from link() are the only markup meant to take effect.
    auto *terms = new QLabel(signInLocalized(QStringLiteral("auth.signin.terms.acknowledge")).toHtmlEscaped()
                                     + link("auth.signin.terms.tos", "terms")
                                     + signInLocalized(QStringLiteral("auth.signin.terms.separator1")).toHtmlEscaped()
                                     + link("auth.signin.terms.privacy_policy", "privacy")
                                     + signInLocalized(QStringLiteral("auth.signin.terms.separator2")).toHtmlEscaped()
                                     + link("auth.signin.terms.ai_policy", "ai-usage-policy"),
                             form);
    terms->setTextFormat(Qt::RichText);
    terms->setWordWrap(true);
    terms->setOpenExternalLinks(true);
    QFont termsFont = terms->font();
    termsFont.setPointSizeF(10.5);
    terms->setFont(termsFont);
    column->addWidget(terms);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(32, 0, 32, 20);
    footer->setSpacing(12);
    QLabel *tagline = signInViewLabel(signInLocalized(QStringLiteral("auth.signin.footer.tagline")), 10.5, m_form);
    tagline->setObjectName(QStringLiteral("tertiary"));
    footer->addWidget(tagline);
    footer->addStretch();
    outer->addLayout(footer);

    auto *toggle = new QPushButton(this);
    toggle->setObjectName(QStringLiteral("themeToggle"));
    toggle->setFixedSize(56, 26);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setToolTip(signInLocalized(QStringLiteral("auth.signin.nav.theme")));
    connect(toggle, &QPushButton::clicked, this, [this] { toggleTheme(); });
    m_themeToggle = toggle;
}

// Derives every visible state from the fields and the appearance, so it can be called at any time
// and repeated without harm. Code that changes a field has to end here, directly or through
// animatedChange(), or the screen keeps showing the old state.
void SignInView::refresh()
{
    const bool light = usesLightAppearance();
    const QColor primary = light ? QColor(0x1c, 0x1b, 0x22) : QColor(0xf2, 0xf0, 0xf5);
    QColor secondary = primary;
    secondary.setAlphaF(0.72f);
    QColor tertiary = primary;
    tertiary.setAlphaF(0.62f);
    QPalette formPalette = m_form->palette();
    formPalette.setColor(QPalette::WindowText, primary);
    formPalette.setColor(QPalette::Text, primary);
    formPalette.setColor(QPalette::PlaceholderText, secondary);
    formPalette.setColor(QPalette::Base, light ? QColor(0xe8, 0xe6, 0xee) : QColor(0x1d, 0x1b, 0x24));
    formPalette.setColor(QPalette::Link, secondary);
    m_form->setPalette(formPalette);
    // Runs after the form's palette is set, so that each label's palette starts from the new
    // colours and differs from them in the text colour alone.
    for (QLabel *label : m_form->findChildren<QLabel *>(QStringLiteral("tertiary"))) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, tertiary);
        label->setPalette(palette);
    }
    for (QLabel *label : m_form->findChildren<QLabel *>(QStringLiteral("secondary"))) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondary);
        label->setPalette(palette);
    }
    m_brand->setDarkScheme(QApplication::palette().color(QPalette::Window).lightnessF() < 0.5);
    static_cast<QPushButton *>(m_themeToggle)->setText(light ? QStringLiteral("☀    ") : QStringLiteral("    ☾"));
    // The radius of 13 is half the button's fixed height of 26, which gives it round ends. In
    // light mode the fill and border are faint black (0), in dark mode faint white (255).
    m_themeToggle->setStyleSheet(QStringLiteral("QPushButton#themeToggle { border-radius: 13px; color: %1;"
                                                " background: rgba(%2,%2,%2,10); border: 1px solid rgba(%2,%2,%2,26); }")
                                         .arg(secondary.name(QColor::HexArgb), light ? QStringLiteral("0") : QStringLiteral("255")));

    m_errorBanner->setVisible(!m_errorMessage.isEmpty());
    m_errorBanner->setMessage(m_errorMessage);
    m_providerBlock->setVisible(!m_showInternalEmailLogin);
    m_internalBlock->setVisible(m_showInternalEmailLogin);
    m_google->setEnabled(!m_signingIn);
    m_apple->setEnabled(!m_signingIn);
    // The text is compared first because setText() moves the cursor to the end; without the check,
    // typing in the middle of an address would throw the cursor out of place after each key.
    if (m_emailPill->field()->text() != m_emailField)
        m_emailPill->field()->setText(m_emailField);
    if (m_internalEmail->text() != m_emailField)
        m_internalEmail->setText(m_emailField);
    if (m_internalPassword->text() != m_passwordField)
        m_internalPassword->setText(m_passwordField);
    m_emailPill->setSending(m_stage == Stage::sending);
    m_emailPill->setSendable(Email::isValid(m_emailField) && !m_signingIn);
    m_sentNotice->setVisible(m_stage == Stage::sent);
    m_sentDescription->setText(signInLocalized(QStringLiteral("auth.signin.sent.description.prefix")) + QLatin1Char(' ') + m_sentEmail
                               + QStringLiteral(". ") + signInLocalized(QStringLiteral("auth.signin.sent.description.suffix")));
    if (m_resendCooldown < 1) {
        m_resend->setText(signInLocalized(QStringLiteral("auth.signin.sent.resend")));
        m_resend->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; color: %1; }")
                                        .arg(kSignInViewPurple.name()));
    } else {
        // The waiting text is dimmer than the secondary colour: an alpha of 0.72 times 0.6 is
        // about 0.43.
        m_resend->setText(signInFormat(signInLocalized(QStringLiteral("auth.signin.sent.resend_in")), QString::number(m_resendCooldown)));
        m_resend->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; color: %1; }")
                                        .arg(QColor::fromRgbF(secondary.redF(), secondary.greenF(), secondary.blueF(), 0.6f * secondary.alphaF())
                                                     .name(QColor::HexArgb)));
    }
    m_resend->setEnabled(m_resendCooldown < 1 && !m_signingIn);
    const bool canSubmit = !m_emailField.isEmpty() && !m_passwordField.isEmpty();
    m_internalSignIn->setEnabled(canSubmit);
    // A form that cannot be submitted is drawn at three tenths of its normal strength: the text
    // goes from 255 to 77 and the fill from 179 to 54.
    m_internalSignIn->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,%1); border: none; border-radius: 20px;"
                                                   " background: rgba(191,90,242,%2); }")
                                            .arg(canSubmit ? 255 : 77)
                                            .arg(canSubmit ? 179 : 54));
    // The background is painted by this widget itself, so a change between light and dark needs a
    // repaint besides the new palettes.
    update();
}

} // namespace murvane
