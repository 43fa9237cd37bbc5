// The application's one scene: the main window. At creation it applies the stored appearance and
// palettes; it carries the main menu (About, Settings… with Ctrl+Comma, help links, Open Main
// Window), the root view, the toolbar of the signed-in window (under the window manager's own
// title bar), and the window's size limits: a fixed 988 × 720 for sign-in and onboarding (less on a
// screen that holds less), at least 1100 × 720 signed in. Full screen is refused while the fixed size holds.
#pragma once

#include "Murvane/MainWindow/MainToolbar.h"
#include "Murvane/MainWindow/MainView.h"
#include "Murvane/UIKit/WindowAccessors.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

class QAction;

namespace murvane {

class MurvaneApp : public QMainWindow
{
    Q_OBJECT

public:
    static inline const QString mainWindowId = QStringLiteral("main_window");
    static constexpr QSize fixedScreenSize{988, 720};
    static constexpr QSize signedInMinimumSize{1100, 720};
    // How long after leaving full screen for sign-in or onboarding the window takes the fixed size.
    static constexpr double leaveFullScreenDelay = 0.7;
    // The preference the signed-in window's place and size are kept under between starts.
    static inline const QString frameKey = QStringLiteral("windowFrame.murvane_main");

    struct Options
    {
        GlobalViewModel *globalModel = nullptr;
        std::function<bool()> hasOnboardingModel;
    };

    explicit MurvaneApp(Options options, QWidget *parent = nullptr);
    ~MurvaneApp() override;

    MainView *mainView() const { return m_mainView; }
    bool isFullScreenAllowed() const;

    // The About item's title: the display name of the bundle, or "Murvane AI" without one.
    static QString aboutTitle(const std::optional<QString> &displayName);

    // Opens the main window again, or brings it forward.
    void openMainWindow();

Q_SIGNALS:
    // The first paint of the window (the start-up trace mark).
    void firstPainted();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void buildMenus();
    void screenChanged(MainView::Screen screen);
    // Moves the window so that its frame starts on its screen's free area and, when it fits, ends there.
    void keepOnScreen();
    // The free area of the window's screen less the window manager's frame (invalid without a screen).
    QSize roomOnScreen() const;
    // The fixed sign-in and onboarding size, bounded by that room.
    QSize fixedSizeOnScreen() const;
    void fitFixedSize();
    // The fixed size, the window centred on its screen.
    void fitCentredFixedSize();
    // The signed-in window's least and current size, both bounded by that room.
    void fitSignedInSize();
    // Fits the window again once the window manager has framed it (the frame is known only then).
    void fitFramedSize();
    // The signed-in window's place and size: kept when it moves, resizes or hides, and taken back
    // once, before it first shows signed in.
    void saveFrame();
    void restoreFrame();

    Options m_options;
    MainView *m_mainView;
    QPointer<AuthorizedToolbar> m_toolbar;
    QAction *m_settingsAction = nullptr;
    QAction *m_quitAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_openMainWindowAction = nullptr;
    QList<QAction *> m_helpActions;
    bool m_painted = false;
    bool m_frameFitted = false;
    bool m_frameRestored = false;
    // A move or resize is kept once the window rests (a drag moves it many times a second).
    QTimer *m_frameSave = nullptr;
    // The fixed size waiting for the window to leave full screen (a Scheduler work id).
    quint64 m_pendingFixedFit = 0;
    // Paints the window in the palette's background behind the content.
    TransparentTitlebarAccessor m_titlebar;
};

} // namespace murvane
