// The recaps section's column: the user's weekly and monthly recaps, newest first, narrowed to one
// kind when both occur, as a card list, tiles or a day timeline. A card selects its recap for the
// detail panel and offers copying its web link and deleting it; the list selects the newest by
// itself once while nothing is selected. Loading and deleting are the recap model's.
#pragma once

#include "MurvaneAPI/Authorized/Recap.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QStackedWidget;

namespace murvane {
class LoadingView;
class RecapViewModel;
class Router;
namespace Recordings {
class ToastPresenter;
}
namespace Tiles {
class TileGrid;
class TimelineRail;
} // namespace Tiles
} // namespace murvane

namespace murvane::LibraryViews {

class FilterChip;
class LibraryCardColumn;

struct RecapCardState
{
    bool selected = false;
    bool tiles = false; // the content takes the tile's whole height
    bool hovered = false;
};

// The card's texts: the preview (the recap's own when not empty, else its first rich text's),
// the topics (its tags when not empty, else its headers' texts; at most three shown) and the
// count line (only when the recap lists its recordings, also an empty list).
std::optional<QString> recapCardPreview(const Authorized::Recap &recap);
QStringList recapCardTopics(const Authorized::Recap &recap);
std::optional<QString> recapCardCountLine(const Authorized::Recap &recap);
// The fixed colours of the kind label.
QColor recapKindColor(Authorized::Recap::Kind kind);
double recapCardHeight(const Authorized::Recap &recap, double width);
void paintRecapCard(QPainter &painter, const QRectF &rect, const Authorized::Recap &recap, const RecapCardState &state,
                    bool dark);
// Whether an id may become a link: an id of dots alone would walk up the address's path.
bool isLinkableRecapId(const QString &id);

class RecapListView : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        Router *router = nullptr;
        RecapViewModel *recaps = nullptr;
        std::shared_ptr<Recordings::ToastPresenter> toasts;
    };
    enum class Content { loading, empty, list, tiles, timeline };

    static constexpr double tileHeight = 168;

    explicit RecapListView(Options options, QWidget *parent = nullptr);
    ~RecapListView() override;

    const std::optional<Authorized::Recap::Kind> &selectedKindFilter() const { return m_kindFilter; }
    bool hasAutoSelected() const { return m_hasAutoSelected; }
    QList<Authorized::Recap::Kind> availableKinds() const;
    QList<Authorized::Recap> filteredRecaps() const;
    QList<Authorized::Recap> sortedRecaps() const;
    Content content() const;

    void applyKindFilter(const std::optional<Authorized::Recap::Kind> &kind);
    void selectRecap(const Authorized::Recap &recap);
    void copyLink(const Authorized::Recap &recap);
    void deleteRecap(const Authorized::Recap &recap);
    void autoSelectIfNeeded();
    // The card's context menu; the caller owns it.
    QMenu *recapContextMenu(const Authorized::Recap &recap);


protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void rebuildChips();
    void showMenuAt(int index, QPoint globalPosition);
    bool isSelected(const Authorized::Recap &recap) const;

    Options m_options;
    std::optional<Authorized::Recap::Kind> m_kindFilter;
    bool m_hasAutoSelected = false;
    bool m_appeared = false;
    std::optional<QString> m_firstId;
    QList<Authorized::Recap::Kind> m_kinds;
    QList<Authorized::Recap> m_shown;

    QWidget *m_filterBar = nullptr;
    QList<FilterChip *> m_chips;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_empty = nullptr; // the empty state, centred in the page
    LibraryCardColumn *m_list = nullptr;
    Tiles::TileGrid *m_tiles = nullptr;
    Tiles::TimelineRail *m_timeline = nullptr;
};

} // namespace murvane::LibraryViews
