// The settings tests' world: the window fixture, a root on one category and the events it records.
#pragma once

#include "../Support/WindowTestFixture.h"

#include "Murvane/Settings/SettingsPages.h"
#include "Murvane/Settings/SettingsRootView.h"

#include <memory>

namespace murvane::test {

class SettingsTest : public WindowTest
{
protected:
    // Events of one family with one display name, in order.
    QList<QVariantMap> eventsWithInfo(const QString &event, const QString &info) const
    {
        QList<QVariantMap> found;
        for (const QVariantMap &properties : eventsNamed(event)) {
            if (properties.value(QStringLiteral("meta.info")).toString() == info)
                found.append(properties);
        }
        return found;
    }
    QList<QVariantMap> configuration(const QString &info) const
    {
        return eventsWithInfo(QStringLiteral("app_configuration"), info);
    }

    // The settings window on a category with the application's pages, signed out.
    static std::unique_ptr<Settings::RootView> makeRoot(Settings::Category category, PermissionState *permission = nullptr)
    {
        auto root = std::make_unique<Settings::RootView>(Settings::RootView::Options{
            .selectedTab = category,
            .notificationsPermission = permission,
            .viewModelEnvironment = {.user = [] { return std::optional<Authorized::MurvaneUser>(); }},
            .pages = Settings::defaultPages(),
            .buildText = QStringLiteral("test • v1")});
        root->resize(900, 700);
        root->show();
        return root;
    }

    template<typename T>
    static T *find(QWidget &root, const char *name)
    {
        return root.findChild<T *>(QString::fromLatin1(name));
    }
};

} // namespace murvane::test
