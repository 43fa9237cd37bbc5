// The recordings search's floating panel, laid over the signed-in window's content while the
// toolbar's search is presented: a hint, a searching row, a grid of result cards or a no-result
// message. A click on the dimmed backdrop ends the search; a click on a card opens its recording in
// the notes browser.
#pragma once

#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/SearchResultMatch.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>


#include <functional>

class QGridLayout;
class QLabel;
class QScrollArea;

namespace murvane {
class Router;
}

namespace murvane::Recordings {

class Model;
class ViewModel;

// One result: title, summary, tags (those holding the whole query outlined), date, duration and
// where the query matched. It is the label of its own borderless button.
class SearchResultCard : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int minimumHeight = 110;
    // The ease-in-out of the outline as the pointer comes and goes.
    static constexpr double hoverSeconds = 0.15;

    SearchResultCard(Preview *preview, QString searchQuery, QWidget *parent = nullptr);

    Preview *preview() const { return m_preview; }
    MatchField matchField() const;
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where the footer's parts go: the date, the duration (empty when there is no room for it) and
    // the match label at the right end, which nothing overlaps.
    struct Footer
    {
        QString dateText;
        QRect date;
        QString durationText;
        QRect duration;
        QRectF label;
    };
    Footer footerLayout() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);

    QPointer<Preview> m_preview;
    QString m_query;
    bool m_hovered = false;
    // How far the hovered outline has come in (0 … 1).
    double m_hover = 0;
};

class SearchBar : public QWidget
{
    Q_OBJECT
public:
    enum class Content { hint, searching, results, noResult };

    struct Options
    {
        ViewModel *viewModel = nullptr;
        Model *recordingsModel = nullptr;
        Router *router = nullptr;
        // The toolbar's search text, untrimmed.
        std::function<QString()> searchText;
        // Presents or hides the panel (the window's flag).
        std::function<void(bool)> setPresented;
        // Ends editing in the toolbar's field.
        std::function<void()> resignFieldFocus;
    };

    static constexpr int panelWidth = 600;
    static constexpr int panelTop = 8;
    static constexpr int maximumPanelHeight = 480;

    explicit SearchBar(Options options, QWidget *parent = nullptr);

    // Chosen in this order: a text under two characters, a search loading, results, nothing found.
    Content content() const;
    int panelHeight() const;
    // The panel's height for a state (the rule the panel follows).
    static int panelHeightFor(int searchTextLength, bool isLoading, bool isSearchActive, qsizetype resultCount);

    // A click on the backdrop: the search ends, its text stays.
    void dismiss();
    // A click on a card: the panel goes (results and text stay) and the recording opens.
    void openResult(Preview *preview);
    // The toolbar's text changed.
    void refresh();
    // Shows the panel as it comes in, or lets it ease out and then hides it.
    void setShown(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void placePanel();
    QWidget *makeHint();
    QWidget *makeSearching();
    QWidget *makeResults();
    QWidget *makeNoResult();

    Options m_options;
    QWidget *m_panel = nullptr;
    QWidget *m_body = nullptr;
    Content m_shown = Content::hint;
    bool m_built = false;
    double m_shownHeight = -1;
    int m_heightTarget = -1;
    // 0 while the panel comes in from above, 1 in its place.
    double m_entrance = 1;
    bool m_leaving = false;
};

} // namespace murvane::Recordings
