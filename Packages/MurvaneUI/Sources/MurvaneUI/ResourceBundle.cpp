// The toolkit's resource folder.
#include "MurvaneUI/ResourceBundle.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace murvane::ResourceBundle {

// Joins each candidate folder with the bundle's name and takes the first that exists as a folder.
// module() feeds candidateDirectories() into find() once and stops the program through qFatal when
// nothing matches.
QStringList candidateDirectories()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    return {QStringLiteral(":"), QDir::cleanPath(programFolder + QStringLiteral("/../share/murvane")), programFolder};
}

std::optional<QDir> find(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        // An empty candidate would otherwise probe "/MurvaneUI_MurvaneUI.bundle" at the root of
        // the file system.
        if (candidate.isEmpty())
            continue;
        // The candidate ":" gives ":/MurvaneUI_MurvaneUI.bundle", a Qt resource path.
        const QString path = candidate + u'/' + QLatin1String(bundleName);
        if (QFileInfo(path).isDir())
            return QDir(path);
    }
    return std::nullopt;
}

const QDir &module()
{
    static const QDir bundle = [] {
        const auto found = find(candidateDirectories());
        if (!found)
            qFatal("unable to find bundle named MurvaneUI_MurvaneUI");
        return *found;
    }();
    return bundle;
}

} // namespace murvane::ResourceBundle
