// The desktop workspace of the tests.
#include "MurvanePlatform/Fakes/FakeWorkspace.h"

namespace murvane {

bool FakeWorkspace::openUrl(const QUrl &url)
{
    std::lock_guard lock(m_mutex);
    // The attempt is recorded even when the fake is set to fail, so a test can check what was
    // tried.
    m_opened.append({url, std::nullopt});
    return m_openSucceeds;
}

bool FakeWorkspace::openUrlWithApplication(const QUrl &url, const QString &applicationId)
{
    std::lock_guard lock(m_mutex);
    // An application that is not installed fails before anything is recorded, whatever
    // setOpenSucceeds() said.
    if (!m_applications.contains(applicationId))
        return false;
    m_opened.append({url, applicationId});
    return m_openSucceeds;
}

std::optional<QString> FakeWorkspace::defaultApplicationId(const QUrl &url) const
{
    // No lock is taken here: the method called takes it, and locking the non-recursive mutex twice
    // on one thread must not happen.
    return defaultApplicationIdForMimeType(mimeTypeFor(url));
}

std::optional<QString> FakeWorkspace::defaultApplicationIdForMimeType(const QString &mimeType) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_handlers.constFind(mimeType);
    // The id is copied into the result under the lock. It need not be among the installed
    // applications.
    return it == m_handlers.constEnd() ? std::nullopt : std::optional(*it);
}

QStringList FakeWorkspace::applicationIdsForMimeType(const QString &mimeType) const
{
    std::lock_guard lock(m_mutex);
    // A type that was never set gives an empty list.
    return m_mimeApplications.value(mimeType);
}

bool FakeWorkspace::hasApplication(const QString &applicationId) const
{
    std::lock_guard lock(m_mutex);
    return m_applications.contains(applicationId);
}

bool FakeWorkspace::isAccessibilityEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_accessibilityEnabled;
}

QString FakeWorkspace::findExecutable(const QString &program) const
{
    std::lock_guard lock(m_mutex);
    // The path is made up and nothing on disk is checked: a listed "tool" gives "/usr/bin/tool",
    // an unlisted one an empty string.
    return m_executables.contains(program) ? QStringLiteral("/usr/bin/") + program : QString();
}

bool FakeWorkspace::startDetached(const QString &program, const QStringList &arguments)
{
    std::lock_guard lock(m_mutex);
    // The program comes first, then its arguments: "tool" with {"-a", "b"} is recorded as {"tool",
    // "-a", "b"}. The start succeeds even for a program findExecutable() would not find.
    m_started.append(QStringList{program} + arguments);
    return true;
}

void FakeWorkspace::setOpenSucceeds(bool succeeds)
{
    std::lock_guard lock(m_mutex);
    m_openSucceeds = succeeds;
}
void FakeWorkspace::setApplications(const QStringList &installed)
{
    std::lock_guard lock(m_mutex);
    // Replaces the whole list, so an application left out counts as uninstalled from the next call
    // on.
    m_applications = installed;
}
void FakeWorkspace::setHandler(const QString &mimeType, const QString &applicationId)
{
    std::lock_guard lock(m_mutex);
    // One handler per type: a second call for the same type replaces the first.
    m_handlers.insert(mimeType, applicationId);
}
void FakeWorkspace::setMimeTypeApplications(const QString &mimeType, const QStringList &applicationIds)
{
    std::lock_guard lock(m_mutex);
    // Kept apart from the handlers, so setting this list does not give the type a default
    // application.
    m_mimeApplications.insert(mimeType, applicationIds);
}
void FakeWorkspace::setExecutables(const QStringList &programs)
{
    std::lock_guard lock(m_mutex);
    m_executables = programs;
}
void FakeWorkspace::setAccessibilityEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_accessibilityEnabled = enabled;
}

QList<FakeWorkspace::Opened> FakeWorkspace::opened() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so later opens do not show up in a list already fetched.
    return m_opened;
}

QList<QStringList> FakeWorkspace::started() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

} // namespace murvane
