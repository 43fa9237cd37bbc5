// Gives a recording's transcript blocks the speakers of an uploaded diarization, as the backend
// does once the application has told the voices of the recording apart.
#pragma once

#include <QJsonObject>
#include <QString>

namespace murvane::dev::attribution {

// The private key of a transcript block's content under which the block keeps the word timings of
// the segment it came from ("start-end word" entries joined by "|", as the chunks send them).
inline constexpr QLatin1String wordsKey("_words");

// The diarization of an upload as kept with the recording: its "speakers" ("speakerId", "name")
// and "segments" ("speakerId", "startTime", "endTime"); an error text when the body is not one.
QJsonObject uploadedDiarization(const QJsonObject &body, QString *error);

// The transcript with every block, and every word of a block that has word timings, on the speaker
// whose turns cover most of it; a block whose words change speaker is cut there. Its "speakers"
// are the uploaded ones, then those of before that blocks still name. Without turns the blocks
// keep their speakers.
QJsonObject attributed(QJsonObject transcript, const QJsonObject &diarization);

// The transcript as it is sent: without the blocks' word timings.
QJsonObject presented(QJsonObject transcript);

} // namespace murvane::dev::attribution
