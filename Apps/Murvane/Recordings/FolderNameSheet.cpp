// The folder name sheet.
#include "Murvane/Recordings/FolderNameSheet.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneUI/Views/Motion.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace murvane::Recordings {

namespace {

QColor folderSheetColor(ColorToken token, double opacity = 1.0)
{
    return paletteColor(token, opacity);
}

// Blank text counts as no description: "  " gives none and " Trips " gives "Trips", so the owner's
// callbacks are never handed an empty string in place of a missing description.
std::optional<QString> folderSheetDescription(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// One field of the sheet: a 56-point box on a soft gray gradient, outlined in red while its text
// is over the limit, with the limit message laid over its bottom-leading corner.
class RoundedGradientField final : public QWidget
{
public:
    static constexpr int boxHeight = 56;
    static constexpr int cornerRadius = 19;

    // Takes over both widgets as its children, so they are deleted with the row while the sheet
    // keeps using its own pointers to them. The label is reparented after the field and so stacks
    // above it, which lets the message lie over the box.
    RoundedGradientField(QLineEdit *field, QLabel *limit, const QString &placeholder, QWidget *parent)
        : QWidget(parent)
        , m_field(field)
        , m_limit(limit)
    {
        m_field->setParent(this);
        m_limit->setParent(this);
        m_field->setPlaceholderText(placeholder);
        m_field->setFrame(false);
        m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
        // The box and its outline are painted by this widget underneath the field, so the field
        // must be see-through or it would cover the gradient.
        m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
        m_field->setTextMargins(16, 0, 16, 0);
        // QLabel otherwise guesses the format from the content and could render a message
        // containing tags as rich text.
        m_limit->setTextFormat(Qt::PlainText);
        m_limit->setFont(appFont(10, QFont::Normal));
        // The field box, 16 below it and 16 at each side; the message reaches 5 below the
        // 62-point frame the box sits in.
        setFixedHeight(boxHeight + 16);
        applyColors();
    }

    void setLimit(bool limit)
    {
        // The sheet calls this for both rows on every edit of either field; returning early limits
        // repaints to the moments when the outline changes.
        if (m_isLimit == limit)
            return;
        m_isLimit = limit;
        update();
    }

    // Palettes hold copies of the colours, so this has to run again after each theme change. The
    // gradient needs no such step, as paintEvent looks its colours up each time.
    void applyColors()
    {
        QPalette palette = m_field->palette();
        palette.setColor(QPalette::Text, folderSheetColor(ColorToken::textMuted));
        palette.setColor(QPalette::PlaceholderText, readableOnPage(folderSheetColor(ColorToken::text, 0.5)));
        m_field->setPalette(palette);
        QPalette red = m_limit->palette();
        red.setColor(QPalette::WindowText, QColor(Qt::red));
        m_limit->setPalette(red);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_field->setGeometry(box().toRect());
        const QSize message = m_limit->sizeHint();
        // The row has no layout, so its children are placed here by hand. The left edge of 32 is
        // the box's inset of 16 plus the field's text margin of 16, which lines the message up
        // with the typed text. The clamp keeps the width from going negative in a row narrower
        // than 32.
        m_limit->setGeometry(32, height() - message.height(), std::max(0, width() - 32), message.height());
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 1-wide pen is centred on the path, so the half-unit inset keeps the whole outline
        // inside the box; at the top, where the box starts at 0, half of it would otherwise be
        // clipped.
        const QRectF shape = box().adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(shape.topLeft(), shape.bottomRight());
        fill.setColorAt(0, systemGray(0.25));
        fill.setColorAt(1.0 / 3, folderSheetColor(ColorToken::bg, 0.005));
        fill.setColorAt(2.0 / 3, systemGray(0.25));
        fill.setColorAt(1, systemGray(0.15));
        // A transparent pen, rather than none, keeps the filled shape the same whether or not the
        // outline shows.
        painter.setPen(QPen(m_isLimit ? QColor(Qt::red) : QColor(Qt::transparent), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(shape, cornerRadius, cornerRadius);
    }

private:
    QRectF box() const { return QRectF(16, 0, std::max(0, width() - 32), boxHeight); }

    QLineEdit *m_field;
    QLabel *m_limit;
    bool m_isLimit = false;
};

// The confirm button: a capsule in the muted text colour with its title in the background colour;
// fainter while it cannot be used, a touch lighter while pressed.
class WhitePillButton final : public QPushButton
{
public:
    explicit WhitePillButton(QWidget *parent)
        : QPushButton(parent)
    {
        setFont(appFont(16, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        // Inside a QDialog, an auto-default button can be clicked by Return typed in a text field;
        // with both settings off, Return does not reach this button that way.
        setAutoDefault(false);
        setDefault(false);
        connect(this, &QPushButton::pressed, this, [this] { easePressed(1); });
        connect(this, &QPushButton::released, this, [this] { easePressed(0); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Being disabled wins over being pressed: 0.5 when disabled, otherwise from 1.0 at rest
        // down to 0.92 fully pressed.
        const double fill = !isEnabled() ? 0.5 : 1.0 - 0.08 * m_pressed;
        const QRectF capsule = QRectF(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(folderSheetColor(ColorToken::textMuted, fill));
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setFont(font());
        painter.setPen(folderSheetColor(ColorToken::bg, isEnabled() ? 1.0 : 0.6));
        painter.drawText(capsule, Qt::AlignCenter, text());
    }

private:
    // Starts from the current value instead of from 0 or 1, so a release during the press
    // animation does not jump. Released at 0.5, it runs from 0.5 to 0 and stands at 0.25 when t is
    // 0.5.
    void easePressed(double target)
    {
        const double from = m_pressed;
        // The callback holds a guarded pointer, which turns null when the button is deleted, so a
        // late animation step does nothing instead of touching freed memory.
        QPointer<WhitePillButton> self(this);
        Motion::animate(this, "folderSheetPill", 0.12, QEasingCurve::OutQuad, [self, from, target](double t) {
            if (!self)
                return;
            self->m_pressed = from + (target - from) * t;
            self->update();
        });
    }

    double m_pressed = 0;
};

} // namespace

AddFolderSheet::AddFolderSheet(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_name(new QLineEdit(this))
    , m_description(new QLineEdit(this))
    , m_nameLimitLabel(new QLabel(this))
    , m_descriptionLimitLabel(new QLabel(this))
    , m_confirm(new WhitePillButton(this))
{
    const bool create = m_options.mode.isCreate();
    m_name->setObjectName(QStringLiteral("nameField"));
    m_description->setObjectName(QStringLiteral("descriptionField"));
    m_descriptionLimitLabel->setObjectName(QStringLiteral("descriptionLimit"));
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    setMinimumWidth(420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);

    // The labels, the close button and the nested layouts are made without a parent. They become
    // the sheet's once this header is added to the main layout, and are then deleted with it.
    auto *header = new QVBoxLayout;
    header->setContentsMargins(32, 0, 32, 0);
    header->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(murvane::localized(create ? QStringLiteral("folders.new.folder") : QStringLiteral("folders.rename.folder")));
    title->setTextFormat(Qt::PlainText);
    title->setFont(appFont(30, QFont::Normal));
    titleRow->addWidget(title);
    titleRow->addStretch();
    // The bare symbol: no bezel, no pressed or hover look.
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("closeButton"));
    close->setText(QStringLiteral("\u2715"));
    QFont closeFont = close->font();
    closeFont.setPixelSize(24);
    close->setFont(closeFont);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    close->setCursor(Qt::PointingHandCursor);
    // The button's text is only a symbol, so assistive tools need a spoken name.
    close->setAccessibleName(murvane::localized(QStringLiteral("app.action.close")));
    connect(close, &QToolButton::clicked, this, [this] {
        // The sheet does not close itself; it only tells its owner, and without a callback the
        // click does nothing.
        if (m_options.onClose)
            m_options.onClose();
    });
    titleRow->addWidget(close);
    header->addLayout(titleRow);
    m_subtitle = new QLabel(murvane::localized(create ? QStringLiteral("folders.name.your.folder")
                                                      : QStringLiteral("folders.set.name.your.folder")));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(appFont(15, QFont::Normal));
    header->addWidget(m_subtitle);
    layout->addLayout(header);

    auto *fields = new QVBoxLayout;
    // At the minimum width of 420, the outer margins leave 388 and these leave 372 for a row,
    // whose box is then 340 wide.
    fields->setContentsMargins(8, 16, 8, 0);
    fields->setSpacing(16);
    const auto addField = [&](QLineEdit *field, QLabel *limit, const QString &placeholder) {
        // The message keeps its place and fades in and out with the limit.
        limit->setText(QStringLiteral(" "));
        Motion::fade(limit, 0, 0);
        auto *row = new RoundedGradientField(field, limit, placeholder, this);
        fields->addWidget(row);
        return row;
    };
    m_nameRow = addField(m_name, m_nameLimitLabel, murvane::localized(QStringLiteral("folders.folder.name")));
    m_descriptionRow = addField(m_description, m_descriptionLimitLabel,
                                murvane::localized(QStringLiteral("folders.new.folder.desc")));
    layout->addLayout(fields);

    m_confirm->setText(murvane::localized(create ? QStringLiteral("app.action.create") : QStringLiteral("app.action.rename")));
    m_confirm->setFixedSize(152, 43);
    layout->addSpacing(10);
    layout->addWidget(m_confirm, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    connect(m_confirm, &QPushButton::clicked, this, &AddFolderSheet::confirm);
    // Must come after the subtitle and both rows are created, since it uses all three without
    // checking them.
    applyColors();
    onThemeChange(this, [this] { applyColors(); });

    // A rename opens with the folder's name and description whole: the sheet allows 30 and 250
    // characters, and cutting them shorter on opening would shorten them silently on confirm.
    if (m_options.mode.renaming) {
        m_name->setText(m_options.mode.renaming->name);
        m_description->setText(m_options.mode.renaming->description.value_or(QString()));
    }
    // Connected after the prefill, so opening a rename does not run fieldsChanged. The direct
    // refreshConfirm call below therefore sets the button's first state, in both modes.
    connect(m_name, &QLineEdit::textChanged, this, &AddFolderSheet::fieldsChanged);
    connect(m_description, &QLineEdit::textChanged, this, &AddFolderSheet::fieldsChanged);
    refreshConfirm();
}

void AddFolderSheet::applyColors()
{
    QPalette secondary = m_subtitle->palette();
    secondary.setColor(QPalette::WindowText, folderSheetColor(ColorToken::textMuted));
    m_subtitle->setPalette(secondary);
    // The rows are always made by addField as RoundedGradientField, which is what makes this
    // static cast valid here and in fieldsChanged.
    static_cast<RoundedGradientField *>(m_nameRow)->applyColors();
    static_cast<RoundedGradientField *>(m_descriptionRow)->applyColors();
}

QString AddFolderSheet::limitMessageFor(const QString &text) const
{
    // The message is chosen by the field's own length.
    return murvane::localized(Graphemes::count(text) > 200 ? QStringLiteral("folders.folder.description.limit")
                                                           : QStringLiteral("folders.folder.name.limit"));
}

QString AddFolderSheet::nameLimitMessage() const
{
    return m_isNameLimit ? limitMessageFor(m_name->text()) : QString();
}

QString AddFolderSheet::descriptionLimitMessage() const
{
    return m_isDescriptionLimit ? limitMessageFor(m_description->text()) : QString();
}

void AddFolderSheet::fieldsChanged()
{
    // Both flags are set before anything else because the message getters below read them. The
    // text is counted as typed, including spaces that confirm later trims off.
    m_isNameLimit = Graphemes::count(m_name->text()) > nameLimit;
    m_isDescriptionLimit = Graphemes::count(m_description->text()) > descriptionLimit;
    const auto showLimit = [](QLabel *label, bool limit, const QString &message) {
        // The text stays while the message fades out.
        if (limit)
            label->setText(message);
        label->setAccessibleName(limit ? message : QString());
        // Compares the wanted state with what is on screen, so typing on while the message is
        // fully shown, or fully hidden, starts no new fade.
        if (limit != (Motion::opacity(label) > 0.5))
            Motion::fade(label, limit ? 1 : 0, 0.15);
    };
    showLimit(m_nameLimitLabel, m_isNameLimit, nameLimitMessage());
    showLimit(m_descriptionLimitLabel, m_isDescriptionLimit, descriptionLimitMessage());
    static_cast<RoundedGradientField *>(m_nameRow)->setLimit(m_isNameLimit);
    static_cast<RoundedGradientField *>(m_descriptionRow)->setLimit(m_isDescriptionLimit);
    refreshConfirm();
    update();
}

// The name must have more than white space, and a new folder must not already be in the making; a
// missing isCreating callback counts as not creating, and a rename ignores it. Being over a limit
// does not disable the button: confirm refuses instead.
void AddFolderSheet::refreshConfirm()
{
    const bool creating = m_options.mode.isCreate() && m_options.isCreating && m_options.isCreating();
    m_confirm->setEnabled(!m_name->text().trimmed().isEmpty() && !creating);
}

void AddFolderSheet::confirm()
{
    if (!m_confirm->isEnabled() || m_isNameLimit || m_isDescriptionLimit)
        return;
    const QString name = m_name->text().trimmed();
    // Checked again because the enabled state is only as fresh as the last refreshConfirm.
    if (name.isEmpty())
        return;
    const std::optional<QString> description = folderSheetDescription(m_description->text());
    // The sheet hands over trimmed values and stays open; what happens next is up to the owner's
    // callback, and if that is not set nothing happens.
    if (m_options.mode.isCreate()) {
        if (m_options.onCreate)
            m_options.onCreate(name, description);
    } else if (m_options.onRename) {
        m_options.onRename(name, description);
    }
}

void AddFolderSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(folderSheetColor(ColorToken::surface), 1));
    painter.setBrush(folderSheetColor(ColorToken::bg));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

} // namespace murvane::Recordings
