// The folder name sheet.
#include "Murvane/Recordings/FolderNameSheet.h"
#include "Murvane/UIKit/Motion.h"
#include "MurvaneExtensions/Graphemes.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace murvane::Recordings {

namespace {

QColor folderSheetColor(ColorToken token)
{
    return PaletteResolver::resolve(token, Theme::isDark());
}

std::optional<QString> folderSheetDescription(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

AddFolderSheet::AddFolderSheet(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_name(new QLineEdit(this))
    , m_description(new QLineEdit(this))
    , m_nameLimitLabel(new QLabel(this))
    , m_descriptionLimitLabel(new QLabel(this))
    , m_confirm(new QPushButton(this))
{
    const bool create = m_options.mode.isCreate();
    m_name->setObjectName(QStringLiteral("nameField"));
    m_description->setObjectName(QStringLiteral("descriptionField"));
    m_descriptionLimitLabel->setObjectName(QStringLiteral("descriptionLimit"));
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    setMinimumWidth(420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(32, 0, 32, 0);
    header->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(murvane::localized(create ? QStringLiteral("folders.new.folder") : QStringLiteral("folders.rename.folder")));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(30);
    title->setFont(titleFont);
    titleRow->addWidget(title);
    titleRow->addStretch();
    auto *close = new QPushButton(QStringLiteral("\u2715"));
    close->setFlat(true);
    close->setAccessibleName(murvane::localized(QStringLiteral("app.action.close")));
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_options.onClose)
            m_options.onClose();
    });
    titleRow->addWidget(close);
    header->addLayout(titleRow);
    auto *subtitle = new QLabel(murvane::localized(create ? QStringLiteral("folders.name.your.folder")
                                                 : QStringLiteral("folders.set.name.your.folder")));
    subtitle->setTextFormat(Qt::PlainText);
    header->addWidget(subtitle);
    layout->addLayout(header);

    auto *fields = new QVBoxLayout;
    fields->setContentsMargins(8, 16, 8, 0);
    fields->setSpacing(16);
    const auto addField = [&](QLineEdit *field, QLabel *limit, const QString &placeholder) {
        field->setPlaceholderText(placeholder);
        field->setMinimumHeight(56);
        limit->setTextFormat(Qt::PlainText);
        limit->setStyleSheet(QStringLiteral("color: red;"));
        // The message keeps its line and fades in and out with the limit.
        limit->setText(QStringLiteral(" "));
        Motion::fade(limit, 0, 0);
        fields->addWidget(field);
        fields->addWidget(limit);
    };
    addField(m_name, m_nameLimitLabel, murvane::localized(QStringLiteral("folders.folder.name")));
    addField(m_description, m_descriptionLimitLabel, murvane::localized(QStringLiteral("folders.new.folder.desc")));
    layout->addLayout(fields);

    m_confirm->setText(murvane::localized(create ? QStringLiteral("app.action.create") : QStringLiteral("app.action.rename")));
    m_confirm->setFixedSize(152, 43);
    layout->addSpacing(10);
    layout->addWidget(m_confirm, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    connect(m_confirm, &QPushButton::clicked, this, &AddFolderSheet::confirm);

    // A rename opens with the folder's name and description whole: the sheet allows 30 and 250
    // characters, and cutting them shorter on opening would shorten them silently on confirm.
    if (m_options.mode.renaming) {
        m_name->setText(m_options.mode.renaming->name);
        m_description->setText(m_options.mode.renaming->description.value_or(QString()));
    }
    connect(m_name, &QLineEdit::textChanged, this, &AddFolderSheet::fieldsChanged);
    connect(m_description, &QLineEdit::textChanged, this, &AddFolderSheet::fieldsChanged);
    refreshConfirm();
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
    m_isNameLimit = Graphemes::count(m_name->text()) > nameLimit;
    m_isDescriptionLimit = Graphemes::count(m_description->text()) > descriptionLimit;
    const auto showLimit = [](QLabel *label, bool limit, const QString &message) {
        // The text stays while the message fades out.
        if (limit)
            label->setText(message);
        label->setAccessibleName(limit ? message : QString());
        if (limit != (Motion::opacity(label) > 0.5))
            Motion::fade(label, limit ? 1 : 0, 0.15);
    };
    showLimit(m_nameLimitLabel, m_isNameLimit, nameLimitMessage());
    showLimit(m_descriptionLimitLabel, m_isDescriptionLimit, descriptionLimitMessage());
    const auto outline = [](bool limit) {
        return limit ? QStringLiteral("QLineEdit { border: 1px solid red; border-radius: 19px; padding: 0 16px; }")
                     : QStringLiteral("QLineEdit { border-radius: 19px; padding: 0 16px; }");
    };
    m_name->setStyleSheet(outline(m_isNameLimit));
    m_description->setStyleSheet(outline(m_isDescriptionLimit));
    refreshConfirm();
    update();
}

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
    if (name.isEmpty())
        return;
    const std::optional<QString> description = folderSheetDescription(m_description->text());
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
