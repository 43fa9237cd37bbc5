// The server banner. Its address, images and colours come from the backend, so each is checked
// before it is used: http(s) addresses only, plain image names only, well-formed colours only.
#include "Murvane/Library/ProfileBanner.h"

#include <QRegularExpression>

namespace murvane::Profile {

// The three-digit form is widened by doubling each digit: "#f80" becomes "ff8800", which reads as
// red 255, green 136, blue 0. The parsed number has no alpha bits, and fromRgb ignores them, so
// the colour comes out opaque.
std::optional<QColor> bannerColor(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^#?([0-9A-Fa-f]{3}|[0-9A-Fa-f]{6})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString digits = match.captured(1);
    if (digits.size() == 3)
        digits = QString(digits[0]) + digits[0] + digits[1] + digits[1] + digits[2] + digits[2];
    return QColor::fromRgb(QRgb(digits.toUInt(nullptr, 16)));
}

bool isImageName(const QString &name)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    // The pattern admits single dots for a file ending, so it alone would let "a..b" through; the
    // second test refuses it.
    return form.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

namespace ProfileBannerFile {

// The backdrop's fade that opens every banner's primary colours.
constexpr qsizetype kFadeStops = 5;

std::optional<QString> imageNamed(const std::optional<QString> &name)
{
    if (name && isImageName(*name))
        return name;
    return std::nullopt;
}

void appendColors(QList<QColor> &colors, const std::optional<QStringList> &texts)
{
    if (!texts)
        return;
    // A malformed text is skipped and the rest keep their order: "#f00", "red", "#00f" add two
    // colours.
    for (const QString &text : *texts) {
        if (const auto color = bannerColor(text))
            colors.append(*color);
    }
}

} // namespace ProfileBannerFile

using namespace ProfileBannerFile;

std::optional<BannerModel> serverBanner(const std::optional<Authorized::MurvaneUser::Announcement> &announcement,
                                        const std::optional<BannerModel> &shown, const QColor &background)
{
    if (!announcement)
        return std::nullopt;
    if (!announcement->title)
        return shown;
    // The match comes before the description is looked at, so a new description under the same
    // title and address leaves the shown banner as it is. A banner without a button counts as
    // having no address and matches only an announcement without one.
    if (shown && shown->title == *announcement->title) {
        const std::optional<QUrl> shownUrl = shown->button ? std::optional<QUrl>(shown->button->url) : std::nullopt;
        if (shownUrl == announcement->buttonUrl)
            return shown;
    }
    if (!announcement->description)
        return shown;

    BannerModel banner;
    banner.id = announcement->id;
    banner.title = *announcement->title;
    banner.subtitle = *announcement->description;
    banner.iconName = imageNamed(announcement->customIcon);
    banner.imageName = imageNamed(announcement->customImage);
    const auto &url = announcement->buttonUrl;
    if (announcement->buttonTitle && url && url->isValid()
        && (url->scheme() == QLatin1String("https") || url->scheme() == QLatin1String("http"))) {
        banner.button = BannerModel::ButtonAction{*announcement->buttonTitle, *url, imageNamed(announcement->buttonImage),
                                                  announcement->hideOnClick.value_or(false)};
    }
    QColor faded = background;
    faded.setAlphaF(0.8f);
    const QColor clear(Qt::transparent);
    banner.primaryColors = {clear, background, clear, faded, clear};
    // announcementColor finds the announcement's own first colour by this count, so the fade above
    // and kFadeStops must change together.
    Q_ASSERT(banner.primaryColors.size() == kFadeStops);
    appendColors(banner.primaryColors, announcement->primaryColors);
    // The one clear stop keeps this list from being empty when the announcement gives no secondary
    // colours.
    banner.secondaryColors = {clear};
    appendColors(banner.secondaryColors, announcement->secondaryColors);
    return banner;
}

std::optional<QColor> announcementColor(const BannerModel &banner)
{
    // Five colours are the fade alone; with six or more, index 5 is the first the announcement
    // gave.
    if (banner.primaryColors.size() <= kFadeStops)
        return std::nullopt;
    return banner.primaryColors.at(kFadeStops);
}

} // namespace murvane::Profile
