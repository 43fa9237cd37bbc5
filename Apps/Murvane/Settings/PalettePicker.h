// The palette picker of the appearance section: the dark or the light half of the catalogue as
// preview cards; a card makes its palette the selection of its appearance and switches the
// application to that appearance. The two segments only choose which half is browsed.
#pragma once

#include "MurvaneKit/ColorPalette.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QGridLayout;

namespace murvane::Settings {

// One palette drawn in its own colours: a gradient of its background, surface and accent, its
// name, and a 2-point accent border while selected.
class PalettePreviewCard : public QAbstractButton
{
    Q_OBJECT

public:
    PalettePreviewCard(ColorPalette palette, bool isSelected, QWidget *parent = nullptr);
    const ColorPalette &palette() const { return m_palette; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {120, 72}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColorPalette m_palette;
    bool m_selected;
};

class PalettePickerView : public QWidget
{
    Q_OBJECT

public:
    // Choosing the other half eases the segments' choice and fades its cards in over this.
    static constexpr double switchSeconds = 0.2;
    explicit PalettePickerView(QWidget *parent = nullptr);

    // The half being browsed: the chosen segment, else the appearance the view is drawn in.
    ColorPalette::Appearance effectiveAppearance() const;
    void setPreviewAppearance(ColorPalette::Appearance appearance);
    // How far the light segment is the chosen one, 0 to 1 (the dark one: the rest).
    double lightSegmentShare() const;
    QList<PalettePreviewCard *> cards() const;

    // What a card does: the event, the selection, the appearance it belongs to, the colours.
    static void select(const ColorPalette &palette);

private:
    // The cards of the half browsed; new cards fade in over `fadeIn` seconds when it is above 0.
    void rebuild(double fadeIn = 0);

    std::optional<ColorPalette::Appearance> m_previewAppearance;
    std::optional<double> m_segmentEasing;
    QAbstractButton *m_darkSegment;
    QAbstractButton *m_lightSegment;
    QGridLayout *m_grid;
};

} // namespace murvane::Settings
