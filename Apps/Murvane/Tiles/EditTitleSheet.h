// The sheet that edits a recording's title from the notes browser's context menu: a heading, the
// title field and Cancel and Save. It hands the text back exactly as typed; its owner saves it.
#pragma once

#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;

namespace murvane::Tiles {

class EditTitleSheet : public QDialog
{
    Q_OBJECT
public:
    // The field opens with `current`, all of it selected, so typing replaces it.
    explicit EditTitleSheet(const QString &current, QWidget *parent = nullptr);

    QString typedTitle() const;
    QLineEdit *field() const { return m_field; }

    // Shows the sheet over `parent`'s window and waits: the typed title after Save, none after
    // Cancel or Escape.
    static std::optional<QString> ask(QWidget *parent, const QString &current);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_field = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace murvane::Tiles
