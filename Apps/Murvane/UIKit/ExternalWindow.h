// Base types of the application's auxiliary windows: a window controller that wraps the window it
// is given, and a host view that lets its content blend with a tinted background (on this desktop
// the tint colour; there is no vibrancy to refuse or allow).
#pragma once

#include <QPointer>
#include <QWidget>

namespace murvane {

class ExternalWindow
{
public:
    explicit ExternalWindow(QWidget *window = nullptr) : m_window(window) {}
    virtual ~ExternalWindow() = default;
    QWidget *window() const { return m_window; }

private:
    QPointer<QWidget> m_window;
};

class VibrantHostingView : public QWidget
{
public:
    explicit VibrantHostingView(QWidget *rootView = nullptr, QWidget *parent = nullptr);
    bool allowsVibrancy() const { return true; }
    QWidget *rootView() const { return m_rootView; }

private:
    QPointer<QWidget> m_rootView;
};

} // namespace murvane
