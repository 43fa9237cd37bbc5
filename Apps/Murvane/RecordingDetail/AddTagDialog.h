// The add-tag card: a title, a caption, one text field kept within a length in user-perceived
// characters, the presenter's error line, and Cancel and Add. The text and the error live in a form
// state that the presenter owns and keeps between showings.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace murvane::RecordingDetail {

class AddTagFormState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    const std::optional<QString> &error() const { return m_error; }
    void setError(const std::optional<QString> &error);
    // Not empty once spaces and tabs are trimmed from both ends (line breaks count as text).
    bool isValid() const;

Q_SIGNALS:
    void textChanged();
    void errorChanged();

private:
    QString m_text;
    std::optional<QString> m_error;
};

class AddTagDialog : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        AddTagFormState *form = nullptr;
        int maxLength = 15;
        std::function<void()> onSubmit;
        std::function<void()> onCancel;
    };
    explicit AddTagDialog(Options options, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }

private:
    void syncFromForm();
    void edited(const QString &text);

    Options m_options;
    QPointer<AddTagFormState> m_form;
    QLineEdit *m_field;
    QLabel *m_error;
    QPushButton *m_cancel;
    QPushButton *m_add;
};

} // namespace murvane::RecordingDetail
