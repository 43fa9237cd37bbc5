// The server banner the profile shows, built from the announcement the backend attaches to the
// user: its texts, its button and its colour stops.
#pragma once

#include "MurvaneAPI/Authorized/User/MurvaneUser.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace murvane::Profile {

struct BannerModel
{
    struct ButtonAction
    {
        QString title;
        QUrl url;
        std::optional<QString> imageName;
        bool hideOnClick = false;
        friend bool operator==(const ButtonAction &, const ButtonAction &) = default;
    };

    std::optional<QString> id;
    QString title;
    QString subtitle;
    std::optional<QString> iconName;
    std::optional<QString> imageName;
    std::optional<ButtonAction> button;
    QList<QColor> primaryColors;
    QList<QColor> secondaryColors;
    friend bool operator==(const BannerModel &, const BannerModel &) = default;
};

// The colour the announcement itself gives its banner: the first of its own primary colours (after
// the five stops of the backdrop's fade, which begin with a clear one); nothing when it gives none.
std::optional<QColor> announcementColor(const BannerModel &banner);

// "#rgb" or "#rrggbb", the "#" optional; anything else gives nothing.
std::optional<QColor> bannerColor(const QString &text);
// A picture of our own named by the backend: a plain name, never a path or an address.
bool isImageName(const QString &name);

// What the banner becomes for an announcement: nothing when there is none; the shown banner when
// the announcement has no title or description, or matches it by title and button address; else a
// new banner. `background` is the window's background colour. A button opens only http(s)
// addresses: another scheme gives a banner without a button.
std::optional<BannerModel> serverBanner(const std::optional<Authorized::MurvaneUser::Announcement> &announcement,
                                        const std::optional<BannerModel> &shown, const QColor &background);

} // namespace murvane::Profile
