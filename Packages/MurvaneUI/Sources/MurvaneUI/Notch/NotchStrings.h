// The island's display texts and the owner's callbacks: everything the island shows comes in, and
// everything the user does goes out, through these two records.
#pragma once

#include "MurvaneUI/Notch/NotchContent.h"
#include "MurvaneUI/Notch/NotchStringTable.h"

#include <QString>

#include <functional>
#include <optional>

namespace murvane {

struct NotchStrings
{
#define MURVANE_NOTCH_STRING_FIELD(field, key, text) QString field = QStringLiteral(text);
    MURVANE_NOTCH_STRINGS(MURVANE_NOTCH_STRING_FIELD)
#undef MURVANE_NOTCH_STRING_FIELD

    // The default texts.
    NotchStrings() = default;
    // Asks the lookup once per field, in table order, with the field's key and default text, and
    // keeps each answer unchanged.
    using Lookup = std::function<QString(const QString &key, const QString &defaultText)>;
    explicit NotchStrings(const Lookup &lookup);

    // The countdown line: every "%d" of `stoppingInFormat` replaced by the seconds left.
    QString stoppingIn(int seconds) const;

    friend bool operator==(const NotchStrings &, const NotchStrings &) = default;
};

// The owner's callbacks; each absent until the owner sets it. The island calls them on the main
// thread and never waits for an outcome.
struct NotchActions
{
    using Void = std::function<void()>;
    using WithId = std::function<void(const QString &)>;

    Void toggleMute;
    WithId selectMicrophone;
    Void stop;
    Void discardAndStop;
    Void hideUntilRecordingEnds;
    WithId selectTemplate;
    WithId selectLanguage;
    WithId selectModel;
    std::function<void(NotchTab, const QString &)> send;
    std::function<void(const NotchCommand &)> runCommand;
    Void loadCommands;
    std::function<void(const QString &messageId, const QString &followUp)> runFollowUp;
    WithId togglePrepItem;
    WithId copyMessage;
    std::function<void(const QString &messageId, std::optional<bool> rating)> rateMessage;
    std::function<void(NotchTab)> tabChanged;
    std::function<void(bool)> pinChanged;
    std::function<void(bool)> expandedChanged;
    std::function<void(NotchTab, bool hadUnseenAnswer)> panelOpened;
    Void idleMinimized;
    Void idleRestored;
    Void confirmKeepRecording;
    Void confirmDiscard;
    Void reminderPrimary;
    Void reminderSecondary;
    Void reminderDismiss;
    Void reminderExpired;
    WithId reminderSnooze; // "2h" or "rest_of_day"
    Void reminderSettings;
    Void endingStopNow;
    Void endingKeepRecording;
    Void openSummary;
    Void newRecording;
    Void stoppedDismissed;
    Void alertAction;
};

} // namespace murvane
