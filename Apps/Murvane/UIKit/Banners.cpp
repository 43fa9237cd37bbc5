// Banners and the system-audio permission banner.
#include "Murvane/UIKit/Banners.h"

#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/Support/GlassModifier.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvaneCore/SystemSettingsDeepLink.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Markdown.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/Motion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace murvane {

namespace {

QLabel *bannerTextLabel(QWidget *parent, double size, const QColor &color)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setFont(appFont(size, QFont::Normal));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The description: our own rich text; links open in the browser (web and mail addresses only).
QLabel *bannerDescriptionLabel(const QString &markdown, QWidget *parent, double size, const QColor &color)
{
    QLabel *label = bannerTextLabel(parent, size, color);
    label->setObjectName(QStringLiteral("bannerDescription"));
    label->setTextFormat(Qt::RichText);
    label->setText(bannerRichText(markdown));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString &link) {
        (void)Workspace::shared().openOutsideLink(QUrl(link), OutsideLinkKind::webPageOrMail);
    });
    return label;
}

QAbstractButton *bannerSecondaryButton(const QString &title, std::function<void()> action, QWidget *parent)
{
    return new SecondaryButton({.title = title,
                                .textColor = paletteColor(ColorToken::textMuted),
                                .imageColor = paletteColor(ColorToken::text),
                                .minWidth = 112,
                                .onAction = std::move(action),
                                .dimOnHover = true,
                                .style = SecondaryButton::Style::small,
                                .backgroundColor = paletteColor(ColorToken::surface)},
                               parent);
}

QAbstractButton *bannerPrimaryButton(const QString &title, std::function<void()> action, QWidget *parent)
{
    // The text colour's pill in the light look; in the dark one that pill was the one light button
    // on a dark page, so there it takes the accent with a white title, as the dark look's other
    // main actions do (the dark palettes' accents are made for white titles).
    const bool dark = Theme::effectiveAppearanceIsDark();
    const QColor fill = dark ? paletteColor(ColorToken::accent) : paletteColor(ColorToken::text);
    const QColor ink = dark ? PaletteResolver::readableOver(Qt::white, fill) : paletteColor(ColorToken::bg);
    return new PrimaryButton({.title = title,
                              .imageColor = ink,
                              .imageSize = 12,
                              .minWidth = 72,
                              .style = PrimaryButton::Style::small,
                              .onAction = std::move(action),
                              .backgroundColor = fill,
                              .textColor = ink,
                              .shakeWhenDisabled = true},
                             parent);
}

void clearBannerLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        else if (QLayout *inner = item->layout())
            clearBannerLayout(inner);
        delete item;
    }
}

} // namespace

BannerViewModel::BannerViewModel(std::shared_ptr<Banner> banner, QObject *parent)
    : QObject(parent)
    , m_banner(std::move(banner))
{
}

QString bannerRichText(const QString &markdown)
{
    const AttributedString text = Markdown::attributedString(markdown);
    QString html;
    for (const AttributedString::Run &run : text.runs()) {
        QString piece = text.string().mid(run.range.location, run.range.length).toHtmlEscaped();
        piece.replace(u'\n', QStringLiteral("<br>"));
        const int intent = run.attributes.value(AttributedString::Key::inlinePresentationIntent).toInt();
        if (intent & AttributedString::code)
            piece = QStringLiteral("<code>") + piece + QStringLiteral("</code>");
        if (intent & AttributedString::stronglyEmphasized)
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        if (intent & AttributedString::emphasized)
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (intent & AttributedString::strikethrough)
            piece = QStringLiteral("<s>") + piece + QStringLiteral("</s>");
        const QUrl link = run.attributes.value(AttributedString::Key::link).toUrl();
        if (Workspace::isOpenableOutsideLink(link, OutsideLinkKind::webPageOrMail))
            piece = QStringLiteral("<a href=\"%1\">%2</a>")
                            .arg(link.toString(QUrl::FullyEncoded).toHtmlEscaped(), piece);
        html += piece;
    }
    return html;
}

// ---- BannerView ------------------------------------------------------------------------------------

BannerView::BannerView(BannerViewModel *viewModel, QColor textColor, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_textColor(textColor)
{
    setObjectName(QStringLiteral("bannerView"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    setMinimumHeight(34);
    if (viewModel)
        connect(viewModel, &BannerViewModel::bannerChanged, this, &BannerView::rebuild);
    rebuild();
}

void BannerView::rebuild()
{
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    clearBannerLayout(layout);
    m_title = m_description = nullptr;
    m_copy = m_action = nullptr;
    const std::shared_ptr<Banner> banner = m_viewModel ? m_viewModel->banner() : nullptr;
    if (!banner)
        return;
    const std::optional<QString> title = banner->title();
    const std::optional<QString> description = banner->description();
    if (description) {
        auto *block = new QVBoxLayout();
        block->setSpacing(0);
        // The texts keep together, centred in the strip's height.
        block->addStretch(1);
        if (title) {
            m_title = bannerTextLabel(this, 15, m_textColor);
            m_title->setTextFormat(Qt::PlainText);
            m_title->setText(*title);
            block->addWidget(m_title);
            block->addSpacing(4);
        }
        m_description = bannerDescriptionLabel(*description, this, 12, m_textColor);
        block->addWidget(m_description);
        block->addStretch(1);
        layout->addLayout(block, 1);
    } else if (title) {
        m_title = bannerTextLabel(this, 15, paletteColor(ColorToken::text));
        m_title->setTextFormat(Qt::PlainText);
        m_title->setText(*title);
        layout->addWidget(m_title, 1);
    } else {
        layout->addStretch(1);
    }
    if (m_title)
        m_title->setObjectName(QStringLiteral("bannerTitle"));
    if (banner->copyAction()) {
        layout->addSpacing(4);
        m_copy = bannerSecondaryButton(
                WindowTexts::text(m_showCopySuccess ? "app.action.copied" : "app.action.copy"), [this] { copy(); },
                this);
        m_copy->setObjectName(QStringLiteral("bannerCopy"));
        layout->addWidget(m_copy);
        layout->addSpacing(4);
    }
    const std::function<void()> action = banner->action();
    const std::optional<QString> buttonTitle = banner->buttonTitle();
    if (action && buttonTitle) {
        m_action = bannerPrimaryButton(*buttonTitle, action, this);
        layout->addWidget(m_action);
    }
}

void BannerView::copy()
{
    const std::shared_ptr<Banner> banner = m_viewModel ? m_viewModel->banner() : nullptr;
    if (banner) {
        if (const std::function<void()> copyAction = banner->copyAction())
            copyAction();
    }
    if (m_showCopySuccess)
        return;
    m_showCopySuccess = true;
    QPointer<BannerView> self(this);
    // The button's new title fades in over its old one (at once under reduced motion).
    const auto showTitle = [self] {
        if (self)
            Motion::crossfade({self.data()}, copyFadeSeconds, [self] { self->rebuild(); });
    };
    DispatchQueue::runOnMain(1.5, [self, showTitle] {
        if (!self)
            return;
        self->m_showCopySuccess = false;
        showTitle();
    });
    // The button is replaced on the next turn: this may run inside its own click.
    DispatchQueue::runOnMain(showTitle);
}

void BannerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    GlassModifier{12}.paint(painter, QRectF(rect()), GlassModifier::isDark(*this));
}

// ---- VerticalBannerView ----------------------------------------------------------------------------

VerticalBannerView::VerticalBannerView(BannerViewModel *viewModel, QColor textColor, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_textColor(textColor)
{
    setObjectName(QStringLiteral("verticalBannerView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 16, 12, 16);
    layout->setSpacing(0);
    setMinimumHeight(34);
    if (viewModel)
        connect(viewModel, &BannerViewModel::bannerChanged, this, &VerticalBannerView::rebuild);
    rebuild();
}

void VerticalBannerView::rebuild()
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    clearBannerLayout(layout);
    m_title = m_description = nullptr;
    m_skip = m_action = nullptr;
    const std::shared_ptr<Banner> banner = m_viewModel ? m_viewModel->banner() : nullptr;
    if (!banner)
        return;
    const bool large = banner->style() == SystemBannerStyle::large;
    const Qt::Alignment alignment = large ? Qt::AlignHCenter : Qt::AlignLeft;
    if (const std::optional<QString> title = banner->title()) {
        m_title = bannerTextLabel(this, 15, m_textColor);
        m_title->setObjectName(QStringLiteral("bannerTitle"));
        m_title->setTextFormat(Qt::PlainText);
        m_title->setText(*title);
        m_title->setAlignment(alignment);
        layout->addWidget(m_title);
        layout->addSpacing(4);
    }
    if (const std::optional<QString> description = banner->description()) {
        m_description = bannerDescriptionLabel(*description, this, 11, m_textColor);
        m_description->setAlignment(alignment);
        // At most three lines.
        m_description->setMaximumHeight(3 * QFontMetrics(m_description->font()).lineSpacing());
        layout->addWidget(m_description);
    }
    const std::function<void()> skip = banner->skipAction();
    const std::function<void()> action = banner->action();
    const std::optional<QString> buttonTitle = banner->buttonTitle();
    if (skip || (action && buttonTitle)) {
        layout->addSpacing(16);
        auto *buttons = new QHBoxLayout();
        buttons->setSpacing(8);
        if (large)
            buttons->addStretch(1);
        if (skip) {
            m_skip = bannerSecondaryButton(WindowTexts::text("app.action.not_now"), skip, this);
            m_skip->setObjectName(QStringLiteral("bannerSkip"));
            buttons->addWidget(m_skip);
        }
        if (action && buttonTitle) {
            m_action = bannerPrimaryButton(*buttonTitle, action, this);
            buttons->addWidget(m_action);
        }
        buttons->addStretch(1);
        layout->addLayout(buttons);
    }
}

void VerticalBannerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    GlassModifier{12}.paint(painter, QRectF(rect()), GlassModifier::isDark(*this));
}

// ---- System-audio permission -----------------------------------------------------------------------

SystemAudioPermissionViewModel::SystemAudioPermissionViewModel(SystemBannerStyle style,
                                                               std::function<void()> openSettings)
    : m_title(WindowTexts::text("recording.onboarding.permission.info.title"))
    , m_description(WindowTexts::text("recording.onboarding.permission.info.subtitle")
                            .arg(AppURLs::helpURL().toString(QUrl::FullyEncoded)))
    , m_buttonTitle(WindowTexts::text("app.action.open_settings"))
    , m_style(style)
    , m_openSettings(openSettings ? std::move(openSettings)
                                  : std::function<void()>(&SystemSettingsDeepLink::openScreenCapturePrivacy))
{
}

std::function<void()> SystemAudioPermissionViewModel::action() const
{
    return [open = m_openSettings] {
        DispatchQueue::runOnMain(open);
        AnalyticsTracker::trackEvent(
                AnalyticsEvent(QStringLiteral("app_configuration"),
                               {{QStringLiteral("meta.info"), QStringLiteral("Grant Audio Tap Access")},
                                {QStringLiteral("meta.introduced_in"), QStringLiteral("3.0.0")},
                                {QStringLiteral("permission"), QStringLiteral("audio_tap")},
                                {QStringLiteral("action"), QStringLiteral("grant")}}));
        // Settings applications that start slowly miss the first request.
        DispatchQueue::runOnMain(2.0, open);
    };
}

SystemAudioPermissionView::SystemAudioPermissionView(SystemBannerStyle style, QWidget *parent,
                                                     std::function<void()> openSettings)
    : QWidget(parent)
    , m_viewModel(new BannerViewModel(std::make_shared<SystemAudioPermissionViewModel>(style, std::move(openSettings)),
                                      this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new BannerView(m_viewModel, paletteColor(ColorToken::text), this);
    layout->addWidget(m_view);
}

} // namespace murvane
