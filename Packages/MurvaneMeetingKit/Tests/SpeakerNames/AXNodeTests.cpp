// Accessibility nodes: the read budget, live nodes over the fake service, recorded trees.
#include "MurvaneMeetingKit/SpeakerNames/AXNode.h"

#include "MurvanePlatform/Fakes/FakeAccessibility.h"

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// The role is inserted last, so it replaces an AXRole that the extra attributes already hold. The
// map is taken by value, and the caller's own copy stays as it was.
QVariantMap axRole(const char *role, QVariantMap more = {})
{
    more.insert(QStringLiteral("AXRole"), QString::fromUtf8(role));
    return more;
}

} // namespace

// Making a live node costs one read for its base attributes, so a limit of zero yields no node at
// all. The refusal comes before the service is called and is recorded as a failure, not counted as
// a read.
TEST(AXReadBudget, LimitZeroMakesNoNode)
{
    FakeAccessibility service;
    const auto root = service.addElement("/root", axRole("AXApplication"));
    auto budget = std::make_shared<AXReadBudget>(0);
    EXPECT_FALSE(LiveAXNode::make(root, budget, service));
    EXPECT_EQ(budget->reads, 0);
    EXPECT_EQ(budget->failure, AXReadFailure::budget);
    EXPECT_EQ(service.callCount(), 0u);
    // A reset gives the same budget object a new limit and lifts the recorded failure. The count
    // then stands at 1, for the root alone.
    budget->reset(5);
    EXPECT_TRUE(LiveAXNode::make(root, budget, service));
    EXPECT_EQ(budget->reads, 1);
}

// One read pays for the root's base attributes and nothing more. Everything asked for afterwards
// comes back empty, although the service does hold a title and a child.
TEST(AXReadBudget, LimitOneReadsOnlyTheRoot)
{
    FakeAccessibility service;
    service.addElement("/child", axRole("AXButton"));
    const auto root = service.addElement("/root", axRole("AXApplication", {{"AXTitle", "Zoom"}}), {"/child"});
    auto budget = std::make_shared<AXReadBudget>(1);
    auto node = LiveAXNode::make(root, budget, service);
    ASSERT_TRUE(node);
    // The role arrived with the read that made the node, so it is still there once the budget is
    // used up.
    EXPECT_EQ(node->role(), QStringLiteral("AXApplication"));
    EXPECT_EQ(node->title(), std::nullopt);
    EXPECT_EQ(budget->failure, AXReadFailure::budget);
    // Asking again does not retry: the call count checked below stays at 1. Children come back
    // empty too, since making a child node would need a read of its own.
    EXPECT_EQ(node->title(), std::nullopt);
    EXPECT_TRUE(node->children().isEmpty());
    EXPECT_EQ(service.callCount(), 1u);
}

// A timeout ends the walk for all nodes that share the budget, not just for the node that met it,
// so one hanging application cannot cost a timeout per element.
TEST(AXReadBudget, TimeoutSpendsTheWalk)
{
    FakeAccessibility service;
    service.addElement("/a", axRole("AXGroup", {{"AXTitle", "A"}}));
    service.addElement("/b", axRole("AXGroup", {{"AXTitle", "B"}}));
    const auto root = service.addElement("/root", axRole("AXApplication"), {"/a", "/b"});
    auto budget = std::make_shared<AXReadBudget>(100);
    auto node = LiveAXNode::make(root, budget, service);
    const auto children = node->children();
    ASSERT_EQ(children.size(), 2);
    // The children have to be made while the service still answers; otherwise the timeout would
    // hit their base reads instead of the title read under test.
    service.setGlobalStatus(AccessibilityStatus::cannotComplete);
    EXPECT_EQ(children[0]->title(), std::nullopt);
    EXPECT_EQ(budget->failure, AXReadFailure::timeout);
    const quint64 calls = service.callCount();
    service.setGlobalStatus(AccessibilityStatus::success);
    // The service answers again, but the failure stays on the shared budget. The sibling's title
    // and the root's refresh are both refused without a call.
    EXPECT_EQ(children[1]->title(), std::nullopt);
    EXPECT_FALSE(node->refreshed());
    EXPECT_EQ(service.callCount(), calls);
    // Root, two children and the title that timed out make 4. The timed-out read counts, the
    // refused ones after it do not.
    EXPECT_EQ(budget->reads, 4);
}

// An error on one element costs that element only, while a disabled accessibility API is recorded
// as a failure of the whole walk.
TEST(AXReadBudget, ApiDisabledAndOtherErrors)
{
    FakeAccessibility service;
    service.addElement("/gone", axRole("AXGroup"));
    service.addElement("/next", axRole("AXGroup"));
    const auto root = service.addElement("/root", axRole("AXApplication"), {"/gone", "/next"});
    auto budget = std::make_shared<AXReadBudget>(100);
    auto node = LiveAXNode::make(root, budget, service);
    // Set before children() is called, because that call is where the child nodes are read. The
    // failing child is left out and its sibling is still returned.
    service.setStatus("/gone", AccessibilityStatus::failure);
    const auto children = node->children();
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0]->role(), QStringLiteral("AXGroup"));
    EXPECT_FALSE(budget->failure);

    service.setGlobalStatus(AccessibilityStatus::apiDisabled);
    EXPECT_FALSE(node->refreshed());
    EXPECT_EQ(budget->failure, AXReadFailure::apiDisabled);
}

// Attributes of an unexpected type count as absent instead of being converted or raising an error:
// the number as title, the plain text as class list and as children.
TEST(LiveAXNode, ValueConversionAndLazyGroups)
{
    FakeAccessibility service;
    const auto root = service.addElement("/root",
                                         {{"AXRole", "AXGroup"},
                                          {"AXTitle", 5},
                                          {"AXDOMClassList", "tile"},
                                          {"AXIdentifier", "grid"},
                                          {"AXDescription", "Ann"},
                                          {"AXValue", "speaking"},
                                          {"AXChildren", "not elements"}});
    auto budget = std::make_shared<AXReadBudget>(100);
    auto node = LiveAXNode::make(root, budget, service);
    EXPECT_EQ(node->title(), std::nullopt);
    EXPECT_TRUE(node->domClassList().isEmpty());
    EXPECT_EQ(node->identifier(), QStringLiteral("grid"));
    EXPECT_TRUE(node->children().isEmpty());
    // Value and description are fetched together on the first request for either, so these three
    // lines cost a single read.
    EXPECT_EQ(node->value(), QStringLiteral("speaking"));
    EXPECT_EQ(node->description(), QStringLiteral("Ann"));
    EXPECT_EQ(node->value(), QStringLiteral("speaking"));
    // Base, title and one content read.
    EXPECT_EQ(budget->reads, 3);
    // A node keeps what it has read. A change in the application shows only on the node that
    // refreshed() returns.
    service.setAttribute("/root", "AXDescription", "Bob");
    EXPECT_EQ(node->description(), QStringLiteral("Ann"));
    EXPECT_EQ(node->refreshed()->description(), QStringLiteral("Bob"));
}

// Recorded trees are lenient about what is missing and strict about what is wrong: absent fields,
// a null class list and unknown keys pass, while a wrong type throws, even inside a child.
TEST(FixtureAXNode, DecodingAndCountedReads)
{
    const auto empty = FixtureAXNode::fromJson("{}");
    EXPECT_EQ(empty->role(), std::nullopt);
    EXPECT_TRUE(empty->domClassList().isEmpty());
    EXPECT_TRUE(empty->children().isEmpty());
    EXPECT_TRUE(FixtureAXNode::fromJson(R"({"dom_class_list":null})")->domClassList().isEmpty());
    EXPECT_THROW(FixtureAXNode::fromJson(R"({"role":5})"), json::DecodingError);
    EXPECT_THROW(FixtureAXNode::fromJson(R"({"children":[{"title":[]}]})"), json::DecodingError);
    EXPECT_THROW(FixtureAXNode::fromJson("{"), json::DecodingError);

    const auto tree = FixtureAXNode::fromJson(
            R"({"role":"AXGroup","dom_class_list":["a","b"],"unknown":1,"children":[{"title":"Ann"},{"role":"AXButton"}]})");
    EXPECT_EQ(tree->domClassList(), (QStringList{"a", "b"}));
    ASSERT_EQ(tree->children().size(), 2);
    // The counter counts requests, not values found, so a missing title asked for twice gives 2.
    // The class list and children read above do not add to the total.
    EXPECT_EQ(tree->title(), std::nullopt);
    EXPECT_EQ(tree->title(), std::nullopt);
    EXPECT_EQ(tree->titleReads, 2);
    EXPECT_EQ(tree->totalReads(), 2);
    // A recording cannot change, so refreshing hands back the very same node.
    EXPECT_EQ(tree->refreshed(), tree);
}
