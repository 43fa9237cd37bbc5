// Raw values and identity keys of the island's content records.
#include "MurvaneUI/Notch/NotchContent.h"

namespace murvane {

// Gives tabs and icons their raw values and finds them again from those, and reads the shared
// fields of a prep line whichever kind it holds. Both fromRaw lookups search the matching
// allCases() list, so a value missing from its list can't be found by its raw value.
QString NotchTabs::rawValue(NotchTab tab)
{
    switch (tab) {
    case NotchTab::ask:
        return QStringLiteral("ask");
    case NotchTab::notes:
        return QStringLiteral("notes");
    case NotchTab::prep:
        return QStringLiteral("prep");
    }
    return {};
}

std::optional<NotchTab> NotchTabs::fromRaw(const QString &raw)
{
    // The comparison is exact, so "Ask" finds no tab.
    for (NotchTab tab : allCases()) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

const std::array<NotchTab, 3> &NotchTabs::allCases()
{
    static const std::array<NotchTab, 3> tabs{NotchTab::ask, NotchTab::notes, NotchTab::prep};
    return tabs;
}

QString NotchPrepLine::identity() const
{
    return (isItem() ? QStringLiteral("item-") : QStringLiteral("text-")) + id();
}

const QString &NotchPrepLine::id() const
{
    if (const auto *item = std::get_if<NotchPrepItem>(&value))
        return item->id;
    // The variant has two alternatives, so a line that isn't an item holds Text.
    return std::get<Text>(value).id;
}

const AttributedString &NotchPrepLine::attributedText() const
{
    if (const auto *item = std::get_if<NotchPrepItem>(&value))
        return item->text;
    return std::get<Text>(value).text;
}

const std::array<NotchIconName, 32> &NotchIconNames::allCases()
{
    using N = NotchIconName;
    // The size is fixed in the type: adding an icon means raising 32 in the header and here as
    // well as listing it. A larger size without the new entry would leave a zero value at the end.
    static const std::array<NotchIconName, 32> names{
        N::sparkles, N::pencilLine, N::listChecks, N::mic, N::micOff, N::chevronDown, N::audioLines,
        N::messageSquareText, N::slidersHorizontal, N::pin, N::clock, N::close, N::check, N::trash,
        N::copy, N::thumbsUp, N::thumbsDown, N::arrowUp, N::wifiOff, N::squarePen, N::list,
        N::history, N::messageCircleQuestion, N::languages, N::fileText, N::play, N::pause,
        N::circleAlert, N::triangleAlert, N::phone, N::video, N::eyeOff};
    return names;
}

std::optional<NotchIconName> NotchIconNames::fromRaw(uint32_t codePoint)
{
    for (NotchIconName name : allCases()) {
        if (rawValue(name) == codePoint)
            return name;
    }
    return std::nullopt;
}

} // namespace murvane
