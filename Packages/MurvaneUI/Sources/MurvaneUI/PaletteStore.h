// The user's colour palettes for dark and light appearance, kept in the preferences, and the
// resolver that turns a colour token into the colour of the selected palette.
#pragma once

#include "MurvaneKit/ColorPalette.h"
#include "MurvaneKit/DynamicColor.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace murvane {

class PaletteStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString selectedDarkPaletteId READ selectedDarkPaletteId NOTIFY selectedDarkPaletteIdChanged)
    Q_PROPERTY(QString selectedLightPaletteId READ selectedLightPaletteId NOTIFY selectedLightPaletteIdChanged)
    Q_PROPERTY(int version READ version NOTIFY versionChanged)

public:
    static inline const QString darkPaletteKey = QStringLiteral("murvaneSelectedDarkPalette");
    static inline const QString lightPaletteKey = QStringLiteral("murvaneSelectedLightPalette");
    // "murvane.paletteDidChange", posted on the default centre with no sender.
    static inline const QString paletteDidChange = QStringLiteral("murvane.paletteDidChange");

    // Ids stored by earlier releases and the catalogue palette each now means.
    static const QHash<QString, QString> &legacyPaletteIds();

    // The store of the process, made on first use (main thread).
    static PaletteStore &shared();

    QString selectedDarkPaletteId() const { return m_selectedDarkPaletteId; }
    QString selectedLightPaletteId() const { return m_selectedLightPaletteId; }
    int version() const { return m_version; }

    // Makes the palette the selection of its appearance, stores it, reloads the resolver, counts
    // the version up and posts paletteDidChange: every step also when it is selected already.
    void select(const ColorPalette &palette);

    // Tests only: the next shared() reads the preferences again.
    static void resetForTesting();

Q_SIGNALS:
    void selectedDarkPaletteIdChanged();
    void selectedLightPaletteIdChanged();
    void versionChanged();

private:
    PaletteStore();
    // The stored id; an id the catalogue does not know is translated (legacy) or replaced by the
    // default, and the result is written back once.
    static QString storedPaletteId(const QString &key, const QString &defaultId);

    QString m_selectedDarkPaletteId;
    QString m_selectedLightPaletteId;
    int m_version = 0;
};

namespace PaletteResolver {
using Color = std::shared_ptr<const DynamicColor>;

// The token's colour, drawn from the selected palette of the appearance in effect when it is
// used. The same object for every call until the selection changes. Any thread; a repeated call
// takes no lock and allocates nothing (a miss takes the resolver's one lock).
Color color(ColorToken token);
// The colour of a palette's value: its three hex bytes over 255, with its alpha.
QColor toColor(const ColorPalette::TokenValue &value);
// The token's current colour for an appearance; any thread, no lock once the tables are filled.
QColor resolve(ColorToken token, bool isDark);
// The same under the lock (fills the tables on first use).
QColor nsColor(ColorToken token, bool isDark);
// Rebuilds the tables from the stored selection and moves the cache version on.
void reload();
int cacheVersion();

// The palette background lifted by 10 % and 5 % (towards white in dark appearance, towards
// black in light), and the window gradient from +5 % at the top to -5 % at the bottom. Main
// thread; remade after each palette selection.
Color elevatedBackground();
Color toolbarBackground();
struct LinearGradient
{
    Color top;
    Color bottom;
};
LinearGradient windowBackgroundGradient();
// The background mix itself: `amount` lifts (positive) or lowers (negative) the bg token.
QColor backgroundMix(double amount, bool isDark);
// The accent as the colour of a text over the surface: the accent where it reads at 4.5:1 there,
// else moved towards the text colour in small steps until it does (the dark palettes' accents are
// set for white labels on them, which leaves them too dark for small text on the dark surfaces).
QColor accentText(bool isDark);
// The same over another background (a tinted one).
QColor accentTextOver(const QColor &background, bool isDark);
// A colour as it shows laid over `background` (with its own alpha), moved towards black or white,
// whichever `background` stands further from, in small steps just until it reads at `ratio`: the
// colour itself where it reads already. For a named colour that the look leaves too faint (a
// speaker's, a status colour, a faded text).
QColor readableOver(const QColor &ink, const QColor &background, double ratio = 4.5);

// Tests only: empties tables and caches.
void resetForTesting();
} // namespace PaletteResolver

} // namespace murvane
