// The danger-zone dialog that deletes the signed-in user's account once the user has typed the
// confirmation word exactly.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace murvane {

class TrackableUser;

class ConfirmationDialog : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        // Sends the deletion and returns at once (the profile model's deleteUser()).
        std::function<void()> deleteUser;
        // Closes the sheet; called on a later turn of the event loop.
        std::function<void()> dismiss;
        // The signed-in user's analytics properties, or null.
        const TrackableUser *user = nullptr;
        // The presenter owns the typed text: it comes in and goes out.
        QString typedText;
        std::function<void(const QString &)> typedTextChanged;
    };

    explicit ConfirmationDialog(Options options, QWidget *parent = nullptr);

    // The word of the current language; compared exactly (case and spaces count).
    static QString confirmationWord();
    bool matches() const;
    QLineEdit *field() const { return m_field; }

    void confirm();
    void cancel();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void scheduleDismiss();

    Options m_options;
    QLineEdit *m_field;
    QPushButton *m_delete;
    QPushButton *m_cancel;
};

} // namespace murvane
