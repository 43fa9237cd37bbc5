/*
 * Turns a one-line bar into the shared chat and back inside one widget. openPanel and closePanel
 * flip m_open, cross-fade bar and chat, and let springFrame move m_openness towards 1 or 0.
 * sizeFor and shadowAt give the frame and shadow for that openness; the dock does not resize
 * itself, but emits frameChanged at each step so that its owner can ask sizeFor again. The chat
 * view is hidden on a close, not destroyed, and shown again later. The shadow is a sibling widget,
 * so it is placed anew whenever the dock moves, resizes, shows, hides or restacks.
 */
#include "Murvane/Home/HomeAskDock.h"

#include "Murvane/Home/HomeAnalytics.h"
#include "Murvane/Home/HomeLabels.h"
#include "Murvane/Home/HomeTexts.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/CardShadow.h"
#include "MurvaneUI/Views/Motion.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace murvane::Home {

// The dock's shadow, drawn where the dock cannot draw: around it.
class DockShadow final : public QWidget
{
public:
    explicit DockShadow(QWidget *parent)
        : QWidget(parent)
    {
        // The shadow's view reaches past the dock and over the page around it, so clicks there
        // must pass through.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // The panel's place in this view, and the shadow it casts.
    void setShadow(const QRectF &panel, const HomeAskDock::Shadow &shadow)
    {
        m_panel = panel;
        m_shadow = shadow;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QPainterPath shape;
        shape.addRoundedRect(m_panel, 10, 10);
        CardShadow::paintBlurred(painter, shape, QColor(0, 0, 0, qRound(m_shadow.opacity * 255)), m_shadow.radius,
                                 QPointF(0, m_shadow.offsetY));
    }

private:
    QRectF m_panel;
    HomeAskDock::Shadow m_shadow{};
};

namespace HomeAskDockFile {

const QString focusAskBar = QStringLiteral("murvane.home.focusAskBar");

// The closed bar: the whole rectangle is one flat button.
class Bar : public QAbstractButton
{
public:
    explicit Bar(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("homeAskBar"));
    }

protected:
    // QAbstractButton leaves painting pure virtual, so this must exist; it stays empty because the
    // dock draws the frame and the labels inside draw themselves.
    void paintEvent(QPaintEvent *) override {}
};

// The keyboard hint as a small key cap.
class KeyCap : public QLabel
{
public:
    KeyCap(const QString &text, QWidget *parent)
        : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(appFont(10, QFont::Medium, FontDesign::rounded));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, paletteColor(ColorToken::textTertiary, 0.6));
        setPalette(palette);
        setContentsMargins(5, 2, 5, 2);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // This painter lives in its own block: it has to be finished before QLabel::paintEvent
            // opens another on the same widget and puts the text over the cap.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(paletteColor(ColorToken::surfaceSecondary));
            painter.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        QLabel::paintEvent(event);
    }
};

void trackAsk(const char *info)
{
    trackHomeNavigation({info, analytics::AppFeature::home_ask, analytics::UserAction::open, analytics::AppTab::chat});
}

} // namespace HomeAskDockFile

using namespace HomeAskDockFile;

// m_chatModel reads the model from m_options, not from the parameter, which has been moved from by
// then; this relies on m_options being declared first.
HomeAskDock::HomeAskDock(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_chatModel(m_options.chat.viewModel)
{
    setObjectName(QStringLiteral("homeAskDock"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    m_bar = new Bar(this);
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    auto *icon = new QLabel(m_bar);
    icon->setPixmap(QPixmap::fromImage(
            Symbols::image(QStringLiteral("bubble.left.and.bubble.right"), 13, paletteColor(ColorToken::accent))));
    row->addWidget(icon);
    m_barText = homeLabel(QString(), 13, QFont::Normal, ColorToken::textTertiary, m_bar);
    m_barText->setObjectName(QStringLiteral("homeAskBarText"));
    m_barText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_barText, 1);
    row->addSpacing(8);
    row->addWidget(new KeyCap(homeText(QStringLiteral("home.ask.shortcut")), m_bar), 0, Qt::AlignVCenter);
    m_bar->setFixedHeight(askClosedBarHeight(FontStore::textScale()));
    // The stretch keeps the closed bar at the bottom edge. openPanel inserts the chat above it
    // with a factor of 100 against this 1, so the chat gets nearly all the room.
    layout->addStretch(1);
    layout->addWidget(m_bar);
    connect(m_bar, &QAbstractButton::clicked, this, &HomeAskDock::openPanel);
    if (m_chatModel)
        connect(m_chatModel, &GlobalChat::ViewModel::draftTextChanged, this, &HomeAskDock::updateBarText);
    updateBarText();
    observeShortcut();
    // The shadow falls around the panel, outside it: a view of its own just below the dock.
    if (parent) {
        m_shadowView = new DockShadow(parent);
        m_shadowView->setObjectName(QStringLiteral("homeAskDockShadow"));
    }
}

HomeAskDock::~HomeAskDock()
{
    // The shadow is the parent's child, so it would outlive the dock. The pointer is null if the
    // parent has deleted it already, and deleting null does nothing.
    delete m_shadowView.data();
}

// Each value runs on a straight line from closed to open: at 0.5 the opacity is 0.15, the radius
// 16 and the offset 5. Nothing is clamped, so an overshoot of the spring shows in the shadow too.
HomeAskDock::Shadow HomeAskDock::shadowAt(double openness)
{
    const auto mix = [openness](double closed, double open) { return closed + (open - closed) * openness; };
    return {.opacity = mix(0.08, 0.22), .radius = mix(6, 26), .offsetY = mix(2, 8)};
}

void HomeAskDock::placeShadow()
{
    if (!m_shadowView)
        return;
    const Shadow shadow = shadowAt(m_openness);
    // Room on each side for the blur and the fall, so that the view does not cut the shadow off:
    // closed, 6 * 1.5 + 2 = 11 gives 12; open, 26 * 1.5 + 8 = 47 gives 48.
    const int room = int(std::ceil(shadow.radius * 1.5 + shadow.offsetY)) + 1;
    m_shadowView->setGeometry(geometry().adjusted(-room, -room, room, room));
    m_shadowView->setShadow(QRectF(room, room, width(), height()), shadow);
    m_shadowView->setVisible(isVisible());
    m_shadowView->stackUnder(this);
}

bool HomeAskDock::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange: placeShadow(); break;
    default: break;
    }
    return handled;
}

void HomeAskDock::observeShortcut()
{
    // Only the closed bar listens: Ctrl+J while the panel is open does nothing.
    m_shortcut = NotificationCenter::defaultCenter().addObserver(focusAskBar, nullptr, this, [this](const Notification &) {
        if (!m_open)
            openPanel();
    });
}

void HomeAskDock::updateBarText()
{
    const QString draft = m_chatModel ? m_chatModel->draftText() : QString();
    const std::optional<QString> preview = askDraftPreview(draft);
    // The bar has one line, so line breaks become spaces here; the tooltip below keeps the preview
    // as it is.
    const QString text = preview ? QString(*preview).replace(QLatin1Char('\n'), QLatin1Char(' '))
                                 : homeText(QStringLiteral("home.ask.placeholder"));
    QPalette palette = m_barText->palette();
    palette.setColor(QPalette::WindowText, paletteColor(preview ? ColorToken::text : ColorToken::textTertiary));
    m_barText->setPalette(palette);
    // The text is cut for this one width, so resizeEvent has to have it cut again; below 40 pixels
    // it is cut as for 40.
    const int width = std::max(40, m_barText->width());
    m_barText->setText(QFontMetrics(m_barText->font()).elidedText(text, Qt::ElideRight, width));
    m_barText->setToolTip(preview.value_or(QString()));
}

QSize HomeAskDock::sizeFor(const QSize &offered) const
{
    const int margins = 64;
    const int available = std::max(0, offered.width() - margins);
    const QSize closed(std::min(m_options.collapsedWidth, available), closedHeight);
    const QSize open(std::min(int(std::lround(m_options.collapsedWidth * openWidthFactor)), available),
                     std::min(askExpandedHeight(offered.height()), std::max(0, offered.height() - 14)));
    // Between the two while the frame springs (a little past the open size at its overshoot).
    const auto mix = [this](int from, int to) { return int(std::lround(from + (to - from) * m_openness)); };
    // The limits apply again because an overshoot can pass them. The height's limit is the offered
    // height less 14, but at least the closed height, so a very low page still leaves room for the
    // bar.
    return {std::min(mix(closed.width(), open.width()), available),
            std::min(mix(closed.height(), open.height()), std::max(closedHeight, offered.height() - 14))};
}

void HomeAskDock::springFrame()
{
    // Starts from where the frame is now, so a close during the opening turns back without a jump:
    // from 0.6 towards 0, a value of 0.5 gives 0.3.
    const double from = m_openness;
    const double to = m_open ? 1.0 : 0.0;
    QPointer<HomeAskDock> self(this);
    Motion::spring(this, "askDockFrame", openSpring, [self, from, to](double value) {
        if (!self)
            return;
        self->m_openness = from + (to - from) * value;
        self->placeShadow();
        Q_EMIT self->frameChanged();
    });
}

// A dock that was given no model at all still opens: only one whose model was given and has since
// gone is refused.
void HomeAskDock::openPanel()
{
    // A chat whose model has ended (the user signed out) is not opened again.
    if (m_open || (m_options.chat.viewModel && !m_chatModel))
        return;
    trackAsk("Open Home Ask Panel");
    m_open = true;
    m_shortcut.reset();
    // A chat still fading out from the last close gives way to the one coming in.
    if (m_leavingChat)
        delete m_leavingChat.data();
    // The bar fades out, ease-out over 0.1 s, below the chat that is still to come.
    Motion::fadeVisible(m_bar, false, barFadeDuration, QEasingCurve::OutQuad);
    if (!m_chat) {
        GlobalChat::MainView::Options chat = m_options.chat;
        chat.loadsHistoryOnAppear = false;
        chat.focusesInputOnAppear = true;
        QPointer<HomeAskDock> self(this);
        chat.onClose = [self] {
            if (self)
                self->closePanel();
        };
        chat.onExpand = [self] {
            if (self)
                self->expandToChatSection();
        };
        m_chat = new GlobalChat::MainView(std::move(chat), this);
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_chat, 100);
    }
    // The chat fades in, ease-in over 0.18 s after 0.1 s, while the frame springs open.
    Motion::fadeVisible(m_chat, true, 0);
    Motion::fade(m_chat, 0, 0);
    if (Motion::isReduced()) {
        Motion::fade(m_chat, 1, 0);
    } else {
        QPointer<QWidget> chatView(m_chat);
        Scheduler::shared().schedule(chatFadeDelay, [chatView] {
            if (chatView)
                Motion::fade(chatView, 1, chatFadeDuration, QEasingCurve::InQuad);
        }, m_chat);
    }
    springFrame();
    Q_EMIT openChanged(true);
    update();
}

void HomeAskDock::closePanel()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_chat) {
        // The chat leaves as it came, ease-in over 0.18 s after 0.1 s; a picture of it fades where it
        // was, so the frame can spring shut around the bar meanwhile.
        if (!Motion::isReduced() && m_chat->isVisible() && window()->isVisible()) {
            auto *picture = new QLabel(this);
            picture->setObjectName(QStringLiteral("homeAskChatLeaving"));
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Taken before the chat is hidden, while it still has its size and contents. The
            // picture is not in the layout, so it keeps its place as the dock shrinks.
            picture->setPixmap(m_chat->grab());
            picture->setGeometry(m_chat->geometry());
            Motion::fade(picture, Motion::opacity(m_chat), 0);
            picture->show();
            picture->raise();
            m_leavingChat = picture;
            // A close during the fade-in starts from the opacity reached: from 0.4, the picture is
            // at 0.2 halfway through its fade.
            const double from = Motion::opacity(m_chat);
            QPointer<QLabel> leaving(picture);
            Scheduler::shared().schedule(chatFadeDelay, [leaving, from] {
                if (!leaving)
                    return;
                Motion::animate(leaving, "askChatLeaving", chatFadeDuration, QEasingCurve::InQuad, [leaving, from](double value) {
                    if (!leaving)
                        return;
                    Motion::fade(leaving, from * (1 - value), 0);
                    // The last step removes the picture; openPanel may delete it sooner, which is
                    // why each callback checks the pointer first.
                    if (value >= 1)
                        leaving->deleteLater();
                });
            }, picture);
        }
        m_chat->hide();
    }
    // The bar fades in, ease-out over 0.1 s.
    Motion::fadeVisible(m_bar, true, barFadeDuration, QEasingCurve::OutQuad);
    updateBarText();
    observeShortcut();
    springFrame();
    Q_EMIT openChanged(false);
    update();
}

void HomeAskDock::expandToChatSection()
{
    trackAsk("Open Chat Section From Home");
    // Without a model or a selected chat this stays empty, and the router is asked for a new chat.
    const std::optional<QString> chatId = m_chatModel ? m_chatModel->selectedChatId() : std::optional<QString>();
    closePanel();
    if (Router *router = m_options.router) {
        router->setSelectedSidebarSection(SidebarSection::chat);
        router->selectChat(chatId.value_or(QStringLiteral("new")));
    }
}

void HomeAskDock::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bar's text is cut to the width it now has.
    QMetaObject::invokeMethod(this, &HomeAskDock::updateBarText, Qt::QueuedConnection);
}

void HomeAskDock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half of the open pen's 1.5, so that the stroke stays inside the widget. The pen's
    // width depends on m_open, so opening and closing both have to call update.
    const QRectF inside = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setBrush(paletteColor(ColorToken::bg));
    QLinearGradient border(inside.topLeft(), inside.topRight());
    // The design gradient, left to right: its first, third and second colours.
    border.setColorAt(0, dsGradientColor(1));
    border.setColorAt(0.5, dsGradientColor(3));
    border.setColorAt(1, dsGradientColor(2));
    painter.setPen(QPen(QBrush(border), m_open ? 1.5 : 1));
    painter.drawRoundedRect(inside, 10, 10);
}

} // namespace murvane::Home
