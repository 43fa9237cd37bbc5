// The three lists of what the current team (the first of the user's teams) shares: notes, folders
// and templates. They share one frame: title, search field (2 characters or more filter at once,
// case-insensitively), a loading indicator while the first answer is awaited, the empty state, the
// rows, and the team's fetch each time the list comes on screen. Each row shows its owner's badge;
// folders and templates offer edit, move to personal and delete to those who may manage them.
#pragma once

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneNavigation/Destination.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace murvane {
class AuthorizedViewModel;
class FoldersViewModelImpl;
class Router;
class TeamsViewModel;
class TemplatesViewModel;
} // namespace murvane

namespace murvane::LibraryViews {

// Under 2 characters (spaces count) everything matches; otherwise a case-insensitive substring test.
bool teamSearchMatches(const QString &text, const QString &searchText);
// "59m", "1h 0m"; a duration that is not a number or negative reads "0m", a huge one is clamped.
QString teamDurationText(double seconds);
// "one_to_one" as "One To One".
QString kindBadgeText(Authorized::TemplateKind kind);

class TeamListFrame : public QWidget
{
    Q_OBJECT
public:
    struct Texts
    {
        QString titleKey;
        QString placeholderKey;
        QString emptySymbol;
        QString emptyTitleKey;
        QString emptySubtitleKey;
        int rowSpacing = 0;
    };

    TeamListFrame(Texts texts, TeamsViewModel *teams, Router *router, QWidget *parent = nullptr);

    const QString &searchText() const { return m_searchText; }
    // Rebuilds at once (tests, renders), or on the next turn.
    void refreshNow();
    void scheduleRebuild();

protected:
    virtual int itemCount() const = 0;
    virtual bool isLoading() const = 0;
    virtual QString searchedText(int index) const = 0;
    virtual QWidget *makeRow(int index) = 0;
    virtual void fetch(const QString &teamId) = 0;

    void showEvent(QShowEvent *event) override;

    QPointer<TeamsViewModel> m_teams;
    QPointer<Router> m_router;

private:
    void rebuild();

    Texts m_texts;
    QString m_searchText;
    QLineEdit *m_search = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QScrollArea> m_scroll;
    QList<QPointer<QWidget>> m_rows;
    bool m_rebuildPending = false;
    bool m_showsLoading = false;
    bool m_showsEmpty = false;
};

class TeamRecordingListView : public TeamListFrame
{
    Q_OBJECT
public:
    TeamRecordingListView(TeamsViewModel *teams, Router *router, QWidget *parent = nullptr);
    void select(const Authorized::RecordingPreview &recording);

protected:
    int itemCount() const override;
    bool isLoading() const override;
    QString searchedText(int index) const override;
    QWidget *makeRow(int index) override;
    void fetch(const QString &teamId) override;
};

class TeamFolderListView : public TeamListFrame
{
    Q_OBJECT
public:
    TeamFolderListView(TeamsViewModel *teams, FoldersViewModelImpl *folders, Router *router, QWidget *parent = nullptr);

    void open(const Authorized::Folder &folder);
    void edit(const Authorized::Folder &folder);
    void moveToPersonal(const Authorized::Folder &folder);
    void remove(const Authorized::Folder &folder);
    // The edit sheet: its form, and its two buttons.
    const std::optional<Authorized::Folder> &editingFolder() const { return m_editingFolder; }
    QString folderFormName;
    QString folderFormDescription;
    void saveEdit();
    void cancelEdit();

protected:
    int itemCount() const override;
    bool isLoading() const override;
    QString searchedText(int index) const override;
    QWidget *makeRow(int index) override;
    void fetch(const QString &teamId) override;

private:
    void showSheet();

    QPointer<FoldersViewModelImpl> m_folders;
    std::optional<Authorized::Folder> m_editingFolder;
    QPointer<QDialog> m_sheet;
};

class TeamTemplateListView : public TeamListFrame
{
    Q_OBJECT
public:
    TeamTemplateListView(TeamsViewModel *teams, TemplatesViewModel *templates, Router *router, QWidget *parent = nullptr);

    void select(const Authorized::Template &item);
    void edit(const Authorized::Template &item);
    void moveToPersonal(const Authorized::Template &item);
    void remove(const Authorized::Template &item);

protected:
    int itemCount() const override;
    bool isLoading() const override;
    QString searchedText(int index) const override;
    QWidget *makeRow(int index) override;
    void fetch(const QString &teamId) override;

private:
    QPointer<TemplatesViewModel> m_templates;
};

// The team list of a sidebar section (team notes, folders or templates); none for other sections.
QWidget *makeTeamSectionList(SidebarSection section, AuthorizedViewModel *graph, Router *router, QWidget *parent);

} // namespace murvane::LibraryViews
