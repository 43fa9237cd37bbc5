// The interface font: the user's font family and text size, and the font every view asks for.
#pragma once

#include "MurvaneUI/TextSize.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace murvane {

enum class FontFamily { system, dmSans, inter, geist, plusJakartaSans };

QString rawValue(FontFamily family);
std::optional<FontFamily> fontFamilyFromRaw(const QString &raw);
const std::array<FontFamily, 5> &allFontFamilies();
// The localisation key of the family's display name ("settings.general.font.inter").
QString displayNameKey(FontFamily family);

class FontStore : public QObject
{
    Q_OBJECT

public:
    static inline const QString familyKey = QStringLiteral("murvanePreferredFontFamily");

    static FontStore &shared();

    FontFamily family() const { return m_family; }
    // Announces the family (also the one already chosen), stores it and forgets the cached values,
    // so the next font follows it.
    void setFamily(FontFamily family);
    TextSize textSize() const { return m_textSize; }
    // Never stored here: the text-size preference stores it.
    void setTextSize(TextSize size);

    // Cached until resetCaches(): 0.85 small, 1.15 large, 1.0 otherwise.
    static double textScale();
    // Cached until resetCaches(); an unknown stored family is the system font.
    static FontFamily currentFamily();
    static void resetCaches();

    // Makes the font files of `folder` (TrueType, then OpenType) known to the font database and
    // returns the names of those it could not load; each is logged. The program's own folder is
    // <program folder>/../share/murvane/fonts (the installed form and the build tree alike).
    static QStringList registerFontFiles(const QString &folder);
    // Whether the family's faces are in the font database (the system font always is).
    static bool isAvailable(FontFamily family);

    // Tests only.
    static void resetForTesting();

Q_SIGNALS:
    void familyChanged();
    void textSizeChanged();

private:
    FontStore();

    FontFamily m_family = FontFamily::system;
    TextSize m_textSize = TextSize::medium;
};

enum class FontDesign { standard, monospaced, rounded, serif };

// The font of the interface: `size` scaled by the text size (rounded to whole pixels, halves away
// from zero) in the chosen family's face for the weight class; the system font (with the asked
// weight) for the system family and when the family is not installed.
QFont appFont(double size, QFont::Weight weight, FontDesign design = FontDesign::standard);

} // namespace murvane
