// The island's 53 display texts: field, localisation key and default text, in table order (the
// lookup constructor asks the keys in this order).
#pragma once

// Keeps each text's field name, key and default in one row, which users of the list expand by
// passing their own macro as X. NotchStrings expands it twice, once to declare the fields with
// their defaults and once to assign the lookup's answers, so a new row needs no other edit there.
// Field names must be unique, while keys may repeat: "copilot.tab.prep" serves both tabPrep and
// emptyPrepTitle and is asked for twice. Keys and texts must stay plain string literals, because
// they are pasted into QStringLiteral. Every row but the last ends in a backslash, and a
// translation of stoppingInFormat must keep "%d" for the seconds to appear.
#define MURVANE_NOTCH_STRINGS(X) \
    X(openCopilot, "copilot.notch.open", "Open Copilot") \
    X(openChat, "copilot.notch.open_chat", "Open Copilot chat") \
    X(templateAndLanguage, "copilot.notch.template_and_language", "Template & language") \
    X(muteMicrophone, "copilot.notch.mute", "Mute microphone") \
    X(unmuteMicrophone, "copilot.notch.unmute", "Unmute microphone") \
    X(microphone, "copilot.notch.microphone", "Microphone") \
    X(stop, "copilot.stop.action", "Stop") \
    X(moreStopOptions, "copilot.notch.more_stop_options", "More stop options") \
    X(stopAndSummarize, "copilot.notch.stop_and_summarize", "Stop and summarize") \
    X(discardAndStop, "copilot.notch.discard_and_stop", "Discard and stop") \
    X(hideUntilRecordingEnds, "copilot.notch.hide_until_end", "Hide until recording ends") \
    X(summaryTemplate, "copilot.notch.summary_template", "Summary template") \
    X(summaryLanguage, "copilot.notch.summary_language", "Summary language") \
    X(aiModel, "copilot.notch.ai_model", "AI model") \
    X(tabAsk, "copilot.tab.ask_ai", "Ask AI") \
    X(tabNotes, "copilot.tab.notes", "Notes") \
    X(tabPrep, "copilot.tab.prep", "Prep") \
    X(hintAsk, "copilot.notch.hint_ask", "Answers come from what’s been said so far") \
    X(hintNotes, "copilot.notch.hint_notes", "Notes are timestamped and merged into the summary") \
    X(hintPrep, "copilot.notch.hint_prep", "Your prep for this meeting — tick items off as you go") \
    X(pin, "copilot.notch.pin", "Pin") \
    X(unpin, "copilot.notch.unpin", "Unpin") \
    X(emptyAskTitle, "copilot.mode.ask_ai.title", "Ask AI") \
    X(emptyAskText, "copilot.notch.empty_ask", "Ask anything about the meeting — Murvane answers from the live transcript.") \
    X(emptyNotesTitle, "copilot.notch.empty_notes_title", "Take notes") \
    X(emptyNotesText, "copilot.notch.empty_notes", "Jot down thoughts. They’re timestamped and added to your summary.") \
    X(emptyPrepTitle, "copilot.tab.prep", "Prep") \
    X(emptyPrepText, "copilot.notch.empty_prep", "Your prep notes for this meeting appear here.") \
    X(thinking, "copilot.notch.thinking", "Reading the transcript…") \
    X(copy, "app.action.copy", "Copy") \
    X(goodAnswer, "copilot.notch.good_answer", "Good answer") \
    X(badAnswer, "copilot.notch.bad_answer", "Bad answer") \
    X(openPrepNotes, "calendar.prepnotes.launcher", "Open prep notes") \
    X(offline, "copilot.notch.offline", "You're offline — notes and questions will sync when you reconnect.") \
    X(commands, "copilot.notch.commands", "Commands") \
    X(send, "copilot.notch.send", "Send") \
    X(placeholderAsk, "copilot.notch.placeholder_ask", "Ask about the meeting…") \
    X(placeholderNotes, "copilot.notch.placeholder_notes", "Write a note…") \
    X(placeholderPrep, "copilot.notch.placeholder_prep", "Add an item to your prep list…") \
    X(snooze, "copilot.notch.snooze", "Snooze") \
    X(snooze2h, "copilot.notch.snooze_2h", "Snooze for 2 hours") \
    X(snoozeRestOfDay, "copilot.notch.snooze_rest_of_day", "Snooze for the rest of the day") \
    X(reminderSettings, "copilot.notch.reminder_settings", "Reminder settings…") \
    X(dismiss, "app.action.dismiss", "Dismiss") \
    X(stopNow, "copilot.notch.stop_now", "Stop now") \
    X(keepRecording, "copilot.notch.keep_recording", "Keep recording") \
    X(stoppingInFormat, "copilot.notch.stopping_in", "Stopping recording in %ds") \
    X(openSummary, "copilot.notch.open_summary", "Open summary") \
    X(newRecording, "copilot.notch.new_recording", "New recording") \
    X(confirmTitle, "copilot.notch.confirm_title", "Discard this recording?") \
    X(confirmText, "copilot.notch.confirm_short", "It's under 30 seconds — too short for a useful summary.") \
    X(discard, "copilot.stop.short.confirm", "Discard") \
    X(noteNotSaved, "copilot.notch.note_not_saved", "Not saved")
