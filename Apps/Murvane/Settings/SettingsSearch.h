// The settings search: a fixed index of searchable settings, the matching rule, the anchor key a
// jump scrolls to, the scroll area of a page that follows jumps, and the sidebar's two result rows.
#pragma once

#include "Murvane/Settings/SettingsCategory.h"
#include "Murvane/Settings/SettingsSection.h"

#include <QAbstractButton>
#include <QScrollArea>

#include <functional>
#include <optional>

namespace murvane::Settings {

struct SearchEntry
{
    QString titleKey;
    Category category;
    // Equal to `titleKey` for an entry that stands for a whole section.
    QString sectionKey;
    std::optional<QString> descriptionKey;
    QStringList synonyms;
    // Whether the setting exists for this user and build; asked at every search.
    std::function<bool()> isVisible;

    QString id() const { return rawValue(category) + u'|' + titleKey; }
    // "section:<localised section title>" or "row:<localised title>", trimmed and lower-cased.
    QString anchorKey() const;
    friend bool operator==(const SearchEntry &a, const SearchEntry &b) { return a.id() == b.id(); }

    static const QList<SearchEntry> &all();
    // The visible entries whose title, description or a synonym contains the query (trimmed and
    // lower-cased; empty finds nothing), in index order.
    static QList<SearchEntry> matching(const QString &query);
};

// The scroll area of a page that does not scroll by itself. A jump notification scrolls it, ease-in-out
// over 0.3 s (at once under reduced motion), so that the section or row carrying the key sits at the
// top; another key or none does nothing.
class SectionScrollProxy : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr double jumpSeconds = 0.3;
    explicit SectionScrollProxy(QWidget *page, QWidget *parent = nullptr);

    static void requestScroll(const QString &anchorKey) { postScrollToSection(anchorKey); }
    // The widget of the page carrying the key, if any.
    QWidget *anchorWidget(const QString &key) const;
    // The scroll position that puts the key's widget at the top (clamped to the range).
    std::optional<int> targetPosition(const QString &key) const;

private:
    NotificationCenter::Observation m_observation;
};

// A result row of the sidebar: a jump to one setting (its title and its category's title), or a
// category. Hover fills it with the surface colour.
class SearchResultRow : public QAbstractButton
{
    Q_OBJECT

public:
    // A jump row.
    SearchResultRow(const SearchEntry &entry, QWidget *parent = nullptr);
    // A category row.
    SearchResultRow(Category category, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_symbol;
    QString m_title;
    std::optional<QString> m_subtitle;
    bool m_hovered = false;
};

} // namespace murvane::Settings
