// The frame every onboarding step is drawn in: its title and subtitle, the step's own content, the
// bar over the whole flow and Continue (also Ctrl+Right). It records when a step is shown and when
// the user continues; what Continue does is the step's.
#pragma once

#include "Murvane/Onboarding/OnboardingFlowModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace murvane {

class JourneyProgressBar;
class PrimaryButton;

class OnboardingStepFrame : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        OnboardingFlowModel *model = nullptr;
        OnboardingStep step = OnboardingStep::recording;
        std::function<void()> onContinue;
        bool showProgressBar = true;
        QWidget *topContent = nullptr; // taken over; shown above the title
        int contentHeight = 24; // the clear area between the subtitle and the footer
    };

    explicit OnboardingStepFrame(Options options, QWidget *parent = nullptr);

    // The bar's state and the appearance event's index follow the model's current step, not the
    // frame's own: the position in the standard order, or -1 (index 0) outside it.
    static int progressSegment(OnboardingStep current);
    static int appearanceIndex(OnboardingStep current) { return progressSegment(current) + 1; }

    void continueTapped();

    // The least room counts the room above the step's own content as it is at its least: the
    // frame gives that room up before its rows lose height (and a scroll area scrolls after).
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncBar();
    // How much of the room above the step's own content the frame can still give up.
    int spareTopMargin() const;

    Options m_options;
    QPointer<OnboardingFlowModel> m_model;
    JourneyProgressBar *m_bar = nullptr;
    PrimaryButton *m_continue = nullptr;
    int m_topContentMargin = 0; // the room above the step's own content, as its layout gives it
};

} // namespace murvane
