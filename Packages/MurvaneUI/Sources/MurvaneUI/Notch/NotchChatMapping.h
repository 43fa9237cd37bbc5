// Turns the meeting's one assistant chat into the island's ask-tab messages and notes-tab notes.
#pragma once

#include "MurvaneUI/Notch/NotchContent.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace murvane {

struct NotchChatEntry
{
    enum class Kind { user, assistant, pending };

    QString id;
    Kind kind = Kind::user;
    std::optional<QString> modeId; // user entries only
    QString text;
    QDateTime date;
    QStringList followUps;
    bool reportsFailure = false;

    friend bool operator==(const NotchChatEntry &, const NotchChatEntry &) = default;
};

namespace NotchChatMapping {

inline const QString askModeID = QStringLiteral("ask_ai");
inline const QString noteModeID = QStringLiteral("note_taker");

struct Result
{
    QList<NotchChatMessage> messages;
    QList<NotchNote> notes;
    bool isThinking = false;
    std::optional<QString> latestAnswerID;

    friend bool operator==(const Result &, const Result &) = default;
};

Result map(const QList<NotchChatEntry> &entries, const std::optional<QDateTime> &recordingStart,
           const std::function<QString(const QDateTime &)> &formatTime);

struct SplitAnswer
{
    QString body;
    QStringList bullets;
};
SplitAnswer splitAnswer(const QString &text);
std::optional<QString> bulletText(const QString &line);
std::optional<QString> cleanLine(const QString &line);
// The time into the recording: "05:07", or "1:02:03" from one hour on; 00:00 before the start.
QString noteStamp(const QDateTime &date, const QDateTime &recordingStart);

} // namespace NotchChatMapping

} // namespace murvane
