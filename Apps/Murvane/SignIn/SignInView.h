// The screen a signed-out user sees: Google and Apple through the browser, a sign-in link by
// e-mail, and a hidden internal e-mail and password form. Main thread only.
#pragma once

#include "MurvaneAPI/Anonymous/AnonymousAuth.h"
#include "MurvaneLog/Result.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace murvane {

class AuthPillButton;
class BrandCanvas;
class EmailPill;
class ErrorBanner;
class SessionManager;

class SignInView : public QWidget
{
    Q_OBJECT
public:
    enum class Stage { picker, sending, sent };
    // Changes of the stage, of signing in and of the form shown fade over this long.
    static constexpr double defaultAnimationSeconds = 0.35;

    struct Options
    {
        // The shared session manager when null.
        SessionManager *session = nullptr;
        // Hands an address to the desktop (the browser); xdg-open through Qt when unset.
        std::function<bool(const QUrl &)> openURL;
    };

    explicit SignInView(QWidget *parent = nullptr);
    explicit SignInView(Options options, QWidget *parent = nullptr);
    ~SignInView() override;

    Stage stage() const { return m_stage; }
    bool signingIn() const { return m_signingIn; }
    const QString &errorMessage() const { return m_errorMessage; }
    const QString &emailField() const { return m_emailField; }
    void setEmailField(const QString &text);
    void setPasswordField(const QString &text);
    const QString &sentEmail() const { return m_sentEmail; }
    int resendCooldown() const { return m_resendCooldown; }
    bool showInternalEmailLogin() const { return m_showInternalEmailLogin; }
    // Light when the user chose light, or chose the system's look and it is light.
    bool usesLightAppearance() const;

    // The controls' operations.
    void toggleTheme();
    void startWebSignIn(SignInMethod provider);
    void startAppleSignIn();
    void beginSigningIn();
    void sendMagicLink();
    void resendMagicLink();
    void useDifferentEmail();
    void submitPasswordLogin();
    void handlePasswordLoginResult(const Result<UserCredentials> &result);
    void toggleInternalEmailLogin();

    // What follows a request or the browser.
    void endSigningIn();
    void handleMagicLinkResult(const Result<void> &result, const QString &email);
    static QString magicLinkFailureMessage(const CommonError &error);
    void startResendCooldown();
    void tickResendCooldown();
    void handleSignInFailure(SignInMethod method, const CommonError &error);
    void showPasswordLoginFailure();
    static bool isNetworkError(const std::exception &error);
    static std::optional<ServerError::ErrorObject> serverErrorObject(const std::exception &error);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildLayout();
    void refresh();
    // Runs the change of state and shows it with the default animation.
    void animatedChange(const std::function<void()> &change);
    void cancelResendTimer();
    SessionManager &session() const;

    Options m_options;
    Stage m_stage = Stage::picker;
    bool m_signingIn = false;
    bool m_webSignInOpen = false;
    QString m_errorMessage;
    QString m_emailField;
    QString m_sentEmail;
    int m_resendCooldown = 0;
    quint64 m_resendTimer = 0;
    bool m_showInternalEmailLogin = false;
    QString m_passwordField;

    BrandCanvas *m_brand = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_themeToggle = nullptr;
    ErrorBanner *m_errorBanner = nullptr;
    QWidget *m_providerBlock = nullptr;
    QWidget *m_internalBlock = nullptr;
    AuthPillButton *m_google = nullptr;
    AuthPillButton *m_apple = nullptr;
    EmailPill *m_emailPill = nullptr;
    QWidget *m_sentNotice = nullptr;
    QLabel *m_sentDescription = nullptr;
    QPushButton *m_resend = nullptr;
    QLineEdit *m_internalEmail = nullptr;
    QLineEdit *m_internalPassword = nullptr;
    QPushButton *m_internalSignIn = nullptr;
};

} // namespace murvane
