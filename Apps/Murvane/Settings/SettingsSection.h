// The building blocks every settings page shares: the titled section, the jump notification a
// search posts and the highlight a section or row shows when a jump names it, and the paddings of
// the page column.
#pragma once

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QEasingCurve>
#include <QLabel>
#include <QMargins>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>

namespace murvane::Settings {

// Posted on the default centre by a search jump. The centre's object is a sender identity, so
// the target's key travels in the user info under `jumpKeyInfo` ("section:<title>" or
// "row:<title>", trimmed and lower-cased).
inline const QString scrollToSectionNotification = QStringLiteral("settingsScrollToSection");
inline const QString jumpKeyInfo = QStringLiteral("object");
// The widget property that carries a section's or a row's key, for the page's scroll proxy.
inline constexpr const char *anchorProperty = "settingsAnchorId";

// Spaces and tabs removed at both ends (line breaks stay).
QString trimmedBlanks(const QString &text);
// The same, then lower-cased.
QString trimmedLowered(const QString &text);
QString sectionAnchorId(const QString &title);
QString rowAnchorId(const QString &title);
void postScrollToSection(const QString &key);
// The key a jump carries; none when the user info has no text under the key.
std::optional<QString> jumpKey(const Notification &notification);

// Padding of the page's title and column: 12 above and below, 40 left and right.
inline constexpr QMargins contentPaddings{40, 12, 40, 12};
// How far a section's or a row's highlight reaches beyond it on either side; the page's column
// leaves that much of its padding to the highlight.
inline constexpr int highlightBleed = 8;

// The highlight of a search target: on at once when a jump names the owner's key while the owner
// is shown, off 1.8 s after that jump. Each jump schedules its own turn-off; none is cancelled.
// What is drawn follows the switch eased: it waits 0.3 s (the page scrolls to the target
// meanwhile), comes in over 0.2 s, and goes out over 0.6 s when the switch turns off.
class JumpHighlight : public QObject
{
    Q_OBJECT

public:
    static constexpr double duration = 1.8;
    static constexpr double appearDelay = 0.3;
    static constexpr double appearDuration = 0.2;
    static constexpr double disappearDuration = 0.6;

    JumpHighlight(QWidget *owner, std::function<QString()> key);
    bool isHighlighted() const { return m_highlighted; }
    // How much of the highlight's fill is drawn now, 0 to 1.
    double strength() const { return m_strength; }

Q_SIGNALS:
    void highlightedChanged(bool highlighted);

private:
    void setHighlighted(bool highlighted);
    void easeStrength(double target, double seconds, const QEasingCurve &easing);

    QWidget *m_owner;
    std::function<QString()> m_key;
    bool m_highlighted = false;
    double m_strength = 0;
    NotificationCenter::Observation m_observation;
};

// A titled group of rows. The title is drawn in upper case; the rows go into `contentLayout()`.
// The widget is as wide as the highlight: its title sits `highlightBleed` in from either side and
// its rows carry the same inset themselves.
class Section : public QWidget
{
    Q_OBJECT

public:
    Section(const QString &title, const std::optional<QString> &description = std::nullopt, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString anchorId() const { return sectionAnchorId(m_title); }
    bool isSearchHighlighted() const { return m_highlight->isHighlighted(); }
    void addRow(QWidget *row);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QLabel *m_titleLabel;
    QVBoxLayout *m_content;
    JumpHighlight *m_highlight;
};

// The text of a localisation key.
QString localizedKey(const char *key);

// A label for display texts (plain text, never markup) in the application font.
QLabel *settingsLabel(const QString &text, double size, QFont::Weight weight, QWidget *parent = nullptr);

} // namespace murvane::Settings
