// Sign-out confirmation panel.
#include "Murvane/MainWindow/SignOutConfirmView.h"

#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/FontStore.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace murvane {

namespace {

// Dims its whole area, centres a panel with a question and two buttons on it, and hands the answer
// to one of two callbacks given at construction. Button clicks, the Escape, Return and Enter keys
// and a mouse release outside the panel all end in m_onConfirm or m_onCancel. None of these
// methods hides or deletes the view; that is left to whoever supplied the callbacks. Colours come
// from restyle(), which runs at construction, at a theme change and whenever the view is shown.
class SignOutPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintOutlinedRoundedRect(painter, rect(), 12, paletteColor(ColorToken::bg),
                                 withOpacity(palette().color(QPalette::WindowText), 0.25));
    }
};

// Colours are written with their alpha, so a translucent one stays translucent in the style sheet.
// The hover fill is derived from the normal one by raising its brightness by a tenth: a value of
// 200 becomes 220, while pure black stays black.
QString signOutButtonStyle(const QColor &fill, const QColor &text, const QColor &border)
{
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                          "padding: 6px 10px; } QPushButton:hover { background: %4; }")
        .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb), border.name(QColor::HexArgb),
             fill.lighter(110).name(QColor::HexArgb));
}

} // namespace

SignOutConfirmView::SignOutConfirmView(std::function<void()> onConfirm, std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , m_onConfirm(std::move(onConfirm))
    , m_onCancel(std::move(onCancel))
    , m_panel(new SignOutPanel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    m_panel->setObjectName(QStringLiteral("signOutPanel"));
    m_panel->setFixedWidth(320);
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *title = new QLabel(WindowTexts::text("settings.account.logout_confirm_title"), m_panel);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setFont(appFont(13, QFont::DemiBold));
    title->setObjectName(QStringLiteral("signOutTitle"));
    layout->addWidget(title);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_cancel = new QPushButton(WindowTexts::actionText(WindowTexts::text("app.action.cancel")), m_panel);
    m_cancel->setObjectName(QStringLiteral("signOutCancel"));
    m_logout = new QPushButton(WindowTexts::actionText(WindowTexts::text("app.action.logout")), m_panel);
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    m_logout->setDefault(true);
    row->addWidget(m_cancel, 1);
    row->addWidget(m_logout, 1);
    layout->addLayout(row);
    // Calling an empty std::function throws, so each callback is tested before it is used, here
    // and in the key and mouse handlers.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    connect(m_logout, &QPushButton::clicked, this, [this] {
        if (m_onConfirm)
            m_onConfirm();
    });
    // Has to come after both buttons are created, since restyle() uses their pointers without a
    // test.
    restyle();
    // Again at a change of look while the question shows (the desktop's switch).
    onThemeChange(this, [this] { restyle(); });
}

void SignOutConfirmView::restyle()
{
    // The title is not kept as a member; it is found by the object name given in the constructor.
    // If the two names differ, the title silently keeps its default colour.
    auto *title = m_panel->findChild<QLabel *>(QStringLiteral("signOutTitle"));
    if (title)
        title->setStyleSheet(QStringLiteral("color: %1;").arg(paletteColor(ColorToken::text).name(QColor::HexArgb)));
    m_cancel->setStyleSheet(signOutButtonStyle(paletteColor(ColorToken::surface), paletteColor(ColorToken::text),
                                               paletteColor(ColorToken::border)));
    m_logout->setStyleSheet(signOutButtonStyle(paletteColor(ColorToken::accent), paletteColor(ColorToken::textInverse),
                                               paletteColor(ColorToken::accent)));
}

// Centres the panel at its preferred size, at least 320 wide. In a 1000 by 700 view, a hint of 280
// by 120 becomes 320 by 120 and is placed at (340, 290).
void SignOutConfirmView::resizeEvent(QResizeEvent *)
{
    m_panel->adjustSize();
    const QSize size = m_panel->sizeHint().expandedTo(QSize(320, 0));
    m_panel->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void SignOutConfirmView::showEvent(QShowEvent *)
{
    restyle();
    // The key handling below depends on focus being in this view or in one of its children.
    setFocus(Qt::OtherFocusReason);
}

void SignOutConfirmView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.35 * 255)));
}

// Both the event position and the panel's geometry are in this view's coordinates. The test is
// needed because a release on the panel's bare area can travel up to this view.
void SignOutConfirmView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint()) && m_onCancel)
        m_onCancel();
}

bool SignOutConfirmView::event(QEvent *event)
{
    // Escape, Return and Enter are the question's own while it shows: the window's shortcuts for
    // those keys (Escape dismisses the list's selection) took them before they reached it.
    if (event->type() == QEvent::ShortcutOverride) {
        // Qt sends ShortcutOverride as a QKeyEvent, which makes this cast valid.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Accepting the override tells Qt to deliver the key as an ordinary press, which then
            // arrives in keyPressEvent(). Other keys are left to the window's shortcuts.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// Return and Enter are separate key codes, the latter on the keypad, so both are tested. Handled
// keys return early; the base class would ignore them and pass them on to the parent.
void SignOutConfirmView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_onCancel)
            m_onCancel();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_onConfirm)
            m_onConfirm();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace murvane
