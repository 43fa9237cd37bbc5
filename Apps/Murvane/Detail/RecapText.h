// A recap as text: its period, its fallback tags and preview, the plain-text rendering that the
// e-mail and the copy action carry, the mail link, the duration text and its action items.
#pragma once

#include "MurvaneAPI/Authorized/Recap.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace murvane::Detail {

enum class RecapTab { summary, recordings, actions };
QString rawValue(RecapTab tab);
QString titleKey(RecapTab tab);

// "Mar 16 – Mar 22, 2026" (the end is `to` less one day, never before `from`); the year of the
// start only when it differs from the end's. The recap list and the recap detail show the same.
QString recapPeriodText(const QDateTime &from, const QDateTime &to);
QString recapPeriodText(const Authorized::Recap &recap);
QStringList headerTopics(const Authorized::Recap &recap);
std::optional<QString> blockPreview(const Authorized::Recap &recap);
// "Weekly" or "Monthly".
QString kindWord(Authorized::Recap::Kind kind);
// "Weekly Recap: <title>", the period, the preview, every block's text ("## " before headers).
QString recapText(const Authorized::Recap &recap);
QString mailSubject(const Authorized::Recap &recap);
// "mailto:?subject=…&body=…" with both values percent-encoded as mail header values.
QUrl mailURL(const QString &subject, const QString &body);
// Linux passes one argument of at most 128 KiB to the mail program.
constexpr qsizetype maxMailArgumentBytes = 128 * 1024;
// "0m", "59m", "1h 0m"; "0m" for a value that is not a finite number of seconds in range.
QString formattedDuration(double seconds);
double totalDuration(const Authorized::Recap &recap);
QList<Authorized::MurvaneAnalysis::Block> actionItemBlocks(const Authorized::Recap &recap);
// The recap's preview, else (only when it is absent) the first rich text's.
std::optional<QString> previewText(const Authorized::Recap &recap);

} // namespace murvane::Detail
