// Live accessibility nodes read through a budget, and recorded trees replayed from JSON.
#include "MurvaneMeetingKit/SpeakerNames/AXNode.h"

namespace murvane {
namespace axnode_detail {

const QStringList &baseGroup()
{
    static const QStringList names{QStringLiteral("AXRole"),         QStringLiteral("AXSubrole"),
                                   QStringLiteral("AXIdentifier"),   QStringLiteral("AXDOMIdentifier"),
                                   QStringLiteral("AXDOMClassList"), QStringLiteral("AXChildren")};
    return names;
}

} // namespace axnode_detail

std::optional<QVariantMap> LiveAXNode::readAttributes(const QStringList &names, const AccessibleElement &element,
                                                      AXReadBudget &budget, AccessibilityService &service)
{
    if (budget.failure)
        return std::nullopt;
    if (budget.reads >= budget.limit) {
        budget.failure = AXReadFailure::budget;
        return std::nullopt;
    }
    ++budget.reads;
    const AttributeValues read = service.copyAttributeValues(element, names);
    switch (read.status) {
    case AccessibilityStatus::apiDisabled: budget.failure = AXReadFailure::apiDisabled; return std::nullopt;
    case AccessibilityStatus::cannotComplete: budget.failure = AXReadFailure::timeout; return std::nullopt;
    case AccessibilityStatus::failure: return std::nullopt;
    case AccessibilityStatus::success: break;
    }
    QVariantMap values;
    if (read.values.size() != names.size())
        return values;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (read.values[i].isValid())
            values.insert(names[i], read.values[i]);
    return values;
}

LiveAXNode::LiveAXNode(AccessibleElement element, std::shared_ptr<AXReadBudget> budget, AccessibilityService &service,
                       QVariantMap attributes)
    : m_element(std::move(element))
    , m_budget(std::move(budget))
    , m_service(service)
    , m_attributes(std::move(attributes))
{
}

std::shared_ptr<LiveAXNode> LiveAXNode::make(const AccessibleElement &element, std::shared_ptr<AXReadBudget> budget,
                                             AccessibilityService &service)
{
    std::optional<QVariantMap> attributes = readAttributes(axnode_detail::baseGroup(), element, *budget, service);
    if (!attributes)
        return nullptr;
    return std::shared_ptr<LiveAXNode>(new LiveAXNode(element, std::move(budget), service, std::move(*attributes)));
}

std::shared_ptr<LiveAXNode> LiveAXNode::make(qint32 pid, std::shared_ptr<AXReadBudget> budget,
                                             AccessibilityService &service)
{
    const std::optional<AccessibleElement> application = service.applicationElement(pid);
    if (!application)
        return nullptr;
    return make(*application, std::move(budget), service);
}

std::optional<QString> LiveAXNode::text(const QVariantMap &attributes, const QString &name)
{
    const auto found = attributes.constFind(name);
    if (found == attributes.constEnd() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

QStringList LiveAXNode::domClassList()
{
    const QVariant classes = m_attributes.value(QStringLiteral("AXDOMClassList"));
    return classes.typeId() == QMetaType::QStringList ? classes.toStringList() : QStringList();
}

std::optional<QString> LiveAXNode::title()
{
    if (!m_titleAttribute)
        m_titleAttribute
                = readAttributes({QStringLiteral("AXTitle")}, m_element, *m_budget, m_service).value_or(QVariantMap());
    return text(*m_titleAttribute, QStringLiteral("AXTitle"));
}

const QVariantMap &LiveAXNode::contentAttributes()
{
    if (!m_contentAttributes)
        m_contentAttributes = readAttributes({QStringLiteral("AXDescription"), QStringLiteral("AXValue")}, m_element,
                                             *m_budget, m_service)
                                      .value_or(QVariantMap());
    return *m_contentAttributes;
}

std::optional<QString> LiveAXNode::description()
{
    return text(contentAttributes(), QStringLiteral("AXDescription"));
}

std::optional<QString> LiveAXNode::value()
{
    return text(contentAttributes(), QStringLiteral("AXValue"));
}

QList<AXNodePtr> LiveAXNode::children()
{
    if (m_childrenComplete)
        return *m_children;
    if (!m_children)
        m_children.emplace();
    const QVariant elements = m_attributes.value(QStringLiteral("AXChildren"));
    if (elements.userType() != qMetaTypeId<QList<AccessibleElement>>()) {
        m_childrenComplete = true;
        return *m_children;
    }
    const QList<AccessibleElement> childElements = elements.value<QList<AccessibleElement>>();
    while (m_nextChild < childElements.size()) {
        if (m_budget->failure)
            return *m_children; // cut short; continued after the budget is reset
        const qsizetype index = m_nextChild;
        auto node = make(childElements[index], m_budget, m_service);
        // A child whose read failed with the budget is tried again later; one the platform could
        // not read is left out.
        if (!node && m_budget->failure)
            return *m_children;
        ++m_nextChild;
        if (node)
            m_children->append(std::move(node));
    }
    m_childrenComplete = true;
    return *m_children;
}

AXNodePtr LiveAXNode::refreshed()
{
    return make(m_element, m_budget, m_service);
}

std::shared_ptr<FixtureAXNode> FixtureAXNode::decode(const json::Decoder &decoder)
{
    auto node = std::make_shared<FixtureAXNode>();
    node->m_role = decoder.optional<QString>(QStringLiteral("role"));
    node->m_subrole = decoder.optional<QString>(QStringLiteral("subrole"));
    node->m_identifier = decoder.optional<QString>(QStringLiteral("identifier"));
    node->m_domIdentifier = decoder.optional<QString>(QStringLiteral("dom_identifier"));
    node->m_domClassList = decoder.optional<QStringList>(QStringLiteral("dom_class_list")).value_or(QStringList());
    node->m_storedTitle = decoder.optional<QString>(QStringLiteral("title"));
    node->m_storedDescription = decoder.optional<QString>(QStringLiteral("description"));
    node->m_storedValue = decoder.optional<QString>(QStringLiteral("value"));
    const json::Decoder children = decoder.nested(QStringLiteral("children"));
    if (!children.isNull())
        for (const json::Decoder &child : children.elements())
            node->m_storedChildren.append(decode(child));
    return node;
}

std::shared_ptr<FixtureAXNode> FixtureAXNode::fromJson(const QByteArray &json)
{
    return decode(json::Decoder::parse(json));
}

QList<AXNodePtr> FixtureAXNode::children()
{
    return QList<AXNodePtr>(m_storedChildren.begin(), m_storedChildren.end());
}

} // namespace murvane
