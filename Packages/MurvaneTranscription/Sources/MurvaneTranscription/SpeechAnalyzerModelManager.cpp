// Model state, install and language list of the speech analyzer over the speech asset inventory.
#include "MurvaneTranscription/SpeechAnalyzerModelManager.h"

#include "MurvaneTranscription/TranscriberManager.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QCoroFuture>
#include <QLocale>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace murvane {

using Speech::AssetStatus;

namespace {
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
// Falls back to the code itself when QLocale knows no language for it, so the result is empty only
// for an empty code. "de" gives "German".
QString languageName(const QString &code)
{
    const QLocale locale(code);
    if (code.isEmpty() || locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return code;
    return QLocale::languageToString(locale.language());
}
} // namespace

QString SpeechAnalyzerModelManager::ModelStatus::statusText() const
{
    switch (kind) {
    case Kind::downloading:
        // Truncated, not rounded: 0.999 shows 99%, so 100% appears only once the fraction has
        // reached 1.
        return QStringLiteral("Downloading (") + QString::number(qint64(std::trunc(fraction * 100)))
                + QStringLiteral("%)");
    case Kind::failed: return QStringLiteral("Failed: ") + message;
    case Kind::notSupported: return QStringLiteral("Not available for this language");
    case Kind::notInstalled: return QStringLiteral("Not installed");
    case Kind::installed: return QStringLiteral("Installed");
    }
    return {};
}

SpeechAnalyzerModelManager &SpeechAnalyzerModelManager::shared()
{
    // Allocated once and never deleted, so it is not torn down among the static objects at exit,
    // when something it refers to might already be gone.
    static SpeechAnalyzerModelManager *instance = new SpeechAnalyzerModelManager();
    return *instance;
}

SpeechAnalyzerModelManager::SpeechAnalyzerModelManager(Speech::SpeechAssetInventory &inventory,
                                                       NotificationCenter &center, QObject *parent)
    : QObject(parent)
    , m_inventory(inventory)
    , m_center(center)
    , m_currentLocale(Speech::currentLocaleIdentifier())
{
}

void SpeechAnalyzerModelManager::setCurrentLocale(const QString &locale)
{
    // Normalised before the comparison, so another spelling of the same locale emits nothing. The
    // status is not touched here: it still describes the previous locale until refreshStatus() or
    // downloadModel() runs.
    const QString normalised = Speech::bcp47Identifier(locale);
    if (normalised == m_currentLocale)
        return;
    m_currentLocale = normalised;
    Q_EMIT currentLocaleChanged();
}

void SpeechAnalyzerModelManager::setStatus(const ModelStatus &status)
{
    // The comparison covers kind, fraction and message, so a progress tick with an unchanged
    // fraction emits no signal. The value is stored before the signal, so a slot that calls
    // status() reads the new one.
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

// The locales to try, best first: the inventory's equivalent, then the other supported locales of
// the same language in the inventory's order. If "de-AT" has the equivalent "de-DE" and the
// inventory lists "de-DE" and "de-CH", the result is "de-DE", "de-CH"; the contains() test keeps
// the equivalent from coming twice. Empty means that nothing fits.
QStringList SpeechAnalyzerModelManager::candidates(const QString &locale, bool withEquivalent) const
{
    QStringList result;
    if (withEquivalent) {
        if (auto equivalent = m_inventory.supportedLocale(locale))
            result << *equivalent;
    }
    const QString language = Speech::languageCode(locale);
    if (!language.isEmpty()) {
        for (const QString &supported : m_inventory.supportedLocales()) {
            if (Speech::languageCode(supported) == language && !result.contains(supported))
                result << supported;
        }
    }
    return result;
}

// Walks the candidates and stops at the first one that settles the status; a candidate that
// settles nothing passes the question to the next. One usable locale of the language is therefore
// enough for "installed", even if it is not the chosen one.
QCoro::Task<void> SpeechAnalyzerModelManager::refreshStatus()
{
    const QString locale = m_currentLocale;
    const QStringList reserved = m_inventory.reservedLocales();
    Log::info(Log::message("SpeechAnalyzer diagnostics: maxReservedLocales=", m_inventory.maximumReservedLocales(),
                           ", currentReserved=[", reserved.join(QStringLiteral(", ")),
                           "], isAvailable=", boolText(m_inventory.isTranscriberAvailable())));
    const auto equivalent = m_inventory.supportedLocale(locale);
    Log::debug(Log::message("SpeechAnalyzer supportedLocale(equivalentTo: ", locale, ") \u2192 ",
                            equivalent.value_or(QStringLiteral("nil"))));
    const QStringList list = candidates(locale, true);
    if (list.isEmpty()) {
        setStatus(ModelStatus::notSupported());
        co_return;
    }
    for (const QString &candidate : list) {
        const AssetStatus state = m_inventory.status(candidate);
        const bool alreadyReserved = reserved.contains(candidate);
        Log::debug(Log::message("SpeechAnalyzer status for ", candidate, ": ", Speech::assetStatusName(state),
                                ", alreadyReserved=", boolText(alreadyReserved)));
        // Relies on the order of the AssetStatus values. A locale that is already reserved counts
        // as installed whatever its state says, so this test has to come before the one for
        // downloading.
        if (state >= AssetStatus::installed || alreadyReserved) {
            setStatus(ModelStatus::installed());
            Log::info(Log::message("SpeechAnalyzer model installed for ", candidate));
            co_return;
        }
        if (state == AssetStatus::downloading) {
            // The inventory's state carries no progress, so a download found already running is
            // shown at 0.
            setStatus(ModelStatus::downloading(0));
            co_return;
        }
        if (state == AssetStatus::supported) {
            try {
                // A state of supported does not settle whether the model is usable, so a
                // reservation is tried as a probe. It is given back at once, since reservations
                // are limited in number and the probe must not use one up. A plain false or an
                // exception moves on to the next candidate.
                if (m_inventory.reserve(candidate)) {
                    m_inventory.release(candidate);
                    setStatus(ModelStatus::installed());
                    Log::info(Log::message("SpeechAnalyzer model verified via reserve/release for ", candidate));
                    co_return;
                }
            } catch (const std::exception &error) {
                Log::debug(Log::message("SpeechAnalyzer reserve probe failed for ", candidate, ": ",
                                        localizedDescription(error)));
            }
        }
    }
    setStatus(ModelStatus::notInstalled());
    const QString language = Speech::languageCode(locale);
    Log::debug(
            Log::message("SpeechAnalyzer model not available for language ", language.isEmpty() ? locale : language));
}

// Returns nothing on success and the error's text on failure. It leaves the status at the last
// progress shown, so the caller must set the final state in both cases.
QCoro::Task<std::optional<QString>>
SpeechAnalyzerModelManager::install(std::shared_ptr<Speech::AssetInstallationRequest> request)
{
    // The watcher samples the progress every 0.25 s, the first time at once; it is stopped before
    // anything else happens after the install, so a late tick never overwrites the final state.
    QPointer<SpeechAnalyzerModelManager> self(this);
    setStatus(ModelStatus::downloading(request->fractionCompleted()));
    Scheduler &scheduler = Scheduler::shared();
    // The tick and the pool job each hold their own reference to the request, and the tick checks
    // the guarded pointer, as the manager may be gone when it fires.
    const auto watcher = scheduler.scheduleRepeating(0.25, [self, request] {
        if (self)
            self->setStatus(ModelStatus::downloading(request->fractionCompleted()));
    });
    // The exception is turned into text on the pool thread, so the awaiting side has a single
    // result to look at and always gets to cancel the watcher after such a failure.
    auto future = QtConcurrent::run([request]() -> std::optional<QString> {
        try {
            request->downloadAndInstall();
            return std::nullopt;
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
    });
    std::optional<QString> failure = co_await std::move(future);
    scheduler.cancel(watcher);
    co_return failure;
}

// Picks a target, installs it if the inventory has something to install, then checks that it can
// be reserved before calling it installed. The target is an exact match or else the first
// supported locale of the same language: "de-AT" with "de-DE" and "de-CH" supported gives "de-DE".
QCoro::Task<void> SpeechAnalyzerModelManager::downloadModel()
{
    const QString locale = m_currentLocale;
    const QStringList supported = m_inventory.supportedLocales();
    std::optional<QString> target;
    for (const QString &candidate : supported) {
        if (candidate == locale) {
            target = candidate;
            break;
        }
    }
    const QString language = Speech::languageCode(locale);
    if (!target && !language.isEmpty()) {
        for (const QString &candidate : supported) {
            if (Speech::languageCode(candidate) == language) {
                target = candidate;
                break;
            }
        }
    }
    if (!target) {
        setStatus(ModelStatus::notSupported());
        co_return;
    }
    // Shown before the request is even asked for. The target is fixed by now, so a
    // setCurrentLocale() during the install does not redirect it.
    setStatus(ModelStatus::downloading(0));
    std::optional<QString> failure;
    // No request is not a failure: failure stays empty and the checks below decide.
    if (auto request = m_inventory.assetInstallationRequest(*target)) {
        auto installing = install(request);
        failure = co_await std::move(installing);
    } else {
        Log::info("SpeechAnalyzer: assetInstallationRequest returned nil \u2014 model may already be installed");
    }
    if (failure) {
        // The limit is recognised by its wording alone; any other text goes straight to the failed
        // status. When the retry succeeds it has already set the status and posted the
        // notification, so nothing may follow it. When it does not, the first failure is the one
        // shown.
        if (failure->contains(QStringLiteral("Too many allocated locales"))) {
            Log::info("SpeechAnalyzer: max reserved locales reached, releasing oldest to make room...");
            auto retrying = releaseOldestAndRetry(*target);
            const bool retried = co_await std::move(retrying);
            if (retried)
                co_return;
        }
        setStatus(ModelStatus::failed(*failure));
        Log::warning(Log::message("SpeechAnalyzer model download failed for ", *target, ": ", *failure));
        co_return;
    }
    const AssetStatus postStatus = m_inventory.status(*target);
    Log::info(Log::message("SpeechAnalyzer post-download status for ", *target, ": ",
                           Speech::assetStatusName(postStatus)));
    bool reserved = false;
    try {
        // An exception here means that the model cannot be used although the install reported no
        // error. A reservation that is granted is returned at once, so the check keeps no place
        // taken.
        reserved = m_inventory.reserve(*target);
        if (reserved)
            m_inventory.release(*target);
    } catch (const std::exception &error) {
        const QString description = localizedDescription(error);
        setStatus(ModelStatus::failed(QStringLiteral("Model not available: ") + description));
        Log::warning(Log::message("SpeechAnalyzer model not usable for ", *target, ": ", description));
        co_return;
    }
    // Set before the notification is posted, so an observer that asks for status() finds the model
    // installed.
    setStatus(ModelStatus::installed());
    m_center.post(TranscriptionNotification::speechAnalyzerModelReady);
    Log::info(Log::message("SpeechAnalyzer model ready for ", *target, " (postStatus=",
                           Speech::assetStatusName(postStatus), ", reserved=", boolText(reserved), ")"));
}

// Frees one place by releasing the first reserved locale that is not the target, then installs
// again. The order of reservedLocales() decides which locale gives way. The target is passed by
// value, so it lives in the coroutine across the co_await.
QCoro::Task<bool> SpeechAnalyzerModelManager::releaseOldestAndRetry(QString targetLocale)
{
    std::optional<QString> released;
    for (const QString &locale : m_inventory.reservedLocales()) {
        if (locale != targetLocale) {
            released = locale;
            break;
        }
    }
    // Nothing is reserved, or only the target itself, so there is no place to free.
    if (!released) {
        Log::warning("SpeechAnalyzer: no locale to release");
        co_return false;
    }
    Log::info(Log::message("SpeechAnalyzer: releasing ", *released, " to make room for ", targetLocale));
    m_inventory.release(*released);
    if (auto request = m_inventory.assetInstallationRequest(targetLocale)) {
        auto installing = install(request);
        const std::optional<QString> failure = co_await std::move(installing);
        if (failure) {
            Log::warning(Log::message("SpeechAnalyzer retry after release failed for ", targetLocale, ": ", *failure));
            co_return false;
        }
    }
    // Here only an installed state counts as success. Otherwise false sends downloadModel() on to
    // report its own failure, and the released locale stays released.
    if (m_inventory.status(targetLocale) >= AssetStatus::installed) {
        setStatus(ModelStatus::installed());
        m_center.post(TranscriptionNotification::speechAnalyzerModelReady);
        Log::info(Log::message("SpeechAnalyzer model installed for ", targetLocale, " after releasing ", *released));
        co_return true;
    }
    co_return false;
}

QCoro::Task<QList<SpeechAnalyzerModelManager::SupportedLanguage>> SpeechAnalyzerModelManager::supportedLanguages()
{
    // The list is built once and kept for the life of the manager; an empty list is kept as well,
    // because the optional is then set.
    if (m_cachedLanguages) {
        QList<SupportedLanguage> cached = *m_cachedLanguages;
        co_return cached;
    }
    QList<SupportedLanguage> languages;
    for (const QString &locale : m_inventory.supportedLocales()) {
        QString code = Speech::languageCode(locale);
        if (code.isEmpty())
            code = QStringLiteral("unknown");
        // Locales are grouped by language code: "de-DE", "de-AT", "en-US" give one entry for "de"
        // with two locales and one for "en". Locales without a code share the entry "unknown".
        auto existing = std::find_if(languages.begin(), languages.end(), [&](const auto &l) { return l.id == code; });
        if (existing == languages.end())
            languages.append({code, languageName(code), {locale}});
        else
            existing->locales << locale;
    }
    // Compared by folded name, so case does not affect the order; names that compare equal stay in
    // the inventory's order.
    std::stable_sort(languages.begin(), languages.end(), [](const SupportedLanguage &a, const SupportedLanguage &b) {
        return QString::localeAwareCompare(a.displayName.toCaseFolded(), b.displayName.toCaseFolded()) < 0;
    });
    m_cachedLanguages = languages;
    co_return languages;
}

QCoro::Task<QMap<QString, SpeechAnalyzerModelManager::ModelStatus>> SpeechAnalyzerModelManager::languageStatuses()
{
    QMap<QString, ModelStatus> statuses;
    for (const QString &locale : m_inventory.supportedLocales()) {
        QString code = Speech::languageCode(locale);
        if (code.isEmpty())
            code = QStringLiteral("unknown");
        // The first locale of a language decides its state, and later ones are not even asked.
        if (statuses.contains(code))
            continue;
        const AssetStatus state = m_inventory.status(locale);
        ModelStatus status = ModelStatus::notInstalled();
        if (state >= AssetStatus::installed) {
            status = ModelStatus::installed();
        } else if (state == AssetStatus::downloading) {
            status = ModelStatus::downloading(0);
        } else if (state == AssetStatus::supported) {
            // The same probe as in refreshStatus(), but a refusal just leaves the language at not
            // installed and is not logged.
            try {
                if (m_inventory.reserve(locale)) {
                    m_inventory.release(locale);
                    status = ModelStatus::installed();
                }
            } catch (const std::exception &) {
            }
        }
        statuses.insert(code, status);
    }
    co_return statuses;
}

QString SpeechAnalyzerModelManager::currentLocaleDisplayName() const
{
    const QLocale locale(m_currentLocale);
    // QLocale turns an identifier it cannot read into the C locale, and the raw identifier is then
    // more useful than that name. "de-AT" gives "German (Austria)".
    if (locale.language() == QLocale::C)
        return m_currentLocale;
    const QString territory = QLocale::territoryToString(locale.territory());
    const QString language = QLocale::languageToString(locale.language());
    return locale.territory() == QLocale::AnyTerritory
            ? language
            : language + QStringLiteral(" (") + territory + QStringLiteral(")");
}

QString SpeechAnalyzerModelManager::currentLanguageDisplayName() const
{
    const QString code = Speech::languageCode(m_currentLocale);
    if (code.isEmpty())
        return currentLocaleDisplayName();
    return languageName(code);
}

QString SpeechAnalyzerModelManager::currentLanguageID() const
{
    const QString code = Speech::languageCode(m_currentLocale);
    // The same fallback as in supportedLanguages() and languageStatuses(), so the result can be
    // looked up in both.
    return code.isEmpty() ? QStringLiteral("unknown") : code;
}

} // namespace murvane
