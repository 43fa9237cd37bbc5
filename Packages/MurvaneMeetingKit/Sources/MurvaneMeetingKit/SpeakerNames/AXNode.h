// The accessibility nodes that speaker-name readers walk: a read budget shared by one walk, live
// nodes over the platform's accessibility service, and nodes replayed from a recorded JSON tree.
#pragma once

#include "MurvanePlatform/Accessibility/Accessibility.h"
#include "MurvanePlatform/Json/EnumTable.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace murvane {

enum class AXReadFailure { timeout, apiDisabled, budget };

// Bounds the platform reads of one walk; the first failure spends it until the next reset.
class AXReadBudget
{
public:
    explicit AXReadBudget(qint64 limit)
        : limit(limit)
    {
    }
    void reset(qint64 newLimit)
    {
        limit = newLimit;
        reads = 0;
        failure.reset();
    }

    qint64 limit = 0;
    qint64 reads = 0;
    std::optional<AXReadFailure> failure;
};

class AXNode;
using AXNodePtr = std::shared_ptr<AXNode>;

class AXNode
{
public:
    virtual ~AXNode() = default;
    virtual std::optional<QString> role() = 0;
    virtual std::optional<QString> subrole() = 0;
    virtual std::optional<QString> identifier() = 0;
    virtual std::optional<QString> domIdentifier() = 0;
    virtual QStringList domClassList() = 0;
    virtual std::optional<QString> title() = 0;
    virtual std::optional<QString> description() = 0;
    virtual std::optional<QString> value() = 0;
    virtual QList<AXNodePtr> children() = 0;
    // False while the children list was cut short by a spent budget; children() then goes on
    // making the rest once the budget is reset (so a long search can continue in a later poll).
    virtual bool childrenComplete() const { return true; }
    // A new node for the same element with freshly read attributes, or nothing.
    virtual AXNodePtr refreshed() = 0;
};

class LiveAXNode final : public AXNode, public std::enable_shared_from_this<LiveAXNode>
{
public:
    // Reads the base attributes; nothing when that read yields nothing.
    static std::shared_ptr<LiveAXNode> make(const AccessibleElement &element, std::shared_ptr<AXReadBudget> budget,
                                            AccessibilityService &service = AccessibilityService::shared());
    static std::shared_ptr<LiveAXNode> make(qint32 pid, std::shared_ptr<AXReadBudget> budget,
                                            AccessibilityService &service = AccessibilityService::shared());

    // One budgeted batch read: nothing when the budget is spent or the call failed; an empty map
    // when the answer does not fit the names; else the values, without the slots not filled.
    [[nodiscard]] static std::optional<QVariantMap> readAttributes(const QStringList &names,
                                                                   const AccessibleElement &element,
                                                                   AXReadBudget &budget, AccessibilityService &service);

    std::optional<QString> role() override { return text(m_attributes, QStringLiteral("AXRole")); }
    std::optional<QString> subrole() override { return text(m_attributes, QStringLiteral("AXSubrole")); }
    std::optional<QString> identifier() override { return text(m_attributes, QStringLiteral("AXIdentifier")); }
    std::optional<QString> domIdentifier() override { return text(m_attributes, QStringLiteral("AXDOMIdentifier")); }
    QStringList domClassList() override;
    std::optional<QString> title() override;
    std::optional<QString> description() override;
    std::optional<QString> value() override;
    QList<AXNodePtr> children() override;
    bool childrenComplete() const override { return m_childrenComplete; }
    AXNodePtr refreshed() override;

    const AccessibleElement &element() const { return m_element; }

private:
    LiveAXNode(AccessibleElement element, std::shared_ptr<AXReadBudget> budget, AccessibilityService &service,
               QVariantMap attributes);
    static std::optional<QString> text(const QVariantMap &attributes, const QString &name);
    const QVariantMap &contentAttributes();

    AccessibleElement m_element;
    std::shared_ptr<AXReadBudget> m_budget;
    AccessibilityService &m_service;
    QVariantMap m_attributes;
    std::optional<QVariantMap> m_titleAttribute;
    std::optional<QVariantMap> m_contentAttributes;
    std::optional<QList<AXNodePtr>> m_children;
    qsizetype m_nextChild = 0; // the next child element to make
    bool m_childrenComplete = false;
};

// A recorded tree, decoded from JSON; counts the uses of its text attributes.
class FixtureAXNode final : public AXNode, public std::enable_shared_from_this<FixtureAXNode>
{
public:
    static std::shared_ptr<FixtureAXNode> decode(const json::Decoder &decoder);
    // Throws json::DecodingError for a document that does not describe a node.
    static std::shared_ptr<FixtureAXNode> fromJson(const QByteArray &json);

    std::optional<QString> role() override { return m_role; }
    std::optional<QString> subrole() override { return m_subrole; }
    std::optional<QString> identifier() override { return m_identifier; }
    std::optional<QString> domIdentifier() override { return m_domIdentifier; }
    QStringList domClassList() override { return m_domClassList; }
    std::optional<QString> title() override
    {
        ++titleReads;
        return m_storedTitle;
    }
    std::optional<QString> description() override
    {
        ++descriptionReads;
        return m_storedDescription;
    }
    std::optional<QString> value() override
    {
        ++valueReads;
        return m_storedValue;
    }
    QList<AXNodePtr> children() override;
    AXNodePtr refreshed() override { return shared_from_this(); }

    qint64 totalReads() const { return titleReads + descriptionReads + valueReads; }
    const QList<std::shared_ptr<FixtureAXNode>> &storedChildren() const { return m_storedChildren; }

    qint64 titleReads = 0;
    qint64 descriptionReads = 0;
    qint64 valueReads = 0;

private:
    std::optional<QString> m_role;
    std::optional<QString> m_subrole;
    std::optional<QString> m_identifier;
    std::optional<QString> m_domIdentifier;
    QStringList m_domClassList;
    std::optional<QString> m_storedTitle;
    std::optional<QString> m_storedDescription;
    std::optional<QString> m_storedValue;
    QList<std::shared_ptr<FixtureAXNode>> m_storedChildren;
};

MURVANE_ENUM_TABLE(AXReadFailure, {AXReadFailure::timeout, "timeout"}, {AXReadFailure::apiDisabled, "api_disabled"},
                   {AXReadFailure::budget, "budget"})

} // namespace murvane
