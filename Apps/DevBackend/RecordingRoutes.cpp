// Recordings: the preview lists, a recording's reads and changes (PUT, PATCH, DELETE, merge,
// reanalysis, exports, transcript import, diarisation), what a recording uploads (creation, chunks,
// the full audio) and the audio served with Range.
#include "DevBackend.h"
#include "TranscriptAttribution.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

namespace murvane::dev {

namespace recordingroutes {

// The JSON part of a chunk upload (multipart/form-data), or nothing.
std::optional<QByteArray> multipartJson(const test::HttpRequest &request)
{
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0)
        return std::nullopt;
    // The 9 is the length of "boundary=". A further parameter after a semicolon is cut off.
    QByteArray boundary = type.mid(at + 9);
    if (const qsizetype end = boundary.indexOf(';'); end >= 0)
        boundary = boundary.left(end);
    // In the body each boundary is preceded by two dashes, and quotes around the header's value do
    // not belong to it.
    boundary = "--" + boundary.trimmed().replace("\"", "");
    const QByteArray &body = request.body;
    qsizetype from = body.indexOf(boundary);
    while (from >= 0) {
        // The 2 steps over the line break after the boundary. After the closing boundary it steps
        // over the two final dashes instead.
        const qsizetype headStart = from + boundary.size() + 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", headStart);
        const qsizetype next = body.indexOf(boundary, headStart);
        // The closing boundary has no headers or further boundary behind it, so a body without the
        // wanted part ends here. A part cut off before its closing boundary is refused the same
        // way.
        if (headEnd < 0 || next < 0)
            return std::nullopt;
        const QByteArray head = body.mid(headStart, headEnd - headStart);
        // The content starts after the 4 bytes of the blank line and ends before the line break
        // that precedes the next boundary. With headEnd 100 and next 150 it is the 44 bytes from
        // 104 to 147.
        if (head.contains("name=\"MurvaneJsonBody\""))
            return body.mid(headEnd + 4, next - headEnd - 4 - 2);
        from = next;
    }
    return std::nullopt;
}

// "bytes=a-b", "bytes=a-", "bytes=-n" of a file of `size` bytes: the first and last byte.
std::optional<std::pair<qint64, qint64>> byteRange(const QByteArray &header, qint64 size)
{
    static const QRegularExpression pattern(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header.trimmed()));
    // A list of several ranges does not match the pattern, nor does "bytes=-" pass, and an empty
    // file has no byte to serve. The audio route answers all of these with 416.
    if (!match.hasMatch() || size <= 0 || (match.captured(1).isEmpty() && match.captured(2).isEmpty()))
        return std::nullopt;
    qint64 first = 0;
    qint64 last = size - 1;
    if (match.captured(1).isEmpty()) {
        // The last n bytes: "bytes=-500" of 2000 bytes gives 1500 to 1999. An n larger than the
        // file gives the whole file instead of a negative start.
        first = std::max<qint64>(0, size - match.captured(2).toLongLong());
    } else {
        first = match.captured(1).toLongLong();
        // An end past the file is cut to its last byte: "bytes=100-5000" of 2000 bytes gives 100
        // to 1999.
        if (!match.captured(2).isEmpty())
            last = std::min(last, match.captured(2).toLongLong());
    }
    // A start at or past the end cannot be served, such as "bytes=2000-" of 2000 bytes; neither
    // can a range that runs backwards.
    if (first > last || first >= size)
        return std::nullopt;
    return std::pair{first, last};
}

// A missing section reads as an empty list, so callers can loop over it without a test.
QJsonArray blocksOf(const QJsonObject &recording, const QString &section)
{
    return recording.value(section).toObject().value(QStringLiteral("blocks")).toArray();
}

// Keeps the section's other keys, such as the speakers of a transcript or the length of a summary.
// A section that does not exist is created, so a caller that must not add one has to test first.
void setBlocks(QJsonObject &recording, const QString &section, const QJsonArray &blocks)
{
    QJsonObject part = recording.value(section).toObject();
    part.insert(QStringLiteral("blocks"), blocks);
    recording.insert(section, part);
}

// The blocks without the one of this id, looked for inside lists, callouts and columns too.
QJsonArray withoutBlock(const QJsonArray &blocks, const QString &id, bool *removed);

// Works with withoutBlock by turns: this one walks through any JSON value, and hands each list of
// blocks it meets back to withoutBlock, which does the removing. The result is a rebuilt copy of
// the value.
QJsonValue withoutBlockInContent(const QJsonValue &value, const QString &id, bool *removed)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        // A list counts as blocks when it is not empty and each item is an object with a kind. An
        // item that is no object reads as an empty one and so fails the test.
        bool isBlocks = !array.isEmpty();
        for (const QJsonValue &item : array)
            isBlocks = isBlocks && item.toObject().contains(QStringLiteral("kind"));
        if (isBlocks)
            return withoutBlock(array, id, removed);
        // Other lists keep all their items but are searched inside, so a list of columns that each
        // hold a list of blocks is reached.
        QJsonArray result;
        for (const QJsonValue &item : array)
            result.append(withoutBlockInContent(item, id, removed));
        return result;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        // keys() returns a separate list, so replacing values in the object during the loop does
        // not disturb it.
        for (const QString &key : object.keys())
            object.insert(key, withoutBlockInContent(object.value(key), id, removed));
        return object;
    }
    return value;
}

// `removed` is set to true on a match and otherwise left alone, so one flag can be carried through
// several calls. The caller sets it to false first.
QJsonArray withoutBlock(const QJsonArray &blocks, const QString &id, bool *removed)
{
    QJsonArray result;
    for (const QJsonValue &value : blocks) {
        QJsonObject block = value.toObject();
        if (block.value(QStringLiteral("id")).toString() == id) {
            *removed = true;
            // Leaving the block out drops everything nested in it as well. The loop goes on, so
            // another block with the same id would go too.
            continue;
        }
        if (block.contains(QStringLiteral("content")))
            block.insert(QStringLiteral("content"), withoutBlockInContent(block.value(QStringLiteral("content")), id, removed));
        result.append(block);
    }
    return result;
}

// Where an export of the meeting's notes lands: one of the backend's own pages.
QString connectionKey(const QString &provider)
{
    static const QHash<QString, QString> keys{{QStringLiteral("notion"), QStringLiteral("notionLink")},
                                             {QStringLiteral("google_docs"), QStringLiteral("docsLink")},
                                             {QStringLiteral("google_drive"), QStringLiteral("googleDriveLink")},
                                             {QStringLiteral("miro"), QStringLiteral("miroLink")},
                                             {QStringLiteral("atlassian_confluence"), QStringLiteral("confluenceLink")}};
    // An unknown provider gives an empty string, which the export route takes as not found.
    return keys.value(provider);
}

PreviewQuery previewQuery(const Call &call)
{
    PreviewQuery query;
    // No limit gives 50, 0 gives 1 and 5000 gives 1000.
    query.limit = std::clamp(call.intQuery(QStringLiteral("limit")).value_or(50), 1, 1000);
    // A parameter sent empty, as in "folderId=", counts as not sent, so it does not filter for an
    // empty id.
    auto nonEmpty = [&](const QString &key) -> std::optional<QString> {
        std::optional<QString> value = call.query(key);
        if (value && value->isEmpty())
            return std::nullopt;
        return value;
    };
    query.beforeRID = nonEmpty(QStringLiteral("beforeRID"));
    query.afterRID = nonEmpty(QStringLiteral("afterRID"));
    query.folderId = nonEmpty(QStringLiteral("folderId"));
    query.content = nonEmpty(QStringLiteral("content"));
    // Empty parts are dropped: "a,,b" asks for a and b.
    if (std::optional<QString> ids = nonEmpty(QStringLiteral("ids")))
        query.ids = ids->split(u',', Qt::SkipEmptyParts);
    return query;
}

} // namespace recordingroutes

void addRecordingRoutes(DevBackend &backend)
{
    using namespace recordingroutes;
    DevBackend *b = &backend;
    auto found = [b](const QString &id) { return b->recording(id); };

    // ---- Lists ------------------------------------------------------------------------------------------
    backend.addRoutes("GET", QStringLiteral("recording/preview"), [b](const Call &call) {
        // Runs before the list is read, so that whatever it changes in the store is already in
        // this answer.
        b->settle({});
        return dataReply(b->store().previewList(previewQuery(call)));
    });
    backend.addRoutes("GET", QStringLiteral("team/*/recording/preview"), [b](const Call &call) {
        // An unknown team is answered as not found, which a client can tell from a team without
        // recordings.
        if (!b->store().document(QStringLiteral("team"), call.args.at(0)))
            return notFound(QStringLiteral("Team"));
        PreviewQuery query = previewQuery(call);
        // The team comes from the path; the other filters and the paging are those of the plain
        // list.
        query.teamId = call.args.at(0);
        return dataReply(b->store().previewList(query));
    });
    backend.addRoutes("GET", QStringLiteral("recording/for-event"), [b](const Call &call) {
        PreviewQuery query;
        query.limit = std::clamp(call.intQuery(QStringLiteral("limit")).value_or(20), 1, 200);
        query.eventId = call.query(QStringLiteral("eventId"));
        query.recurringEventId = call.query(QStringLiteral("recurringEventId"));
        // Without this test a request naming no event would carry no filter at all and list
        // recordings of every kind.
        if (!query.eventId && !query.recurringEventId)
            return badRequest(QStringLiteral("eventId or recurringEventId is needed"));
        return dataReply(b->store().previewList(query));
    });

    // ---- One recording ----------------------------------------------------------------------------------
    backend.addRoutes("GET", QStringLiteral("recording/*"), [b, found](const Call &call) {
        // Called for this one recording, and before the lookup, so the copy read next includes its
        // effect.
        b->settle({call.args.at(0)});
        std::optional<QJsonObject> recording = found(call.args.at(0));
        if (!recording)
            return notFound(QStringLiteral("Recording"));
        return dataReply(b->present(*recording));
    });
    backend.addRoutes("DELETE", QStringLiteral("recording/*"), [b](const Call &call) {
        if (!b->removeRecording(call.args.at(0)))
            return notFound(QStringLiteral("Recording"));
        return dataReply(QJsonValue(true));
    });
    backend.addRoutes("PUT", QStringLiteral("recording/*"), [b, found](const Call &call) {
        std::optional<QJsonObject> stored = found(call.args.at(0));
        if (!stored)
            return notFound(QStringLiteral("Recording"));
        if (!call.json.isObject())
            return badRequest(QStringLiteral("The body must be an object"));
        // The changes below are made on this copy and saved once at the end. A refusal on the way
        // therefore leaves the stored recording as it was, even if earlier parts of the same
        // request were accepted.
        QJsonObject recording = *stored;
        const QJsonObject change = call.object();
        // A key that was not sent leaves its field alone; a title that was sent but is blank is
        // refused instead of ignored.
        if (change.contains(QStringLiteral("title"))) {
            const QString title = change.value(QStringLiteral("title")).toString().trimmed();
            if (title.isEmpty())
                return badRequest(QStringLiteral("The title is empty"));
            recording.insert(QStringLiteral("title"), title);
        }
        if (change.contains(QStringLiteral("starred")))
            recording.insert(QStringLiteral("starred"), change.value(QStringLiteral("starred")).toBool());
        QJsonArray tags = recording.value(QStringLiteral("tags")).toArray();
        // A tag the recording already has is not added twice, and a blank one is ignored.
        if (const QString tag = change.value(QStringLiteral("addTag")).toString().trimmed(); !tag.isEmpty() && !tags.contains(tag))
            tags.append(tag);
        // Runs after the adding, so a tag named in both addTag and removeTag ends up absent.
        if (change.contains(QStringLiteral("removeTag"))) {
            QJsonArray kept;
            for (const QJsonValue &tag : tags) {
                if (tag.toString() != change.value(QStringLiteral("removeTag")).toString())
                    kept.append(tag);
            }
            tags = kept;
        }
        recording.insert(QStringLiteral("tags"), tags);
        if (change.contains(QStringLiteral("setFolderId"))) {
            const QString folderId = change.value(QStringLiteral("setFolderId")).toString();
            // A recording can be put only into a folder that exists; leaving a folder goes through
            // unsetFolderId.
            if (!b->store().document(QStringLiteral("folder"), folderId))
                return notFound(QStringLiteral("Folder"));
            recording.insert(QStringLiteral("folderId"), folderId);
        }
        // Comes after setFolderId and so wins when a request carries both.
        if (change.value(QStringLiteral("unsetFolderId")).toBool())
            recording.remove(QStringLiteral("folderId"));
        if (change.contains(QStringLiteral("visibility"))) {
            const QJsonObject visibility = change.value(QStringLiteral("visibility")).toObject();
            const QString level = visibility.value(QStringLiteral("visibility")).toString();
            if (level != u"private" && level != u"team" && level != u"summary_only")
                return badRequest(QStringLiteral("Unknown visibility"));
            // A private recording needs no team. The other two levels need the id of a team that
            // is in the store.
            if (level != u"private" && !b->store().document(QStringLiteral("team"), visibility.value(QStringLiteral("teamId")).toString()))
                return errorReply(403, 1005, QStringLiteral("Not a member of that team"));
            recording.insert(QStringLiteral("visibility"), level);
        }
        if (change.contains(QStringLiteral("templateId")))
            recording.insert(QStringLiteral("templateId"), change.value(QStringLiteral("templateId")));
        if (change.contains(QStringLiteral("deleteBlockId"))) {
            const QString blockId = change.value(QStringLiteral("deleteBlockId")).toString();
            // One flag for the three sections: the client sends just the block's id, and it is
            // enough that one of them held it.
            bool removed = false;
            for (const QString &section : {QStringLiteral("summary"), QStringLiteral("notes"), QStringLiteral("transcript")}) {
                // The test for the section matters because setBlocks would otherwise add an empty
                // one to a recording that has none.
                if (recording.contains(section))
                    setBlocks(recording, section, withoutBlock(blocksOf(recording, section), blockId, &removed));
            }
            if (!removed)
                return notFound(QStringLiteral("Block"));
        }
        // Speakers: a rename or a new speaker, and a transcript block given to a speaker.
        QJsonObject transcript = recording.value(QStringLiteral("transcript")).toObject();
        // Read after the block removal above, so a transcript block deleted in the same request
        // does not come back when the transcript is written again below.
        QJsonArray speakers = transcript.value(QStringLiteral("speakers")).toArray();
        if (change.contains(QStringLiteral("speaker"))) {
            const QJsonObject speaker = change.value(QStringLiteral("speaker")).toObject();
            const QString speakerId = speaker.value(QStringLiteral("speakerId")).toString();
            if (speakerId.isEmpty())
                return badRequest(QStringLiteral("The speaker has no id"));
            // An id that no speaker has yet is no error: it adds a speaker under that id.
            bool renamed = false;
            for (qsizetype i = 0; i < speakers.size(); ++i) {
                QJsonObject existing = speakers.at(i).toObject();
                if (existing.value(QStringLiteral("id")).toString() == speakerId) {
                    existing.insert(QStringLiteral("name"), speaker.value(QStringLiteral("name")));
                    existing.insert(QStringLiteral("source"), QStringLiteral("user"));
                    // The speaker now has a name given by the user, so the mark of a placeholder
                    // is taken off.
                    existing.remove(QStringLiteral("placeholderIndex"));
                    speakers.replace(i, existing);
                    renamed = true;
                }
            }
            if (!renamed)
                speakers.append(QJsonObject{{QStringLiteral("id"), speakerId},
                                            {QStringLiteral("name"), speaker.value(QStringLiteral("name"))},
                                            {QStringLiteral("source"), QStringLiteral("user")}});
        }
        QJsonArray transcriptBlocks = transcript.value(QStringLiteral("blocks")).toArray();
        if (change.contains(QStringLiteral("speakingChunk"))) {
            const QJsonObject chunk = change.value(QStringLiteral("speakingChunk")).toObject();
            bool changed = false;
            for (qsizetype i = 0; i < transcriptBlocks.size(); ++i) {
                QJsonObject block = transcriptBlocks.at(i).toObject();
                // chunkId is the id of a block in the transcript, not the index of an uploaded
                // chunk.
                if (block.value(QStringLiteral("id")).toString() != chunk.value(QStringLiteral("chunkId")).toString())
                    continue;
                QJsonObject content = block.value(QStringLiteral("content")).toObject();
                content.insert(QStringLiteral("speaker_id"), chunk.value(QStringLiteral("speakerId")));
                // Each level is a copy, so the change is put back step by step: content into
                // block, block into the list, and the list into the transcript and recording
                // further down.
                block.insert(QStringLiteral("content"), content);
                transcriptBlocks.replace(i, block);
                changed = true;
            }
            if (!changed)
                return notFound(QStringLiteral("Transcript block"));
        }
        // Written back only on request, since a recording without a transcript would otherwise
        // gain an empty one from any change, such as a new title.
        if (change.contains(QStringLiteral("speaker")) || change.contains(QStringLiteral("speakingChunk"))) {
            transcript.insert(QStringLiteral("speakers"), speakers);
            transcript.insert(QStringLiteral("blocks"), transcriptBlocks);
            recording.insert(QStringLiteral("transcript"), transcript);
        }
        // The answer is built from what saveRecording returns rather than from the local copy, so
        // it shows the recording as saved.
        return dataReply(b->present(b->saveRecording(recording)));
    });
    // A new summary: in processing for a few reads, then done.
    backend.addRoutes("PATCH", QStringLiteral("recording/*"), [b, found](const Call &call) {
        std::optional<QJsonObject> recording = found(call.args.at(0));
        if (!recording)
            return notFound(QStringLiteral("Recording"));
        // The old summary is kept as the base, so its blocks stay in place while the length and
        // language are changed.
        QJsonObject summary = recording->value(QStringLiteral("summary")).toObject();
        if (std::optional<QString> length = call.query(QStringLiteral("summaryLength")))
            summary.insert(QStringLiteral("length"), *length);
        if (std::optional<QString> lang = call.query(QStringLiteral("lang")))
            summary.insert(QStringLiteral("language"), *lang);
        recording->insert(QStringLiteral("summary"), summary);
        // An empty templateId leaves the current template, whereas summaryLength and lang are
        // taken as sent.
        if (std::optional<QString> templateId = call.query(QStringLiteral("templateId")); templateId && !templateId->isEmpty())
            recording->insert(QStringLiteral("templateId"), *templateId);
        b->startProcessing(*recording, QStringLiteral("reanalyse-summary"));
        // Read from the store again, so the answer shows the state that startProcessing left. The
        // dereference relies on the recording still being stored under this id.
        return dataReply(b->present(*b->recording(call.args.at(0))));
    });
    backend.addRoutes("POST", QStringLiteral("recording/*/transcription/reanalyse"), [b, found](const Call &call) {
        std::optional<QJsonObject> recording = found(call.args.at(0));
        if (!recording)
            return notFound(QStringLiteral("Recording"));
        // Differs from the summary's route in the kind of processing asked for, and takes no
        // settings from the request.
        b->startProcessing(*recording, QStringLiteral("reanalyse-transcript"));
        return dataReply(b->present(*b->recording(call.args.at(0))));
    });
    backend.addRoutes("POST", QStringLiteral("recording/merge"), [b, found](const Call &call) {
        const QJsonObject body = call.object();
        const QJsonArray ids = body.value(QStringLiteral("recordingIds")).toArray();
        if (ids.size() < 2)
            return badRequest(QStringLiteral("Two recordings or more are merged"));
        QList<QJsonObject> sources;
        // All sources are loaded before anything is written, so one unknown id refuses the merge
        // and leaves the others untouched.
        for (const QJsonValue &id : ids) {
            std::optional<QJsonObject> recording = found(id.toString());
            if (!recording)
                return notFound(QStringLiteral("Recording"));
            sources.append(*recording);
        }
        // Oldest first, whatever order the client sent. The merged recording takes its time, owner
        // and summary from the first, and its transcript and title follow this order.
        std::sort(sources.begin(), sources.end(), [](const QJsonObject &a, const QJsonObject &c) {
            return a.value(QStringLiteral("time")).toString() < c.value(QStringLiteral("time")).toString();
        });
        QJsonArray transcript;
        QStringList titles;
        double offset = 0;
        for (const QJsonObject &source : sources) {
            titles.append(source.value(QStringLiteral("title")).toString());
            for (const QJsonValue &value : blocksOf(source, QStringLiteral("transcript"))) {
                QJsonObject block = value.toObject();
                // Two recordings may use the same block ids, so the recording's id is put in
                // front: block "b1" of "rec-a" becomes "rec-a-b1". Later changes that look a block
                // up by id depend on this.
                block.insert(QStringLiteral("id"), QString(source.value(QStringLiteral("id")).toString() + u'-' + block.value(QStringLiteral("id")).toString()));
                transcript.append(block);
            }
            // Adds up the lengths: recordings of 60 and 90 seconds give 150, and any pause between
            // the meetings is not counted.
            offset += source.value(QStringLiteral("audio")).toObject().value(QStringLiteral("duration")).toDouble();
        }
        const QString id = newId(QStringLiteral("rec-merged"));
        QJsonObject merged{{QStringLiteral("id"), id},
                           {QStringLiteral("version"), 0},
                           {QStringLiteral("title"), QString(QStringLiteral("Merged: ") + titles.join(QStringLiteral(" + ")))},
                           {QStringLiteral("time"), sources.first().value(QStringLiteral("time"))},
                           {QStringLiteral("owner"), sources.first().value(QStringLiteral("owner"))},
                           {QStringLiteral("transcript"), QJsonObject{{QStringLiteral("blocks"), transcript}}},
                           {QStringLiteral("summary"), sources.first().value(QStringLiteral("summary"))},
                           {QStringLiteral("audio"), QJsonObject{{QStringLiteral("duration"), offset}}}};
        if (body.value(QStringLiteral("deleteSources")).toBool()) {
            // The merged object above already holds copies of all it needs, so removing the
            // sources does not touch its content.
            for (const QJsonObject &source : sources)
                b->removeRecording(source.value(QStringLiteral("id")).toString());
        }
        b->startProcessing(merged, QStringLiteral("done"));
        // The merged recording is looked up under its new id, which works because startProcessing
        // has put it in the store by then.
        return dataReply(b->present(*b->recording(id)));
    });
    // Exports of the notes and of one task: links to the backend's own pages.
    backend.addRoutes("PATCH", QStringLiteral("recording/*/*"), [b, found](const Call &call) {
        std::optional<QJsonObject> recording = found(call.args.at(0));
        if (!recording)
            return notFound(QStringLiteral("Recording"));
        // The pattern also fits the path of the task export below. "task" is no key of the
        // provider table, so this handler would answer it as not found.
        const QString key = connectionKey(call.args.at(1));
        if (key.isEmpty())
            return notFound(QStringLiteral("Export"));
        // Starts from the links already there, so exports to several providers stand side by side.
        // Exporting to the same provider again replaces its link.
        QJsonObject connections = recording->value(QStringLiteral("connections")).toObject();
        // The path has the provider first and the recording second, as in
        // "/api/exported/notion/rec-1"; the route that serves the page reads its arguments in that
        // order.
        connections.insert(key, b->serverUrl(QStringLiteral("/api/exported/") + call.args.at(1) + u'/' + call.args.at(0)).toString());
        recording->insert(QStringLiteral("connections"), connections);
        return dataReply(b->present(b->saveRecording(*recording)));
    });
    backend.addRoutes("PATCH", QStringLiteral("recording/*/task"), [b, found](const Call &call) {
        std::optional<QJsonObject> recording = found(call.args.at(0));
        if (!recording)
            return notFound(QStringLiteral("Recording"));
        const QJsonObject body = call.object();
        const QString taskId = body.value(QStringLiteral("task_id")).toString();
        const QString provider = body.value(QStringLiteral("integration")).toString();
        if (taskId.isEmpty() || provider.isEmpty())
            return badRequest(QStringLiteral("task_id and integration are needed"));
        // Looks at the top level of the summary, where recordingTasks finds its task blocks as
        // well.
        QJsonArray blocks = blocksOf(*recording, QStringLiteral("summary"));
        bool exported = false;
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            QJsonObject block = blocks.at(i).toObject();
            // The kind is tested along with the id, so the id of a heading or paragraph is not
            // accepted as a task. The task_id is the block's own id, without the "task-" that
            // stored tasks carry in front.
            if (block.value(QStringLiteral("id")).toString() != taskId || block.value(QStringLiteral("kind")).toString() != u"task")
                continue;
            QJsonObject content = block.value(QStringLiteral("content")).toObject();
            QJsonArray links = content.value(QStringLiteral("links")).toArray();
            // Links are appended, so a task exported twice lists both exports.
            links.append(QJsonObject{{QStringLiteral("provider"), provider},
                                     {QStringLiteral("link"), b->serverUrl(QStringLiteral("/api/exported/") + provider + u'/' + call.args.at(0)).toString()}});
            content.insert(QStringLiteral("links"), links);
            block.insert(QStringLiteral("content"), content);
            blocks.replace(i, block);
            exported = true;
        }
        if (!exported)
            return notFound(QStringLiteral("Task"));
        setBlocks(*recording, QStringLiteral("summary"), blocks);
        return dataReply(b->present(b->saveRecording(*recording)));
    });
    // The page an export's link opens.
    backend.addRoutes(
            "GET", QStringLiteral("exported/*/*"),
            [found](const Call &call) {
                // The second argument is the recording and the first the provider, which is merely
                // printed. The link carries no token, and the route is registered with open access
                // to match.
                std::optional<QJsonObject> recording = found(call.args.at(1));
                if (!recording)
                    return notFound(QStringLiteral("Export"));
                return test::HttpReply::text(200,
                                             "Exported to " + call.args.at(0).toUtf8() + ": "
                                                     + recording->value(QStringLiteral("title")).toString().toUtf8()
                                                     + '\n');
            },
            Router::Access::open);
    backend.addRoutes("POST", QStringLiteral("recording/*/diarization"), [b, found](const Call &call) {
        std::optional<QJsonObject> recording = found(call.args.at(0));
        if (!recording)
            return notFound(QStringLiteral("Recording"));
        QString error;
        const QJsonObject diarization = attribution::uploadedDiarization(call.object(), &error);
        // An empty object is how a refused upload is reported, with the reason in `error`.
        if (diarization.isEmpty())
            return badRequest(error);
        // Kept for a transcript still in processing; a finished one takes the speakers now.
        recording->insert(QStringLiteral("_diarization"), diarization);
        // Applied at once to the transcript as it stands, so the answer already shows the speakers
        // where there are words to give them to.
        recording->insert(QStringLiteral("transcript"),
                          attribution::attributed(recording->value(QStringLiteral("transcript")).toObject(), diarization));
        return dataReply(b->present(b->saveRecording(*recording)));
    });

    // ---- What a recording uploads -----------------------------------------------------------------------
    backend.addRoutes("POST", QStringLiteral("recording/new"), [b, found](const Call &call) {
        // A create sent again (its answer was lost on the way) gets the recording the first one
        // made: one recording per key.
        const QString key = QString::fromUtf8(call.http.header("Idempotency-Key")).trimmed();
        const QString keyed = QStringLiteral("idempotency/") + key;
        // A create without a key is not remembered, so sending it twice makes two recordings.
        if (!key.isEmpty()) {
            // The recording is looked up as well as the key: if it has been deleted since, the
            // create goes on and the key is pointed at the new one.
            if (const std::optional<QJsonObject> made = found(b->store().setting(keyed)))
                return dataReply(b->present(*made));
        }
        const QJsonObject body = call.object();
        const QString id = newId(QStringLiteral("rec"));
        // Stored under the key before the recording itself is saved. Until that save the key names
        // no recording, and a lookup by it falls through to a new create.
        if (!key.isEmpty())
            b->store().setSetting(keyed, id);
        // A recording starts without a title, transcript or summary. `_recorded` is what later
        // lets a last chunk or the full audio start the transcription, and the progress shows the
        // upload as running and the other two steps as waiting.
        QJsonObject recording{{QStringLiteral("id"), id},
                              {QStringLiteral("version"), 0},
                              {QStringLiteral("time"), isoDate(b->now())},
                              {QStringLiteral("owner"), QStringLiteral("sample-user")},
                              {QStringLiteral("_recorded"), true},
                              {QStringLiteral("_takesChunks"), true},
                              {QStringLiteral("progress"),
                               QJsonObject{{QStringLiteral("recording"), QJsonObject{{QStringLiteral("status"), QStringLiteral("in_flight")}, {QStringLiteral("pct"), 0}}},
                                           {QStringLiteral("transcript"), QJsonObject{{QStringLiteral("status"), QStringLiteral("not_started")}, {QStringLiteral("pct"), 0}}},
                                           {QStringLiteral("summary"), QJsonObject{{QStringLiteral("status"), QStringLiteral("not_started")}, {QStringLiteral("pct"), 0}}}}},
                              {QStringLiteral("audio"), QJsonObject{{QStringLiteral("duration"), 0}}}};
        const QJsonObject calendar = body.value(QStringLiteral("calendar")).toObject();
        if (!calendar.isEmpty()) {
            recording.insert(QStringLiteral("calendar"), calendar);
            // A calendar entry without a title leaves the recording without one, as inserting an
            // undefined value into a QJsonObject removes the key.
            recording.insert(QStringLiteral("title"), calendar.value(QStringLiteral("title")));
        }
        if (body.contains(QStringLiteral("templateId")))
            recording.insert(QStringLiteral("templateId"), body.value(QStringLiteral("templateId")));
        return dataReply(b->present(b->saveRecording(recording)));
    });
    // A chunk: kept by its index, so that a chunk sent again replaces the earlier copy.
    backend.addRoutes("POST", QStringLiteral("media/*"), [b, found](const Call &call) {
        // Comes before the lookup and the parsing, so a chunk failed on purpose leaves nothing
        // behind and the client has to send it again.
        if (b->takeFailingChunkUpload() > 0) {
            // mid(5) cuts off the "/api/" that the message already contains: "/api/media/rec-1" is
            // printed as "media/rec-1" behind it.
            std::fprintf(stderr, "murvane-dev-backend: answered a server error to POST /api/%s on purpose\n",
                         qPrintable(call.http.path.mid(5)));
            return errorReply(500, 1000, QStringLiteral("Internal server error"));
        }
        std::optional<QJsonObject> recording = found(call.args.at(0));
        if (!recording)
            return notFound(QStringLiteral("Recording"));
        const std::optional<QByteArray> json = multipartJson(call.http);
        QJsonParseError parseError;
        const QJsonDocument document = json ? QJsonDocument::fromJson(*json, &parseError) : QJsonDocument();
        // The parse error is looked at only when a JSON part was found. Valid JSON that is a list
        // or a bare value is refused too.
        if (!json || parseError.error != QJsonParseError::NoError || !document.isObject())
            return badRequest(QStringLiteral("The chunk's JSON part is missing or malformed"));
        const QJsonObject chunk = document.object();
        // A missing index would read as 0 and replace the first chunk, so it has to be a number in
        // the JSON; the text "3" is refused.
        if (!chunk.value(QStringLiteral("index")).isDouble())
            return badRequest(QStringLiteral("The chunk has no index"));
        // The chunk is kept before the decisions below, so a transcription started by this request
        // already finds it.
        b->store().putChunk(call.args.at(0), chunk.value(QStringLiteral("index")).toInt(), compact(chunk));
        QJsonObject audio = recording->value(QStringLiteral("audio")).toObject();
        // The larger value is kept, so a chunk that arrives late or again cannot shorten the
        // recording: after 30, a chunk that says 20 leaves 30.
        audio.insert(QStringLiteral("duration"), std::max(audio.value(QStringLiteral("duration")).toDouble(),
                                                         chunk.value(QStringLiteral("duration")).toDouble()));
        recording->insert(QStringLiteral("audio"), audio);
        // The last chunk starts the transcription, but only while the recording is still marked as
        // recorded by chunks.
        if (chunk.value(QStringLiteral("isLast")).toBool() && recording->value(QStringLiteral("_recorded")).toBool()) {
            b->startProcessing(*recording, QStringLiteral("transcribe"));
            return dataReply(b->present(*b->recording(call.args.at(0))));
        }
        // A chunk sent again with its words once the notes were made (its hearing was cut short
        // the first time): the transcript is made again from every chunk's words.
        if (!recording->value(QStringLiteral("_recorded")).toBool() && recording->contains(QStringLiteral("transcript"))
            && !chunk.value(QStringLiteral("ondeviceTranscript")).toObject().value(QStringLiteral("segments")).toArray().isEmpty()) {
            // The resent chunk has already replaced its earlier copy in the store, so the new
            // transcript includes its words. A chunk without segments does not get here and causes
            // no second run.
            b->startProcessing(*recording, QStringLiteral("transcribe"));
            return dataReply(b->present(*b->recording(call.args.at(0))));
        }
        // An ordinary chunk in the middle of a recording changes nothing but the duration.
        return dataReply(b->present(b->saveRecording(*recording, false)));
    }, Router::Access::token, Router::Body::raw);
    // The full audio: kept as the recording's audio file; the recording is processed then.
    backend.addRoutes("PUT", QStringLiteral("media/*"), [b, found](const Call &call) {
        std::optional<QJsonObject> recording = found(call.args.at(0));
        if (!recording)
            return notFound(QStringLiteral("Recording"));
        // The folder may not exist yet on a fresh backend; mkpath makes the missing parents as
        // well and accepts a folder that is already there.
        QDir().mkpath(b->audioFolder());
        // QSaveFile writes to a temporary file and puts it in place on commit. If the upload fails
        // half way, audio kept earlier under this path stays whole.
        QSaveFile file(b->audioPathFor(call.args.at(0)));
        // The number of bytes written is compared too, so a full disk is reported instead of a
        // short file being kept. The recording is not changed in that case.
        if (!file.open(QIODevice::WriteOnly) || file.write(call.http.body) != call.http.body.size() || !file.commit())
            return errorReply(507, 1000, QStringLiteral("Insufficient storage"), QStringLiteral("The audio could not be kept"));
        QJsonObject audio = recording->value(QStringLiteral("audio")).toObject();
        // Without the parameter the duration gathered from the chunks stays.
        if (const std::optional<QString> duration = call.query(QStringLiteral("duration")))
            audio.insert(QStringLiteral("duration"), duration->toDouble());
        recording->insert(QStringLiteral("audio"), audio);
        // Words can come only from a recording made by chunks or one that has chunks in the store,
        // and that one is transcribed. Audio uploaded on its own has none, so its processing goes
        // straight to done.
        b->startProcessing(*recording, recording->value(QStringLiteral("_recorded")).toBool() || !b->store().chunks(call.args.at(0)).isEmpty()
                                               ? QStringLiteral("transcribe")
                                               : QStringLiteral("done"));
        return test::HttpReply::empty(200);
    }, Router::Access::token, Router::Body::raw);
    backend.addRoutes("POST", QStringLiteral("recording/*/audio/uploaded"), [b, found](const Call &call) {
        std::optional<QJsonObject> recording = found(call.args.at(0));
        if (!recording)
            return notFound(QStringLiteral("Recording"));
        QJsonObject audio = recording->value(QStringLiteral("audio")).toObject();
        // Sets the duration outright, unlike a chunk, which can only raise it. A request without a
        // duration sets it to 0.
        audio.insert(QStringLiteral("duration"), call.object().value(QStringLiteral("duration")).toDouble());
        recording->insert(QStringLiteral("audio"), audio);
        b->saveRecording(*recording);
        return dataReply(QJsonObject());
    });
    // An imported meeting's transcript: its title, duration and words kept, done a moment later.
    backend.addRoutes("POST", QStringLiteral("recording/*/transcription/import"), [b, found](const Call &call) {
        std::optional<QJsonObject> recording = found(call.args.at(0));
        if (!recording)
            return notFound(QStringLiteral("Recording"));
        const QJsonObject body = call.object();
        // Checked before any change, so a request without a transcript object leaves the recording
        // as it was.
        if (!body.value(QStringLiteral("transcript")).isObject())
            return badRequest(QStringLiteral("The transcript is missing"));
        // A blank or missing title keeps the one the recording has.
        if (const QString title = body.value(QStringLiteral("title")).toString().trimmed(); !title.isEmpty())
            recording->insert(QStringLiteral("title"), title);
        QJsonObject audio = recording->value(QStringLiteral("audio")).toObject();
        if (body.contains(QStringLiteral("duration")))
            audio.insert(QStringLiteral("duration"), body.value(QStringLiteral("duration")).toDouble());
        recording->insert(QStringLiteral("audio"), audio);
        // The words are stored in the form of an uploaded chunk, so the same transcription handles
        // them. They take index 0 and replace a chunk already kept there.
        b->store().putChunk(call.args.at(0), 0, compact(QJsonObject{{QStringLiteral("ondeviceTranscript"), body.value(QStringLiteral("transcript"))}}));
        b->startProcessing(*recording, QStringLiteral("transcribe"), 1);
        return dataReply(b->present(*b->recording(call.args.at(0))));
    });

    // ---- The audio, as a storage link serves it: the link's key stands for the token --------------------
    backend.addRoutes("GET", QStringLiteral("media-file/*"), [b](const Call &call) {
        // The key is checked first, so a wrong one gets the same answer whether or not the
        // recording exists.
        if (call.query(QStringLiteral("key")).value_or(QString()) != b->mediaKey())
            return errorReply(403, 1005, QStringLiteral("Invalid media key"));
        QString error;
        const QByteArray audio = b->audioFile(call.args.at(0), &error);
        // No bytes means failure, and the reason is told apart by the text of the error. The
        // wording here has to stay the same as the one audioFile sets, or a missing recording is
        // answered as a server error.
        if (audio.isEmpty())
            return error == u"Recording not found" ? notFound(QStringLiteral("Recording"))
                                                   : errorReply(500, 1000, QStringLiteral("No audio"), error);
        const QByteArray range = call.http.header("Range");
        test::HttpReply reply;
        reply.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("audio/mp4")});
        reply.headers.append({QByteArrayLiteral("Accept-Ranges"), QByteArrayLiteral("bytes")});
        // A request without a Range header gets the whole file; Accept-Ranges tells the player
        // that it may ask for parts, which is how it seeks.
        if (range.isEmpty()) {
            reply.status = 200;
            reply.body = audio;
            return reply;
        }
        const std::optional<std::pair<qint64, qint64>> bytes = byteRange(range, audio.size());
        if (!bytes) {
            reply.status = 416;
            // The 416 answer gives the file's size, so that the client can ask again with a range
            // that fits.
            reply.headers.append({QByteArrayLiteral("Content-Range"), "bytes */" + QByteArray::number(audio.size())});
            return reply;
        }
        reply.status = 206;
        reply.headers.append({QByteArrayLiteral("Content-Range"), "bytes " + QByteArray::number(bytes->first) + '-'
                                                                          + QByteArray::number(bytes->second) + '/'
                                                                          + QByteArray::number(audio.size())});
        // Both ends are included, hence the 1: "bytes=0-99" of 2000 bytes sends 100 bytes with the
        // header "bytes 0-99/2000".
        reply.body = audio.mid(bytes->first, bytes->second - bytes->first + 1);
        return reply;
    }, Router::Access::open);
}

} // namespace murvane::dev
