// The compact setup bar under the greeting (a progress ring, the count, the next step and its
// button) and the one-time bar that says the setup is complete.
#pragma once

#include "Murvane/Home/HomeSetupModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace murvane::Home {

class AccentButton;

// The ring's arc, 0.001 to 1 of the circle: even nothing done draws a dot at the top.
double progressRingArc(double fraction);

class SetupBar : public QWidget
{
    Q_OBJECT
public:
    SetupBar(HomeSetupModel *model, HomeSetupStep next, std::function<void(HomeSetupStep)> onAction,
             QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HomeSetupModel *m_model;
    AccentButton *m_button = nullptr;
};

class SetupCompleteBar : public QWidget
{
    Q_OBJECT
public:
    explicit SetupCompleteBar(HomeSetupModel *model, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QPointer<HomeSetupModel> m_model;
    QAbstractButton *m_dismiss = nullptr;
};

} // namespace murvane::Home
