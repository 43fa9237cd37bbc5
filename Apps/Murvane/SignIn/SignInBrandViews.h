// The sign-in screen's own views: the brand column with its waveform, the provider pills, the
// e-mail pill and the error banner. They hold no sign-in logic; the screen feeds them.
#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsDropShadowEffect;
class QLabel;
class QLineEdit;
class QPushButton;

namespace murvane {

// 28 bars swinging along a triangle wave of 2.4 s, each 0.06 s behind its left neighbour.
class Waveform : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barCount = 28;
    // The tallest base height: the row is as high as its tallest bar.
    static constexpr int rowHeight = 70;
    // The bars are drawn again this often while on screen.
    static constexpr double frameInterval = 1.0 / 30;
    explicit Waveform(QWidget *parent = nullptr);

    // The height of bar i at t seconds since 1 January 2001.
    static double barHeight(int index, double t);
    // The time the bars are drawn at; the clock's when unset (tests freeze it).
    void setFixedTime(std::optional<double> t);
    // The time the next frame draws at: the clock's, which stands still under reduced motion.
    double frameTime() const { return m_fixedTime.value_or(m_frameTime); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::optional<double> m_fixedTime;
    double m_frameTime = 0;
    quint64 m_frames = 0; // the frames' work while shown
};

class BrandCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit BrandCanvas(QWidget *parent = nullptr);

    void setDarkScheme(bool dark);

    // Five clicks in a row on the logo toggle the hidden internal form.
    std::function<void()> onToggleInternalLogin;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_dark = false;
    QWidget *m_logo = nullptr;
    QWidget *m_waveformSlot = nullptr;
    Waveform *m_waveform = nullptr;
    int m_logoClicks = 0;
    qint64 m_lastLogoClick = 0;
};

class AuthPillButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Kind { google, apple };
    explicit AuthPillButton(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // 0.55 disabled, 0.94 under the pointer, else 1.
    double contentOpacity() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Kind m_kind;
    bool m_isHovering = false;
};

class EmailPill : public QWidget
{
    Q_OBJECT
public:
    explicit EmailPill(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    void setPlaceholder(const QString &placeholder);
    void setTitles(const QString &sendTitle, const QString &sendingTitle);
    void setSending(bool sending);
    void setSendable(bool sendable);
    bool isSendable() const { return m_isSendable; }
    // Spaces and tabs at both ends do not count.
    bool hasText() const;
    bool isActive() const;
    // The chrome eases between its looks over this (ease out) when the focus moves.
    static constexpr double chromeDuration = 0.15;
    // How far the chrome shows its active look now (0 … 1).
    double activeLook() const { return m_activeLook; }

    std::function<void()> onSubmit;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void easeChrome(double duration);
    // Draws the chrome as far in its active look as m_activeLook says.
    void showActiveLook();

    QLineEdit *m_field;
    QPushButton *m_send;
    QString m_sendTitle;
    QString m_sendingTitle;
    bool m_isSending = false;
    bool m_isSendable = false;
    double m_activeLook = 0;
    QGraphicsDropShadowEffect *m_glow = nullptr;
};

class ErrorBanner : public QWidget
{
    Q_OBJECT
public:
    explicit ErrorBanner(QWidget *parent = nullptr);
    void setMessage(const QString &message);
    QString message() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_text;
};

} // namespace murvane
