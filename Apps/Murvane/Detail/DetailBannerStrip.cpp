#include "Murvane/Detail/DetailBannerStrip.h"

#include "Murvane/Library/ProfileBanner.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/AnalysingBorder.h"
#include "Murvane/UIKit/DecorationTicker.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneKit/ColorPalette.h"
#include "MurvaneKit/DynamicColor.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

namespace murvane::Detail {

namespace detail_banner_strip {

std::optional<double> &shimmerReference()
{
    static std::optional<double> reference;
    return reference;
}

} // namespace detail_banner_strip

BannerShimmerEffect::BannerShimmerEffect(double cornerRadius, QWidget *parent)
    : RestingDecoration(parent)
    , m_cornerRadius(cornerRadius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

std::optional<double> BannerShimmerEffect::progress(double elapsed)
{
    const double phase = std::fmod(std::max(0.0, elapsed), period);
    if (phase >= sweep)
        return std::nullopt;
    return phase / sweep;
}

double BannerShimmerEffect::elapsed()
{
    std::optional<double> &reference = detail_banner_strip::shimmerReference();
    const double now = Clock::shared().monotonic();
    if (!reference)
        reference = now;
    return now - *reference;
}

void BannerShimmerEffect::resetSharedReference()
{
    detail_banner_strip::shimmerReference().reset();
}

BannerShimmerEffect::~BannerShimmerEffect()
{
    if (m_wake)
        Scheduler::shared().cancel(m_wake);
}

void BannerShimmerEffect::arm()
{
    const double now = elapsed();
    const double periodStart = std::floor(now / period) * period;
    const double first = progress(now) ? periodStart : periodStart + period;
    m_sweepsEnd = std::max(m_sweepsEnd, first + (sweepsPerArming - 1) * period + sweep);
    syncTicker();
}

void BannerShimmerEffect::syncTicker()
{
    DecorationTicker &ticker = DecorationTicker::shared(DecorationTicker::Kind::buttonBorder);
    if (m_wake) {
        Scheduler::shared().cancel(m_wake);
        m_wake = 0;
    }
    const bool wasSweeping = m_sweeping;
    const double now = elapsed();
    m_sweeping = mayMove() && now < m_sweepsEnd && progress(now).has_value();
    m_backdrop.setActive(m_sweeping);
    if (m_sweeping)
        ticker.attach(this);
    else
        ticker.detach(this);
    if (wasSweeping && !m_sweeping)
        update(); // the band's last frame goes
    if (!mayMove() || now >= m_sweepsEnd)
        return;
    // Woken at the end of this sweep, or at the start of the next one.
    const double phase = std::fmod(now, period);
    const double wait = m_sweeping ? sweep - phase : period - phase;
    QPointer<BannerShimmerEffect> self(this);
    m_wake = Scheduler::shared().schedule(
            std::max(wait, 0.001),
            [self] {
                if (!self)
                    return;
                self->m_wake = 0;
                self->syncTicker();
            },
            this);
}

void BannerShimmerEffect::paintEvent(QPaintEvent *)
{
    if (m_backdrop.isTaking())
        return;
    QPainter painter(this);
    // While it sweeps, what lies beneath comes from the backdrop's copy: a frame repaints the band
    // alone.
    m_backdrop.paint(painter);
    if (!m_sweeping || !mayMove())
        return;
    const std::optional<double> p = progress(elapsed());
    if (!p)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect(), m_cornerRadius, m_cornerRadius);
    painter.setClipPath(clip);
    const double w = width();
    const double bandWidth = 0.6 * w;
    const double centre = bandCentre(*p, w);
    const QRectF band(centre - bandWidth / 2, 0, bandWidth, height());
    QLinearGradient gradient(band.topLeft(), band.topRight());
    gradient.setColorAt(0, QColor(255, 255, 255, 0));
    gradient.setColorAt(0.4, QColor(255, 255, 255, 64));
    gradient.setColorAt(0.5, QColor(255, 255, 255, 89));
    gradient.setColorAt(0.6, QColor(255, 255, 255, 64));
    gradient.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(band, gradient);
}

DetailBannerStrip::DetailBannerStrip(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("detailBannerStrip"));
    setAttribute(Qt::WA_Hover);
    m_grid = new QGridLayout(this);
    m_grid->setHorizontalSpacing(12);
    if (m_options.iconName && Profile::isImageName(*m_options.iconName)) {
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("bannerIcon"));
        icon->setFixedSize(16, 16);
        m_icon = icon;
    }
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("bannerTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(m_options.title);

    // Where the column is narrow (a large scale factor) the texts wrap: a label that cannot wrap is
    // cut off, and a capped height drew the lines over the title.
    m_title->setWordWrap(true);
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("bannerDescription"));
    m_description->setTextFormat(Qt::PlainText);
    m_description->setText(m_options.description);
    m_description->setWordWrap(true);
    if (m_options.buttonTitle && m_options.onAction) {
        m_action = new QPushButton(this);
        m_action->setObjectName(QStringLiteral("bannerAction"));
        // "&" is shown as typed, never as a key mark.
        m_action->setText(QString(*m_options.buttonTitle).replace(u'&', QStringLiteral("&&")));
        m_action->setCursor(Qt::PointingHandCursor);
        m_action->setFlat(true);
        auto action = m_options.onAction;
        connect(m_action, &QPushButton::clicked, this, [action] { action(); });
        if (m_options.buttonEffect == ButtonEffect::shimmer) {
            m_effect = new BannerShimmerEffect(6, m_action);
        } else {
            // The glow goes round the button, beside it in the strip: its rings lie outside the
            // button's edge.
            auto *glow = new AccentGlowBorder(6, this);
            glow->watchBeneath(m_action);
            glow->setGlowRoom(AccentGlowBorder::glowRoom);
            glow->setBorderVisible(true);
            glow->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_effect = glow;
        }
        m_effect->setObjectName(QStringLiteral("bannerEffect"));
        placeEffect();
        m_action->installEventFilter(this);
    }
    if (m_options.onDismiss) {
        m_dismiss = new QToolButton(this);
        m_dismiss->setObjectName(QStringLiteral("bannerDismiss"));
        m_dismiss->setAutoRaise(true);
        m_dismiss->setFixedSize(20, 20);
        m_dismiss->setAccessibleName(localized(QStringLiteral("app.action.close")));
        auto dismiss = m_options.onDismiss;
        connect(m_dismiss, &QToolButton::clicked, this, [dismiss] { dismiss(); });
    }
    applyColours();
    applyFonts();
    arrange(false);
    // Its colours are the palette's and its texts the interface font's of the moment.
    connect(&PaletteStore::shared(), &PaletteStore::versionChanged, this, &DetailBannerStrip::applyColours);
    connect(&FontStore::shared(), &FontStore::familyChanged, this, &DetailBannerStrip::applyFonts);
    connect(&FontStore::shared(), &FontStore::textSizeChanged, this, &DetailBannerStrip::applyFonts);
}

void DetailBannerStrip::applyFonts()
{
    m_title->setFont(appFont(12, QFont::DemiBold));
    m_description->setFont(appFont(11, QFont::Normal));
    if (m_action)
        m_action->setFont(appFont(11, QFont::DemiBold));
    m_arranged = false;
    arrange(needsStackedTexts(width()));
}

int DetailBannerStrip::besideTextWidth(int width) const
{
    const int spacing = m_grid->horizontalSpacing();
    int used = 32;
    if (m_icon)
        used += m_icon->width() + spacing;
    if (m_action)
        used += spacing + besideGap + spacing + m_action->sizeHint().width();
    if (m_dismiss)
        used += spacing + m_dismiss->width();
    return width - used;
}

bool DetailBannerStrip::needsStackedTexts(int width) const
{
    // The button beside both texts while they keep one line each; where either would wrap (a
    // narrow column: a large scale factor), the button goes beside the title and the description
    // takes the width under both, which keeps the strip a few lines shorter.
    const int room = besideTextWidth(width);
    const int title = m_title->fontMetrics().horizontalAdvance(m_title->text());
    const int description = m_description->fontMetrics().horizontalAdvance(m_description->text());
    return m_action && std::max(title, description) > room;
}

void DetailBannerStrip::arrange(bool stacked)
{
    if (m_arranged && m_stacked == stacked)
        return;
    m_arranged = true;
    m_stacked = stacked;
    for (QWidget *widget : {static_cast<QWidget *>(m_icon), static_cast<QWidget *>(m_title),
                            static_cast<QWidget *>(m_description), static_cast<QWidget *>(m_action),
                            static_cast<QWidget *>(m_dismiss)}) {
        if (widget)
            m_grid->removeWidget(widget);
    }
    if (m_gap) {
        m_grid->removeItem(m_gap);
        delete m_gap;
        m_gap = nullptr;
    }
    // Columns: icon, texts, the gap before the button, button, dismiss.
    if (!stacked) {
        m_grid->setContentsMargins(16, 10, 16, 10);
        m_grid->setVerticalSpacing(2);
        if (m_icon)
            m_grid->addWidget(m_icon, 0, 0, 2, 1, Qt::AlignVCenter);
        m_grid->addWidget(m_title, 0, 1);
        m_grid->addWidget(m_description, 1, 1);
        if (m_action) {
            m_gap = new QSpacerItem(besideGap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
            m_grid->addItem(m_gap, 0, 2, 2, 1);
            m_grid->addWidget(m_action, 0, 3, 2, 1, Qt::AlignVCenter);
        }
        if (m_dismiss)
            m_grid->addWidget(m_dismiss, 0, 4, 2, 1, Qt::AlignVCenter);
    } else {
        m_grid->setContentsMargins(16, 8, 16, 8);
        m_grid->setVerticalSpacing(4);
        if (m_icon)
            m_grid->addWidget(m_icon, 0, 0, Qt::AlignVCenter);
        m_grid->addWidget(m_title, 0, 1, Qt::AlignVCenter);
        if (m_action)
            m_grid->addWidget(m_action, 0, 3, Qt::AlignVCenter);
        m_grid->addWidget(m_description, 1, 1, 1, 3);
        if (m_dismiss)
            m_grid->addWidget(m_dismiss, 0, 4, Qt::AlignVCenter);
    }
    m_grid->setColumnStretch(1, 1);
    updateGeometry();
}

void DetailBannerStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(needsStackedTexts(width()));
    // The column gives the content below what it can spare, never a banner's last lines (a chat's
    // least height pressed the strip under its wrapped description).
    const int needed = heightForWidth(width());
    if (needed > 0 && minimumHeight() != needed)
        setMinimumHeight(needed);
}

void DetailBannerStrip::applyColours()
{
    m_appliedDark = Theme::isDark();
    if (m_icon)
        m_icon->setPixmap(QPixmap::fromImage(Symbols::image(*m_options.iconName, 16, paletteColor(ColorToken::text))));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(paletteColor(ColorToken::text).name(QColor::HexArgb)));
    m_description->setStyleSheet(QStringLiteral("color: %1;").arg(paletteColor(ColorToken::textMuted).name(QColor::HexArgb)));
    if (m_action) {
        // White on the button's colour in both looks: the look's own text colour is dark in the
        // light look, and dark text on a blue read at 2:1. Only a light fill (a banner's own
        // colour from the server) takes the light look's dark text, whichever reads better.
        QColor fill = m_options.accentColor.toRgb();
        const QColor dark = PaletteResolver::resolve(ColorToken::text, false);
        const auto whiteOn = [](const QColor &c) { return 1.05 / (relativeLuminance(c) + 0.05); };
        const auto darkOn = [&dark](const QColor &c) {
            return (relativeLuminance(c) + 0.05) / (relativeLuminance(dark) + 0.05);
        };
        // A fill that holds neither at 4.5:1 (a mid blue) is darkened in small steps until white does.
        for (int step = 0; step < 20 && whiteOn(fill) < 4.5 && darkOn(fill) < 4.5; ++step)
            fill = QColor::fromRgbF(fill.redF() * 0.95f, fill.greenF() * 0.95f, fill.blueF() * 0.95f, fill.alphaF());
        const QColor ink = whiteOn(fill) >= darkOn(fill) ? QColor(Qt::white) : dark;
        m_action->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px;"
                                               " padding: 5px 12px; }")
                                        .arg(fill.name(QColor::HexArgb), ink.name(QColor::HexArgb)));
    }
    paintDismiss();
}

void DetailBannerStrip::paintDismiss()
{
    // The muted text colour at rest, the text colour under the pointer: the cross reads over the
    // strip in both looks (a tertiary cross at half opacity read at about 1.5:1).
    if (m_dismiss)
        m_dismiss->setIcon(QIcon(QPixmap::fromImage(Symbols::image(
                QStringLiteral("xmark"), 11, paletteColor(m_hovered ? ColorToken::text : ColorToken::textMuted)))));
}

void DetailBannerStrip::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A live change of appearance; the style sheets set below raise palette changes of their own.
    if ((event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        && m_appliedDark != Theme::isDark())
        applyColours();
}

void DetailBannerStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    QColor start = m_options.accentColor;
    start.setAlphaF(0.1);
    QColor end = m_options.accentColor;
    end.setAlphaF(0.04);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    p.fillRect(rect(), gradient);
    p.fillRect(QRect(0, height() - 1, width(), 1), paletteColor(ColorToken::borderSubtle));
}

void DetailBannerStrip::placeEffect()
{
    // The shimmer lies over the whole button; the glow's frame is the button's, its rings outside
    // it, with room around them for its soft glow.
    if (qobject_cast<AccentGlowBorder *>(m_effect)) {
        constexpr int outset = AccentGlowBorder::outset + AccentGlowBorder::glowRoom;
        m_effect->setGeometry(m_action->geometry().adjusted(-outset, -outset, outset, outset));
        m_effect->setVisible(!m_action->isHidden());
        m_effect->raise();
    } else {
        m_effect->setGeometry(m_action->rect());
    }
}

bool DetailBannerStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_action && m_effect
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show
            || event->type() == QEvent::Hide))
        placeEffect();
    return QWidget::eventFilter(watched, event);
}

void DetailBannerStrip::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    if (auto *shimmer = qobject_cast<BannerShimmerEffect *>(m_effect))
        shimmer->arm();
    else if (auto *glow = qobject_cast<AccentGlowBorder *>(m_effect))
        glow->arm();
    paintDismiss();
}

void DetailBannerStrip::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    paintDismiss();
}

} // namespace murvane::Detail
