// When the environment names a file in MURVANE_FIRST_FRAME_MARK (the start-up benchmark does), the
// time of the first frame that shows the signed-in window is appended to it once that frame is on
// the screen: "<seconds since the epoch> <peak resident KiB> <resident KiB> <widgets>". Nothing is
// written otherwise. A third line, "steps <name>=<seconds since the epoch> ...", holds the times
// of the start's steps up to that frame, in the order they were taken.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QEvent;

namespace murvane {

class MurvaneApp;

class FirstFrameMark : public QObject
{
public:
    static void installIfAsked(MurvaneApp *window);
    // Takes the time of a step of the start (a name without spaces) when the mark is asked for.
    static void step(const char *name);

private:
    FirstFrameMark(MurvaneApp *window, QString path);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void watchSignedIn();
    void write();

    QPointer<MurvaneApp> m_window;
    QString m_path;
    bool m_written = false;
    bool m_windowPainted = false;
};

} // namespace murvane
