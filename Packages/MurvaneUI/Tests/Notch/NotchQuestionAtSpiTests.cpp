// The island's "Discard this recording?" read and answered over real AT-SPI, as a screen reader
// does: the island in a program of its own under Xvfb, read through at-spi2-core's bus.
#include "../../../MurvaneMeetingKit/Tests/SpeakerNames/AtSpiSession.h"

#include "MurvaneUI/Notch/NotchStrings.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

namespace murvane {
namespace {

// Runs a fixture program in its own process and checks, over the accessibility bus, what it
// exposes and whether pressing it works. Each test starts an AtSpiSession, waits for the
// application to appear, and flattens its element tree into a list of Found records. It looks
// buttons up there by exact title. Presses go out as raw D-Bus calls on a second, named
// connection, and session.command then confirms that the fixture acted. The order matters: the
// tree can be walked only once the application has been found.
struct Found
{
    AccessibleElement element;
    QString role;
    QString title;
};

// Every element below `element` (depth first), with its role and title.
void collect(AccessibilityService &ax, const AccessibleElement &element, QList<Found> &into, int depth = 0)
{
    // The results are read by position below: 0 is the role, 1 the title, 2 the children.
    // Reordering the names here means changing those indexes too.
    const AttributeValues values
            = ax.copyAttributeValues(element, {QStringLiteral("AXRole"), QStringLiteral("AXTitle"), QStringLiteral("AXChildren")});
    // An element that can't be read is left out with its whole subtree, and the walk goes on with
    // its siblings. The starting element counts as depth 0, so at most 13 levels are recorded; the
    // limit also ends the walk if the tree loops back on itself.
    if (values.status != AccessibilityStatus::success || depth > 12)
        return;
    // A parent is recorded before its children, so a lookup by title finds the outer element first
    // when two share a title.
    into.append({element, values.values.value(0).toString(), values.values.value(1).toString()});
    for (const AccessibleElement &child : values.values.value(2).value<QList<AccessibleElement>>())
        collect(ax, child, into, depth + 1);
}

// The accessibility bus, as the program's own bridge finds it.
QDBusConnection accessibilityBus()
{
    // Accessibility traffic runs on a bus of its own, whose address the session bus hands out. A
    // failed call is not reported here: it shows as a connection that is not open, which the tests
    // assert on.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    // Qt keeps connections by name and returns the existing one if the name is still in use. Each
    // test therefore disconnects at its end, so that the next one connects to its own session's
    // bus.
    return QDBusConnection::connectToBus(reply.arguments().value(0).toString(), QStringLiteral("notch-question-test"));
}

// Whether the element shows on the screen (AT-SPI's "showing" state), as a screen reader reads only
// what shows.
bool showing(QDBusConnection &bus, const AccessibleElement &element)
{
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
            element.service, element.path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState")));
    // Stays empty when the call fails, so an element that doesn't answer counts as not showing.
    QList<uint> words;
    if (reply.type() == QDBusMessage::ReplyMessage)
        reply.arguments().value(0).value<QDBusArgument>() >> words;
    // AT-SPI sends its states as a bit set in 32-bit words. State 25 lies in the first word, under
    // the mask 0x02000000; a state from 32 up would be in the second.
    constexpr int kShowing = 25;
    return !words.isEmpty() && (words.first() & (1u << kShowing));
}

} // namespace

TEST(NotchQuestionAtSpi, TheDiscardQuestionsButtonsAreNamedPushButtonsThatAnswer)
{
    test::AtSpiSession session(QCoreApplication::applicationDirPath() + QStringLiteral("/murvane-notch-ax-fixture"));
    // Checked before the start, so a machine that can't run the session skips the test with the
    // reason instead of failing it.
    if (const QString missing = session.unavailable(); !missing.isEmpty())
        GTEST_SKIP() << qPrintable(missing);
    ASSERT_TRUE(session.start({})) << qPrintable(session.log());
    AtSpiAccessibility ax;
    ax.setMessagingTimeout(2.0);
    const std::optional<AccessibleElement> application = session.waitForApplication(ax);
    ASSERT_TRUE(application) << qPrintable(session.log());

    QList<Found> elements;
    collect(ax, *application, elements);
    // Only for the failure messages: it lists what the tree did hold.
    QStringList seen;
    for (const Found &found : elements)
        seen << found.role + u' ' + u'"' + found.title + u'"';
    const auto named = [&](const QString &title) -> std::optional<Found> {
        for (const Found &found : elements)
            if (found.title == title)
                return found;
        return std::nullopt;
    };
    const std::optional<Found> question = named(QStringLiteral("Discard this recording?"));
    ASSERT_TRUE(question) << "no element named by the question in: " << seen.join(u", ").toStdString();
    const std::optional<Found> keep = named(QStringLiteral("Keep recording"));
    const std::optional<Found> discard = named(QStringLiteral("Discard"));
    ASSERT_TRUE(keep && discard) << "the question's buttons are missing from: " << seen.join(u", ").toStdString();
    EXPECT_EQ(keep->role, QStringLiteral("AXPushButton"));
    EXPECT_EQ(discard->role, QStringLiteral("AXPushButton"));

    // Pressed through the element's action, as a screen reader's user presses it.
    QDBusConnection bus = accessibilityBus();
    ASSERT_TRUE(bus.isConnected());
    // Both elements were collected before the first press, so the Discard element must still
    // answer at the same service and path after Keep recording has been pressed.
    for (const auto &[button, answer] : {std::pair{*keep, QByteArray("kept")}, std::pair{*discard, QByteArray("discarded")}}) {
        SCOPED_TRACE(button.title.toStdString());
        // The 0 is the action's index. Its name is read first to show that the action invoked
        // below, at the same index, is the press.
        const QDBusMessage names = bus.call(QDBusMessage::createMethodCall(button.element.service, button.element.path,
                                                                          QStringLiteral("org.a11y.atspi.Action"),
                                                                          QStringLiteral("GetName")) << 0);
        ASSERT_EQ(names.type(), QDBusMessage::ReplyMessage) << names.errorMessage().toStdString();
        EXPECT_EQ(names.arguments().value(0).toString(), QStringLiteral("Press"));
        const QDBusMessage done = bus.call(QDBusMessage::createMethodCall(button.element.service, button.element.path,
                                                                         QStringLiteral("org.a11y.atspi.Action"),
                                                                         QStringLiteral("DoAction")) << 0);
        ASSERT_EQ(done.type(), QDBusMessage::ReplyMessage) << done.errorMessage().toStdString();
        // A D-Bus reply shows only that the call was answered; this checks that the press arrived
        // as the expected answer.
        EXPECT_TRUE(session.command(answer)) << "the press reached no answer";
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("notch-question-test"));
}

// The live meeting's island: its painted controls (stop, the microphone, the menus, the panel) are
// on the bus as named push buttons, each where it is painted, and pressing one acts.
TEST(NotchQuestionAtSpi, TheLiveIslandsPaintedControlsAreNamedPushButtonsThatAct)
{
    test::AtSpiSession session(QCoreApplication::applicationDirPath() + QStringLiteral("/murvane-notch-ax-fixture"));
    if (const QString missing = session.unavailable(); !missing.isEmpty())
        GTEST_SKIP() << qPrintable(missing);
    ASSERT_TRUE(session.start({QStringLiteral("live")})) << qPrintable(session.log());
    AtSpiAccessibility ax;
    ax.setMessagingTimeout(2.0);
    const std::optional<AccessibleElement> application = session.waitForApplication(ax);
    ASSERT_TRUE(application) << qPrintable(session.log());

    QDBusConnection bus = accessibilityBus();
    ASSERT_TRUE(bus.isConnected());
    QList<Found> elements;
    collect(ax, *application, elements);
    QStringList seen;
    QList<Found> buttons;
    for (const Found &found : elements) {
        // Elements that don't show are dropped before the lookup, so a hidden Stop or Mute can't
        // satisfy the test. This costs one bus call per element.
        if (!showing(bus, found.element))
            continue;
        seen << found.role + u' ' + u'"' + found.title + u'"';
        if (found.role == QLatin1String("AXPushButton"))
            buttons.append(found);
    }
    const std::string all = seen.join(u", ").toStdString();
    // Stop, its menu, mute, the microphone's menu, template and language.
    EXPECT_GE(buttons.size(), 5) << "the live row's controls are missing from: " << all;
    for (const Found &button : buttons)
        EXPECT_FALSE(button.title.trimmed().isEmpty()) << "a push button without a name in: " << all;
    const auto named = [&](const QString &title) -> std::optional<Found> {
        for (const Found &found : buttons)
            if (found.title == title)
                return found;
        return std::nullopt;
    };
    // The labels come from default strings, so the fixture must show the default wording for the
    // lookup to match.
    const NotchStrings strings;
    const std::optional<Found> stop = named(strings.stop);
    const std::optional<Found> mute = named(strings.muteMicrophone);
    ASSERT_TRUE(stop && mute) << "no Stop or Mute button in: " << all;

    // Mute is pressed first, while the meeting is still live; the press that stops it comes last.
    for (const auto &[button, answer] : {std::pair{*mute, QByteArray("muted")}, std::pair{*stop, QByteArray("stopped")}}) {
        SCOPED_TRACE(button.title.toStdString());
        const QDBusMessage done = bus.call(QDBusMessage::createMethodCall(button.element.service, button.element.path,
                                                                         QStringLiteral("org.a11y.atspi.Action"),
                                                                         QStringLiteral("DoAction")) << 0);
        ASSERT_EQ(done.type(), QDBusMessage::ReplyMessage) << done.errorMessage().toStdString();
        EXPECT_TRUE(session.command(answer)) << "the press reached no action";
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("notch-question-test"));
}

} // namespace murvane
