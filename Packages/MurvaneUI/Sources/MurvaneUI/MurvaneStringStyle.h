// How a run of text looks: plain character and paragraph settings plus theme-dependent colour
// names and a font style, resolved through the current theme and text size each time the
// formats are produced.
#pragma once

#include "MurvaneUI/Theme.h"

#include <QList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QUrl>

#include <functional>
#include <optional>

namespace murvane {

struct ControlStyle;

class MurvaneStringStyle
{
public:
    // The formats a text run is drawn with.
    struct Attributes
    {
        QTextCharFormat character;
        QTextBlockFormat paragraph;
    };

    // Custom properties of the produced character format.
    static constexpr int BaselineOffsetProperty = QTextFormat::UserProperty + 1;
    static constexpr int FirstBaselineOffsetFromTopProperty = QTextFormat::UserProperty + 2; // "murvaneFirstBaselineOffsetFromTop"
    static constexpr int TooltipProperty = QTextFormat::UserProperty + 3;

    explicit MurvaneStringStyle(QTextCharFormat stringAttributes = {}, QTextBlockFormat paragraphStyle = {});
    static MurvaneStringStyle fromControlStyle(const ControlStyle &style);

    // Font-style values follow the user's text size when set, else the medium column.
    bool isFontSizeAware = true;
    QTextCharFormat stringAttributes;
    // Qt formats are values shared until written: copies never see each other's changes.
    QTextBlockFormat paragraphStyle;

    // The theme-dependent settings.
    std::optional<ThemeColorName> foregroundColorName;
    std::optional<ThemeColorName> backgroundColorName;
    std::optional<ThemeColorName> underlineColorName;
    std::optional<ThemeFontSpec> fontStyleSpec;

    // Keeps the traits of the present spec; nothing removes the spec.
    std::optional<ThemeFontStyleName> fontStyleName() const;
    void setFontStyleName(const std::optional<ThemeFontStyleName> &name);

    std::optional<double> letterSpacing() const;
    void setLetterSpacing(std::optional<double> spacing);
    std::optional<QUrl> link() const;
    void setLink(const std::optional<QUrl> &link);
    std::optional<QString> tooltip() const;
    void setTooltip(const std::optional<QString> &tooltip);

    // The formats with every theme setting resolved now; the style itself is unchanged.
    Attributes attributes() const;
    // Replaces the plain settings and drops every theme setting.
    void setAttributes(const Attributes &attributes);

    MurvaneStringStyle with(const std::function<void(MurvaneStringStyle &)> &change) const;
    // Later styles win: character settings key by key, the paragraph style whole, theme settings
    // one by one. The font-size awareness stays this style's.
    MurvaneStringStyle merging(const QList<MurvaneStringStyle> &styles) const;
    void merge(const QList<MurvaneStringStyle> &styles);

private:
    void applyFontStyle(QTextCharFormat &character, QTextBlockFormat &paragraph) const;
};

} // namespace murvane
