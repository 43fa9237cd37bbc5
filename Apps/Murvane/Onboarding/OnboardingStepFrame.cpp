// Onboarding step frame.
#include "Murvane/Onboarding/OnboardingStepFrame.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Onboarding/JourneyProgressBar.h"
#include "Murvane/UIKit/Buttons.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace murvane {

namespace {

// Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
bool onboardingFrameIsDark(const QWidget &widget) { return widget.palette().color(QPalette::Window).lightness() < 128; }

void trackOnboardingStep(const QString &info, analytics::UserAction action, OnboardingStep step, std::optional<int> index)
{
    analytics::AppNavigation input{.meta = analytics::Meta{info, Version(3, 0, 0)}};
    input.placement = analytics::Placement::onboarding;
    input.action = action;
    input.onboardingStep = OnboardingSteps::rawValue(step);
    input.onboardingStepIndex = index;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appNavigation(input));
}

// Plain text keeps a translation with angle brackets from being read as markup. Word wrap makes a
// label's height depend on its width, which is why the frame has to deal with heightForWidth.
QLabel *onboardingFrameLabel(const QString &text, double size, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(appFont(size, weight));
    return label;
}

} // namespace

// The model is read from m_options, not from the moved-from argument, so m_options must be
// declared before m_model.
OnboardingStepFrame::OnboardingStepFrame(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_model(m_options.model)
{
    setObjectName(QStringLiteral("onboardingStepFrame_") + OnboardingSteps::rawValue(m_options.step));
    // The palette is read once here, so the colours below stay as they are for the frame's
    // lifetime.
    const bool dark = onboardingFrameIsDark(*this);
    const QColor text = PaletteResolver::resolve(ColorToken::text, dark);
    const QColor background = PaletteResolver::resolve(ColorToken::bg, dark);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 40);
    column->setSpacing(8);
    // Takes up the spare height above, which keeps the header and the button at the bottom of the
    // frame.
    column->addStretch(1);
    if (m_options.topContent) {
        m_options.topContent->setParent(this);
        column->addWidget(m_options.topContent, 0);
        // Remembers the margin the content came with. resizeEvent later shrinks the live margin
        // and needs this value to grow it back; 0 turns that adjustment off.
        if (QLayout *top = m_options.topContent->layout())
            m_topContentMargin = top->contentsMargins().top();
    }
    auto *header = new QVBoxLayout;
    header->setSpacing(12);
    QLabel *title = onboardingFrameLabel(OnboardingSteps::title(m_options.step), 26, QFont::DemiBold, this);
    title->setObjectName(QStringLiteral("onboardingStepTitle"));
    QLabel *subtitle = onboardingFrameLabel(OnboardingSteps::subtitle(m_options.step), 15, QFont::Normal, this);
    subtitle->setObjectName(QStringLiteral("onboardingStepSubtitle"));
    for (QLabel *label : {title, subtitle}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, text);
        label->setPalette(palette);
        header->addWidget(label);
    }
    column->addLayout(header);
    // Keeps contentHeight points free between the subtitle and the footer.
    column->addSpacing(m_options.contentHeight);

    auto *footer = new QVBoxLayout;
    footer->setSpacing(16);
    if (m_options.showProgressBar) {
        m_bar = new JourneyProgressBar(this);
        auto *barRow = new QHBoxLayout;
        barRow->setContentsMargins(40, 0, 40, 0);
        barRow->addWidget(m_bar);
        footer->addLayout(barRow);
        // The first state is set by hand, since the signal reports later changes only. Without a
        // model the bar stays at this state.
        syncBar();
        if (m_model)
            connect(m_model, &OnboardingFlowModel::currentStepChanged, this, &OnboardingStepFrame::syncBar);
    }
    // The text colour fills the button and the background colour draws its label, so it contrasts
    // with the window in light and dark. The action may capture `this` because the button is the
    // frame's child.
    m_continue = new PrimaryButton({.title = localized(QStringLiteral("app.action.continue")),
                                    .imageColor = background,
                                    .imageSize = 20,
                                    .disabled = [] { return false; },
                                    .minWidth = 254,
                                    .style = PrimaryButton::Style::regular,
                                    .onAction = [this] { continueTapped(); },
                                    .backgroundColor = text,
                                    .textColor = background,
                                    .shortcut = QKeySequence(Qt::CTRL | Qt::Key_Right),
                                    .shakeWhenDisabled = true},
                                   this);
    m_continue->setObjectName(QStringLiteral("onboardingContinue"));
    footer->addWidget(m_continue, 0, Qt::AlignHCenter);
    column->addLayout(footer);
}

// Counts in the standard order, so a step outside it, such as integrations_setup, gives -1.
int OnboardingStepFrame::progressSegment(OnboardingStep current) { return OnboardingSteps::standardPosition(current); }

void OnboardingStepFrame::syncBar()
{
    if (!m_bar)
        return;
    // The total comes from the model's own list and the segment from the standard order, so the
    // two agree only while the model uses that order.
    const int total = m_model ? int(m_model->steps().size()) : int(OnboardingSteps::standardOrder().size());
    const int current = m_model ? progressSegment(m_model->currentStep()) : -1;
    m_bar->setState(total, current, 1.0);
}

// The event is sent before the callback, which may move the flow on or replace this frame. It
// carries the frame's own step and no index.
void OnboardingStepFrame::continueTapped()
{
    trackOnboardingStep(QStringLiteral("Continue Onboarding Step"), analytics::UserAction::forward, m_options.step, std::nullopt);
    if (m_options.onContinue)
        m_options.onContinue();
}

namespace {

// The room above the step's own content in a frame lower than the step needs.
constexpr int leastTopMargin = 16;

} // namespace

// How much of the content's top margin can still be given up. A margin of 60 can shrink to 16, so
// 44 is spare; once it stands at 30, 14 is left. A content margin of 10 is below the least and
// stays whole.
int OnboardingStepFrame::spareTopMargin() const
{
    QLayout *top = m_options.topContent ? m_options.topContent->layout() : nullptr;
    if (!top || m_topContentMargin <= 0)
        return 0;
    return std::max(0, top->contentsMargins().top() - std::min(leastTopMargin, m_topContentMargin));
}

// The layout's minimum includes the margin as it stands now. Taking off the spare part gives the
// same answer whatever resizeEvent has done: with 400 for the rest, 460 - 44 and 430 - 14 are both
// 416. Without this the frame could not be made low enough for the margin to shrink.
QSize OnboardingStepFrame::minimumSizeHint() const
{
    QSize least = QWidget::minimumSizeHint();
    if (least.isValid())
        least.rheight() -= spareTopMargin();
    return least;
}

int OnboardingStepFrame::heightForWidth(int width) const
{
    const int height = QWidget::heightForWidth(width);
    // A negative height means that the height doesn't depend on the width, so it is passed on
    // unchanged.
    return height < 0 ? height : height - spareTopMargin();
}

void OnboardingStepFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QLayout *top = m_options.topContent ? m_options.topContent->layout() : nullptr;
    if (!top || m_topContentMargin <= 0)
        return;
    // In a frame lower than the step needs (a small screen at a large scale) the room above the
    // step's content goes first, so that its rows keep the height of their lines.
    const QMargins margins = top->contentsMargins();
    // The height of everything but the top margin. The layout's total includes the current margin,
    // so that is taken off; otherwise the result would depend on the previous resize.
    const int needed = (layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : layout()->totalSizeHint().height())
            - margins.top();
    // With 660 needed and a margin of 60, a frame 700 high gets 40, one of 650 gets the least, 16,
    // and one of 800 gets the full 60 back. Taking the smaller value as the lower bound keeps it
    // from passing the upper one, which std::clamp requires.
    const int wanted = std::clamp(height() - needed, std::min(leastTopMargin, m_topContentMargin), m_topContentMargin);
    // Setting margins makes the layout run again, so this is done only on a real change.
    if (wanted != margins.top())
        top->setContentsMargins(margins.left(), wanted, margins.right(), margins.bottom());
}

void OnboardingStepFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored, and must not be counted as a new appearance.
    if (event->spontaneous())
        return;
    // The index follows the model's current step, while the event's step name is the frame's own;
    // without a model both come from the frame.
    const OnboardingStep current = m_model ? m_model->currentStep() : m_options.step;
    trackOnboardingStep(QStringLiteral("Onboarding Step Appear"), analytics::UserAction::show, m_options.step,
                        appearanceIndex(current));
}

} // namespace murvane
