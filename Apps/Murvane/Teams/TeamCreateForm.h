// The form that names a new team: a title, a line of explanation, the name field, and Cancel and
// Create. The name is sent without surrounding spaces and tabs; a blank name never leaves the form.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLineEdit;

namespace murvane {

class TeamsViewModel;

class TeamCreateFormView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int formWidth = 360;

    TeamCreateFormView(TeamsViewModel &teamsViewModel, std::function<void()> onCreated, std::function<void()> dismiss,
                       QWidget *parent = nullptr);

    // The typed name without leading and trailing spaces and tabs (line breaks stay).
    static QString trimmedName(const QString &typed);

    // Sends the trimmed name unless it is blank (Return and the create button both run it).
    void create();

    // Shows the form as a modal dialog over the window; it closes once the team exists.
    static QWidget *present(QWidget *window, TeamsViewModel &teamsViewModel);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QPointer<TeamsViewModel> m_teams;
    std::function<void()> m_onCreated;
    std::function<void()> m_dismiss;
    QLineEdit *m_name = nullptr;
    QAbstractButton *m_create = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

} // namespace murvane
