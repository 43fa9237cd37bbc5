// Settings search index, jumps and result rows.
#include "Murvane/Settings/SettingsSearch.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/RecordingControl/SpeakerNamesController.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/Motion.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <cmath>

namespace murvane::Settings {

namespace SettingsSearchIndex {

// Finds settings by text and scrolls a page to the one chosen. The index is a table of
// localisation keys built once, on first use; a search first asks an entry whether it is visible,
// then looks for the query in its localised title, its localised description and its synonyms. An
// entry's anchor key, once posted as a notification, makes a scroll area on screen look for the
// widget that carries the same text as a property. Entry and widget share nothing but that text,
// so a title must localise to the same words in both. The result rows paint themselves at offsets
// their size hint must allow for.
bool always()
{
    return true;
}

// The General page shows its update rows on every build of this program (the updater is its own,
// whatever client source the bundle identifier names): the search offers what the page shows.
bool betaUpdates()
{
    using Role = Authorized::MurvaneProfile::Role;
    // The check for a shared model comes first and short-circuits: without one the entry counts as
    // hidden and `shared()` is not reached. Either of the two roles is enough.
    return GlobalViewModel::hasShared() && GlobalViewModel::shared().currentUserRole({Role::admin, Role::intern});
}

bool diarization()
{
    return FeatureFlags::isDiarizationEnabled();
}

bool speakerNames()
{
    // Both conditions must hold. With diarization off the speaker names entry is hidden even if a
    // configuration is available, and the configuration is not asked for.
    return FeatureFlags::isDiarizationEnabled() && SpeakerNamesController::availableConfiguration().has_value();
}

bool meetingDetection()
{
    // Only the presence of a configuration counts here; its contents are not looked at.
    return ClientSettings::meetingDetectionConfig().has_value();
}

// One row of the index: "=" as the section means the entry stands for its section.
struct Row
{
    // A localisation key, not display text. It is also half of the entry's identity (category plus
    // title key), so two rows of one category must not share it.
    const char *title;
    Category category;
    // Either "=" or the title key of the section's own row. It must not be null, since
    // `buildIndex` compares it as a string.
    const char *section;
    // May be null for a setting without a description; the entry then has no description key and
    // the search skips that step.
    const char *description;
    // Must be written in lower case: `matching` lower-cases the query but compares synonyms as
    // they stand, so "iCloud" here would not be found by typing "icloud".
    QStringList synonyms;
    // Stored as a function rather than a result, because the table is built only once while roles
    // and feature flags can change afterwards.
    bool (*visible)();
};

// Turns the literal table into entries, one for one and in the same order. That order is also the
// order of search results, so moving a row moves it in the result list.
QList<SearchEntry> buildIndex()
{
    using C = Category;
    // To add a setting, give it the category of its page and the key of its section, and make sure
    // the page has a widget whose anchor is made from the same localised title. Without such a
    // widget the entry is still found, but a jump to it scrolls nowhere.
    const Row rows[] = {
        {"settings.general.appearance", C::general, "=", nullptr, {"theme", "dark", "light", "palette", "color", "colour"}, always},
        {"settings.general.theme_mode", C::general, "settings.general.appearance", "settings.general.appearance.description", {"dark", "light", "system", "theme"}, always},
        {"settings.general.font", C::general, "settings.general.appearance", "settings.general.font.description", {"typeface", "font family"}, always},
        {"settings.general.font_size", C::general, "settings.general.appearance", "settings.general.font_size.description", {"text size", "bigger text", "smaller text"}, always},
        {"settings.general.cmdq.title", C::general, "settings.general.appearance", "settings.general.cmdq.description", {"cmd q", "cmdq", "quit", "close app", "menu bar"}, always},
        {"settings.general.copilot_style.title", C::general, "settings.general.appearance", "settings.general.copilot_style.description", {"copilot", "notch", "island", "floating window", "classic copilot"}, always},
        {"settings.general.permissions", C::general, "=", nullptr, {"microphone", "mic", "system audio", "calendar access", "notifications access", "access"}, always},
        {"settings.general.notifications", C::notifications, "=", nullptr, {"alerts", "push", "notify"}, always},
        {"settings.notifications.enable", C::notifications, "settings.general.notifications", "settings.general.notifications.enable.description", {"enable notifications", "master switch"}, always},
        {"settings.notifications.analysis_completion", C::notifications, "settings.general.notifications", "settings.notifications.analysis_completion.info", {"analysis done", "summary ready", "finished"}, always},
        {"settings.notifications.ongoing_events", C::notifications, "settings.general.notifications", "settings.notifications.ongoing_events.info", {"event start", "meeting reminders"}, always},
        {"settings.general.app", C::general, "=", nullptr, {"walkthrough", "updates"}, always},
        {"settings.general.replay_walkthrough", C::general, "settings.general.app", "settings.general.replay_walkthrough.description", {"tutorial", "onboarding", "tour"}, always},
        {"settings.general.launch_at_login", C::general, "settings.general.app", "settings.general.launch_at_login.description", {"startup", "login item", "start automatically"}, always},
        {"settings.general.menu_at_login", C::general, "settings.general.app", "settings.general.menu_at_login.description", {"menu bar", "login item", "background", "start automatically"}, always},
        {"settings.general.check_updates", C::general, "settings.general.app", "settings.general.check_updates.description", {"update", "new version", "updater"}, always},
        {"settings.general.beta_updates", C::general, "settings.general.app", "settings.general.beta_updates.description", {"beta", "prerelease"}, betaUpdates},
        {"settings.general.help", C::general, "=", nullptr, {"support", "feedback"}, always},
        {"settings.general.request_feature", C::general, "settings.general.help", "settings.general.request_feature.description", {"feature request", "idea", "community"}, always},
        {"settings.general.export_diagnostics", C::general, "settings.general.help", nullptr, {"diagnostics", "logs", "debug info"}, always},
        {"settings.general.contact_support", C::general, "settings.general.help", nullptr, {"support", "help", "chat", "email us"}, always},
        {"settings.recording.capture", C::recording, "=", nullptr, {"record", "audio"}, always},
        {"settings.recording.looback_audio.title", C::recording, "settings.recording.capture", "settings.recording.looback_audio.subtitle", {"system audio", "loopback", "other participants", "speakers audio"}, always},
        {"settings.storage.local_files", C::storage, "=", nullptr, {"local", "disk", "folder", "files"}, always},
        {"settings.recordling.local.toggle", C::storage, "settings.storage.local_files", "settings.recordling.local.subtitle", {"save locally", "local folder", "keep recordings", "export folder"}, always},
        {"template.field.folder", C::storage, "settings.storage.local_files", "settings.recordling.local.info.subtitle", {"folder", "destination", "choose folder", "path"}, always},
        {"settings.recording.local_name.title", C::storage, "settings.storage.local_files", "settings.recording.local_name.description", {"file name", "filename", "naming", "file format name"}, always},
        {"settings.recording.show_folder", C::storage, "settings.storage.local_files", nullptr, {"open folder", "finder", "recordings folder"}, always},
        {"settings.recording.clear_local_audio", C::storage, "settings.storage.local_files", nullptr, {"free up space", "disk space", "delete local audio"}, always},
        {"settings.storage.cloud", C::storage, "=", nullptr, {"icloud", "server", "sync"}, always},
        {"settings.privacy.audio_retention.title", C::storage, "settings.storage.cloud", "settings.privacy.audio_retention.subtitle", {"retention", "privacy", "server audio", "delete audio", "cloud audio", "local only"}, always},
        {"settings.storage.cache", C::storage, "=", nullptr, {"cache", "temporary files"}, always},
        {"settings.cache.clear", C::storage, "settings.storage.cache", nullptr, {"cache", "free space"}, always},
        {"settings.recording.transcription", C::recording, "=", nullptr, {"stt", "speech to text", "transcript"}, always},
        {"settings.recording.transcription_provider.title", C::recording, "settings.recording.transcription", nullptr, {"engine", "whisper", "apple speech", "openai", "elevenlabs", "mistral", "model", "provider"}, always},
        {"settings.summary.preferred_language.title", C::recording, "settings.recording.transcription", "settings.summary.preferred_language.subtitle", {"language", "translate", "translation"}, always},
        {"settings.recording.diarization.title", C::recording, "settings.recording.transcription", "settings.recording.diarization.subtitle", {"speakers", "speaker identification", "who said"}, diarization},
        {"settings.recording.speaker_names.title", C::recording, "settings.recording.transcription", "settings.recording.speaker_names.subtitle", {"speaker names", "participant names", "zoom", "teams", "accessibility", "who is speaking"}, speakerNames},
        {"settings.recording.automation", C::recording, "=", nullptr, {"automatic"}, always},
        {"settings.recording.autostart.title", C::recording, "settings.recording.automation", "settings.recording.autostart.subtitle", {"autostart", "auto record", "autorecord", "auto-recording", "start automatically"}, always},
        {"settings.recording.meeting_detection.title", C::recording, "settings.recording.automation", "settings.recording.meeting_detection.subtitle", {"meeting detection", "detect meeting", "reminder"}, meetingDetection},
        {"settings.recording.summary", C::recording, "=", nullptr, {"notes", "ai summary"}, always},
        {"settings.summary.length.title", C::recording, "settings.recording.summary", "settings.summary.length.subtitle", {"summary length", "short", "detailed"}, always},
        {"settings.summary.private_summary_email.title", C::recording, "settings.recording.summary", "settings.summary.private_summary_email.subtitle", {"email summary", "email me"}, always},
        {"settings.recording.participants_email.title", C::recording, "settings.recording.summary", "settings.recording.participants_email.hint", {"participants email", "send to attendees", "colleagues", "everyone"}, always},
        {"settings.events.sources", C::events, "=", nullptr, {"google calendar", "outlook", "apple calendar", "connect calendar", "calendar account"}, always},
        {"settings.events.menubar", C::events, "=", nullptr, {"menu bar", "menubar", "status bar"}, always},
        {"settings.calendar.upcoming_events", C::events, "settings.events.menubar", "settings.calendar.upcoming_events.info", {"upcoming events", "next meeting", "menu bar events"}, always},
        {"settings.calendar.event_timing", C::events, "settings.events.menubar", "settings.calendar.event_timing.info", {"timing", "minutes before", "when shown"}, always},
        {"settings.calendar.display_mode", C::events, "settings.events.menubar", "settings.calendar.display_mode.info", {"display mode", "compact", "density"}, always},
        {"settings.calendar.event_range", C::events, "settings.events.menubar", "settings.calendar.event_range.info", {"range", "how far ahead", "days"}, always},
        {"settings.calendar.merge_duplicates", C::events, "settings.events.menubar", "settings.calendar.merge_duplicates.info", {"duplicates", "merge events"}, always},
        {"settings.calendar.include_allday_events", C::events, "settings.events.menubar", "settings.calendar.include_allday_events.info", {"all-day", "all day events"}, always},
        {"settings.events.calendars", C::events, "=", nullptr, {"my calendars", "hide calendar", "visibility", "enable calendar"}, always},
        {"settings.integrations.category.export_notes", C::connections, "=", nullptr, {"notion", "google docs", "google drive", "miro", "confluence", "craft", "obsidian", "webhook", "slack", "export"}, always},
        {"settings.integrations.category.export_tasks", C::connections, "=", nullptr, {"linear", "todoist", "clickup", "jira", "asana", "google tasks", "tasks"}, always},
        {"settings.integrations.category.ai_models_short", C::connections, "=", nullptr, {"byok", "api key", "token", "openai", "claude", "gemini", "perplexity", "elevenlabs", "mistral"}, always},
        {"settings.integrations.ai_assistants.title", C::connections, "=", "settings.integrations.ai_assistants.description", {"mcp", "claude", "chatgpt", "cursor", "claude code", "connector"}, always},
        {"settings.profile.account.details", C::account, "=", nullptr, {"profile"}, always},
        {"settings.profile.occupation.title", C::account, "settings.profile.account.details", nullptr, {"occupation", "role", "job"}, always},
        {"settings.profile.mail.change", C::account, "settings.profile.account.details", "settings.profile.mail.change.description", {"email", "change email"}, always},
        {"settings.profile.name.change", C::account, "settings.profile.account.details", "settings.profile.name.change.description", {"name", "rename", "display name"}, always},
        {"settings.account.actions", C::account, "=", nullptr, {}, always},
        {"settings.profile.copy_user_id", C::account, "settings.account.actions", nullptr, {"user id", "uid", "identifier"}, always},
        {"settings.profile.danger_zone", C::account, "=", nullptr, {"danger"}, always},
        {"settings.profile.delete_account", C::account, "settings.profile.danger_zone", nullptr, {"delete account", "remove account", "erase"}, always},
    };
    QList<SearchEntry> entries;
    for (const Row &row : rows) {
        SearchEntry entry;
        entry.titleKey = QString::fromLatin1(row.title);
        entry.category = row.category;
        // Needs `titleKey` to be set already. The "settings.general.appearance" row has "=" and so
        // gets its own title key as section key, which marks it as a section;
        // "settings.general.theme_mode" names "settings.general.appearance" instead, so its two
        // keys differ and it counts as a row.
        entry.sectionKey = qstrcmp(row.section, "=") == 0 ? entry.titleKey : QString::fromLatin1(row.section);
        // Constructing a string from the null pointer would give an optional that holds an empty
        // key; skipping the assignment leaves it without a value, which is what `matching` tests.
        if (row.description)
            entry.descriptionKey = QString::fromLatin1(row.description);
        entry.synonyms = row.synonyms;
        entry.isVisible = row.visible;
        entries.append(std::move(entry));
    }
    return entries;
}

// Spaces, tabs and other white space (not line breaks) trimmed, lower-cased.
QString searchQuery(const QString &query)
{
    // Moves two indexes inward and copies once at the end. For "  Dark Mode" followed by a tab (12
    // characters) `begin` stops at 2 and `end` at 11, so the 9 characters "Dark Mode" are taken
    // and become "dark mode".
    qsizetype begin = 0;
    qsizetype end = query.size();
    // `isSpace` also accepts line feed, carriage return and the Unicode line and paragraph
    // separators, so these four are excluded by hand. This trims more than `trimmedBlanks`, which
    // the anchor keys use: a no-break space goes here but stays there.
    auto blank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029); };
    while (begin < end && blank(query.at(begin)))
        ++begin;
    // The test against `begin` stops this loop for a query of blanks only: the first loop has
    // already brought `begin` to `end`, and the result is empty.
    while (end > begin && blank(query.at(end - 1)))
        --end;
    return query.mid(begin, end - begin).toLower();
}

} // namespace SettingsSearchIndex

// Builds the key through the same two helpers the page's widgets use, so both sides trim and
// lower-case alike. The title is localised at each call, so the key follows the language in force
// at that moment.
QString SearchEntry::anchorKey() const
{
    // Equal keys mean the entry stands for a section. The prefix matters because a section and a
    // row may have the same title: "section:" and "row:" keep their anchors apart.
    if (titleKey == sectionKey)
        return sectionAnchorId(localized(sectionKey));
    return rowAnchorId(localized(titleKey));
}

const QList<SearchEntry> &SearchEntry::all()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Keeping it across a language change works because it holds keys and no localised
    // text.
    static const QList<SearchEntry> index = SettingsSearchIndex::buildIndex();
    return index;
}

// Returns copies of the entries, so the caller may keep the list. Cost is linear in the index,
// with localisation done again for each visible entry on each search.
QList<SearchEntry> SearchEntry::matching(const QString &query)
{
    const QString q = SettingsSearchIndex::searchQuery(query);
    QList<SearchEntry> result;
    // Needed because `contains` is true for an empty string: without this return, a blank search
    // field would list every visible setting.
    if (q.isEmpty())
        return result;
    for (const SearchEntry &entry : all()) {
        // An empty `std::function` throws when called, so it is tested first; an entry without a
        // function counts as visible.
        if (entry.isVisible && !entry.isVisible())
            continue;
        // The tests run from title to description to synonyms and stop at the first hit, so an
        // entry is added at most once. "typeface", for instance, finds the font entry through its
        // synonyms even if neither of its texts has the word.
        bool found = localized(entry.titleKey).toLower().contains(q);
        if (!found && entry.descriptionKey)
            found = localized(*entry.descriptionKey).toLower().contains(q);
        if (!found) {
            found = std::any_of(entry.synonyms.cbegin(), entry.synonyms.cend(),
                                [&q](const QString &synonym) { return synonym.contains(q); });
        }
        if (found)
            result.append(entry);
    }
    return result;
}

SectionScrollProxy::SectionScrollProxy(QWidget *page, QWidget *parent)
    : QScrollArea(parent)
{
    // The object name makes the scroll area addressable from style sheets and `findChild`;
    // renaming it breaks such lookups.
    setObjectName(QStringLiteral("settingsPageScroll"));
    // Lets the page take the width of the viewport. With the horizontal bar switched off below, a
    // page that stayed wider could not be scrolled sideways by a bar.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the page here and deletes it along with itself.
    setWidget(page);
    m_observation = NotificationCenter::defaultCenter().addObserver(
        scrollToSectionNotification, nullptr, this, [this](const Notification &notification) {
            // A page that is not shown ignores the jump and does not remember it, so the page has
            // to be on screen before the notification is posted.
            if (!isVisible())
                return;
            const std::optional<QString> key = jumpKey(notification);
            if (!key)
                return;
            // Worked out when the jump arrives and fixed for the whole animation; a layout change
            // during the scroll does not move the goal.
            const std::optional<int> target = targetPosition(*key);
            if (!target)
                return;
            // A later jump takes over from where the running one has come.
            const int from = verticalScrollBar()->value();
            // Copied by value into the animation, which runs on after this handler has returned.
            const int to = *target;
            QPointer<SectionScrollProxy> self(this);
            // Interpolates between the two positions: from 100 to 400, a progress of 0.25 gives
            // 175, and 1 lands exactly on 400. Rounding to the nearest pixel, rather than cutting
            // off, keeps steps even in both directions.
            Motion::animate(this, "sectionJump", jumpSeconds, QEasingCurve::InOutQuad, [self, from, to](double v) {
                if (self)
                    self->verticalScrollBar()->setValue(int(std::lround(from + (to - from) * v)));
            });
        });
}

// Searches all descendants of the page, but not the page widget itself. If two widgets carry the
// same key, the first one `findChildren` lists wins.
QWidget *SectionScrollProxy::anchorWidget(const QString &key) const
{
    if (!widget())
        return nullptr;
    const QList<QWidget *> children = widget()->findChildren<QWidget *>();
    for (QWidget *child : children) {
        // A widget without the property yields an empty string, which equals no key that starts
        // with "section:" or "row:".
        if (child->property(anchorProperty).toString() == key)
            return child;
    }
    return nullptr;
}

std::optional<int> SectionScrollProxy::targetPosition(const QString &key) const
{
    QWidget *target = anchorWidget(key);
    if (!target)
        return std::nullopt;
    // Measured from the page's own top edge, not the viewport's, so the result does not depend on
    // how far the page is scrolled now and can serve directly as a scroll value.
    const int top = target->mapTo(widget(), QPoint(0, 0)).y();
    // With a page 1000 high in a viewport of 600 the maximum is 400: a target at 700 gives 400 and
    // ends up 300 below the top edge, while one at 250 reaches the top.
    return qBound(verticalScrollBar()->minimum(), top, verticalScrollBar()->maximum());
}

// Setting `m_subtitle` is what makes this a jump row; size and painting branch on it alone. The
// texts are localised once, here, so a row does not follow a later language change.
SearchResultRow::SearchResultRow(const SearchEntry &entry, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(QStringLiteral("arrow.turn.down.right"))
    , m_title(localized(entry.titleKey))
    , m_subtitle(Settings::title(entry.category))
{
    setCursor(Qt::PointingHandCursor);
    // The title is painted by hand and never passed to `setText`, so assistive technology gets it
    // only from here.
    setAccessibleName(m_title);
    setAccessibleDescription(*m_subtitle);
}

// Leaves `m_subtitle` without a value, which selects the single-line layout with the category's
// icon.
SearchResultRow::SearchResultRow(Category category, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(Settings::icon(category))
    , m_title(Settings::title(category))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_title);
}

// The 10 added at the end is 5 above and 5 below the text, and the 1 is the gap between the lines.
// With font heights of 15 and 12, a jump row asks for 38 and a category row for 25. `paintEvent`
// uses the same numbers, so change them together.
QSize SearchResultRow::sizeHint() const
{
    int height = QFontMetrics(appFont(12, QFont::Normal)).height();
    if (m_subtitle)
        height += 1 + QFontMetrics(appFont(10, QFont::Normal)).height();
    return {160, height + 10};
}

void SearchResultRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn before symbol and text, which would otherwise be covered by the fill.
    if (m_hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(paletteColor(ColorToken::surface));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QFont titleFont = appFont(12, QFont::Normal);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int symbolSide = m_subtitle ? 10 : 11;
    // A jump row's slot is as wide as its symbol (10), so text starts at 22. A category row
    // centres its 11 wide symbol in a slot of 16, at 8.5, and text starts at 28.
    const int symbolWidth = m_subtitle ? symbolSide : 16;
    // With a subtitle the symbol is centred on the title line, not on the whole row; a category
    // row centres it in the full height.
    const int symbolTop = m_subtitle ? 5 + (titleHeight - symbolSide) / 2 : (height() - symbolSide) / 2;
    Symbols::draw(painter, m_symbol, QRectF(6 + (symbolWidth - symbolSide) / 2.0, symbolTop, symbolSide, symbolSide),
                  paletteColor(ColorToken::textMuted));
    const int left = 6 + symbolWidth + 6;
    // Leaves 6 free on the right and never goes negative, however narrow the row gets.
    const int textWidth = qMax(0, width() - left - 6);
    painter.setFont(titleFont);
    painter.setPen(paletteColor(ColorToken::text));
    const int titleTop = m_subtitle ? 5 : (height() - titleHeight) / 2;
    painter.drawText(QRect(left, titleTop, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont).elidedText(m_title, Qt::ElideRight, textWidth));
    if (m_subtitle) {
        const QFont small = appFont(10, QFont::Normal);
        painter.setFont(small);
        painter.setPen(paletteColor(ColorToken::textMuted));
        // Starts one pixel below the title line, matching the gap counted in `sizeHint`.
        painter.drawText(QRect(left, 5 + titleHeight + 1, textWidth, QFontMetrics(small).height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(small).elidedText(*m_subtitle, Qt::ElideRight, textWidth));
    }
}

void SearchResultRow::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // Only the flag changes here; `update` queues the repaint in which `paintEvent` reads it.
    m_hovered = true;
    update();
}

void SearchResultRow::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

} // namespace murvane::Settings
