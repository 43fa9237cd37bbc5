// Step-by-step onboarding screen.
#include "Murvane/Onboarding/OnboardingView.h"
#include "MurvaneUI/Views/Motion.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Onboarding/OnboardingClips.h"
#include "Murvane/Onboarding/OnboardingStepViews.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/VideoBackgroundView.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneUI/PaletteStore.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

namespace murvane {

// Stacks the step area inside the video view and lays Back over both. A null model is accepted:
// the recording clip plays, no step screen is made and Back does nothing.
OnboardingView::OnboardingView(OnboardingFlowModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("onboardingView"));
    // Created without a parent and handed to the video view below, which shows it over the clip.
    m_stepArea = new QWidget;
    m_stepArea->setObjectName(QStringLiteral("onboardingStepArea"));
    auto *areaLayout = new QVBoxLayout(m_stepArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    // Each step plays over its background: the clips are drawn in the film's look.
    OnboardingClips::registerAll();
    m_video = new VideoBackgroundView(model ? model->videoName() : QStringLiteral("onboarding_recording"), std::nullopt, m_stepArea, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_video);

    // Back is a direct child outside the layout, so nothing places it but resizeEvent, and it has
    // to be raised to stay above the video.
    m_back = new HoverButton({.color = PaletteResolver::resolve(ColorToken::textMuted, true),
                              .shortcut = QKeySequence(Qt::CTRL | Qt::Key_Left),
                              .action = [this] { goBack(); },
                              .symbol = QStringLiteral("chevron.left")},
                             this);
    m_back->setObjectName(QStringLiteral("onboardingBack"));
    // Its symbol alone says nothing to a screen reader.
    m_back->setAccessibleName(localized(QStringLiteral("app.action.back")));
    // The view is the context object of both connections, so they end with it and the lambdas
    // cannot run on a destroyed view.
    if (model) {
        connect(model, &OnboardingFlowModel::currentStepChanged, this, [this] { showCurrentStep(true); });
        connect(model, &OnboardingFlowModel::videoNameChanged, this, [this] {
            if (m_model)
                m_video->setVideoName(m_model->videoName());
        });
    }
    // The first step appears without a fade; only later step changes are animated.
    showCurrentStep(false);
}

bool OnboardingView::showsBackButton(OnboardingStep step) { return OnboardingSteps::standardPosition(step) >= 1; }

// Replaces the step screen with a new one for the model's current step. Screens are not reused, so
// each visit starts with fresh request and finish flags.
void OnboardingView::showCurrentStep(bool animated)
{
    // The step change can be raised from inside the old screen's own continuePressed, through
    // advance(). Deleting it here would destroy an object whose method is still running, so it is
    // hidden now and deleted from the event loop.
    if (m_stepView) {
        m_stepView->hide();
        m_stepView->deleteLater();
        m_stepView = nullptr;
    }
    const OnboardingStep step = m_model ? m_model->currentStep() : OnboardingStep::recording;
    // Decided before the early return below, so Back is right even for a step that has no screen.
    m_back->setVisible(showsBackButton(step));
    m_back->raise();
    m_stepView = m_model ? OnboardingStepView::make(m_model, step, m_stepArea) : nullptr;
    if (!m_stepView)
        return;
    m_stepArea->layout()->addWidget(m_stepView);
    if (animated) {
        // From nothing over 0.3 s (at once under reduced motion); the effect goes once faded in.
        Motion::fade(m_stepView, 0, 0);
        Motion::fade(m_stepView, 1, stepFadeSeconds, QEasingCurve::InOutQuad);
    }
    // Shown last, once the fade has been set up, so the new screen does not flash at full strength
    // first.
    m_stepView->show();
}

// Steps back within the model's own list of steps, then records the action. The new screen comes
// through currentStepChanged, not from here.
void OnboardingView::goBack()
{
    if (!m_model)
        return;
    // indexOf gives 0 for the first step and -1 for a step not in the list; neither has a step
    // before it, so the model is left alone. The event below is sent in these cases too.
    const auto position = m_model->steps().indexOf(m_model->currentStep());
    if (position > 0)
        m_model->goBack(int(position));
    analytics::AppNavigation input{.meta = analytics::Meta{QStringLiteral("Go Back Onboarding"), Version(3, 0, 0)}};
    input.placement = analytics::Placement::onboarding;
    input.action = analytics::UserAction::backward;
    // Read after the call to goBack, so it is the step the model reports by then and not the one
    // stored in `position`.
    input.onboardingStep = OnboardingSteps::rawValue(m_model->currentStep());
    AnalyticsTracker::trackEvent(AnalyticsEvent::appNavigation(input));
}

// Keeps Back at a fixed offset from the top left corner whatever the window's size. adjustSize
// comes first because no layout sizes the button.
void OnboardingView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_back->adjustSize();
    m_back->move(26, 20);
    m_back->raise();
}

// A diagonal gradient, lightest at the top left. In a 1000 by 600 rectangle at the origin the
// second colour is reached near (599, 359); halfway there, at 0.3, red is 29, midway between 36
// and 22.
void paintOnboardingTint(QPainter &painter, const QRect &rect)
{
    QLinearGradient tint(rect.topLeft(), rect.bottomRight());
    tint.setColorAt(0, QColor(36, 49, 79));
    tint.setColorAt(0.6, QColor(22, 26, 38));
    tint.setColorAt(1, QColor(15, 18, 25));
    painter.fillRect(rect, tint);
}

// Fills the whole widget, whatever part needs repainting, so the gradient always spans the full
// rectangle.
void OnboardingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintOnboardingTint(painter, rect());
}

} // namespace murvane
