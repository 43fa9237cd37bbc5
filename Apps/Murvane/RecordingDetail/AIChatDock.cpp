/*
 * Draws a floating pill that grows into a chat panel and shrinks back, all inside one widget that
 * resizes itself. m_isOpen states the target at once, while m_openness, m_pillPresence and
 * m_sheenOffset trail behind it, driven by keyed animations whose steps request repaints. Sizes
 * derive from m_openness through shapeSize, and layout, painting and hit testing use the rectangle
 * built from it. Opening sets the flag, builds the panel and then starts the animations; closing
 * hands the panel to m_leavingPanel, which fades out while the frame shrinks. Until the first
 * opening for a recording, a sheen crosses the pill.
 */
#include "Murvane/RecordingDetail/AIChatDock.h"
#include "MurvaneUI/Views/Motion.h"

#include "Murvane/RecordingDetail/DetailTexts.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneOnboarding/WalkthroughContainer.h"
#include "MurvaneUI/Components/Toast/ToastPresentation.h"
#include "MurvaneUI/Controls/AccessibilityRole.h"
#include "MurvaneUI/FontStore.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace murvane::RecordingDetail {

namespace AIChatDockFile {

// The asset colours of the dock's border and sheen.
const QColor kGradient1(0x7C, 0x5C, 0xFF);
const QColor kGradient2(0x3E, 0xC6, 0xFF);
const QColor kGradient3(0xFF, 0x6F, 0xB5);

// The slot is a function-local static, so it is constructed on first use and does not depend on
// the initialization order of other globals.
ChatViewFactory &factorySlot()
{
    static ChatViewFactory factory;
    return factory;
}

// Paints itself entirely, without calling the QToolButton painting, so no native button frame or
// focus mark appears. The 10 px glyph sits 6 px in from each side of the 22 px square.
class CloseButton final : public QToolButton
{
public:
    explicit CloseButton(QWidget *parent)
        : QToolButton(parent)
    {
        setObjectName(QStringLiteral("chatDockClose"));
        setAccessibleName(detailText(QStringLiteral("app.action.close")));
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, paletteColor(ColorToken::surfaceHover));
        Symbols::draw(painter, QStringLiteral("xmark"), QRectF(6, 6, 10, 10), paletteColor(ColorToken::textTertiary));
    }
};

class SparklesIcon final : public QWidget
{
public:
    explicit SparklesIcon(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::draw(painter, QStringLiteral("sparkles"), QRectF(1, 1, 12, 12), paletteColor(ColorToken::accent));
    }
};

// The text and the shortcut hint of the pill, measured and drawn alike.
struct PillMetrics
{
    // Both paintEvent and width() use these fonts, so the measured pill and the drawn one agree.
    QFont label = appFont(12, QFont::Medium);
    QFont hint = appFont(10, QFont::Medium);
    int labelWidth(const QString &text) const { return QFontMetrics(label).horizontalAdvance(text); }
    // The extra 10 px is the padding of the hint's box, 5 px on either side of the centred text.
    int hintWidth(const QString &text) const { return QFontMetrics(hint).horizontalAdvance(text) + 10; }
    int width(const QString &text, const QString &shortcut) const
    {
        // Left to right: edge, icon, gap, label, gap, hint box, edge. A 40 px label and a 30 px
        // hint box give 12 + 11 + 6 + 40 + 6 + 30 + 12 = 117. paintEvent advances its x by the
        // same steps, so change both together.
        return 12 + 11 + 6 + labelWidth(text) + 6 + hintWidth(shortcut) + 12;
    }
};

} // namespace AIChatDockFile

// Applies to panels built afterwards; a panel that is already open keeps its chat view until
// rebuildPanel runs again.
void setChatViewFactory(ChatViewFactory factory)
{
    AIChatDockFile::factorySlot() = std::move(factory);
}

namespace AIChatDockFile {

// One list shared by all docks. It owns nothing: a QPointer turns null when its widget is
// destroyed, so entries may be null and readers have to check them.
QList<QPointer<QWidget>> &controlsKeptFree()
{
    static QList<QPointer<QWidget>> controls;
    return controls;
}

} // namespace AIChatDockFile

void AIChatDock::keepPillBelow(QWidget *controls)
{
    QList<QPointer<QWidget>> &marked = AIChatDockFile::controlsKeptFree();
    // Entries of destroyed widgets are dropped on each registration, which keeps the list from
    // growing as views come and go. Registering the same widget twice leaves one entry.
    marked.removeAll(nullptr);
    if (controls && !marked.contains(controls))
        marked.append(controls);
}

QList<QWidget *> AIChatDock::controlsKeptFree(const QWidget *tab)
{
    QList<QWidget *> found;
    for (const QPointer<QWidget> &controls : std::as_const(AIChatDockFile::controlsKeptFree())) {
        // The list spans the whole application, so only controls that are descendants of this tab
        // count. A null tab yields an empty result, and the tab itself is not its own ancestor.
        if (controls && tab && tab->isAncestorOf(controls))
            found.append(controls);
    }
    return found;
}

const ChatViewFactory &chatViewFactory()
{
    return AIChatDockFile::factorySlot();
}

QString AIChatDock::shortcutHint()
{
    // Has to name the same key combination the constructor gives to m_openShortcut; the two are
    // written out separately.
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K).toString(QKeySequence::NativeText);
}

AIChatDock::AIChatDock(QString recordingId, QWidget *shortcutScope, QWidget *parent)
    : QWidget(parent)
    , m_recordingId(std::move(recordingId))
{
    setObjectName(QStringLiteral("aiChatDock"));
    // The guided tour's chat step points at the dock.
    walkthroughAnchor(this, WalkthroughAnchorId::chatTab);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Closed, the dock is a painted button a screen reader presses by its label; open, the panel.
    setAccessibleName(detailText(QStringLiteral("recording.detail.tab.chat")));
    NSAccessibility::setAccessibilityRole(this, QAccessible::Button);
    // Each shortcut exists only in the state that uses it.
    m_openShortcut
            = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K), shortcutScope ? shortcutScope : this);
    // With the window context the shortcut fires wherever the focus is in the scope's window, not
    // just when the dock has it.
    m_openShortcut->setContext(Qt::WindowShortcut);
    connect(m_openShortcut, &QShortcut::activated, this, &AIChatDock::open);
    // sizeHint reads the pill width measured here, so this has to come before the size is fixed.
    measurePill();
    setFixedSize(sizeHint());
}

void AIChatDock::setEscapeBlocked(bool blocked)
{
    // Affects only the Escape handling in eventFilter; the close button and close() keep working.
    m_escapeBlocked = blocked;
}

bool AIChatDock::eventFilter(QObject *watched, QEvent *event)
{
    // While the dock is open this filter sits on the application and sees events of all its
    // objects, so the event type is checked before the casts to QKeyEvent. Escape with a modifier
    // passes through untouched.
    if (m_isOpen && !m_escapeBlocked && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        auto *target = qobject_cast<QWidget *>(watched);
        // Escape closes the open dock wherever the focus is in its window (a chat field included).
        if (target && target->window() == window()) {
            // Accepting the ShortcutOverride makes Qt deliver Escape as a key press instead of
            // matching it to a shortcut. The dock closes on that following KeyPress, so one
            // keystroke closes it once. Other windows, such as a separate dialog, keep their own
            // Escape.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AIChatDock::measurePill()
{
    const AIChatDockFile::PillMetrics metrics;
    // The width is cached because shapeSize runs on each animation step and paint, and measuring
    // text there would be repeated work.
    m_measuredPillWidth = metrics.width(detailText(QStringLiteral("recording.detail.tab.chat")), shortcutHint());
}

QSize AIChatDock::shapeSize() const
{
    const QSize pill(int(std::ceil(m_measuredPillWidth)), pillHeight);
    if (m_openness <= 0)
        return pill;
    const QSize open = openShapeSize();
    if (m_openness == 1)
        return open;
    // On its way between the pill and the panel (a spring: briefly past either end).
    const double t = std::clamp(m_openness, 0.0, 1.0);
    // Linear between the two sizes, rounded and at least 1 px. From 120 to 400 at t = 0.5 this
    // gives 120 + 280 * 0.5 = 260.
    const auto between = [t](int from, int to) { return std::max(1, int(std::lround(from + (to - from) * t))); };
    return QSize(between(pill.width(), open.width()), between(pill.height(), open.height()));
}

// The room covers the dock with its margins, so both margins come off before clamping. An unset
// room means the full open size; in a very small room the minimum wins and the panel may exceed
// the room. std::clamp needs its lower bound not to exceed the upper, so each minimum has to stay
// at or below its open size.
QSize AIChatDock::openShapeSize() const
{
    // A short place shortens the open panel rather than pushing its header out over the top.
    const int height = m_roomHeight ? std::clamp(*m_roomHeight - 2 * margin, minimumOpenHeight, int(openHeight))
                                    : int(openHeight);
    // A narrow place narrows it rather than letting it reach out over the column's leading edge.
    const int width = m_roomWidth ? std::clamp(*m_roomWidth - 2 * margin, minimumOpenWidth, int(openWidth))
                                  : int(openWidth);
    return QSize(width, height);
}

void AIChatDock::setRoomHeight(std::optional<int> height)
{
    if (height == m_roomHeight)
        return;
    m_roomHeight = height;
    fitRoom();
}

void AIChatDock::setRoomWidth(std::optional<int> width)
{
    if (width == m_roomWidth)
        return;
    m_roomWidth = width;
    fitRoom();
}

void AIChatDock::fitRoom()
{
    // The pill's size does not depend on the room. The new value is already stored and takes
    // effect through openShapeSize at the next opening.
    if (m_openness <= 0)
        return;
    setFixedSize(sizeHint());
    if (m_panel)
        m_panel->setGeometry(shapeRect().adjusted(1, 1, -1, -1));
    update();
}

QSize AIChatDock::sizeHint() const
{
    // The margin surrounds the shape on all four sides and gives the shadow space, since a child
    // widget cannot paint outside its own rectangle.
    return shapeSize() + QSize(2 * margin, 2 * margin);
}

QRect AIChatDock::shapeRect() const
{
    return QRect(QPoint(margin, margin), shapeSize());
}

bool AIChatDock::isSweeping() const
{
    return m_sweeping;
}

// With passes of 1.4 s, 2.1 s is 0.7 s into the second pass: progress 0.5, eased to 0.5, so the
// band is midway. The early return matters at the very end, where fmod would give 0 and throw the
// band back to the left.
double AIChatDock::sweepOffset(double seconds)
{
    // Each pass eases in and out from the left to the right; after the last the band rests right.
    if (seconds >= sweepPasses * sweepSeconds)
        return sheenRight;
    const double within = std::fmod(std::max(0.0, seconds), sweepSeconds) / sweepSeconds;
    return sheenLeft + (sheenRight - sheenLeft) * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(within);
}

void AIChatDock::stopSweep()
{
    if (!m_sweeping)
        return;
    // Cleared before the animation is replaced, so a step of the old sweep that still arrives
    // returns without moving the band.
    m_sweeping = false;
    // A new animation under the same key replaces the running one: this one ends at once.
    Motion::animate(this, "sheenSweep", 0, QEasingCurve::Linear, [](double) {});
}

void AIChatDock::startSweep()
{
    // The sheen only invites a first opening, so it stays off once this recording's chat has been
    // opened.
    if (m_hasOpenedHere || m_isOpen)
        return;
    stopSweep();
    // Under reduced motion the band never crosses: the pill rests as after its last pass.
    if (Motion::isReduced()) {
        m_sheenOffset = sheenRight;
        update();
        return;
    }
    m_sheenOffset = sheenLeft;
    m_sweeping = true;
    // The animation callback may outlive the dock; the QPointer turns null then and the step does
    // nothing.
    QPointer<AIChatDock> self(this);
    // Three passes of 1.4 s, each eased in and out, on the shared clock.
    Motion::animate(this, "sheenSweep", sweepPasses * sweepSeconds, QEasingCurve::Linear, [self](double progress) {
        if (!self || !self->m_sweeping)
            return;
        self->m_sheenOffset = sweepOffset(progress * sweepPasses * sweepSeconds);
        if (progress >= 1)
            self->m_sweeping = false;
        self->update();
    });
}

void AIChatDock::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window's toasts ("Updated") come up above the pill in its corner, not over it.
    ui::InWindowToastPresentationController::keepClearOf(this);
    // A show event comes each time the dock reappears, so the sweep plays again until the chat is
    // first opened. One already running is not restarted.
    if (!m_isOpen && !m_hasOpenedHere && !isSweeping())
        startSweep();
}

void AIChatDock::setRecordingId(const QString &recordingId)
{
    if (recordingId == m_recordingId)
        return;
    m_recordingId = recordingId;
    // An open dock stays open and only swaps its content to the new recording. A closed one counts
    // as not yet opened for that recording, so its sheen returns.
    if (m_isOpen) {
        rebuildPanel();
        return;
    }
    m_hasOpenedHere = false;
    m_sheenOffset = sheenLeft;
    startSweep();
    update();
}

// Replaces the panel outright, without a fade. It builds only while m_isOpen is true, so open()
// sets the flag before calling it.
void AIChatDock::rebuildPanel()
{
    // A panel still fading out from an earlier close would lie in the same rectangle as the new
    // one. Deleting a null pointer does nothing, so no check is needed.
    delete m_leavingPanel.data();
    if (m_panel) {
        m_panel->hide();
        // Deletion waits for the event loop, because the call may come from code still running
        // inside the old panel. Hiding it first keeps it off the screen meanwhile.
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    if (!m_isOpen)
        return;
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("chatDockPanel"));
    // Inset by 1 px so that the panel does not cover the gradient border, which the dock paints
    // beneath its children.
    m_panel->setGeometry(shapeRect().adjusted(1, 1, -1, -1));
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QWidget(m_panel);
    header->setObjectName(QStringLiteral("chatDockHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 10, 12, 10);
    headerLayout->setSpacing(8);
    headerLayout->addWidget(new AIChatDockFile::SparklesIcon(header));
    headerLayout->addWidget(new TokenLabel(detailText(QStringLiteral("recording.detail.tab.chat")), ColorToken::text,
                                           appFont(13, QFont::DemiBold), header));
    headerLayout->addStretch(1);
    auto *closeButton = new AIChatDockFile::CloseButton(header);
    connect(closeButton, &QToolButton::clicked, this, &AIChatDock::close);
    headerLayout->addWidget(closeButton);
    layout->addWidget(header);
    auto *line = new QWidget(m_panel);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, paletteColor(ColorToken::border));
    line->setPalette(p);
    layout->addWidget(line);
    if (const ChatViewFactory &factory = chatViewFactory())
        m_chat = factory(m_recordingId, m_panel);
    // When m_chat is null here, for instance because the factory returned null, a text label fills
    // the place, so the code below always has a widget to lay out and focus.
    if (!m_chat) {
        auto *placeholder = new TokenLabel(detailText(QStringLiteral("recording.detail.chat.unavailable")),
                                           ColorToken::textTertiary, appFont(12, QFont::Normal), m_panel);
        placeholder->setObjectName(QStringLiteral("chatDockPlaceholder"));
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setWordWrap(true);
        m_chat = placeholder;
    }
    m_chat->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The stretch of 1 gives the chat all height left over by the header and the separator line.
    layout->addWidget(m_chat, 1);
    // Qt does not show a child that is added to an already visible parent, so this needs an
    // explicit show.
    m_panel->show();
}

// The order counts: the flag comes before rebuildPanel, which builds nothing while closed, and the
// panel comes before springFrame, which fades in whatever m_panel holds. Calling it while open
// does nothing, so the signal and the analytics event go out once per opening.
void AIChatDock::open()
{
    if (m_isOpen)
        return;
    m_hasOpenedHere = true;
    m_isOpen = true;
    stopSweep();
    m_openShortcut->setEnabled(false);
    // m_watchingEscape pairs this installation with the removal in close(), so the
    // application-wide filter runs only while the dock is open.
    if (!m_watchingEscape) {
        qApp->installEventFilter(this);
        m_watchingEscape = true;
    }
    setCursor(Qt::ArrowCursor);
    NSAccessibility::setAccessibilityRole(this, QAccessible::Grouping);
    rebuildPanel();
    fadePill(false);
    springFrame();
    setFocus(Qt::ShortcutFocusReason);
    if (m_chat)
        m_chat->setFocus(Qt::ShortcutFocusReason);
    // Emitted once the state and the panel are in place, so directly connected slots already see
    // the open dock, though its frame may still be growing.
    Q_EMIT isOpenChanged();
    QVariantMap properties{{QStringLiteral("meta.info"), QStringLiteral("Open AI Chat Dock")},
                           {QStringLiteral("meta.introduced_in"), QStringLiteral("3.5.0")},
                           {QStringLiteral("screen"), QStringLiteral("recording")},
                           {QStringLiteral("placement"), QStringLiteral("recording")},
                           {QStringLiteral("action"), QStringLiteral("open")}};
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_chat"), analytics::withMicrophoneName(properties)));
}

void AIChatDock::close()
{
    if (!m_isOpen)
        return;
    m_isOpen = false;
    m_openShortcut->setEnabled(true);
    if (m_watchingEscape) {
        qApp->removeEventFilter(this);
        m_watchingEscape = false;
    }
    setCursor(Qt::PointingHandCursor);
    NSAccessibility::setAccessibilityRole(this, QAccessible::Button);
    // Before springFrame, because this clears m_panel: the spring then starts no fade-in and
    // resizes the departing panel through m_leavingPanel.
    letPanelGo();
    fadePill(true);
    springFrame();
    Q_EMIT isOpenChanged();
}

void AIChatDock::fadePill(bool shown)
{
    // Out over 0.1 s as the frame starts to grow, and back in as it springs back; ease-out.
    const double from = m_pillPresence;
    const double to = shown ? 1 : 0;
    QPointer<AIChatDock> self(this);
    Motion::animate(this, "pillFade", isVisible() ? 0.1 : 0, QEasingCurve::OutQuad, [self, from, to](double v) {
        if (!self)
            return;
        self->m_pillPresence = from + (to - from) * v;
        self->update();
    });
}

void AIChatDock::letPanelGo()
{
    if (!m_panel)
        return;
    QWidget *panel = m_panel;
    // The dock forgets the panel at once, so a quick reopening builds a fresh one while the local
    // pointer carries the old one to its end.
    m_panel = nullptr;
    m_chat = nullptr;
    // Nobody would see a fade on a hidden dock, and reduced motion asks for none, so the panel
    // goes straight away.
    if (!isVisible() || Motion::isReduced()) {
        panel->hide();
        panel->deleteLater();
        return;
    }
    // It takes no more input: the pointer and the keys belong to the pill again.
    if (panel->isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel->setFocusPolicy(Qt::NoFocus);
    // The policy is not inherited, so each descendant is set too; otherwise Tab could still reach
    // a field in the fading panel.
    for (QWidget *child : panel->findChildren<QWidget *>())
        child->setFocusPolicy(Qt::NoFocus);
    delete m_leavingPanel.data();
    m_leavingPanel = panel;
    // The same timing as it came in: ease-in over 0.18 s after 0.1 s.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(panel->graphicsEffect());
    // An effect is already there when the panel is closed during its fade-in. Reusing it starts
    // the fade-out from the opacity reached so far, and the shared \"panelFade\" key replaces the
    // running fade-in.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(panel);
        effect->setOpacity(1);
        panel->setGraphicsEffect(effect);
    }
    const double from = effect->opacity();
    QPointer<QWidget> leaving(panel);
    Motion::animate(panel, "panelFade", 0.28, QEasingCurve::Linear, [leaving, from](double progress) {
        if (!leaving)
            return;
        if (progress >= 1) {
            leaving->hide();
            leaving->deleteLater();
            return;
        }
        // One 0.28 s linear run holds both the wait and the fade. At progress 0.5, 0.14 s have
        // passed: (0.14 - 0.1) / 0.18 is about 0.22, eased to about 0.05, so the panel still has
        // 95% of its starting opacity. Before 0.1 s the clamp keeps it unchanged.
        const double gone = std::clamp((progress * 0.28 - 0.1) / 0.18, 0.0, 1.0);
        if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(leaving->graphicsEffect()))
            fade->setOpacity(from * (1 - QEasingCurve(QEasingCurve::InQuad).valueForProgress(gone)));
    });
}

void AIChatDock::springFrame()
{
    // The frame grows from the pill to the panel, or back, on a spring; the panel fades in once
    // the pill has gone and the frame has begun to grow.
    const double from = m_openness;
    const double to = m_isOpen ? 1 : 0;
    QPointer<AIChatDock> self(this);
    Motion::spring(this, "dockFrame", Motion::Spring{.response = 0.38, .damping = 0.82},
                   [self, from, to](double value) {
                       if (!self)
                           return;
                       // From 1 on, the exact target is stored rather than a computed value, so
                       // shapeSize reaches its exact comparisons for the pill and the full panel.
                       self->m_openness = value >= 1 ? to : from + (to - from) * value;
                       self->setFixedSize(self->sizeHint());
                       // The dock lays out its panels by hand, so both the arriving and the
                       // departing one have to follow the frame at each step.
                       for (QWidget *panel : {self->m_panel, self->m_leavingPanel.data()})
                           if (panel)
                               panel->setGeometry(self->shapeRect().adjusted(1, 1, -1, -1));
                       self->update();
                       // Sent for every step of the spring, since the dock changes size but does
                       // not move itself; listeners can keep it anchored as it grows.
                       Q_EMIT self->frameChanged();
                   });
    // Only an arriving panel gets here, as closing has already cleared m_panel. Under reduced
    // motion it has no effect and shows at full opacity.
    if (m_panel && !Motion::isReduced()) {
        auto *effect = new QGraphicsOpacityEffect(m_panel);
        effect->setOpacity(0);
        m_panel->setGraphicsEffect(effect);
        QPointer<QWidget> panel(m_panel);
        Motion::animate(m_panel, "panelFade", 0.28, QEasingCurve::Linear, [panel](double progress) {
            if (!panel)
                return;
            if (progress >= 1) {
                // Removing the effect deletes it and lets the panel paint directly again instead
                // of through an offscreen image. A later close then creates a new effect at
                // opacity 1.
                panel->setGraphicsEffect(nullptr);
                return;
            }
            const double shown = std::clamp((progress * 0.28 - 0.1) / 0.18, 0.0, 1.0);
            if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(panel->graphicsEffect()))
                fade->setOpacity(QEasingCurve(QEasingCurve::InQuad).valueForProgress(shown));
        });
    }
}

void AIChatDock::paintEvent(QPaintEvent *)
{
    using namespace AIChatDockFile;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the border's pen on the pixels, so a 1 px line stays sharp
    // along the straight edges.
    const QRectF shape = QRectF(shapeRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The radius, like the shadow values below, follows m_isOpen and switches at once, while the
    // size follows the animated openness.
    const double radius = m_isOpen ? 12 : pillHeight / 2.0;
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);

    // A soft shadow under the shape, deeper while hovered and deepest while open.
    const double shadowOpacity = m_isOpen ? 0.22 : (m_isHovered ? 0.16 : 0.10);
    const double shadowRadius = m_isOpen ? 26 : (m_isHovered ? 12 : 8);
    const double shadowOffset = m_isOpen ? 8 : 3;
    // Four translucent layers, largest first, overlap and darken toward the shape, which imitates
    // a blur. Hovered, the spreads are 6, 4.5, 3 and 1.5 px, half of each added per side, and
    // every layer has alpha int(255 * 0.16 / 4) = 10.
    for (int i = 4; i >= 1; --i) {
        const double spread = shadowRadius * i / 8.0;
        QPainterPath layer;
        layer.addRoundedRect(
                shape.translated(0, shadowOffset).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                radius + spread / 2, radius + spread / 2);
        painter.fillPath(layer, QColor(0, 0, 0, int(255 * shadowOpacity / 4)));
    }
    painter.fillPath(path, paletteColor(ColorToken::surface));

    // The pill's content fades by its own value, apart from the frame, so it can still show
    // briefly over the growing shape.
    if (m_pillPresence > 0) {
        painter.setOpacity(m_pillPresence);
        painter.save();
        // Keeps the tilted band within the rounded shape. The save and restore around it undo the
        // clip and the transform before the text is drawn.
        painter.setClipPath(path);
        if (!m_hasOpenedHere) {
            painter.translate(shape.center() + QPointF(m_sheenOffset, 0));
            painter.rotate(18);
            QLinearGradient sheen(0, -shape.height(), 0, shape.height());
            QColor top = kGradient1;
            QColor bottom = kGradient3;
            top.setAlphaF(0.35);
            bottom.setAlphaF(0.35);
            sheen.setColorAt(0, top);
            sheen.setColorAt(1, bottom);
            // The band is 34 px wide and twice the shape's height, so tilted by 18 degrees it
            // still reaches past the top and bottom edges and the clip trims it.
            painter.fillRect(QRectF(-17, -shape.height(), 34, 2 * shape.height()), sheen);
            painter.resetTransform();
        }
        painter.restore();

        const PillMetrics metrics;
        const QString label = detailText(QStringLiteral("recording.detail.tab.chat"));
        const QString hint = shortcutHint();
        // From here x repeats the steps of PillMetrics::width.
        double x = shape.left() + 12;
        Symbols::draw(painter, QStringLiteral("sparkles"), QRectF(x, shape.center().y() - 5.5, 11, 11),
                      paletteColor(ColorToken::accent));
        x += 11 + 6;
        painter.setFont(metrics.label);
        painter.setPen(paletteColor(ColorToken::text));
        // One extra pixel of width guards the label's last glyph against being cut off by the text
        // rectangle.
        painter.drawText(QRectF(x, shape.top(), metrics.labelWidth(label) + 1, shape.height()), Qt::AlignVCenter,
                         label);
        x += metrics.labelWidth(label) + 6;
        const QRectF hintBox(x, shape.center().y() - 8, metrics.hintWidth(hint), 16);
        QPainterPath hintPath;
        hintPath.addRoundedRect(hintBox, 4, 4);
        painter.fillPath(hintPath, paletteColor(ColorToken::surfaceSecondary));
        painter.setFont(metrics.hint);
        painter.setPen(paletteColor(ColorToken::textTertiary));
        painter.drawText(hintBox, Qt::AlignCenter, hint);
        // Back to full opacity, or the border below would fade together with the pill.
        painter.setOpacity(1);
    }

    // Drawn last so that it lies over the surface fill and the sheen. The line is thicker while
    // the dock is open or hovered.
    QLinearGradient border(shape.topLeft(), shape.topRight());
    border.setColorAt(0, kGradient1);
    border.setColorAt(0.5, kGradient3);
    border.setColorAt(1, kGradient2);
    painter.setPen(QPen(QBrush(border), (m_isOpen || m_isHovered) ? 1.5 : 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void AIChatDock::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget is larger than the pill by its shadow margin, so a click that ends in the margin
    // does not open the dock.
    if (!m_isOpen && event->button() == Qt::LeftButton && shapeRect().contains(event->position().toPoint()))
        open();
}

void AIChatDock::enterEvent(QEnterEvent *)
{
    // Hover matters only for the pill, so entering the open panel is not recorded. Leaving clears
    // it in either state.
    if (m_isOpen)
        return;
    m_isHovered = true;
    update();
}

void AIChatDock::leaveEvent(QEvent *)
{
    m_isHovered = false;
    update();
}

} // namespace murvane::RecordingDetail
