// Palette picker.
#include "Murvane/Settings/PalettePicker.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/AppFonts.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeManager.h"
#include "MurvaneUI/Views/Motion.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace murvane::Settings {

namespace PalettePickerParts {

// Draws the palette settings: two segments choose the dark or the light half, and a grid below
// shows one card for each palette of that half. The view holds the previewed half and the progress
// of the switch, and the segment buttons read both through callbacks whenever they paint. A change
// of half, or a new version from the palette store, makes rebuild() replace the cards. A click on
// a card goes to select(), which records the event, stores the palette and brings the theme in
// line.
QColor own(const ColorPalette &palette, ColorToken token, double opacity = 1.0)
{
    // The palette's own colour, opaque: the token's alpha is not used.
    return Color::fromHex(palette.tokenValue(token).hex, opacity);
}

// `selected`: how far the segment is chosen, 0 to 1 (between the two while the choice eases over).
QAbstractButton *segmentButton(const QString &title, std::function<double()> selected, QWidget *parent)
{
    auto *button = new ButtonStyleNone(
            [title, selected](QPainter &painter, const QRect &rect) {
                // Asked anew at each paint: the button holds no state of its own, so whoever
                // changes the choice has to call update() on it.
                const double on = selected();
                painter.setRenderHint(QPainter::Antialiasing);
                if (on > 0) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(Motion::mixed(Qt::transparent, paletteColor(ColorToken::surfaceSelected), on));
                    painter.drawRoundedRect(QRectF(rect), 8, 8);
                }
                // A font weight cannot be blended like the colours, so it flips halfway: at 0.4
                // the title is normal, at 0.5 semi-bold.
                painter.setFont(appFont(12, on >= 0.5 ? QFont::DemiBold : QFont::Normal));
                painter.setPen(Motion::mixed(paletteColor(ColorToken::textMuted), paletteColor(ColorToken::text), on));
                painter.drawText(rect, Qt::AlignCenter, title);
            },
            parent);
    followAppFonts(button, [button, title] {
        // Measured with the bolder weight even while the title is drawn normal, so the button
        // keeps its width when the choice moves. A title 60 wide and 15 high gives 84 by 27, which
        // is 12 free on each side and 6 above and below.
        const QFontMetrics metrics(appFont(12, QFont::DemiBold));
        button->setFixedSize(metrics.horizontalAdvance(title) + 24, metrics.height() + 12);
    });
    // The title is painted by hand, so a screen reader learns it from here.
    button->setAccessibleName(title);
    return button;
}

// The rounded surface behind the two segments, drawn in the colours of the moment.
class SegmentsBackground : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(paletteColor(ColorToken::surface));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

} // namespace PalettePickerParts

using namespace PalettePickerParts;

PalettePreviewCard::PalettePreviewCard(ColorPalette palette, bool isSelected, QWidget *parent)
    : QAbstractButton(parent)
    , m_palette(std::move(palette))
    , m_selected(isSelected)
{
    setFixedHeight(72);
    // Lets the grid's columns shrink with the window; the name is painted by hand and sets no
    // minimum width.
    setMinimumWidth(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Read from the member, since the parameter of the same content has already been moved from.
    setAccessibleName(m_palette.name);
}

// Paints the card in its own palette whatever theme is active, so that it works as a preview. The
// exception is the ring of a selected card, which takes the active theme's accent.
void PalettePreviewCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath shape;
    shape.addRoundedRect(bounds, 10, 10);
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
    gradient.setColorAt(0, own(m_palette, ColorToken::bg));
    gradient.setColorAt(0.5, own(m_palette, ColorToken::surface));
    gradient.setColorAt(1, own(m_palette, ColorToken::accent, 0.4));
    painter.fillPath(shape, gradient);
    painter.setFont(appFont(11, QFont::Medium));
    painter.setPen(own(m_palette, ColorToken::text));
    painter.drawText(bounds.adjusted(8, 6, -8, -6), Qt::AlignLeft | Qt::AlignBottom, m_palette.name);
    const double line = m_selected ? 2 : 1;
    const QColor stroke = m_selected ? paletteColor(ColorToken::accent) : own(m_palette, ColorToken::border, 0.5);
    painter.setPen(QPen(stroke, line, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the rectangle is drawn in by half the line width: 1 for the
    // selected card, 0.5 for the others. Without it the outer half of the stroke would be clipped
    // at the widget's edge.
    painter.drawRoundedRect(bounds.adjusted(line / 2, line / 2, -line / 2, -line / 2), 10, 10);
}

PalettePickerView::PalettePickerView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsPalettePicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *segments = new SegmentsBackground(this);
    segments->setObjectName(QStringLiteral("settingsPaletteSegments"));
    segments->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(segments);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    m_darkSegment = segmentButton(
            localized(QStringLiteral("settings.category.appearance.theme_dark")),
            [this] { return 1 - lightSegmentShare(); }, segments);
    m_lightSegment = segmentButton(
            localized(QStringLiteral("settings.category.appearance.theme_light")),
            [this] { return lightSegmentShare(); }, segments);
    connect(m_darkSegment, &QAbstractButton::clicked, this, [this] { setPreviewAppearance(ColorPalette::Appearance::dark); });
    connect(m_lightSegment, &QAbstractButton::clicked, this, [this] { setPreviewAppearance(ColorPalette::Appearance::light); });
    row->addWidget(m_darkSegment);
    row->addWidget(m_lightSegment);
    auto *segmentsRow = new QHBoxLayout;
    segmentsRow->addWidget(segments);
    segmentsRow->addStretch(1);
    column->addLayout(segmentsRow);
    m_grid = new QGridLayout;
    m_grid->setSpacing(10);
    column->addLayout(m_grid);
    connect(&PaletteStore::shared(), &PaletteStore::versionChanged, this, [this] { rebuild(); });
    // Has to stay after the segments and the grid are created, because rebuild() uses all three.
    rebuild();
}

ColorPalette::Appearance PalettePickerView::effectiveAppearance() const
{
    // While a half has been chosen for preview it outranks the theme, so the user can look at
    // light palettes in a dark application.
    if (m_previewAppearance)
        return *m_previewAppearance;
    return Theme::effectiveAppearanceIsDark() ? ColorPalette::Appearance::dark : ColorPalette::Appearance::light;
}

double PalettePickerView::lightSegmentShare() const
{
    // Holds a value only while a switch is easing. At rest the share follows from the appearance
    // and is exactly 0 or 1.
    if (m_segmentEasing)
        return *m_segmentEasing;
    return effectiveAppearance() == ColorPalette::Appearance::light ? 1 : 0;
}

void PalettePickerView::setPreviewAppearance(ColorPalette::Appearance appearance)
{
    // Read before the preview changes, since at rest the share is derived from it and `from` would
    // always equal `to`. During a running switch this is the share reached so far, so a quick
    // click back starts from there without a jump.
    const double from = lightSegmentShare();
    m_previewAppearance = appearance;
    const double to = appearance == ColorPalette::Appearance::light ? 1 : 0;
    // The choice moves between the segments and the other half's cards fade in, ease-in-out over
    // 0.2 s; at once under reduced motion.
    const bool animated = isVisible() && from != to && !Motion::isReduced();
    rebuild(animated ? switchSeconds : 0);
    if (!animated) {
        // Takes the name of the running switch with a step that does nothing: an ease that went on
        // would write m_segmentEasing again after the reset below.
        Motion::animate(this, "segmentSwitch", 0, QEasingCurve::Linear, [](double) {});
        m_segmentEasing.reset();
        m_darkSegment->update();
        m_lightSegment->update();
        return;
    }
    QPointer<PalettePickerView> self(this);
    Motion::animate(this, "segmentSwitch", switchSeconds, QEasingCurve::InOutQuad, [self, from, to](double v) {
        if (!self)
            return;
        // Clearing the value at the end hands the share back to the appearance. Before that it is
        // interpolated: from 0.3 to 1, half way gives 0.65.
        if (v >= 1)
            self->m_segmentEasing.reset();
        else
            self->m_segmentEasing = from + (to - from) * v;
        self->m_darkSegment->update();
        self->m_lightSegment->update();
    });
}

QList<PalettePreviewCard *> PalettePickerView::cards() const
{
    // The cards are found as children of this view, so there is no second list to keep in step
    // when rebuild() deletes them.
    return findChildren<PalettePreviewCard *>();
}

void PalettePickerView::rebuild(double fadeIn)
{
    // findChildren() returned a separate list, so deleting the widgets does not disturb the loop.
    // A deleted widget also leaves the grid layout by itself.
    for (PalettePreviewCard *card : cards())
        delete card;
    const bool dark = effectiveAppearance() == ColorPalette::Appearance::dark;
    const QList<ColorPalette> &palettes = dark ? PaletteRegistry::darkPalettes() : PaletteRegistry::lightPalettes();
    // The store remembers one choice for each half, so the previewed half shows its own selected
    // card even when the other half is in use.
    const QString selected = dark ? PaletteStore::shared().selectedDarkPaletteId() : PaletteStore::shared().selectedLightPaletteId();
    for (qsizetype i = 0; i < palettes.size(); ++i) {
        auto *card = new PalettePreviewCard(palettes[i], palettes[i].id == selected, this);
        // The click handler keeps its own copy of the palette and does not depend on the
        // registry's list or the loop variable.
        const ColorPalette palette = palettes[i];
        connect(card, &QAbstractButton::clicked, this, [palette] { select(palette); });
        // Four cards to a row: index 5 lands in row 1, column 1.
        m_grid->addWidget(card, int(i / 4), int(i % 4));
        if (fadeIn > 0) {
            // Hidden first so that the fade starts from nothing instead of from a card already
            // shown.
            card->hide();
            Motion::fadeVisible(card, true, fadeIn);
        } else {
            card->setVisible(true);
        }
    }
    m_darkSegment->update();
    m_lightSegment->update();
}

void PalettePickerView::select(const ColorPalette &palette)
{
    analytics::AppConfiguration input{.meta = analytics::Meta{QStringLiteral("Palette Changed"), Version(3, 5, 0)}};
    input.placement = analytics::Placement::settings;
    input.tab = analytics::AppTab::settings;
    input.action = analytics::UserAction::select;
    input.appConfig = analytics::AppConfig::palette;
    input.metadata = rawValue(palette.appearance) + u':' + palette.id;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
    // Stored before the theme is applied and the colours are synced, so those steps come after the
    // new choice is in place.
    PaletteStore::shared().select(palette);
    const ThemeManager::AppearanceMode target = palette.appearance == ColorPalette::Appearance::light
                                                    ? ThemeManager::AppearanceMode::light
                                                    : ThemeManager::AppearanceMode::dark;
    // Picking a card of the other half switches the application's mode as well: a light palette
    // chosen in dark mode makes it light. With the mode already right, only the colours are synced
    // below.
    if (ThemeAppearanceStore::shared().mode() != target)
        ThemeManager::apply(target);
    ThemeManager::syncPaletteColors();
}

} // namespace murvane::Settings
