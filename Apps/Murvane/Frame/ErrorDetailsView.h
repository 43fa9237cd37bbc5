// The error details window: a failure's title, explanation and log text, which the user can copy.
// At most one is open; opening another closes it.
#pragma once

#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QKeyEvent;
class QMouseEvent;

namespace murvane {

class ErrorDetailsView : public QWidget
{
    Q_OBJECT
public:
    ErrorDetailsView(const QString &title, const std::optional<QString> &message, const std::optional<QString> &log,
                     QWidget *parent = nullptr);

    // Opens the window (closing the one open before) centred on the main window, else the key window,
    // else the screen.
    static ErrorDetailsView *showWindow(const QString &title, const std::optional<QString> &message,
                                        const std::exception *error);
    // The open window, if any.
    static ErrorDetailsView *current();
    static QString logText(const std::exception &error);

    // The log when there is one (even empty), else the message, else the title.
    QString copiedText() const;
    void copyLog();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_title;
    std::optional<QString> m_message;
    std::optional<QString> m_log;
};

} // namespace murvane
