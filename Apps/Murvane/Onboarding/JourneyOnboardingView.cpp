// Onboarding film view.
#include "Murvane/Onboarding/JourneyOnboardingView.h"
#include "Murvane/Onboarding/OnboardingClips.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Onboarding/JourneyProgressBar.h"
#include "Murvane/Onboarding/OnboardingStepFrame.h"
#include "Murvane/Onboarding/OnboardingView.h"
#include "Murvane/Permissions/PermissionsView.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/VideoBackgroundView.h"

#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Views/Motion.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace murvane {

namespace {

// Shows the onboarding film and then swaps it for the permissions stage. The controller holds the
// film's time and stage: the film view turns clicks, keys and mouse holds into calls on it and
// repaints whenever it reports a new time. A frame is laid out from the caption upwards, since the
// scenes may only use the room the caption leaves. When the stage changes, the outer view retires
// the film view, with its buttons and shortcuts, and fades in the permissions page over a video
// background.
QFont journeyCaptionFont(double size, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(int(size));
    font.setWeight(weight);
    return font;
}

// Continue's look `hover` of the way (0 … 1) from rest to hovered: its text, outline and fill.
QString journeyContinueStyle(double hover)
{
    // Rounds to the nearest whole alpha: halfway, the text goes from 204 to 230 (229.5 rounded up)
    // and the outline from 46 to 59.
    const auto alpha = [hover](int rest, int hovered) { return int(std::lround(rest + (hovered - rest) * hover)); };
    return QStringLiteral("QPushButton { color: rgba(255,255,255,%1); border: 1px solid rgba(255,255,255,%2);"
                          " border-radius: 17px; padding: 10px 20px; background: qlineargradient(x1:0, y1:0, x2:0,"
                          " y2:1, stop:0 rgba(255,255,255,%3), stop:1 rgba(255,255,255,%4)); }")
            .arg(alpha(204, 255))
            .arg(alpha(46, 71))
            .arg(alpha(26, 41))
            .arg(alpha(13, 26));
}

} // namespace

// Animates Continue's look when the pointer enters or leaves. The event is then passed on, so the
// button still gets it.
bool JourneyFilmView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_continue && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        // Starting from the present value keeps a quick leave from jumping: left at 0.4, the look
        // goes from 0.4 down to 0 and stands at 0.2 halfway.
        const double from = m_continueHover;
        const double to = event->type() == QEvent::Enter ? 1.0 : 0.0;
        // The callback can be called after the view is gone; the guarded pointer is null by then
        // and the step returns before it touches a member.
        QPointer<JourneyFilmView> self(this);
        Motion::animate(m_continue, "continueHover", continueHoverDuration, QEasingCurve::OutQuad,
                        [self, from, to](double v) {
                            if (!self)
                                return;
                            self->m_continueHover = from + (to - from) * v;
                            self->m_continue->setStyleSheet(journeyContinueStyle(self->m_continueHover));
                        });
    }
    return QWidget::eventFilter(watched, event);
}

// Builds the controls over the painted film and ties them to the controller, which is held by
// reference and not owned. Positions are set in resizeEvent, as they depend on the view's size.
JourneyFilmView::JourneyFilmView(JourneyFilmController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("journeyFilm"));
    const QColor muted = PaletteResolver::resolve(ColorToken::textMuted, true);
    m_back = new HoverButton({.color = muted,
                              .shortcut = QKeySequence(Qt::CTRL | Qt::Key_Left),
                              .action = [this] { m_controller.goBack(); },
                              .symbol = QStringLiteral("chevron.left")},
                             this);
    m_back->setObjectName(QStringLiteral("journeyBack"));
    // Its symbol alone says nothing to a screen reader.
    m_back->setAccessibleName(localized(QStringLiteral("app.action.back")));
    m_skip = new HoverButton({.color = QColor(255, 255, 255, int(0.75 * 255)),
                              .action = [this] { m_controller.skipFilm(); },
                              .text = localized(QStringLiteral("app.action.skip"))},
                             this);
    m_skip->setObjectName(QStringLiteral("journeySkip"));
    m_skip->setFont(appFont(12, QFont::Normal));
    m_continue = new QPushButton(localized(QStringLiteral("app.action.continue")) + QStringLiteral("  →"), this);
    m_continue->setObjectName(QStringLiteral("journeyContinue"));
    m_continue->setFont(appFont(12, QFont::Medium));
    m_continue->setStyleSheet(journeyContinueStyle(0));
    m_continue->installEventFilter(this);
    m_continue->setCursor(Qt::PointingHandCursor);
    // Neither a click nor Tab gives Continue the focus; from the keyboard the Right key below does
    // the same job.
    m_continue->setFocusPolicy(Qt::NoFocus);
    connect(m_continue, &QPushButton::clicked, this, [this] { m_controller.continueFilm(); });
    // The keys live with this view: once the film gives way to the permissions stage they are gone.
    auto *right = new QShortcut(QKeySequence(Qt::Key_Right), this);
    // Works wherever the focus is within the active window, so the film view itself need not be
    // focused.
    right->setContext(Qt::WindowShortcut);
    connect(right, &QShortcut::activated, this, [this] { m_controller.continueFilm(); });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { m_controller.skipFilm(); });
    // Each new time repaints the whole frame. update() only asks for a paint, so several changes
    // before the next one cost a single frame.
    connect(&m_controller, &JourneyFilmController::elapsedChanged, this, [this] {
        syncControls();
        update();
    });
    // Sets Back's visibility once now, so it is right before the first change of time arrives.
    syncControls();
}

void JourneyFilmView::syncControls() { m_back->setVisible(m_controller.showsBack()); }

// Measures both texts as wrapped and stacks them from the bottom: the subtitle sits on the margin
// and the title 9 above it, so extra lines push the caption upwards.
JourneyFilmView::CaptionLayout JourneyFilmView::captionLayout(const QRectF &area, double t)
{
    // The caption at the bottom, 90 in from the sides and 96 up.
    const JourneyFilm::Scene &scene = JourneyFilm::scenes()[JourneyFilm::sceneAt(t)];
    CaptionLayout layout;
    layout.titleFont = journeyCaptionFont(27, QFont::DemiBold);
    layout.subtitleFont = journeyCaptionFont(14, QFont::Normal);
    layout.title = localized(scene.titleKey);
    layout.subtitle = localized(scene.subtitleKey);
    // The subtitle is held to 760 for easy reading, while the title may use the full width between
    // the margins. An area 900 wide gives both 720.
    const double width = std::min(760.0, area.width() - 180);
    // The height of 1000 is only room to measure in; the height that comes back is what the text
    // needs.
    const QRectF subtitleBounds = QFontMetricsF(layout.subtitleFont)
                                          .boundingRect(QRectF(0, 0, width, 1000), Qt::AlignHCenter | Qt::TextWordWrap, layout.subtitle);
    const QRectF titleBounds = QFontMetricsF(layout.titleFont)
                                       .boundingRect(QRectF(0, 0, area.width() - 180, 1000), Qt::AlignHCenter | Qt::TextWordWrap, layout.title);
    // In an area 700 high, a subtitle 17 high starts at 700 - 96 - 17 = 587. A title 33 high then
    // starts at 587 - 9 - 33 = 545, and the scenes end at 533.
    const double subtitleTop = area.bottom() - 96 - subtitleBounds.height();
    layout.subtitleRect = QRectF(area.center().x() - width / 2, subtitleTop, width, subtitleBounds.height());
    layout.titleRect = QRectF(area.left() + 90, subtitleTop - 9 - titleBounds.height(), area.width() - 180, titleBounds.height());
    return layout;
}

// Draws stage, caption and progress bar in that order for the given time. The caption is laid out
// first because the stage needs the title's top as its lower limit.
void JourneyFilmView::paintFrame(QPainter &painter, const QRectF &area, double t, bool reduceMotion)
{
    const CaptionLayout layout = captionLayout(area, t);
    // The scenes end above the title, 12 clear of it.
    JourneyFilm::paintStage(painter, area, t, reduceMotion, layout.titleRect.top() - 12);

    const JourneyFilm::CaptionState caption = JourneyFilm::caption(t);
    const QFont &titleFont = layout.titleFont;
    const QFont &subtitleFont = layout.subtitleFont;
    const QString &title = layout.title;
    const QString &subtitle = layout.subtitle;
    painter.save();
    painter.setFont(titleFont);
    painter.setOpacity(caption.titleOpacity);
    painter.setPen(Qt::white);
    // The flags match those used for measuring, so the text wraps as measured. The offset moves
    // only the drawing and not the layout, which keeps the stage's limit still while the caption
    // slides.
    painter.drawText(layout.titleRect.translated(0, caption.titleOffset), Qt::AlignHCenter | Qt::TextWordWrap, title);
    painter.setOpacity(caption.subtitleOpacity);
    painter.setFont(subtitleFont);
    painter.setPen(QColor(255, 255, 255, int(0.62 * 255)));
    painter.drawText(layout.subtitleRect.translated(0, caption.subtitleOffset), Qt::AlignHCenter | Qt::TextWordWrap, subtitle);
    // Brings the opacity back, so the progress bar does not fade with the subtitle.
    painter.restore();

    JourneyProgressBar::paint(painter, QRectF(area.left() + 40, area.bottom() - 20 - 3, area.width() - 80, 3), 7,
                              JourneyFilm::sceneAt(t), JourneyFilm::sceneFraction(t));
}

void JourneyFilmView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFrame(painter, QRectF(rect()), m_controller.shownElapsed(), m_controller.reduceMotion());
}

// Fits each button to its content before placing it, because the right-hand ones are placed by
// their own width.
void JourneyFilmView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_back->adjustSize();
    m_skip->adjustSize();
    m_continue->adjustSize();
    m_back->move(26, 20);
    // Centres Skip on Back's height: with Back 28 high and Skip 20, it stands at 20 + 4 = 24.
    m_skip->move(width() - 26 - m_skip->width(), 20 + (m_back->height() - m_skip->height()) / 2);
    // The 20 and 3 are the progress bar's margin and height from paintFrame, and 12 is the gap
    // above it. Moving the bar means changing this line too.
    m_continue->move(width() - 26 - m_continue->width(), height() - 20 - 3 - 12 - m_continue->height());
}

// A left press on the film itself begins a hold; presses on the buttons go to the buttons.
void JourneyFilmView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_controller.holdBegan();
    QWidget::mousePressEvent(event);
}

// Qt keeps sending mouse events to the widget that was pressed, so a hold also ends when the
// button is let go outside the view.
void JourneyFilmView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_controller.holdEnded();
    QWidget::mouseReleaseEvent(event);
}

// The reduced motion setting is read once here and passed to the controller. The film then fills
// the layout without margins until the stage changes.
JourneyOnboardingView::JourneyOnboardingView(OnboardingFlowModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_controller(model, SymbolTapEffect::reduceMotion())
{
    setObjectName(QStringLiteral("journeyOnboarding"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_film = new JourneyFilmView(m_controller, this);
    layout->addWidget(m_film);
    connect(&m_controller, &JourneyFilmController::stageChanged, this, &JourneyOnboardingView::showPermissionsStage);
    // Only Qt::ApplicationActive counts as active; inactive, hidden and suspended are all passed
    // on as not active.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { m_controller.setApplicationActive(state == Qt::ApplicationActive); });
}

void JourneyOnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; they do not start the film again.
    if (!event->spontaneous())
        m_controller.start();
}

void JourneyOnboardingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PaletteResolver::resolve(ColorToken::bg, true));
    // The tint belongs to the permissions stage, so it is added only once that stage exists.
    if (m_permissions)
        paintOnboardingTint(painter, rect());
}

void JourneyOnboardingView::showPermissionsStage()
{
    // The stage is built once; another stageChanged finds it in place and changes nothing.
    if (m_permissions)
        return;
    if (m_film) {
        // Hiding takes the film out of the layout and stops its shortcuts at once. Deletion waits
        // for the event loop, so a stage change raised from one of the film's own buttons does not
        // destroy the sender during its signal.
        m_film->hide();
        m_film->deleteLater();
    }
    auto *top = new QWidget;
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(60, 80, 60, 0);
    topLayout->addWidget(new PermissionsView(analytics::Placement::onboarding, PermissionsView::Style::onboarding, top));
    m_permissionsFrame = new OnboardingStepFrame({.model = m_model,
                                                  .step = OnboardingStep::permissions,
                                                  .onContinue = [this] { m_controller.finishPermissionsStep(); },
                                                  .showProgressBar = false,
                                                  .topContent = top});
    // In a window lower than even the stage's least room (a small screen at a scale of 2) the
    // stage scrolls, its rows kept whole and Continue within reach.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("journeyPermissionsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The frame is stretched to the viewport and scrolls only when its minimum height no longer
    // fits.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the frame inside must all leave their background
    // unpainted, or they would cover the video.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(m_permissionsFrame);
    // Has to follow setWidget, which turns the widget's background filling on.
    m_permissionsFrame->setAutoFillBackground(false);
    // Registers the clips before the view below asks for one by name.
    OnboardingClips::registerAll();
    m_permissions = new VideoBackgroundView(QStringLiteral("murvane_background"), std::nullopt, scroll, this);
    m_permissions->setObjectName(QStringLiteral("journeyPermissionsStage"));
    layout()->addWidget(m_permissions);
    // From nothing over 0.45 s (at once under reduced motion); the effect goes once faded in.
    Motion::fade(m_permissions, 0, 0);
    Motion::fade(m_permissions, 1, permissionsFadeSeconds, QEasingCurve::InOutQuad);
    // Shown only after its opacity has been set to 0, so no frame at full strength flashes before
    // the fade.
    m_permissions->show();
}

} // namespace murvane
