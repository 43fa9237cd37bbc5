// A plain main window of the right size until the signed-in window takes its place: it shows
// whether someone is signed in and the router's section.
#pragma once

#include <QWidget>

class QLabel;

namespace murvane {

class GlobalViewModel;

class PlaceholderMainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderMainWindow(GlobalViewModel &model, QWidget *parent = nullptr);

private:
    void refresh();

    GlobalViewModel &m_model;
    QLabel *m_title = nullptr;
    QLabel *m_detail = nullptr;
};

} // namespace murvane
