// An accessibility service for tests: trees of elements held in memory, with scripted failures.
#pragma once

#include "MurvanePlatform/Accessibility/Accessibility.h"

#include <QHash>
#include <QVariantMap>

#include <functional>
#include <mutex>

namespace murvane {

class FakeAccessibility final : public AccessibilityService
{
public:
    // Adds an element with its attributes (AX names to values); children are given by their paths.
    AccessibleElement addElement(const QString &path, const QVariantMap &attributes, const QStringList &children = {});
    void setApplication(qint32 pid, const QString &rootPath);
    void removeElement(const QString &path);
    // Every later read of the element answers with this status (success again clears it).
    void setStatus(const QString &path, AccessibilityStatus status);
    // Every later read answers with this status, for all elements.
    void setGlobalStatus(AccessibilityStatus status);
    // Called before each read (tests use it to move a fake clock).
    void setOnRead(std::function<void(const AccessibleElement &)> onRead);
    void setAttribute(const QString &path, const QString &name, const QVariant &value);

    std::optional<AccessibleElement> applicationElement(qint32 pid) override;
    AttributeValues copyAttributeValues(const AccessibleElement &element, const QStringList &names) override;
    void setMessagingTimeout(double seconds) override;
    // The reads and lookups answered so far.
    quint64 callCount() const;

    double messagingTimeout() const { return m_timeout; }

private:
    struct Element
    {
        QVariantMap attributes;
        QStringList children;
        std::optional<AccessibilityStatus> status;
    };
    mutable std::mutex m_mutex;
    QHash<QString, Element> m_elements;
    QHash<qint32, QString> m_applications;
    std::optional<AccessibilityStatus> m_globalStatus;
    std::function<void(const AccessibleElement &)> m_onRead;
    double m_timeout = 0;
    quint64 m_calls = 0;
};

} // namespace murvane
