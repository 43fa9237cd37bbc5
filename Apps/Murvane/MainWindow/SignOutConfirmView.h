// The confirmation shown over the whole window before logging out: a dimmed backdrop (a click on it
// cancels) and a 320-point panel with the question, Cancel (Escape) and Log Out (Return).
#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace murvane {

class SignOutConfirmView : public QWidget
{
    Q_OBJECT

public:
    SignOutConfirmView(std::function<void()> onConfirm, std::function<void()> onCancel, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void restyle();

    std::function<void()> m_onConfirm;
    std::function<void()> m_onCancel;
    QWidget *m_panel;
    QPushButton *m_cancel;
    QPushButton *m_logout;
};

} // namespace murvane
