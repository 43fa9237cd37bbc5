// The ladybug and its popup of debug values.
#include "Murvane/Copilot/DebugIconView.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneUI/FontStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace murvane {

namespace {

// The copy button's label: the copy symbol and the text, in the muted colour.
class DebugCopyButton final : public QAbstractButton
{
public:
    // The button paints itself, but the label is still stored as the button's text: sizeHint()
    // measures it and paintEvent() draws it, so both follow one string.
    explicit DebugCopyButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(QStringLiteral("Copy Recording ID"));
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("debugCopyRecording"));
    }

    QSize sizeHint() const override
    {
        // Measured in the font paintEvent() sets, not the widget's own. The width is 10 for the
        // symbol, 4 for the gap, then the text, and paintEvent() starts the text at the matching x
        // of 14; change these numbers together or the label is cut off.
        const QFontMetrics metrics(appFont(12, QFont::Normal));
        return {10 + 4 + metrics.horizontalAdvance(text()), metrics.height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = paletteColor(ColorToken::textMuted);
        Symbols::draw(painter, QStringLiteral("doc.on.doc"), QRectF(0, (height() - 10) / 2.0, 10, 10), colour);
        painter.setPen(colour);
        painter.setFont(appFont(12, QFont::Normal));
        painter.drawText(QRect(14, 0, width() - 14, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

} // namespace

// Only the icon is made here; the popup waits for the first togglePopover().
DebugIconView::DebugIconView(double iconSize, std::function<void()> onCopyRecording, QWidget *parent)
    : QWidget(parent)
    , m_onCopyRecording(std::move(onCopyRecording))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_icon = new HoverButton({.color = paletteColor(ColorToken::textMuted),
                              .action = [this] { togglePopover(); },
                              .symbol = QStringLiteral("ladybug"),
                              .symbolSize = iconSize},
                             this);
    m_icon->setObjectName(QStringLiteral("debugIcon"));
    // Rounded up so that a fractional symbol size still fits: 12.5 gives a 13 by 13 button.
    m_icon->setFixedSize(qCeil(iconSize), qCeil(iconSize));
    layout->addWidget(m_icon);
}

DebugIconView::~DebugIconView()
{
    // The pointer is null when the popup was never opened, and deleting null does nothing.
    delete m_popover;
}

QStringList DebugIconView::debugLines(const QMap<QString, QString> &values)
{
    QStringList lines;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        lines << it.key() + QStringLiteral(": ") + it.value();
    return lines;
}

QString DebugIconView::debugText(const Values &values)
{
    // No dictionary and an empty one differ: the first gives this sentence, the second an empty
    // text.
    if (!values)
        return QStringLiteral("No Debug Values");
    QStringList lines = debugLines(*values);
    // The map already yields its lines in key order, but here whole lines are compared. With the
    // keys "a" and "a b", the line "a b: 2" comes before "a: 1", because a space sorts before a
    // colon.
    std::sort(lines.begin(), lines.end());
    return lines.join(QLatin1Char('\n'));
}

void DebugIconView::setDebugValues(const Values &values)
{
    // Stored first, since refreshPopover() reads the member. Before the popup exists only the
    // storing has an effect, and togglePopover() fills in the text later.
    m_values = values;
    refreshPopover();
}

bool DebugIconView::isPopoverShown() const
{
    return m_popover && m_popover->isVisible();
}

void DebugIconView::togglePopover()
{
    if (isPopoverShown()) {
        m_popover->hide();
        return;
    }
    // Built once and then only hidden, so the label and button pointers set here stay usable at
    // every later opening.
    if (!m_popover) {
        // A popup: a click outside closes it, as the platform's popovers do.
        m_popover = new QFrame(this, Qt::Popup);
        m_popover->setObjectName(QStringLiteral("debugPopover"));
        m_popover->setAutoFillBackground(true);
        QPalette palette = m_popover->palette();
        palette.setColor(QPalette::Window, paletteColor(ColorToken::surface));
        m_popover->setPalette(palette);
        auto *stack = new QVBoxLayout(m_popover);
        stack->setContentsMargins(20, 12, 20, 12);
        stack->setSpacing(8);
        auto *title = new QLabel(QStringLiteral("Debug values"), m_popover);
        title->setObjectName(QStringLiteral("debugTitle"));
        title->setFont(appFont(15, QFont::DemiBold));
        stack->addWidget(title, 0, Qt::AlignLeft);
        m_text = new QLabel(m_popover);
        m_text->setObjectName(QStringLiteral("debugText"));
        // Plain text, so that angle brackets in a value show as typed instead of being read as
        // markup.
        m_text->setTextFormat(Qt::PlainText);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_text->setFont(appFont(12, QFont::Normal));
        stack->addWidget(m_text, 0, Qt::AlignLeft);
        m_copy = new DebugCopyButton(m_popover);
        connect(m_copy, &QAbstractButton::clicked, this, &DebugIconView::copyRecording);
        stack->addWidget(m_copy, 0, Qt::AlignLeft);
        m_popover->setMinimumWidth(200);
    }
    // Text first, then size, then place: the popup must have its final size before it is shown.
    refreshPopover();
    m_popover->adjustSize();
    // The popup is a window of its own, so its position is in screen coordinates: left edges
    // aligned, 4 pixels below the icon.
    m_popover->move(m_icon->mapToGlobal(QPoint(0, m_icon->height() + 4)));
    m_popover->show();
}

void DebugIconView::refreshPopover()
{
    if (!m_popover)
        return;
    const QColor muted = paletteColor(ColorToken::textMuted);
    // Reaches the title and the values alike. The copy button is no label; it looks up its colour
    // at each paint.
    for (QLabel *label : m_popover->findChildren<QLabel *>()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, muted);
        label->setPalette(palette);
    }
    // The label exists whenever the popup does, so the check above covers it too.
    m_text->setText(debugText(m_values));
    m_popover->adjustSize();
}

void DebugIconView::copyRecording()
{
    if (m_onCopyRecording)
        m_onCopyRecording();
    // Told on the next turn, whatever the host copied.
    DispatchQueue::runOnMain(0, [] {
        // Captures nothing of the view, so it can still run after the view is gone.
        ApplicationManager::shared().showToast(Toast::Style::success, QStringLiteral("Recording ID Copied"));
    });
}

} // namespace murvane
