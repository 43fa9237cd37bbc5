/*
 * Collects card requests from the views of a panel and shows the winning one in a dimmed overlay.
 * Publishing writes into the publisher's entry, then collect works out the current request and the
 * composer height anew and signals what changed. The overlay answers currentChanged with sync,
 * which retires the old frame and either builds a new one or fades the dim away. One value,
 * m_presence, drives the dim and the frames' scale and opacity. dismiss only runs the request's
 * callback; the card leaves once the publisher withdraws its request.
 */
#include "Murvane/RecordingDetail/DetailSheet.h"

#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneUI/PaletteStore.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace murvane::RecordingDetail {

namespace DetailSheetFile {

// The card around a request's content: the lifted background, a thin border and a soft shadow.
class SheetCard final : public QWidget
{
public:
    explicit SheetCard(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("detailSheetCard"));
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, int(0.22 * 255)));
        shadow->setBlurRadius(56); // Qt's blur radius is the full extent: twice the point radius of 28
        shadow->setOffset(0, 10);
        // A widget holds one graphics effect, and setting another deletes the first, so the scale
        // and fade sit on the frame around the card instead.
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintOutlinedRoundedRect(painter, QRectF(rect()), 12, QColor(*PaletteResolver::elevatedBackground()),
                                 paletteColor(ColorToken::border));
    }
};

// Room around the card for its shadow (Qt's blur 56, 10 down), inside the frame that scales and fades.
constexpr int shadowRoom = 66;

} // namespace DetailSheetFile

// Finds the publisher's entry or appends an empty one. The reference points into m_entries and is
// good only until the list next changes, so callers write through it first and call collect
// afterwards.
DetailSheetHost::Entry &DetailSheetHost::entry(QObject *publisher)
{
    for (Entry &entry : m_entries) {
        if (entry.publisher == publisher)
            return entry;
    }
    m_entries.append(Entry{publisher, std::nullopt, 0});
    // Qt clears QPointers before it emits destroyed, so collect finds this entry's publisher null
    // and drops it along with its request and height.
    connect(publisher, &QObject::destroyed, this, [this] { collect(); });
    return m_entries.last();
}

void DetailSheetHost::publish(QObject *publisher, std::optional<DetailSheetRequest> request)
{
    entry(publisher).request = std::move(request);
    collect();
}

void DetailSheetHost::publishComposerHeight(QObject *publisher, double height)
{
    entry(publisher).composerHeight = height;
    collect();
}

void DetailSheetHost::collect()
{
    m_entries.removeIf([](const Entry &entry) { return entry.publisher.isNull(); });
    std::optional<DetailSheetRequest> current;
    double height = 0;
    // The loop runs to the end so that a later request overwrites an earlier one: with requests
    // from A and C, C's card shows, and A's returns when C withdraws.
    for (const Entry &entry : m_entries) {
        if (entry.request)
            current = entry.request;
        height = std::max(height, entry.composerHeight);
    }
    // Equality goes by id alone, so publishing again under the shown id leaves the earlier
    // request, with its content and dismiss functions, in m_current and emits nothing.
    const bool changed = current.has_value() != m_current.has_value() || (current && !(*current == *m_current));
    // Stored before the signal goes out, because sync reads the request back through current()
    // while the signal is being delivered.
    if (changed || !current)
        m_current = current;
    if (changed)
        Q_EMIT currentChanged();
    if (height != m_composerHeight) {
        m_composerHeight = height;
        Q_EMIT composerHeightChanged();
    }
}

DetailSheetOverlay::DetailSheetOverlay(DetailSheetHost *host, QWidget *area)
    : QWidget(area)
    , m_host(host)
{
    setObjectName(QStringLiteral("detailSheetOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    area->installEventFilter(this);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape reaches this shortcut only while the focus is on the overlay or inside it, which is
    // why sync moves the focus there.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &DetailSheetOverlay::dismiss);
    if (host)
        connect(host, &DetailSheetHost::currentChanged, this, &DetailSheetOverlay::sync);
    hide();
    // A request published before the overlay existed sent its signal to no one here, so it is
    // picked up now. It must follow hide(), as sync may show the overlay.
    sync();
}

void DetailSheetOverlay::dismiss()
{
    if (!m_host || !m_host->current())
        return;
    // The dismiss may withdraw the request and so replace the card: take a copy first.
    const std::function<void()> dismiss = m_host->current()->dismiss;
    if (dismiss)
        dismiss();
}

void DetailSheetOverlay::sync()
{
    const std::optional<DetailSheetRequest> request = m_host ? m_host->current() : std::nullopt;
    if (m_card && request && request->id == m_shownId)
        return;
    // The shown card (if any) leaves: it takes no more clicks and fades out where it is.
    if (m_frame) {
        if (m_leaving)
            m_leaving->deleteLater();
        m_leaving = m_frame;
        m_leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_frame = nullptr;
        m_card = nullptr;
    }
    if (!request) {
        m_shownId.clear();
        // With no card on its way out, as in the first call from the constructor, there is nothing
        // to fade.
        if (!m_leaving) {
            hide();
            return;
        }
        // The dim goes with the card, and lets clicks through meanwhile.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        animatePresence(0);
        return;
    }
    // When a new card follows, the old one is removed without a fade, and only the new one is
    // animated.
    if (m_leaving) {
        m_leaving->deleteLater();
        m_leaving = nullptr;
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_shownId = request->id;
    auto *frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("detailSheetFrame"));
    // How much of the card is in: its opacity, and its scale from 0.96 about its centre.
    frame->setGraphicsEffect(new Motion::ScaleFadeEffect(0.96, frame));
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(DetailSheetFile::shadowRoom, DetailSheetFile::shadowRoom,
                                    DetailSheetFile::shadowRoom, DetailSheetFile::shadowRoom);
    auto *card = new DetailSheetFile::SheetCard(frame);
    frameLayout->addWidget(card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    if (request->content) {
        // Adding the content to the layout makes the card its parent, so it is deleted with the
        // frame. A missing function or a null result leaves the card empty.
        if (QWidget *content = request->content(card))
            layout->addWidget(content);
    }
    card->adjustSize();
    m_frame = frame;
    m_card = card;
    place();
    show();
    raise();
    frame->show();
    // If the content asked for focus while still hidden, the card remembers which widget it was,
    // and that widget gets it now. Otherwise the overlay takes it.
    if (QWidget *focus = card->focusWidget())
        focus->setFocus();
    else
        setFocus();
    // A card that replaces another comes in as the first did.
    m_presence = 0;
    applyPresence();
    animatePresence(1);
}

void DetailSheetOverlay::animatePresence(double target)
{
    // Starts from wherever the presence stands: a card dismissed while at 0.5 fades from 0.5 to 0
    // and does not jump to 1 first.
    const double from = m_presence;
    QPointer<DetailSheetOverlay> self(this);
    Motion::spring(this, "sheetPresence", Motion::Spring{.response = 0.3, .damping = 0.86},
                   [self, from, target](double value) {
                       if (!self)
                           return;
                       self->m_presence = from + (target - from) * value;
                       self->applyPresence();
                       if (value >= 1 && target <= 0) {
                           // Gone: the leaving card with it, and the overlay when nothing else is shown.
                           if (self->m_leaving) {
                               self->m_leaving->deleteLater();
                               self->m_leaving = nullptr;
                           }
                           // A frame that came in meanwhile keeps the overlay visible.
                           if (!self->m_frame)
                               self->hide();
                       }
                   });
}

void DetailSheetOverlay::applyPresence()
{
    // The shown frame gets the presence as it is, including a spring's overshoot above 1; the
    // leaving one is capped at 1.
    for (QWidget *frame : {m_frame.data(), m_leaving.data()}) {
        if (!frame)
            continue;
        // The leaving card fades from where it was; the coming one follows the overlay.
        if (auto *effect = dynamic_cast<Motion::ScaleFadeEffect *>(frame->graphicsEffect()))
            effect->setPresence(frame == m_frame ? m_presence : std::min(m_presence, 1.0));
    }
    update();
}

void DetailSheetOverlay::place()
{
    if (QWidget *area = parentWidget())
        setGeometry(area->rect());
    for (QWidget *frame : {m_frame.data(), m_leaving.data()}) {
        if (!frame)
            continue;
        const QSize size = frame->sizeHint().expandedTo(frame->minimumSizeHint());
        // Centres the frame with its shadow room, which is equal on all sides, so the card is
        // centred too. A frame 500 wide in an area of 400 starts at -50 and is cut alike on both
        // sides.
        frame->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }
}

void DetailSheetOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Full presence gives a tenth of black, half presence an alpha of 13. The clamp keeps an
    // overshooting spring from darkening further or leaving the valid range.
    painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(0.10 * 255 * std::clamp(m_presence, 0.0, 1.0)))));
}

void DetailSheetOverlay::mousePressEvent(QMouseEvent *event)
{
    // The card lies inside the frame, so its corner is mapped to the overlay's coordinates before
    // the test. A press in the shadow room is outside the card and dismisses it.
    if (m_card && QRect(m_card->mapTo(this, QPoint(0, 0)), m_card->size()).contains(event->position().toPoint()))
        return;
    dismiss();
}

bool DetailSheetOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    // The area's events are only watched: the base class returns false, so the area still handles
    // them.
    return QWidget::eventFilter(watched, event);
}

} // namespace murvane::RecordingDetail
