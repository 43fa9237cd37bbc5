// A screen reaching its window: an observer of whether one window is in full screen, and the
// title-bar accessor that paints the window background in the palette's background colour once
// per change of palette version, appearance, full-screen state or window. The window manager
// draws the title bar itself here, so "transparent" only means the window's background shows up
// to it and the window is marked as having the title-bar spacer.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace murvane {

class FullScreenStateObserver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isFullScreen READ isFullScreen NOTIFY isFullScreenChanged)

public:
    explicit FullScreenStateObserver(QObject *parent = nullptr);
    ~FullScreenStateObserver() override;

    bool isFullScreen() const { return m_isFullScreen; }
    // Watching the same window again does nothing; another window replaces the first.
    void observe(QWidget *window);
    void removeObservers();

Q_SIGNALS:
    void isFullScreenChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setIsFullScreen(bool fullScreen);

    bool m_isFullScreen = false;
    QPointer<QWidget> m_observedWindow;
    bool m_filtering = false;
};

class TransparentTitlebarAccessor
{
public:
    static inline const char *spacerIdentifier = "ai.murvane.trafficLightSpacer";

    // "<palette version>-<light|dark>-<true|false>".
    static QString appearanceToken(int paletteVersion, bool dark, bool fullScreen);
    // One update: sets the window background when the token or the window changed, then makes
    // sure the spacer mark is there. Without a window nothing happens.
    void update(QWidget *window, int paletteVersion, bool dark);
    // The same with the palette store's version and the appearance in effect now.
    void update(QWidget *window);
    // Updates `host`'s window after every change of theme and of the palette store's version
    // while `host` is shown, as long as `host` lives (the accessor must live as long); the host
    // updates it itself when shown.
    void follow(QWidget *host);
    static bool hasSpacer(const QWidget *window);

private:
    std::optional<QString> m_appliedToken;
    QPointer<QWidget> m_appliedWindow;
};

} // namespace murvane
