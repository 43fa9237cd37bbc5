// The delete-account confirmation.
#include "Murvane/Support/ConfirmationDialog.h"

#include "Murvane/Support/GlassModifier.h"
#include "Murvane/Support/SupportTexts.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/Version.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace murvane {

namespace {

// Lets the user delete the account only after typing the confirmation word, and paints the card
// this happens on. An edit of the field goes to the presenter and then to refresh(), which asks
// matches() and sets the delete button's state and colour to suit. The delete button leads to
// confirm(), which checks the word again, tracks the event and calls deleteUser; cancel() does
// none of that. Both end in scheduleDismiss(), which asks the presenter to close the dialog, as
// the dialog does not close itself.
const QColor kDangerRed = QColor::fromRgbF(1.0f, 0.271f, 0.227f);

// Plain text shows markup-like characters as typed, and word wrap lets a long text grow downwards,
// since the dialog's width is fixed.
QLabel *dangerLabel(const QString &text, double size, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = QApplication::font();
    font.setPointSizeF(size);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

} // namespace

// The controls are children of the dialog, so Qt deletes them with it. refresh() runs last, so a
// matching word handed in by the presenter enables the delete button from the start.
ConfirmationDialog::ConfirmationDialog(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_field(new QLineEdit(this)),
      m_delete(new QPushButton(supportLocalized(QStringLiteral("settings.profile.delete_account")), this)),
      m_cancel(new QPushButton(supportLocalized(QStringLiteral("app.action.cancel")), this))
{
    setObjectName(QStringLiteral("deleteAccountDialog"));
    setFixedWidth(400);
    auto *column = new QVBoxLayout(this);
    // The top margin leaves room for the icon that paintEvent() draws: 32 above it, 56 for the
    // tile and 20 below, 108 in all. Change it together with the tile there.
    column->setContentsMargins(32, 32 + 56 + 20, 32, 24);
    column->setSpacing(20);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    QLabel *title = dangerLabel(supportLocalized(QStringLiteral("settings.danger.title")), 15, QFont::Medium, this);
    title->setAlignment(Qt::AlignHCenter);
    texts->addWidget(title);
    QLabel *message = dangerLabel(supportLocalized(QStringLiteral("settings.danger.message")), 15, QFont::Normal, this);
    message->setAlignment(Qt::AlignHCenter);
    texts->addWidget(message);
    column->addLayout(texts);

    auto *input = new QVBoxLayout;
    input->setSpacing(6);
    QString label = supportLocalized(QStringLiteral("settings.danger.confirm_label"));
    // The prompt, the placeholder and matches() take the word from confirmationWord(), so the word
    // asked for is the word compared.
    label.replace(QStringLiteral("%@"), confirmationWord());
    QLabel *prompt = dangerLabel(label, 12, QFont::Normal, this);
    input->addWidget(prompt);
    m_field->setObjectName(QStringLiteral("confirmationField"));
    m_field->setPlaceholderText(confirmationWord());
    // textEdited reports the user's edits and not setText(), so the presenter's own text is not
    // sent back to it.
    m_field->setText(m_options.typedText);
    QFont fieldFont = m_field->font();
    fieldFont.setPointSizeF(15);
    m_field->setFont(fieldFont);
    input->addWidget(m_field);
    column->addLayout(input);
    // Return in the field does nothing.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_options.typedTextChanged)
            m_options.typedTextChanged(text);
        refresh();
    });

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    m_delete->setObjectName(QStringLiteral("deleteAccountButton"));
    m_delete->setFixedHeight(44);
    m_delete->setCursor(Qt::PointingHandCursor);
    QFont deleteFont = m_delete->font();
    deleteFont.setPointSizeF(15);
    deleteFont.setWeight(QFont::Medium);
    m_delete->setFont(deleteFont);
    connect(m_delete, &QPushButton::clicked, this, [this] { confirm(); });
    buttons->addWidget(m_delete);
    m_cancel->setObjectName(QStringLiteral("deleteAccountCancel"));
    m_cancel->setFlat(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);
    // The muted texts again at a change of look while the dialog shows (the desktop's switch).
    Theme::Proxy<QWidget>::proxy(this)->onThemeChange([this, message, prompt](QWidget &) {
        const QColor mutedColour = PaletteResolver::resolve(ColorToken::textMuted, GlassModifier::isDark(*this));
        QPalette muted = message->palette();
        muted.setColor(QPalette::WindowText, mutedColour);
        message->setPalette(muted);
        prompt->setPalette(muted);
        m_cancel->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                                        .arg(mutedColour.name()));
    });
    refresh();
}

QString ConfirmationDialog::confirmationWord()
{
    return supportLocalized(QStringLiteral("settings.danger_zone.validate_text"));
}

bool ConfirmationDialog::matches() const
{
    // Canonically equivalent texts count as equal; nothing is trimmed or folded.
    return m_field->text().normalized(QString::NormalizationForm_C) == confirmationWord().normalized(QString::NormalizationForm_C);
}

// Must run after each change of the text: the button's enabled state and its fill are set only
// here.
void ConfirmationDialog::refresh()
{
    const bool match = matches();
    m_delete->setEnabled(match);
    QColor fill = kDangerRed;
    fill.setAlphaF(match ? 1.0f : 0.3f);
    // HexArgb keeps the alpha in the colour's name; the plain name() drops it, and the disabled
    // button would be as red as the enabled one.
    m_delete->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; border-radius: 10px; background: %1; }")
                                    .arg(fill.name(QColor::HexArgb)));
}

void ConfirmationDialog::confirm()
{
    // Checked again here: a disabled button is not the only guard.
    if (matches()) {
        AnalyticsTracker::trackEvent(AnalyticsEvent::appAccount({
                .meta = {QStringLiteral("Delete Account Confirmed"), Version(3, 0, 0)},
                .feature = analytics::AppFeature::delete_account,
                .placement = analytics::Placement::settings,
                .tab = analytics::AppTab::account,
                .action = analytics::UserAction::submit,
                .user = m_options.user,
        }));
        // Starts the deletion only; its result does not come back here, so the dialog closes
        // without waiting for it.
        if (m_options.deleteUser)
            m_options.deleteUser();
    }
    scheduleDismiss();
}

void ConfirmationDialog::cancel()
{
    scheduleDismiss();
}

// The presenter may delete the dialog in dismiss, so the call waits until the click's handler has
// returned. The QPointer covers a dialog destroyed before that turn comes.
void ConfirmationDialog::scheduleDismiss()
{
    m_field->clearFocus();
    DispatchQueue::runOnMain(0, [self = QPointer(this)] {
        if (self && self->m_options.dismiss)
            self->m_options.dismiss();
    });
}

// Covers a dialog hidden by other means than its buttons, so a hidden field does not keep the
// keyboard focus.
void ConfirmationDialog::hideEvent(QHideEvent *event)
{
    m_field->clearFocus();
    QWidget::hideEvent(event);
}

void ConfirmationDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = GlassModifier::isDark(*this);
    // The card look under the dialog's own background: what shows is the background and the border.
    GlassModifier{12}.paint(painter, QRectF(rect()), dark);
    // One pixel smaller on each side, with the radius down from 12 to 11 to match, so the border
    // painted by the card stays visible around the fill.
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
    painter.fillPath(inner, PaletteResolver::resolve(ColorToken::bg, dark));
    // The icon: a red tile with a bin drawn on it.
    const QRectF tile((width() - 56) / 2.0, 32, 56, 56);
    QColor tint = kDangerRed;
    tint.setAlphaF(0.12f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(tile, 16, 16);
    painter.setBrush(kDangerRed);
    const QPointF c = tile.center();
    // The bin is placed from the tile's centre. At the width of 400 the tile runs from x 172 to
    // 228 and its centre is (200, 60), so the body covers x 192 to 208 and y 55 to 70. The lid
    // starts at y 51, 1.5 clear of the body, and the handle overlaps the lid by half a pixel.
    painter.drawRoundedRect(QRectF(c.x() - 8, c.y() - 5, 16, 15), 2, 2);
    painter.drawRect(QRectF(c.x() - 10, c.y() - 9, 20, 2.5));
    painter.drawRect(QRectF(c.x() - 3, c.y() - 11, 6, 2.5));
}

} // namespace murvane
