/*
 * Builds a small modal dialog around one line edit and hands back its text. ask is the whole round
 * trip: it makes the sheet on the stack, waits in exec until a button or key closes it, and reads
 * the field only when the result is Accepted. The text is neither trimmed nor checked on the way.
 */
#include "Murvane/Tiles/EditTitleSheet.h"

#include "Murvane/Tiles/TilesTexts.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneUI/FontStore.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace murvane::Tiles {

// The dialog belongs to the parent's window rather than to the parent widget, so window modality
// blocks that window while the sheet is open.
EditTitleSheet::EditTitleSheet(const QString &current, QWidget *parent)
    : QDialog(parent ? parent->window() : nullptr)
    , m_field(new QLineEdit(this))
    , m_cancel(new QPushButton(text(QStringLiteral("app.action.cancel")), this))
    , m_save(new QPushButton(text(QStringLiteral("app.action.save")), this))
{
    setObjectName(QStringLiteral("editTitleSheet"));
    const QString heading = text(QStringLiteral("recording.menu.edit_title"));
    setWindowTitle(heading);
    setWindowModality(Qt::WindowModal);
    // Wide enough for a long title to be read while it is edited, and for the window's own title.
    setFixedWidth(400);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    auto *title = new TokenLabel(heading, ColorToken::text, appFont(15, QFont::DemiBold), this);
    title->setObjectName(QStringLiteral("editTitleHeading"));
    layout->addWidget(title);
    m_field->setObjectName(QStringLiteral("editTitleField"));
    m_field->setPlaceholderText(text(QStringLiteral("recordings.alert.edit.textField.title")));
    m_field->setAccessibleName(text(QStringLiteral("recordings.alert.edit.textField.title")));
    m_field->setText(current);
    // Must follow setText, because it selects what the field holds at that moment.
    m_field->selectAll();
    m_field->setMinimumHeight(32);
    layout->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("editTitleCancel"));
    m_save->setObjectName(QStringLiteral("editTitleSave"));
    // Enter in the field presses Save. Cancel gives up autoDefault, which buttons in a dialog have
    // by default, so it does not take over as the default button when it gets the focus.
    m_save->setDefault(true);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    m_field->setFocus();
}

QString EditTitleSheet::typedTitle() const
{
    return m_field->text();
}

std::optional<QString> EditTitleSheet::ask(QWidget *parent, const QString &current)
{
    EditTitleSheet sheet(current, parent);
    if (sheet.exec() != QDialog::Accepted)
        return std::nullopt;
    // A cleared field comes back as an empty string, which the caller can tell from the nullopt of
    // a cancelled sheet.
    return sheet.typedTitle();
}

void EditTitleSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), paletteColor(ColorToken::surface));
}

} // namespace murvane::Tiles
