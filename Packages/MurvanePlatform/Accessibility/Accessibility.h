// Reading other applications' accessibility trees: the interface the speaker-name readers call and
// its Linux implementation over AT-SPI on the accessibility bus.
#pragma once

#include "MurvanePlatform/Shared/SharedService.h"

#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace murvane {

// One accessible object of another application: its connection on the accessibility bus and its
// object path.
struct AccessibleElement
{
    QString service;
    QString path;
    friend bool operator==(const AccessibleElement &, const AccessibleElement &) = default;
};

enum class AccessibilityStatus {
    success,
    apiDisabled, // no accessibility bus, or it went away
    cannotComplete, // a call ran into the messaging time-out
    failure, // the element is gone, or any other error
};

// The outcome of reading several attributes of one element. `values` has one slot per name asked
// for; a slot the element could not fill holds an invalid QVariant. Texts are QString, class lists
// QStringList, children QList<AccessibleElement>.
struct AttributeValues
{
    AccessibilityStatus status = AccessibilityStatus::failure;
    QVariantList values;
};

class AccessibilityService
{
public:
    virtual ~AccessibilityService() = default;

    // The application element of a process, or nothing when the process shows none.
    virtual std::optional<AccessibleElement> applicationElement(qint32 pid) = 0;
    // Reads the named attributes ("AXRole", "AXSubrole", "AXIdentifier", "AXDOMIdentifier",
    // "AXDOMClassList", "AXChildren", "AXTitle", "AXDescription", "AXValue") in one request.
    virtual AttributeValues copyAttributeValues(const AccessibleElement &element, const QStringList &names) = 0;
    // Bounds every later call of the process.
    virtual void setMessagingTimeout(double seconds) = 0;

    static AccessibilityService &shared();
    static void setShared(AccessibilityService *service);
};

using ScopedAccessibility = ScopedService<AccessibilityService>;

// AT-SPI over D-Bus. The accessibility bus address comes from org.a11y.Bus on the session bus.
// Attributes are read one call each (never Properties.GetAll, which crashes Qt 6.4 applications),
// every call bounded by the messaging time-out. Roles are named "AX" + the AT-SPI role name in
// upper camel case ("list item" -> "AXListItem"); editable texts are "AXTextField" (entry, password
// text) and "AXTextArea" (text). DOM identifier and classes come from the object attributes "id" and
// "class", the identifier from "AccessibleId", the value from the text interface.
class AtSpiAccessibility final : public AccessibilityService
{
public:
    AtSpiAccessibility();
    // Over a given accessibility bus (a peer connection) instead of the one org.a11y.Bus names.
    explicit AtSpiAccessibility(const QDBusConnection &accessibilityBus);
    ~AtSpiAccessibility() override;

    std::optional<AccessibleElement> applicationElement(qint32 pid) override;
    AttributeValues copyAttributeValues(const AccessibleElement &element, const QStringList &names) override;
    void setMessagingTimeout(double seconds) override;

    // The AX-style name of an AT-SPI role name.
    static QString roleName(const QString &atSpiRoleName);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace murvane

Q_DECLARE_METATYPE(murvane::AccessibleElement)
