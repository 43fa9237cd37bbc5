// The step-by-step onboarding: the current step's screen over its looping background clip (a
// tinted background while a clip is missing), with Back (also Ctrl+Left) in the top bar.
#pragma once

#include "Murvane/Onboarding/OnboardingFlowModel.h"
#include "Murvane/Onboarding/OnboardingStepViews.h"

#include <QPointer>
#include <QWidget>

class QPainter;

namespace murvane {

class HoverButton;
class VideoBackgroundView;

// The onboarding background shown under the clips, and in their place while a clip is missing.
void paintOnboardingTint(QPainter &painter, const QRect &rect);

class OnboardingView : public QWidget
{
    Q_OBJECT

public:
    // A step that comes fades in over this long.
    static constexpr double stepFadeSeconds = 0.3;

    explicit OnboardingView(OnboardingFlowModel *model, QWidget *parent = nullptr);

    // Back is shown on every step of the standard order but the first.
    static bool showsBackButton(OnboardingStep step);
    void goBack();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showCurrentStep(bool animated);

    QPointer<OnboardingFlowModel> m_model;
    VideoBackgroundView *m_video = nullptr;
    QWidget *m_stepArea = nullptr;
    QPointer<OnboardingStepView> m_stepView;
    HoverButton *m_back = nullptr;
};

} // namespace murvane
