// The installed pocketsphinx models as the speech asset inventory, and its scripted fake.
#include "SpeechAssetInventory.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>

namespace murvane::Speech {

namespace {
// Scans model folders on disk, answers locale questions from what it finds and keeps a list of
// reserved locales in memory. Lookups of models go through models(), which scans again when a
// root's modification time differs from the previous call's; modelInFolder builds one entry and
// isCompleteModel decides whether it counts. models() locks m_mutex, which is not recursive, so a
// method that also needs the lock must finish its model lookup before taking it.
SharedService<SpeechAssetInventory> &service()
{
    static SharedService<SpeechAssetInventory> instance;
    return instance;
}
} // namespace

SpeechAssetInventory &SpeechAssetInventory::shared()
{
    // The built-in inventory is made by the first call that finds nothing installed and then lasts
    // until the process exits, so its reservations survive while a replacement is installed.
    return service().get<PocketSphinxAssetInventory>();
}

void SpeechAssetInventory::setShared(SpeechAssetInventory *inventory)
{
    service().install(inventory);
}

QString bcp47Identifier(const QString &identifier)
{
    // The groups are language, script and region; a tail after "." or "@" is matched but dropped.
    // "zh_hant_tw" gives "zh-Hant-TW" and "de_DE@euro" gives "de-DE". "en-us-phone" has a part too
    // many, so it doesn't match and comes back unchanged.
    static const QRegularExpression pattern(
            QStringLiteral("^([A-Za-z]{2,3})(?:[-_]([A-Za-z]{4}))?(?:[-_]([A-Za-z]{2}|[0-9]{3}))?(?:[.@].*)?$"));
    const auto match = pattern.match(identifier.trimmed());
    if (!match.hasMatch())
        return identifier;
    QString result = match.captured(1).toLower();
    if (!match.captured(2).isEmpty())
        result += QLatin1Char('-') + match.captured(2).left(1).toUpper() + match.captured(2).mid(1).toLower();
    if (!match.captured(3).isEmpty())
        result += QLatin1Char('-') + match.captured(3).toUpper();
    return result;
}

QString languageCode(const QString &identifier)
{
    const QString normalised = bcp47Identifier(identifier);
    const QString first = normalised.section(QLatin1Char('-'), 0, 0);
    // Text that bcp47Identifier could not parse arrives here as it was, so its first section needs
    // its own test: "POSIX" gives an empty string, while "en-us-phone" still gives "en".
    static const QRegularExpression code(QStringLiteral("^[a-z]{2,3}$"));
    return code.match(first).hasMatch() ? first : QString();
}

QString currentLocaleIdentifier()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C)
        return QStringLiteral("en-US");
    return bcp47Identifier(system.name());
}

QString assetStatusName(AssetStatus status)
{
    switch (status) {
    case AssetStatus::unsupported: return QStringLiteral("unsupported");
    case AssetStatus::supported: return QStringLiteral("supported");
    case AssetStatus::downloading: return QStringLiteral("downloading");
    case AssetStatus::installed: return QStringLiteral("installed");
    }
    // Reached only with a value outside the enumerators. As the switch has no default label,
    // compilers can warn when a new enumerator has no name here.
    return QStringLiteral("unknown");
}

// ---- PocketSphinxAssetInventory ------------------------------------------------------------------

QStringList PocketSphinxAssetInventory::defaultModelRoots()
{
    QStringList roots = QStandardPaths::locateAll(
            QStandardPaths::GenericDataLocation, QStringLiteral("pocketsphinx/model"), QStandardPaths::LocateDirectory);
    const QString packaged = QStringLiteral("/usr/share/pocketsphinx/model");
    // Matters when the XDG data directories leave out /usr/share. The string comparison keeps the
    // folder from being listed twice, and as the last root it yields to any other that serves the
    // same locale.
    if (!roots.contains(packaged) && QFileInfo(packaged).isDir())
        roots << packaged;
    return roots;
}

namespace {
bool nonEmptyFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}
} // namespace

bool isCompleteModel(const SpeechModel &model)
{
    // The library ends the process on a model it cannot parse, so a folder with missing or empty
    // parts never reaches it.
    const QString am = model.acousticModel + QLatin1Char('/');
    // Either file can supply the mixture weights, so one of them is enough.
    const bool weights
            = nonEmptyFile(am + QStringLiteral("sendump")) || nonEmptyFile(am + QStringLiteral("mixture_weights"));
    // A grammar takes precedence: once one is set, its file must be filled and the language model
    // is not looked at. SpeechRecognizer::create makes the same choice and passes just one of the
    // two to the decoder.
    return weights && nonEmptyFile(am + QStringLiteral("mdef")) && nonEmptyFile(am + QStringLiteral("means"))
            && nonEmptyFile(am + QStringLiteral("variances"))
            && nonEmptyFile(am + QStringLiteral("transition_matrices")) && nonEmptyFile(model.dictionary)
            && (model.grammar.isEmpty() ? nonEmptyFile(model.languageModel) : nonEmptyFile(model.grammar));
}

std::optional<SpeechModel> PocketSphinxAssetInventory::modelInFolder(const QString &folder)
{
    const QDir dir(folder);
    SpeechModel model;
    model.folder = dir.absolutePath();
    model.locale = bcp47Identifier(dir.dirName());
    // The folder's name alone gives the locale. "en-us" becomes "en-US", while "models" has no
    // two- or three-letter language code and is turned away before its contents are listed.
    if (languageCode(model.locale).isEmpty())
        return std::nullopt;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Entries come sorted by name and each slot keeps its first match, so the choice doesn't
    // depend on the order the file system returns: of "a.lm" and "b.lm.bin", "a.lm" is used.
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (entry.isDir()) {
            if (model.acousticModel.isEmpty() && QFileInfo(entry.absoluteFilePath() + QStringLiteral("/mdef")).isFile())
                model.acousticModel = entry.absoluteFilePath();
        } else if (name.endsWith(QLatin1String(".dict")) || name.endsWith(QLatin1String(".dic"))) {
            if (model.dictionary.isEmpty())
                model.dictionary = entry.absoluteFilePath();
        } else if (name.endsWith(QLatin1String(".gram"))) {
            if (model.grammar.isEmpty())
                model.grammar = entry.absoluteFilePath();
        } else if ((name.endsWith(QLatin1String(".lm.bin")) || name.endsWith(QLatin1String(".lm"))
                    || name.endsWith(QLatin1String(".DMP")))
                   && !name.contains(QLatin1String("-phone"))) {
            // Phonetic language models ("en-us-phone.lm.bin") recognise phones, not words.
            if (model.languageModel.isEmpty())
                model.languageModel = entry.absoluteFilePath();
        }
    }
    if (!isCompleteModel(model))
        return std::nullopt;
    return model;
}

PocketSphinxAssetInventory::PocketSphinxAssetInventory(QStringList modelRoots, int maximumReserved)
    : m_roots(std::move(modelRoots))
    , m_maximumReserved(maximumReserved)
{
}

QList<SpeechModel> PocketSphinxAssetInventory::models() const
{
    std::lock_guard lock(m_mutex);
    // Looked for again once a root's folders have changed (a model's package installed, removed or
    // reinstalled elsewhere): a root's modification time moves with every folder made, renamed or
    // removed in it.
    QList<qint64> stamps;
    for (const QString &root : m_roots) {
        struct stat info{};
        // Seconds and nanoseconds are joined into one integer: 5 s and 7 ns give 5000000007. A
        // root that can't be read gets -1, so its later appearance changes the stamp and causes a
        // scan.
        stamps << (::stat(QFile::encodeName(root).constData(), &info) == 0
                           ? qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec
                           : -1);
    }
    if (stamps != m_rootStamps)
        m_models.reset();
    // These stamps were read before the folders are listed. A folder added during the scan
    // therefore moves the root's time past the stored one, and the next call scans again; stamps
    // read afterwards could hide it.
    m_rootStamps = stamps;
    if (!m_models) {
        QList<SpeechModel> found;
        QStringList seen;
        for (const QString &root : m_roots) {
            const QDir dir(root);
            for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
                auto model = modelInFolder(dir.absoluteFilePath(name));
                // The first root that serves a locale wins (the user's own models first).
                if (model && !seen.contains(model->locale)) {
                    seen << model->locale;
                    found << *model;
                }
            }
        }
        m_models = found;
    }
    // The copy is made while the lock is still held, so callers can walk their list even if
    // another thread replaces m_models meanwhile.
    return *m_models;
}

bool PocketSphinxAssetInventory::isTranscriberAvailable() const
{
    return !models().isEmpty();
}

QStringList PocketSphinxAssetInventory::supportedLocales() const
{
    QStringList locales;
    for (const SpeechModel &model : models())
        locales << model.locale;
    return locales;
}

std::optional<QString> PocketSphinxAssetInventory::supportedLocale(const QString &equivalentTo) const
{
    const QString wanted = bcp47Identifier(equivalentTo);
    for (const SpeechModel &model : models()) {
        // Apart from letter case the whole identifier must match: "en_us.UTF-8" finds "en-US", but
        // "en-GB" does not fall back to it. The model's own spelling is returned.
        if (model.locale.compare(wanted, Qt::CaseInsensitive) == 0)
            return model.locale;
    }
    return std::nullopt;
}

AssetStatus PocketSphinxAssetInventory::status(const QString &locale) const
{
    // Only two of the four states occur here, because this inventory never downloads.
    return model(locale) ? AssetStatus::installed : AssetStatus::unsupported;
}

QStringList PocketSphinxAssetInventory::reservedLocales() const
{
    std::lock_guard lock(m_mutex);
    return m_reserved;
}

bool PocketSphinxAssetInventory::reserve(const QString &locale)
{
    if (!model(locale))
        return false;
    std::lock_guard lock(m_mutex);
    // Tested before the limit, so repeating a reservation succeeds even when the list is full.
    // With a maximum of 8, a ninth name throws.
    if (m_reserved.contains(locale))
        return true;
    if (m_reserved.size() >= m_maximumReserved)
        throw SpeechAssetError("Too many allocated locales (maximum " + std::to_string(m_maximumReserved) + ")");
    m_reserved << locale;
    return true;
}

bool PocketSphinxAssetInventory::release(const QString &locale)
{
    std::lock_guard lock(m_mutex);
    // No model lookup is made, so a locale can be released after its model was uninstalled. False
    // means it was not reserved.
    return m_reserved.removeOne(locale);
}

std::shared_ptr<AssetInstallationRequest> PocketSphinxAssetInventory::assetInstallationRequest(const QString &)
{
    // Models come with packages; there is nothing to download.
    return nullptr;
}

std::optional<SpeechModel> PocketSphinxAssetInventory::model(const QString &locale) const
{
    for (const SpeechModel &model : models()) {
        // Unlike supportedLocale, this does not normalise its argument: "EN-us" matches "en-US",
        // but "en_US" does not.
        if (model.locale.compare(locale, Qt::CaseInsensitive) == 0)
            return model;
    }
    return std::nullopt;
}

} // namespace murvane::Speech
