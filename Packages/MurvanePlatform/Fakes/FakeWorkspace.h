// A desktop workspace for tests: it records what was opened and started.
#pragma once

#include "MurvanePlatform/Workspace/Workspace.h"

#include <QHash>

#include <mutex>

namespace murvane {

// Test double: records what was opened and started; answers are set by the test. Thread-safe.
class FakeWorkspace final : public Workspace
{
public:
    bool openUrl(const QUrl &url) override;
    bool openUrlWithApplication(const QUrl &url, const QString &applicationId) override;
    std::optional<QString> defaultApplicationId(const QUrl &url) const override;
    std::optional<QString> defaultApplicationIdForMimeType(const QString &mimeType) const override;
    QStringList applicationIdsForMimeType(const QString &mimeType) const override;
    bool hasApplication(const QString &applicationId) const override;
    bool isAccessibilityEnabled() const override;
    QString findExecutable(const QString &program) const override;
    bool startDetached(const QString &program, const QStringList &arguments) override;

    // Settings of the fake.
    void setOpenSucceeds(bool succeeds);
    // Decides both hasApplication() and whether openUrlWithApplication() is accepted. Empty until
    // set, so by default no application is installed.
    void setApplications(const QStringList &installed);
    void setHandler(const QString &mimeType, const QString &applicationId);
    // Returned in the order given; does not change the default set with setHandler().
    void setMimeTypeApplications(const QString &mimeType, const QStringList &applicationIds);
    // Bare program names, matched exactly and case-sensitively against what findExecutable() is
    // asked for.
    void setExecutables(const QStringList &programs);
    void setAccessibilityEnabled(bool enabled);

    // One recorded open. The applicationId is empty for openUrl() and set for
    // openUrlWithApplication().
    struct Opened
    {
        QUrl url;
        std::optional<QString> applicationId;
    };
    // In call order, including opens that reported failure because of setOpenSucceeds(false).
    QList<Opened> opened() const;
    // One list per startDetached() call, with the program as its first element.
    QList<QStringList> started() const;

private:
    // Mutable so that the const getters can lock it. It guards all the members below.
    mutable std::mutex m_mutex;
    // Sets only what the open calls return, not whether they are recorded.
    bool m_openSucceeds = true;
    bool m_accessibilityEnabled = false;
    QStringList m_applications;
    QHash<QString, QString> m_handlers;
    QHash<QString, QStringList> m_mimeApplications;
    QStringList m_executables;
    QList<Opened> m_opened;
    QList<QStringList> m_started;
};

} // namespace murvane
