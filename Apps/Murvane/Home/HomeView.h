// The Home tab of the signed-in window: one centred column of at most 680 inside a scroll view.
// While the setup shows its welcome, the column is the welcome checklist alone; otherwise the date
// and greeting come first, then the setup's bar when it has one, then the content. It keeps the
// clock the sections read, which stands still while the window is hidden or minimised.
#pragma once

#include "Murvane/Home/HomeSetupModel.h"

#include <QDateTime>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace murvane {

class TemplatesViewModel;

namespace Home {

class WelcomeChecklist;

class HomeView : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 680;
    static constexpr double clockInterval = 60;

    struct Options
    {
        HomeSetupModel *setupModel = nullptr;
        Profile::Model *profile = nullptr;
        Recordings::ViewModel *recordings = nullptr;
        // The step actions: permissions, calendar, first recording, integration.
        std::function<void(HomeSetupStep)> performSetupStep;
    };

    explicit HomeView(Options options, QWidget *parent = nullptr);
    ~HomeView() override;

    const QDateTime &now() const { return m_now; }
    QWidget *column() const { return m_column; }
    WelcomeChecklist *welcomeChecklist() const { return m_checklist; }
    QLabel *greetingLabel() const { return m_greeting; }
    QLabel *dateLabel() const { return m_date; }
    // What the "Open Home" event says of the page now.
    bool isHomeEmpty() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void tick();
    void updateHeader();
    bool isWindowShown() const;

    Options m_options;
    QDateTime m_now;
    QWidget *m_page = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    WelcomeChecklist *m_checklist = nullptr;
    QLabel *m_date = nullptr;
    QLabel *m_greeting = nullptr;
    std::optional<quint64> m_clock;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace Home
} // namespace murvane
