// The welcome card a new user sees on the Home page: the application's icon, a title, the progress
// of the four setup steps, one row per step (done, next with its action button, or pending) and a
// skip action. It follows the setup model and holds no state of its own.
#pragma once

#include "Murvane/Home/HomeSetupModel.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace murvane::Home {

// The texts of a step's row: title, subtitle, action button and done label keys.
struct StepTexts
{
    const char *title;
    const char *subtitle;
    const char *action;
    const char *done;
};
StepTexts stepTexts(HomeSetupStep step);
// The step's number in the checklist, from 1.
int stepNumber(HomeSetupStep step);

// A filled, rounded button of the Home page: accent with inverse text.
class AccentButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit AccentButton(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class SetupStepRow : public QWidget
{
    Q_OBJECT
public:
    enum class State { done, next, pending };

    SetupStepRow(HomeSetupStep step, State state, std::function<void()> onAction, QWidget *parent = nullptr);

    HomeSetupStep step() const { return m_step; }
    State state() const { return m_state; }
    // The action button; only the next step's row has one.

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HomeSetupStep m_step;
    State m_state;
    AccentButton *m_actionButton = nullptr;
};

class WelcomeChecklist : public QWidget
{
    Q_OBJECT
public:
    WelcomeChecklist(HomeSetupModel *model, std::function<void(HomeSetupStep)> onStep, QWidget *parent = nullptr);
    // The share of the steps done, 0 to 1, as the progress bar draws it.
    double progress() const;

private:
    void rebuild();
    void skip();
    QList<int> m_shownStates;

    // The signed-in graph's setup, which may end before the page that shows this does.
    QPointer<HomeSetupModel> m_model;
    std::function<void(HomeSetupStep)> m_onStep;
    QLabel *m_progressText = nullptr;
    QWidget *m_progressBar = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QAbstractButton *m_skip = nullptr;
};

} // namespace murvane::Home
