// The signed-in window's middle column: the list of the sidebar section chosen, made afresh each
// time the section is entered. Leaving a section forgets its remembered scroll place; entering one
// refreshes its model.
#pragma once

#include "Murvane/NotesList/RecordingListView.h"

#include "MurvaneNavigation/Destination.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace murvane::NotesList {

class ContentListView : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        Router *router = nullptr;
        // What the recordings list is made with (its folder comes from the router).
        RecordingListView::Options recordings;
        // The list of another section (its own subsystem's view); nothing leaves the column empty.
        std::function<QWidget *(SidebarSection section, QWidget *parent)> makeSectionList;
        // Refreshes the model of a section entered (folders, templates, recaps, calendar, chat).
        std::function<void(SidebarSection section)> refreshSection;
        // The calendar agenda forgets the day it was scrolled to.
        std::function<void()> forgetCalendarScrollDay;
    };

    explicit ContentListView(Options options, QWidget *parent = nullptr);

    RecordingListView *recordingList() const { return qobject_cast<RecordingListView *>(m_current.data()); }

private:
    void sectionChanged();
    void showList();

    Options m_options;
    SidebarSection m_section = SidebarSection::home;
    QPointer<QWidget> m_current;
};

} // namespace murvane::NotesList
