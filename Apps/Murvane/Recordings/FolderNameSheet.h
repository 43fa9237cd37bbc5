// The sheet that asks for a folder's name and optional description, to create a folder or to
// rename one. It checks the lengths, trims the input and hands it to its owner; it sends nothing
// and does not close itself.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedFolders.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace murvane::Recordings {

// What the sheet is for: a new folder, or renaming the one it carries.
struct FolderSheetMode
{
    std::optional<Authorized::Folder> renaming;
    bool isCreate() const { return !renaming; }
};

class AddFolderSheet : public QWidget
{
    Q_OBJECT
public:
    static constexpr int nameLimit = 30;
    static constexpr int descriptionLimit = 250;

    struct Options
    {
        FolderSheetMode mode;
        // Trimmed name and description (none when empty).
        std::function<void(const QString &name, const std::optional<QString> &description)> onCreate;
        std::function<void(const QString &name, const std::optional<QString> &description)> onRename;
        std::function<void()> onClose;
        // True while a creation is under way: confirm waits for it.
        std::function<bool()> isCreating;
    };

    // The fields open with the folder's name and description whole (a rename shows what is there).
    explicit AddFolderSheet(Options options, QWidget *parent = nullptr);

    bool isNameLimit() const { return m_isNameLimit; }
    // The limit message under a field, or empty while within the limit.
    QString nameLimitMessage() const;
    QString descriptionLimitMessage() const;

    void confirm();
    // Re-reads whether a creation runs (the owner calls it when that changes).
    void refreshConfirm();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fieldsChanged();
    void applyColors();
    QString limitMessageFor(const QString &text) const;

    Options m_options;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_description = nullptr;
    QLabel *m_nameLimitLabel = nullptr;
    QLabel *m_descriptionLimitLabel = nullptr;
    QPushButton *m_confirm = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_nameRow = nullptr;
    QWidget *m_descriptionRow = nullptr;
    bool m_isNameLimit = false;
    bool m_isDescriptionLimit = false;
};

} // namespace murvane::Recordings
