/*
 * Keeps a text field and a form state that outlives it in step. Typing runs edited(), which cuts
 * the text to the limit, writes it to the form and drops the error; the form's signals run
 * syncFromForm(), which brings the field, the error line and the Add button back in line with the
 * form. The loop between the two ends because the setters and the sync do nothing when the value
 * is already there. Submitting and cancelling just call the callbacks, so closing the card is the
 * owner's work.
 */
#include "Murvane/RecordingDetail/AddTagDialog.h"
#include "MurvaneExtensions/Graphemes.h"

#include "Murvane/RecordingDetail/DetailTexts.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneUI/FontStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace murvane::RecordingDetail {

void AddTagFormState::setText(const QString &text)
{
    // This return ends the round trip: field to form, textChanged to syncFromForm, and back to a
    // field that already has the text.
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void AddTagFormState::setError(const std::optional<QString> &error)
{
    // No error and an empty error differ here, so going from nullopt to an empty string still
    // signals.
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

bool AddTagFormState::isValid() const
{
    // The two ends move inwards without copying. For a space, "a" and a tab, start stops at 1 and
    // end at 2, so the text is valid; for two spaces both meet at 2 and it is not.
    qsizetype start = 0;
    qsizetype end = m_text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space; };
    while (start < end && blank(m_text[start]))
        ++start;
    while (end > start && blank(m_text[end - 1]))
        --end;
    return end > start;
}

namespace AddTagDialogFile {

QString buttonStyle(ColorToken text, ColorToken fill, int padding)
{
    // The name with alpha keeps translucent palette colours translucent in the style sheet.
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 7px;"
                          " padding: 0 %3px; min-height: 28px; max-height: 28px; }")
            .arg(paletteColor(text).name(QColor::HexArgb), paletteColor(fill).name(QColor::HexArgb))
            .arg(padding);
}

} // namespace AddTagDialogFile

// m_form is initialised from m_options, so m_options has to stay declared before it. The form is
// not owned: once its owner deletes it, m_form turns null and the later handlers do nothing.
AddTagDialog::AddTagDialog(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_form(m_options.form)
{
    using namespace AddTagDialogFile;
    setObjectName(QStringLiteral("addTagDialog"));
    setFixedWidth(320);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(new TokenLabel(detailText(QStringLiteral("recordings.alert.add_tag.title")), ColorToken::text,
                                      appFont(15, QFont::DemiBold), this));
    auto *caption = new TokenLabel(detailText(QStringLiteral("recordings.alert.add_tag.caption")),
                                   ColorToken::textMuted, appFont(12, QFont::Normal), this);
    caption->setWordWrap(true);
    heading->addWidget(caption);
    layout->addLayout(heading);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("addTagField"));
    m_field->setPlaceholderText(detailText(QStringLiteral("recordings.alert.edit.textField.tag_name")));
    m_field->setFont(appFont(13, QFont::Normal));
    m_field->setFixedHeight(30);
    layout->addWidget(m_field);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("addTagError"));
    // An error that contains markup characters is shown as typed.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(appFont(11, QFont::Normal));
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(0xFF, 0x3B, 0x30));
    m_error->setPalette(red);
    layout->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // A single & would mark a shortcut letter and vanish from the label; doubled, it is drawn as
    // one.
    m_cancel = new QPushButton(detailText(QStringLiteral("app.action.cancel")).replace(u'&', QStringLiteral("&&")),
                               this);
    m_cancel->setObjectName(QStringLiteral("addTagCancel"));
    m_cancel->setFont(appFont(12, QFont::Medium));
    m_cancel->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(m_cancel);
    m_add = new QPushButton(
            detailText(QStringLiteral("recording.transcript.add_speaker.action")).replace(u'&', QStringLiteral("&&")),
            this);
    m_add->setObjectName(QStringLiteral("addTagAdd"));
    m_add->setFont(appFont(12, QFont::Medium));
    m_add->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(m_add);
    layout->addLayout(buttons);

    // The field's text as the dialog opens is kept as it is; edits are cut to the limit.
    if (m_form)
        m_field->setText(m_form->text());
    // Connected after the text is filled in, since edited() would otherwise cut a long opening
    // text and clear a stored error.
    connect(m_field, &QLineEdit::textChanged, this, &AddTagDialog::edited);
    // Return in the field always reaches the presenter, which decides; the Add button only while valid.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_options.onSubmit)
            m_options.onSubmit();
    });
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (m_options.onSubmit)
            m_options.onSubmit();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_options.onCancel)
            m_options.onCancel();
    });
    if (m_form) {
        connect(m_form, &AddTagFormState::textChanged, this, &AddTagDialog::syncFromForm);
        connect(m_form, &AddTagFormState::errorChanged, this, &AddTagDialog::syncFromForm);
    }
    // The field and the buttons again at a change of look while the dialog shows (the desktop's switch).
    const auto paint = [this] {
        m_field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                              " border-radius: 7px; padding: 0 10px; }")
                                       .arg(paletteColor(ColorToken::surfaceSecondary).name(QColor::HexArgb),
                                            paletteColor(ColorToken::text).name(QColor::HexArgb),
                                            paletteColor(ColorToken::borderSubtle).name(QColor::HexArgb)));
        m_cancel->setStyleSheet(AddTagDialogFile::buttonStyle(ColorToken::textMuted, ColorToken::surfaceSecondary, 14));
    };
    paint();
    // Colours are written into the style sheets as fixed values, so they are rebuilt here. The Add
    // button's style depends on validity and therefore comes from syncFromForm().
    onThemeChange(this, [this, paint] {
        paint();
        syncFromForm();
    });
    syncFromForm();
    setFocusProxy(m_field);
}

void AddTagDialog::edited(const QString &text)
{
    if (!m_form)
        return;
    const QString kept = text.left(Graphemes::offsetAfter(text, m_options.maxLength));
    if (kept != text) {
        // Read before setText(), which moves the cursor to the end. Typing at position 4 of a full
        // 15-character text leaves the cursor at 5, and it stays there while the last character
        // drops off.
        const int cursor = std::min(m_field->cursorPosition(), int(kept.size()));
        // This call re-enters edited() with the cut text, and that inner call updates the form;
        // hence the return below.
        m_field->setText(kept);
        m_field->setCursorPosition(cursor);
        return;
    }
    m_form->setText(text);
    // A text the owner sets on the form also arrives here through the field, so an error meant to
    // go with it has to be set after the text.
    m_form->setError(std::nullopt);
}

void AddTagDialog::syncFromForm()
{
    using namespace AddTagDialogFile;
    if (!m_form)
        return;
    // A later text over the limit is cut too: setText() runs edited(), which writes the shortened
    // text back to the form.
    if (m_field->text() != m_form->text())
        m_field->setText(m_form->text());
    m_error->setVisible(m_form->error().has_value());
    m_error->setText(m_form->error().value_or(QString()));
    const bool valid = m_form->isValid();
    m_add->setEnabled(valid);
    m_add->setDefault(valid);
    m_add->setStyleSheet(valid ? buttonStyle(ColorToken::textInverse, ColorToken::accent, 16)
                               : buttonStyle(ColorToken::textTertiary, ColorToken::surfaceSecondary, 16));
    // The error line coming or going changes the height; the width is fixed.
    adjustSize();
}

} // namespace murvane::RecordingDetail
