// Update-required screen.
#include "Murvane/MainWindow/UpdateRequiredView.h"

#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/DecorationTicker.h"
#include "Murvane/UIKit/ImageViews.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Theme.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <cmath>

namespace murvane {

// Paints a slowly drifting gradient and lays a logo, three lines of text and a button over it; the
// button opens an update link outside the app. The gradient is attached to a shared ticker only
// between its show and hide events, and works out its blobs from the current time at each paint,
// so it keeps no animation state. The link is checked once at construction and the result kept for
// openUpdate(). Colours that depend on the look are set at construction and again by theme change
// handlers.
AnimatedGradientView::AnimatedGradientView(QList<QColor> blobColors, QList<QColor> highlightColors, float speed,
                                           float blur, QWidget *parent)
    : QWidget(parent)
    , m_blobColors(std::move(blobColors))
    , m_highlightColors(std::move(highlightColors))
    , m_speed(speed)
    , m_blur(blur)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Blob positions depend on time and list index, not on colour, so new lists of the same length
// change the tint without a jump in the movement.
void AnimatedGradientView::setColors(QList<QColor> blobColors, QList<QColor> highlightColors)
{
    m_blobColors = std::move(blobColors);
    m_highlightColors = std::move(highlightColors);
    update();
}

// Paired with hideEvent(), which must name the same Kind for the detach to match.
void AnimatedGradientView::showEvent(QShowEvent *)
{
    DecorationTicker::shared(DecorationTicker::Kind::accentGlow).attach(this);
}

void AnimatedGradientView::hideEvent(QHideEvent *)
{
    DecorationTicker::shared(DecorationTicker::Kind::accentGlow).detach(this);
}

void AnimatedGradientView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The base has to be painted first, as the blobs are translucent. It is the first blob colour
    // at 1/2.5 of its brightness, so a value of 200 becomes 80. The empty test is needed because
    // first() may not be called on an empty list.
    painter.fillRect(rect(), m_blobColors.isEmpty() ? QColor(Qt::black) : m_blobColors.first().darker(250));
    const double t = movingDecorationTime().value_or(0) * m_speed; // the blobs rest while still
    const qreal w = width();
    const qreal h = height();
    // Relative to the longer side, so the blobs grow with the window. With a blur of 0.75 the
    // factor is 0.6375, which in a 1000 by 700 widget gives a radius of 637.5.
    const qreal radius = qMax(w, h) * (0.45 + 0.25 * m_blur);
    // The index gives each blob its own rate and starting angle, so they do not move in step.
    // Centres stay between 15 and 85 percent of each side. Blob 0 at time 0 has angle 0, which
    // puts it at half the width and 85 percent of the height.
    auto blob = [&](const QColor &color, int index, double phase, double alpha) {
        const double a = t * (0.7 + 0.13 * index) + phase + index * 1.7;
        const QPointF centre(w * (0.5 + 0.35 * std::sin(a)), h * (0.5 + 0.35 * std::cos(a * 0.8 + index)));
        QRadialGradient gradient(centre, radius);
        QColor inner = color;
        inner.setAlphaF(alpha);
        // Past its radius a gradient continues with its last colour. That colour being fully
        // transparent, filling the whole rectangle leaves the area outside the blob as it was.
        QColor outer = color;
        outer.setAlphaF(0);
        gradient.setColorAt(0, inner);
        gradient.setColorAt(1, outer);
        painter.fillRect(rect(), gradient);
    };
    for (int index = 0; index < m_blobColors.size(); ++index)
        blob(m_blobColors.at(index), index, 0, 0.85);
    // Drawn over the main blobs, lighter and much fainter. The phase of 2.4 keeps a highlight from
    // following the blob of the same index.
    for (int index = 0; index < m_highlightColors.size(); ++index)
        blob(m_highlightColors.at(index).lighter(130), index, 2.4, 0.25);
}

UpdateRequiredView::UpdateRequiredView(Version latestVersion, QUrl updateURL, QWidget *parent)
    : QWidget(parent)
    , m_latestVersion(std::move(latestVersion))
    , m_updateURL(safeUpdateURL(updateURL))
{
    // Reads the colours when called and captures nothing, so the same lambda serves now and in the
    // theme change handler.
    const auto gradientColours = [] {
        QList<QColor> colours;
        for (int index = 1; index <= 5; ++index)
            colours.append(dsGradientColor(index));
        return colours;
    };
    // Picked once per screen, between 0.05 and 0.20; a random value of 0.5 gives 0.125. A change
    // of look replaces the colours but keeps the speed.
    const float speed = 0.05f + QRandomGenerator::global()->generateDouble() * 0.15f;
    m_background = new AnimatedGradientView(gradientColours(), gradientColours(), speed, 0.75f, this);
    // The gradient's colours are the look's: again at a change of look while the screen shows.
    onThemeChange(this, [this, gradientColours] { m_background->setColors(gradientColours(), gradientColours()); });

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(0, 0, 0, 0);
    // This stretch and the equal one after the logo share the free height, which centres the logo
    // in the space above the texts.
    layout->addStretch(1);
    auto *logo = new QLabel(this);
    logo->setFixedSize(128, 128);
    logo->setPixmap(QPixmap::fromImage(AppImages::appLogo(256)).scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // Plain text shows characters such as angle brackets as they are instead of reading them as
    // markup.
    auto makeLabel = [this](const QString &text, qreal size, QFont::Weight weight) {
        auto *label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        label->setFont(appFont(size, weight));
        return label;
    };
    auto *title = makeLabel(WindowTexts::text("update.required.title"), 26, QFont::DemiBold);
    title->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(title);
    auto *subtitle = makeLabel(WindowTexts::text("update.required.subtitle"), 22, QFont::Normal);
    subtitle->setContentsMargins(58, 0, 58, 12);
    layout->addWidget(subtitle);
    m_versionLabel = makeLabel(versionLine(), 10, QFont::Normal);
    layout->addWidget(m_versionLabel);
    // White over the dark look's deep gradient, the text colour over the light look's pale one: a
    // faded white reads at 1.5:1 to 2.4:1 there.
    const auto colourTexts = [title, subtitle, version = m_versionLabel] {
        const QString style = QStringLiteral("color: %1;").arg(
                (Theme::isDark() ? QColor(Qt::white) : paletteColor(ColorToken::text)).name(QColor::HexArgb));
        for (QLabel *label : {title, subtitle, version})
            label->setStyleSheet(style);
    };
    colourTexts();
    onThemeChange(this, colourTexts);

    // The capsule, symbol and caption are all painted by this function, which reads the caption's
    // text at each paint.
    auto *button = new ButtonStyleNone(
        [](QPainter &painter, const QRect &rect) {
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
            painter.fillPath(capsule, Qt::white);
            const QFont font = appFont(17, QFont::Normal);
            const QString text = WindowTexts::text("app.action.update");
            const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
            // Symbol, gap and text are centred as one group. With text 68 wide the total is 100;
            // in a button 250 wide, whose integer centre is 124, the symbol starts at 74 and the
            // text at 106.
            const qreal total = 24 + 8 + textWidth;
            const qreal x = rect.center().x() - total / 2;
            Symbols::draw(painter, QStringLiteral("arrow.down.circle.fill"), QRectF(x, rect.center().y() - 12, 24, 24),
                          Qt::black);
            painter.setPen(Qt::black);
            painter.setFont(font);
            painter.drawText(QRectF(x + 32, rect.top(), textWidth + 2, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        },
        this);
    // The caption is only painted, so without this name assistive tools would have no text for the
    // button.
    button->setAccessibleName(WindowTexts::text("app.action.update"));
    // 56 high and as wide as it may be: 250 (the window is never narrower than its paddings need).
    button->setFixedSize(250, 56);
    auto *shadow = new QGraphicsDropShadowEffect(button);
    shadow->setColor(QColor(0, 0, 0, qRound(0.25 * 255)));
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 10);
    button->setGraphicsEffect(shadow);
    connect(button, &QAbstractButton::clicked, this, &UpdateRequiredView::openUpdate);
    m_button = button;
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(78, 44, 78, 44);
    buttonRow->addWidget(button, 0, Qt::AlignHCenter);
    layout->addLayout(buttonRow);
    // The gradient is not in the layout and covers the whole screen, so it has to lie beneath its
    // siblings.
    m_background->lower();
}

// Keeps the given link only if isOpenableOutsideLink() accepts it, and otherwise falls back to the
// app's own updates address.
QUrl UpdateRequiredView::safeUpdateURL(const QUrl &updateURL)
{
    if (Workspace::isOpenableOutsideLink(updateURL))
        return updateURL;
    return AppURLs::updatesURL();
}

// Nothing is put between the two parts, so any space before the version has to be in the localized
// text.
QString UpdateRequiredView::versionLine() const
{
    return WindowTexts::text("update.required.latest") + m_latestVersion.description();
}

void UpdateRequiredView::openUpdate()
{
    // The result of opening is not used; the screen stays.
    (void)Workspace::shared().openUrl(m_updateURL);
}

void UpdateRequiredView::resizeEvent(QResizeEvent *)
{
    // The layout does not manage the gradient, so its size has to be set by hand at each resize.
    m_background->setGeometry(rect());
}

} // namespace murvane
