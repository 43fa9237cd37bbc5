// The onboarding film in the main window: the stage painted from the film time, the caption of the
// current scene, the controls (Back, Skip, Continue; Ctrl+Left, Escape, Right Arrow; press and hold
// to pause) and the progress bar; after the film, the permissions stage, whose Continue ends
// onboarding. The controls and their keys exist only while the film is shown.
#pragma once

#include "Murvane/Onboarding/JourneyFilmController.h"
#include "Murvane/Onboarding/OnboardingStepFrame.h"

#include <QPointer>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPushButton;

namespace murvane {

class HoverButton;
class OnboardingFlowModel;
class PermissionsView;

// The film stage with its caption and control bar.
class JourneyFilmView : public QWidget
{
    Q_OBJECT

public:
    explicit JourneyFilmView(JourneyFilmController &controller, QWidget *parent = nullptr);

    // Paints one frame at a film time: stage, caption and progress bar (the buttons are widgets).
    static void paintFrame(QPainter &painter, const QRectF &area, double t, bool reduceMotion);
    // Where the caption of the scene at a film time goes in `area` (at rest; it rises into place).
    struct CaptionLayout
    {
        QFont titleFont;
        QFont subtitleFont;
        QString title;
        QString subtitle;
        QRectF titleRect;
        QRectF subtitleRect;
    };
    static CaptionLayout captionLayout(const QRectF &area, double t);
    // Continue's hover look eases in and out over this (ease out); how far it stands now.
    static constexpr double continueHoverDuration = 0.2;
    double continueHover() const { return m_continueHover; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void syncControls();

    JourneyFilmController &m_controller;
    HoverButton *m_back = nullptr;
    HoverButton *m_skip = nullptr;
    QPushButton *m_continue = nullptr;
    double m_continueHover = 0;
};

class JourneyOnboardingView : public QWidget
{
    Q_OBJECT

public:
    // The permissions stage fades in over this long after the film.
    static constexpr double permissionsFadeSeconds = 0.45;

    explicit JourneyOnboardingView(OnboardingFlowModel *model, QWidget *parent = nullptr);

    JourneyFilmController &controller() { return m_controller; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showPermissionsStage();

    QPointer<OnboardingFlowModel> m_model;
    JourneyFilmController m_controller;
    QPointer<JourneyFilmView> m_film;
    QPointer<QWidget> m_permissions;
    QPointer<OnboardingStepFrame> m_permissionsFrame;
};

} // namespace murvane
