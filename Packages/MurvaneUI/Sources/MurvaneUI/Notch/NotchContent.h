// The value records that carry the island's content between its owner, the model and the views.
#pragma once

#include "MurvaneExtensions/AttributedString.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

namespace murvane {

// Plain value records for the island's tabs, chat, notes, prep lines, commands and notices. Their
// defaulted comparisons cover all fields, so two records are equal when nothing in them differs,
// and a field added later takes part by itself. Optional fields separate "not given" from an empty
// value. Tabs and icons also have raw values, which the NotchTabs and NotchIconNames functions
// convert in both directions.
enum class NotchTab { ask, notes, prep };

namespace NotchTabs {
QString rawValue(NotchTab tab);
std::optional<NotchTab> fromRaw(const QString &raw);
const std::array<NotchTab, 3> &allCases();
} // namespace NotchTabs

inline size_t qHash(NotchTab tab, size_t seed = 0)
{
    // Hashes the raw string, so equal tabs hash alike for the same seed, and the order of the
    // enumerators has no effect on the hash.
    return qHash(NotchTabs::rawValue(tab), seed);
}

struct NotchChatMessage
{
    enum class Role { user, assistant };

    QString id;
    Role role = Role::user;
    QString text;
    // For an answer this is its closing list without markers, which is no longer part of text.
    // Chat mapping leaves it empty for user messages.
    QStringList bullets;
    QStringList followUps;
    QString time;

    friend bool operator==(const NotchChatMessage &, const NotchChatMessage &) = default;
};

struct NotchNote
{
    QString id;
    // Ready to show, not a date: the time into the recording when its start is known, otherwise
    // the entry's formatted time.
    QString timestamp;
    QString text;
    // Set on the latest note when a reply in note mode reports a failure.
    bool failed = false;

    friend bool operator==(const NotchNote &, const NotchNote &) = default;
};

struct NotchPrepItem
{
    QString id;
    AttributedString text;
    bool done = false;

    friend bool operator==(const NotchPrepItem &, const NotchPrepItem &) = default;
};

// One line of the prep tab: prose, or a checklist item.
struct NotchPrepLine
{
    // Has the same first two fields as NotchPrepItem but no done state, and being a distinct type
    // is what lets the variant tell prose from items.
    struct Text
    {
        QString id;
        AttributedString text;
        friend bool operator==(const Text &, const Text &) = default;
    };

    // Default construction gives an empty Text, the first alternative.
    std::variant<Text, NotchPrepItem> value;

    static NotchPrepLine text(QString id, AttributedString text) { return {Text{std::move(id), std::move(text)}}; }
    static NotchPrepLine item(NotchPrepItem item) { return {std::move(item)}; }

    bool isItem() const { return std::holds_alternative<NotchPrepItem>(value); }
    // "text-<id>" or "item-<id>": a text line and an item with the same id stay apart in one list.
    QString identity() const;
    // Returns a reference into the record, valid only while the line lives and its value isn't
    // replaced.
    const QString &id() const;
    const AttributedString &attributedText() const;

    friend bool operator==(const NotchPrepLine &, const NotchPrepLine &) = default;
};

struct NotchChoice
{
    QString id;
    QString title;
    // Unset and empty are different values here, and so compare unequal.
    std::optional<QString> note;
    std::optional<uint32_t> dotColorHex;
    std::optional<QString> imageName;

    friend bool operator==(const NotchChoice &, const NotchChoice &) = default;
};

// Code points of the island's icons (private-use area of the icon font of the original design).
enum class NotchIconName : uint32_t {
    // The number is the character itself in the icon font, so it must match the font's glyph.
    // Values must also stay distinct, as fromRaw returns the first match.
    sparkles = 0xE417,
    pencilLine = 0xE4F5,
    listChecks = 0xE1D0,
    mic = 0xE11C,
    micOff = 0xE11D,
    chevronDown = 0xE071,
    audioLines = 0xE55F,
    messageSquareText = 0xE57A,
    slidersHorizontal = 0xE29A,
    pin = 0xE259,
    clock = 0xE08B,
    close = 0xE1B2,
    check = 0xE070,
    trash = 0xE18E,
    copy = 0xE0A2,
    thumbsUp = 0xE18A,
    thumbsDown = 0xE189,
    arrowUp = 0xE04E,
    wifiOff = 0xE1AF,
    squarePen = 0xE176,
    list = 0xE10C,
    history = 0xE1F5,
    messageCircleQuestion = 0xE56D,
    languages = 0xE103,
    fileText = 0xE0D0,
    play = 0xE140,
    pause = 0xE132,
    circleAlert = 0xE07B,
    triangleAlert = 0xE193,
    phone = 0xE137,
    video = 0xE1A5,
    eyeOff = 0xE0BF,
};

namespace NotchIconNames {
const std::array<NotchIconName, 32> &allCases();
std::optional<NotchIconName> fromRaw(uint32_t codePoint);
// The reverse of fromRaw for listed icons: close gives 0xE1B2, and 0xE1B2 gives close.
inline uint32_t rawValue(NotchIconName name)
{
    return static_cast<uint32_t>(name);
}
} // namespace NotchIconNames

struct NotchCommand
{
    QString id;
    QString title;
    // A command created without an icon gets this one.
    NotchIconName icon = NotchIconName::sparkles;

    friend bool operator==(const NotchCommand &, const NotchCommand &) = default;
};

struct NotchReminder
{
    enum class Action { record, join };

    QString title;
    QString subtitle;
    QString primaryTitle;
    Action primaryAction = Action::record;
    // Optional, unlike the primary title, so a reminder can be made with a single action.
    std::optional<QString> secondaryTitle;
    double duration = 0;

    friend bool operator==(const NotchReminder &, const NotchReminder &) = default;
};

struct NotchStopped
{
    bool saved = false;
    QString title;
    QString subtitle;

    friend bool operator==(const NotchStopped &, const NotchStopped &) = default;
};

struct NotchAlert
{
    QString message;
    std::optional<QString> actionTitle;

    friend bool operator==(const NotchAlert &, const NotchAlert &) = default;
};

} // namespace murvane
