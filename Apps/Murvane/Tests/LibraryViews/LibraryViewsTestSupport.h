// The library lists' tests: the window's sealed world (theme, fake clock and scheduler, analytics
// captured, images kept under the build folder) with the signed-in client against the loopback
// backend, a recording toast presenter, and folder, template and recap answers made to order.
#pragma once

#include "../Library/LibraryTestSupport.h"
#include "../Support/WindowTestFixture.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneNavigation/Router.h"
#include <MurvaneTestSupport/HttpServer.h>

#include <QJsonArray>
#include <QMenu>

namespace murvane::test {

class LibraryViewsTest : public WindowTest
{
protected:
    LibraryViewsTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        clock.setNow(QDateTime(QDate(2026, 3, 18), QTime(15, 0)));
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
    }
    ~LibraryViewsTest() override { QLocale::setDefault(QLocale::c()); }

    void save(QWidget &widget, const QString &name, bool dark)
    {
        widget.show();
        QCoreApplication::processEvents();
        renderWidget(widget, QStringLiteral("library-") + name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
    }

    QStringList toastTitles() const
    {
        QStringList titles;
        for (const auto &toast : toasts->toasts)
            titles << toast.title;
        return titles;
    }

    QList<HttpRequest> requestsOf(const QByteArray &method) const
    {
        QList<HttpRequest> found;
        for (const HttpRequest &request : server.requests())
            if (request.method == method)
                found.append(request);
        return found;
    }

    // A menu as a table: each entry's text ("-" for a divider, "Name >" for a submenu with its
    // entries after it, indented).
    static QStringList menuTable(const QMenu *menu, const QString &indent = {})
    {
        QStringList rows;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator()) {
                rows << indent + QStringLiteral("-");
            } else if (action->menu()) {
                rows << indent + action->text() + QStringLiteral(" >");
                rows << menuTable(action->menu(), indent + QStringLiteral("  "));
            } else {
                rows << indent + action->text();
            }
        }
        return rows;
    }

    static QAction *menuAction(const QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
            if (action->menu())
                if (QAction *inner = menuAction(action->menu(), text))
                    return inner;
        }
        return nullptr;
    }

    // Runs what the shared scheduler holds for `seconds` and lets answers arrive.
    void advance(double seconds)
    {
        scheduler.advance(seconds);
        recordingsDrainEvents();
    }

    HttpServer server;
    Authorized::Client client{{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr};
    std::shared_ptr<RecordingToastPresenter> toasts = std::make_shared<RecordingToastPresenter>();
    Router router;
};

inline QJsonObject teamSummaryObject(const QString &id, const QString &name)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("role"), QStringLiteral("admin")}};
}

} // namespace murvane::test
