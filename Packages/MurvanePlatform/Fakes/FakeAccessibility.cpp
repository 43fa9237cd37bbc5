// In-memory accessibility trees for tests.
#include "MurvanePlatform/Fakes/FakeAccessibility.h"

namespace murvane {

// Keeps elements in a table keyed by path, so a tree is just paths that name other paths. A read
// goes through copyAttributeValues, which runs the test's hook, settles the status and only then
// collects values. The setters here take the same mutex as the reads, so a test may change the
// tree while another thread reads it.
static const QString fakeAccessibilityService = QStringLiteral(":fake.1");

AccessibleElement FakeAccessibility::addElement(const QString &path, const QVariantMap &attributes,
                                                const QStringList &children)
{
    std::lock_guard lock(m_mutex);
    // Adding a path again replaces the whole element and clears a status set before. Child paths
    // aren't checked: a child never added is still listed, and reading it gives failure.
    m_elements.insert(path, Element{attributes, children, std::nullopt});
    return {fakeAccessibilityService, path};
}

void FakeAccessibility::setApplication(qint32 pid, const QString &rootPath)
{
    std::lock_guard lock(m_mutex);
    m_applications.insert(pid, rootPath);
}

void FakeAccessibility::removeElement(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_elements.remove(path);
}

void FakeAccessibility::setStatus(const QString &path, AccessibilityStatus status)
{
    std::lock_guard lock(m_mutex);
    auto found = m_elements.find(path);
    if (found != m_elements.end())
        found->status = status == AccessibilityStatus::success ? std::nullopt : std::optional(status);
}

void FakeAccessibility::setGlobalStatus(AccessibilityStatus status)
{
    std::lock_guard lock(m_mutex);
    m_globalStatus = status == AccessibilityStatus::success ? std::nullopt : std::optional(status);
}

void FakeAccessibility::setOnRead(std::function<void(const AccessibleElement &)> onRead)
{
    std::lock_guard lock(m_mutex);
    m_onRead = std::move(onRead);
}

void FakeAccessibility::setAttribute(const QString &path, const QString &name, const QVariant &value)
{
    std::lock_guard lock(m_mutex);
    auto found = m_elements.find(path);
    if (found != m_elements.end())
        found->attributes.insert(name, value);
}

std::optional<AccessibleElement> FakeAccessibility::applicationElement(qint32 pid)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_applications.constFind(pid);
    if (found == m_applications.constEnd())
        return std::nullopt;
    return AccessibleElement{fakeAccessibilityService, *found};
}

AttributeValues FakeAccessibility::copyAttributeValues(const AccessibleElement &element, const QStringList &names)
{
    std::function<void(const AccessibleElement &)> onRead;
    {
        std::lock_guard lock(m_mutex);
        onRead = m_onRead;
    }
    // Runs with the mutex released, so the hook may call setAttribute or setStatus, and this same
    // read already sees the change.
    if (onRead)
        onRead(element);
    std::lock_guard lock(m_mutex);
    ++m_calls;
    // The global status wins over everything, even a missing element; an element's own status
    // comes last.
    if (m_globalStatus)
        return {*m_globalStatus, {}};
    const auto found = m_elements.constFind(element.path);
    if (found == m_elements.constEnd())
        return {AccessibilityStatus::failure, {}};
    if (found->status)
        return {*found->status, {}};
    AttributeValues result{AccessibilityStatus::success, {}};
    // Gives one value per name, in the order asked; an unknown name yields an invalid QVariant, so
    // positions still match.
    for (const QString &name : names) {
        if (name == QLatin1String("AXChildren")) {
            // An AXChildren value set as an attribute overrides the child paths, which lets a test
            // return a malformed or different list.
            if (found->attributes.contains(name)) {
                result.values.append(found->attributes.value(name));
                continue;
            }
            QList<AccessibleElement> children;
            for (const QString &child : found->children)
                children.append({fakeAccessibilityService, child});
            result.values.append(QVariant::fromValue(children));
        } else {
            result.values.append(found->attributes.value(name));
        }
    }
    return result;
}

void FakeAccessibility::setMessagingTimeout(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_timeout = seconds;
}

quint64 FakeAccessibility::callCount() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

} // namespace murvane
