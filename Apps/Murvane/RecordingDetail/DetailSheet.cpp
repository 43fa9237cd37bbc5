#include "Murvane/RecordingDetail/DetailSheet.h"

#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/PaletteStore.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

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
        shadow->setBlurRadius(28);
        shadow->setOffset(0, 10);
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

} // namespace DetailSheetFile

DetailSheetHost::Entry &DetailSheetHost::entry(QObject *publisher)
{
    for (Entry &entry : m_entries) {
        if (entry.publisher == publisher)
            return entry;
    }
    m_entries.append(Entry{publisher, std::nullopt, 0});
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
    for (const Entry &entry : m_entries) {
        if (entry.request)
            current = entry.request;
        height = std::max(height, entry.composerHeight);
    }
    const bool changed = current.has_value() != m_current.has_value() || (current && !(*current == *m_current));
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
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &DetailSheetOverlay::dismiss);
    if (host)
        connect(host, &DetailSheetHost::currentChanged, this, &DetailSheetOverlay::sync);
    hide();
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
    if (!request) {
        m_shownId.clear();
        if (m_card) {
            m_card->hide();
            m_card->deleteLater();
        }
        hide();
        return;
    }
    if (m_card && request->id == m_shownId)
        return;
    if (m_card) {
        m_card->hide();
        m_card->deleteLater();
    }
    m_shownId = request->id;
    auto *card = new DetailSheetFile::SheetCard(this);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    if (request->content) {
        if (QWidget *content = request->content(card))
            layout->addWidget(content);
    }
    card->adjustSize();
    m_card = card;
    place();
    show();
    raise();
    card->show();
    if (QWidget *focus = card->focusWidget())
        focus->setFocus();
    else
        setFocus();
}

void DetailSheetOverlay::place()
{
    if (QWidget *area = parentWidget())
        setGeometry(area->rect());
    if (m_card) {
        const QSize size = m_card->sizeHint().expandedTo(m_card->minimumSizeHint());
        m_card->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }
}

void DetailSheetOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.10 * 255)));
}

void DetailSheetOverlay::mousePressEvent(QMouseEvent *event)
{
    if (m_card && m_card->geometry().contains(event->position().toPoint()))
        return;
    dismiss();
}

bool DetailSheetOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace murvane::RecordingDetail
