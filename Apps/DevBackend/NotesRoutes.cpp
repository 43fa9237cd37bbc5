// Notes: the note blocks of a recording, recaps and action items.
#include "DevBackend.h"

#include <QJsonArray>

namespace murvane::dev {

namespace notesroutes {

// Adding and editing a note both build the block here, so a stored note has one shape whichever
// route wrote it. The edit passes the old id, author and time back in and adds `updated`.
QJsonObject noteBlock(const QString &id, const QString &text, const QString &author, const QString &time,
                      const QString &updated = {})
{
    QJsonObject note{{QStringLiteral("text"), text}, {QStringLiteral("authorId"), author}, {QStringLiteral("time"), time}};
    // A note that was not edited has no updated_time key at all, rather than an empty one, so the
    // key's presence marks an edit.
    if (!updated.isEmpty())
        note.insert(QStringLiteral("updated_time"), updated);
    return {{QStringLiteral("id"), id},
            {QStringLiteral("kind"), QStringLiteral("note")},
            {QStringLiteral("content"), note}};
}

QJsonArray notesOf(const QJsonObject &recording)
{
    // A missing section, or one of the wrong type, turns into an empty object or array at each
    // step, so a recording without notes gives an empty list.
    return recording.value(QStringLiteral("notes")).toObject().value(QStringLiteral("blocks")).toArray();
}

// Changes the caller's object in memory; nothing is kept until the caller passes the recording to
// saveRecording.
void setNotes(QJsonObject &recording, const QJsonArray &blocks)
{
    // The section is taken out, changed and put back because Qt's JSON objects are values.
    // Starting from the existing one keeps whatever other keys the notes hold beside the blocks.
    QJsonObject notes = recording.value(QStringLiteral("notes")).toObject();
    notes.insert(QStringLiteral("blocks"), blocks);
    recording.insert(QStringLiteral("notes"), notes);
}

// The action items of a recording: those stored, else those its task blocks make (stored from
// then on, so that a tick finds them).
QList<QJsonObject> recordingTasks(DevBackend &backend, const QJsonObject &recording)
{
    const QString id = recording.value(QStringLiteral("id")).toString();
    QList<QJsonObject> tasks;
    for (const QJsonObject &task : backend.store().documents(QStringLiteral("task"))) {
        if (task.value(QStringLiteral("recordingId")).toString() == id)
            tasks.append(task);
    }
    // One stored task is enough to skip the summary, so task blocks that appear in the summary
    // later are not turned into tasks here. This also keeps a stored tick or due date from being
    // overwritten by a fresh copy.
    if (!tasks.isEmpty())
        return tasks;
    // Looks at the top level of the summary; task blocks nested inside the content of other blocks
    // are not visited.
    for (const QJsonValue &value : recording.value(QStringLiteral("summary")).toObject().value(QStringLiteral("blocks")).toArray()) {
        const QJsonObject block = value.toObject();
        if (block.value(QStringLiteral("kind")).toString() != u"task")
            continue;
        const QJsonObject content = block.value(QStringLiteral("content")).toObject();
        const QString blockId = block.value(QStringLiteral("id")).toString();
        // The id is derived from the block's, so block "b7" always makes "task-b7". The title and
        // time are copied from the recording, which lets the list of all tasks sort and filter
        // without loading recordings.
        QJsonObject task{{QStringLiteral("id"), QString(QStringLiteral("task-") + blockId)},
                         {QStringLiteral("recordingId"), id},
                         {QStringLiteral("recordingTitle"), recording.value(QStringLiteral("title"))},
                         {QStringLiteral("recordingTime"), recording.value(QStringLiteral("time"))},
                         {QStringLiteral("blockId"), blockId},
                         {QStringLiteral("name"), content.value(QStringLiteral("name"))},
                         {QStringLiteral("context"), content.value(QStringLiteral("context"))},
                         {QStringLiteral("status"), QStringLiteral("open")},
                         {QStringLiteral("source"), QStringLiteral("ai")},
                         {QStringLiteral("links"), content.value(QStringLiteral("links")).toArray()}};
        // The owner key is left out when the block has none, so readers can test for its presence.
        if (content.contains(QStringLiteral("owner")))
            task.insert(QStringLiteral("owner"), content.value(QStringLiteral("owner")));
        backend.store().putDocument(QStringLiteral("task"), task.value(QStringLiteral("id")).toString(), task);
        tasks.append(task);
    }
    return tasks;
}

// Recaps and tasks are listed newest first, a page after the one named by `beforeKey`.
QJsonArray page(QList<QJsonObject> items, const QString &timeKey, const std::optional<QString> &beforeId, int limit)
{
    // The times are compared as text, which gives time order as long as they share one format and
    // zone. The sort is stable, so items with equal times keep the store's order.
    std::stable_sort(items.begin(), items.end(), [&](const QJsonObject &a, const QJsonObject &c) {
        return a.value(timeKey).toString() > c.value(timeKey).toString();
    });
    QJsonArray result;
    // Without a cursor the page starts at the newest item. With one, items are skipped until the
    // cursor is met, and an id that is not in the list gives an empty page.
    bool started = !beforeId || beforeId->isEmpty();
    for (const QJsonObject &item : items) {
        if (!started) {
            // The cursor's own item is skipped too: for items d, c, b, a with the cursor c and a
            // limit of 1, the page is b.
            started = item.value(QStringLiteral("id")).toString() == *beforeId;
            continue;
        }
        if (result.size() >= limit)
            break;
        result.append(item);
    }
    return result;
}

} // namespace notesroutes

// The recording is taken by value, so the caller's copy does not show the new note. The result is
// the new block alone, not the recording.
QJsonObject DevBackend::addNote(QJsonObject recording, const QString &text)
{
    using namespace notesroutes;
    const QJsonObject block = noteBlock(newId(QStringLiteral("note")), text, QStringLiteral("sample-user"), isoDate(now()));
    QJsonArray notes = notesOf(recording);
    notes.append(block);
    setNotes(recording, notes);
    saveRecording(recording);
    return block;
}

void addNotesRoutes(DevBackend &backend)
{
    using namespace notesroutes;
    DevBackend *b = &backend;

    // ---- Note blocks of a recording --------------------------------------------------------------------
    // The recording and the note's text, or the answer that refuses them.
    auto noteRequest = [b](const Call &call, QJsonObject *recording, QString *text) -> std::optional<test::HttpReply> {
        // The recording is looked up before the text is read, so an unknown id is answered as not
        // found even when the note is empty as well.
        std::optional<QJsonObject> found = b->recording(call.args.at(0));
        if (!found)
            return notFound(QStringLiteral("Recording"));
        *recording = *found;
        *text = call.object().value(QStringLiteral("text")).toString();
        // Trimming serves the test alone: the text is kept with its outer spaces. A missing or
        // non-text value reads as empty and is refused here.
        if (text->trimmed().isEmpty())
            return badRequest(QStringLiteral("The note is empty"));
        // No reply means that both outputs are filled and the caller may go on.
        return std::nullopt;
    };
    backend.addRoutes("POST", QStringLiteral("recording/*/note"), [b, noteRequest](const Call &call) {
        QJsonObject stored;
        QString text;
        if (std::optional<test::HttpReply> refused = noteRequest(call, &stored, &text))
            return *refused;
        return dataReply(b->addNote(stored, text));
    });
    // Shared by PATCH and PUT, which both replace the whole text of a note.
    auto updateNote = [b, noteRequest](const Call &call) {
        QJsonObject stored;
        QString text;
        if (std::optional<test::HttpReply> refused = noteRequest(call, &stored, &text))
            return *refused;
        QJsonObject *recording = &stored;
        QJsonArray notes = notesOf(*recording);
        for (qsizetype i = 0; i < notes.size(); ++i) {
            const QJsonObject block = notes.at(i).toObject();
            if (block.value(QStringLiteral("id")).toString() != call.args.at(1))
                continue;
            const QJsonObject old = block.value(QStringLiteral("content")).toObject();
            // The author and the first time survive the edit; the fallbacks apply when the old
            // block lacks them as text. The block is built anew, so other keys of the old content
            // are dropped.
            const QJsonObject updated = noteBlock(call.args.at(1), text, old.value(QStringLiteral("authorId")).toString(QStringLiteral("sample-user")),
                                                  old.value(QStringLiteral("time")).toString(isoDate(b->now())), isoDate(b->now()));
            // Replaced at its own index, so an edited note keeps its place among the others.
            notes.replace(i, updated);
            setNotes(*recording, notes);
            b->saveRecording(*recording);
            return dataReply(updated);
        }
        return notFound(QStringLiteral("Note"));
    };
    backend.addRoutes("PATCH", QStringLiteral("recording/*/note/*"), updateNote);
    backend.addRoutes("PUT", QStringLiteral("recording/*/note/*"), updateNote);
    backend.addRoutes("DELETE", QStringLiteral("recording/*/note/*"), [b](const Call &call) {
        std::optional<QJsonObject> recording = b->recording(call.args.at(0));
        if (!recording)
            return notFound(QStringLiteral("Recording"));
        QJsonArray notes = notesOf(*recording);
        for (qsizetype i = 0; i < notes.size(); ++i) {
            if (notes.at(i).toObject().value(QStringLiteral("id")).toString() == call.args.at(1)) {
                // Removing inside the loop is fine because the handler returns right after, before
                // the shifted indexes are used again.
                notes.removeAt(i);
                setNotes(*recording, notes);
                b->saveRecording(*recording);
                return dataReply(QJsonValue(true));
            }
        }
        return notFound(QStringLiteral("Note"));
    });

    // ---- Recaps -------------------------------------------------------------------------------------------
    backend.addRoutes("GET", QStringLiteral("recap"), [b](const Call &call) {
        // No limit gives 20, 0 gives 1 and 1000 gives 200.
        const int limit = std::clamp(call.intQuery(QStringLiteral("limit")).value_or(20), 1, 200);
        // Recaps are ordered by the end of their key `to`, and beforeRID carries a recap's id
        // here.
        return dataReply(page(b->store().documents(QStringLiteral("recap")), QStringLiteral("to"), call.query(QStringLiteral("beforeRID")), limit));
    });
    backend.addRoutes("GET", QStringLiteral("recap/*"), [b](const Call &call) {
        if (std::optional<QJsonObject> recap = b->store().document(QStringLiteral("recap"), call.args.at(0)))
            return dataReply(*recap);
        return notFound(QStringLiteral("Recap"));
    });
    backend.addRoutes("PUT", QStringLiteral("recap/*"), [b](const Call &call) {
        std::optional<QJsonObject> recap = b->store().document(QStringLiteral("recap"), call.args.at(0));
        if (!recap)
            return notFound(QStringLiteral("Recap"));
        // A missing or blank title leaves the old one, and the answer is still the recap rather
        // than a refusal.
        if (const QString title = call.object().value(QStringLiteral("title")).toString().trimmed(); !title.isEmpty())
            recap->insert(QStringLiteral("title"), title);
        b->store().putDocument(QStringLiteral("recap"), call.args.at(0), *recap);
        return dataReply(*recap);
    });
    backend.addRoutes("DELETE", QStringLiteral("recap/*"), [b](const Call &call) {
        if (!b->store().removeDocument(QStringLiteral("recap"), call.args.at(0)))
            return notFound(QStringLiteral("Recap"));
        return dataReply(QJsonValue(true));
    });

    // ---- Action items -------------------------------------------------------------------------------------
    backend.addRoutes("GET", QStringLiteral("task"), [b](const Call &call) {
        const std::optional<QString> open = call.query(QStringLiteral("open"));
        const std::optional<QString> since = call.query(QStringLiteral("since"));
        QList<QJsonObject> tasks;
        for (const QJsonObject &task : b->store().documents(QStringLiteral("task"))) {
            // The presence of the key `done` is the mark, not its value; the PATCH route below
            // keeps to this by removing the key when a task is opened again.
            const bool done = task.contains(QStringLiteral("done"));
            // With open=true the finished tasks are skipped, with any other value the unfinished
            // ones, and without the parameter both kinds are listed.
            if (open && (*open == u"true") == done)
                continue;
            if (since) {
                // `since` is in milliseconds since 1970. Text that is not a number reads as 0 and
                // so sets the bound at the start of 1970.
                const QDateTime from = QDateTime::fromMSecsSinceEpoch(since->toLongLong(), Qt::UTC);
                if (QDateTime::fromString(task.value(QStringLiteral("recordingTime")).toString(), Qt::ISODateWithMs) < from)
                    continue;
            }
            tasks.append(task);
        }
        const int limit = std::clamp(call.intQuery(QStringLiteral("limit")).value_or(100), 1, 500);
        // The filters run before the paging, so the limit counts matching tasks, and the cursor
        // has to be a task that passes the same filters.
        return dataReply(page(tasks, QStringLiteral("recordingTime"), call.query(QStringLiteral("beforeID")), limit));
    });
    backend.addRoutes("GET", QStringLiteral("recording/*/task"), [b](const Call &call) {
        std::optional<QJsonObject> recording = b->recording(call.args.at(0));
        if (!recording)
            return notFound(QStringLiteral("Recording"));
        QJsonArray tasks;
        // This read can write: the first call for a recording without stored tasks puts them in
        // the store, and from then on the list of all tasks shows them too.
        for (const QJsonObject &task : recordingTasks(*b, *recording))
            tasks.append(task);
        return dataReply(tasks);
    });
    backend.addRoutes("PATCH", QStringLiteral("task/*"), [b](const Call &call) {
        std::optional<QJsonObject> task = b->store().document(QStringLiteral("task"), call.args.at(0));
        if (!task)
            return notFound(QStringLiteral("Task"));
        const QJsonObject patch = call.object();
        if (patch.contains(QStringLiteral("done"))) {
            if (patch.value(QStringLiteral("done")).toBool()) {
                // Ticking a finished task again keeps the time of the first tick.
                if (!task->contains(QStringLiteral("done")))
                    task->insert(QStringLiteral("done"), isoDate(b->now()));
                task->insert(QStringLiteral("status"), QStringLiteral("done"));
            } else {
                // Both marks change together, so `done` and `status` agree after a tick or its
                // undoing.
                task->remove(QStringLiteral("done"));
                task->insert(QStringLiteral("status"), QStringLiteral("open"));
            }
        }
        // Only these keys can be changed besides the tick; other keys in the patch are ignored. A
        // key sent as null is stored as null.
        for (const QString &key : {QStringLiteral("dueDate"), QStringLiteral("priority"), QStringLiteral("owner"),
                                   QStringLiteral("name"), QStringLiteral("context")}) {
            if (patch.contains(key))
                task->insert(key, patch.value(key));
        }
        b->store().putDocument(QStringLiteral("task"), call.args.at(0), *task);
        return dataReply(*task);
    });
}

} // namespace murvane::dev
