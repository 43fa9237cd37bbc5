// The desktop workspace: opening URLs with their handler or a chosen application, asking which
// application handles a URL or a content type, and starting helper programs. Applications are named
// by their desktop entry id ("firefox-esr.desktop"). The calls may block; callers run them off the
// main thread.
#pragma once

#include "MurvanePlatform/Shared/SharedService.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <mutex>
#include <optional>

namespace murvane {

// What a link from outside (the backend, a document it sent) may be, to go to the desktop.
enum class OutsideLinkKind {
    webPage,       // http or https with a host
    webPageOrMail, // also mailto, where a view offers writing to an address
};

class Workspace
{
public:
    virtual ~Workspace() = default;

    // Links from outside open only as web pages (or mail addresses where the caller allows
    // them): a file, another program's scheme or our own would make a server's text run things
    // on this desktop. False, without asking the desktop, for any other link.
    bool openOutsideLink(const QUrl &url, OutsideLinkKind kind = OutsideLinkKind::webPage);
    static bool isOpenableOutsideLink(const QUrl &url, OutsideLinkKind kind = OutsideLinkKind::webPage);

    // Opens the URL with its default handler; false when no handler took it.
    virtual bool openUrl(const QUrl &url) = 0;
    // Opens the URL with the application of the desktop entry; false when that is not possible.
    virtual bool openUrlWithApplication(const QUrl &url, const QString &applicationId) = 0;
    // The desktop entry id of the default handler of the URL's scheme (or of a file's content
    // type); nothing when there is none.
    virtual std::optional<QString> defaultApplicationId(const QUrl &url) const = 0;
    virtual std::optional<QString> defaultApplicationIdForMimeType(const QString &mimeType) const = 0;
    // Every application that declares the content type ("x-scheme-handler/https" included).
    virtual QStringList applicationIdsForMimeType(const QString &mimeType) const = 0;
    virtual bool hasApplication(const QString &applicationId) const = 0;
    // The icon its desktop entry gives the application ("Icon="): a theme icon's name or a file's
    // path; nothing without an entry or an icon.
    static std::optional<QString> applicationIcon(const QString &applicationId);
    // Whether the assistive-technology bus of the desktop is switched on.
    virtual bool isAccessibilityEnabled() const = 0;
    // The full path of a program on PATH, or empty.
    virtual QString findExecutable(const QString &program) const = 0;
    // Starts a program without waiting for it.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;

    static Workspace &shared();
    static void setShared(Workspace *workspace);

    // The content type whose handler opens the URL: a file's own type, else
    // "x-scheme-handler/<scheme>".
    static QString mimeTypeFor(const QUrl &url);
};

// xdg-open, xdg-mime, the XDG application folders and the accessibility bus.
class LinuxWorkspace final : public Workspace
{
public:
    bool openUrl(const QUrl &url) override;
    bool openUrlWithApplication(const QUrl &url, const QString &applicationId) override;
    std::optional<QString> defaultApplicationId(const QUrl &url) const override;
    std::optional<QString> defaultApplicationIdForMimeType(const QString &mimeType) const override;
    QStringList applicationIdsForMimeType(const QString &mimeType) const override;
    bool hasApplication(const QString &applicationId) const override;
    bool isAccessibilityEnabled() const override;
    QString findExecutable(const QString &program) const override;
    bool startDetached(const QString &program, const QStringList &arguments) override;
};

using ScopedWorkspace = ScopedService<Workspace>;

} // namespace murvane
