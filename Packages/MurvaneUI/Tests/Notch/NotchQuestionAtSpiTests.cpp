// The island's "Discard this recording?" read and answered over real AT-SPI, as a screen reader
// does: the island in a program of its own under Xvfb, read through at-spi2-core's bus.
#include "../../../MurvaneMeetingKit/Tests/SpeakerNames/AtSpiSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

namespace murvane {
namespace {

struct Found
{
    AccessibleElement element;
    QString role;
    QString title;
};

// Every element below `element` (depth first), with its role and title.
void collect(AccessibilityService &ax, const AccessibleElement &element, QList<Found> &into, int depth = 0)
{
    const AttributeValues values
            = ax.copyAttributeValues(element, {QStringLiteral("AXRole"), QStringLiteral("AXTitle"), QStringLiteral("AXChildren")});
    if (values.status != AccessibilityStatus::success || depth > 12)
        return;
    into.append({element, values.values.value(0).toString(), values.values.value(1).toString()});
    for (const AccessibleElement &child : values.values.value(2).value<QList<AccessibleElement>>())
        collect(ax, child, into, depth + 1);
}

// The accessibility bus, as the program's own bridge finds it.
QDBusConnection accessibilityBus()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    return QDBusConnection::connectToBus(reply.arguments().value(0).toString(), QStringLiteral("notch-question-test"));
}

} // namespace

TEST(NotchQuestionAtSpi, TheDiscardQuestionsButtonsAreNamedPushButtonsThatAnswer)
{
    test::AtSpiSession session(QCoreApplication::applicationDirPath() + QStringLiteral("/murvane-notch-ax-fixture"));
    if (const QString missing = session.unavailable(); !missing.isEmpty())
        GTEST_SKIP() << qPrintable(missing);
    ASSERT_TRUE(session.start({})) << qPrintable(session.log());
    AtSpiAccessibility ax;
    ax.setMessagingTimeout(2.0);
    const std::optional<AccessibleElement> application = session.waitForApplication(ax);
    ASSERT_TRUE(application) << qPrintable(session.log());

    QList<Found> elements;
    collect(ax, *application, elements);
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
    for (const auto &[button, answer] : {std::pair{*keep, QByteArray("kept")}, std::pair{*discard, QByteArray("discarded")}}) {
        SCOPED_TRACE(button.title.toStdString());
        const QDBusMessage names = bus.call(QDBusMessage::createMethodCall(button.element.service, button.element.path,
                                                                          QStringLiteral("org.a11y.atspi.Action"),
                                                                          QStringLiteral("GetName")) << 0);
        ASSERT_EQ(names.type(), QDBusMessage::ReplyMessage) << names.errorMessage().toStdString();
        EXPECT_EQ(names.arguments().value(0).toString(), QStringLiteral("Press"));
        const QDBusMessage done = bus.call(QDBusMessage::createMethodCall(button.element.service, button.element.path,
                                                                         QStringLiteral("org.a11y.atspi.Action"),
                                                                         QStringLiteral("DoAction")) << 0);
        ASSERT_EQ(done.type(), QDBusMessage::ReplyMessage) << done.errorMessage().toStdString();
        EXPECT_TRUE(session.command(answer)) << "the press reached no answer";
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("notch-question-test"));
}

} // namespace murvane
