// The agenda list's content: a column of items whose heights are known up front, of which only
// the ones within a screen of the viewport exist as widgets. Every item's top is exact without
// its widget, so landing on a day or on today is still one scroll, and a schedule of thousands of
// events costs a screenful of rows.
#pragma once

#include <QMargins>
#include <QWidget>

#include <functional>
#include <vector>

namespace murvane::CalendarScreens {

class AgendaColumn : public QWidget
{
    Q_OBJECT
public:
    using Make = std::function<QWidget *(QWidget *parent)>;

    explicit AgendaColumn(QMargins margins, QWidget *parent = nullptr);
    ~AgendaColumn() override;

    // Stacks an item of this height below the others; `make` builds its widget when it comes near
    // the viewport (again after it left). Returns the item's index.
    int append(int height, Make make);
    int itemTop(int index) const { return m_items.at(std::size_t(index)).top; }
    // Builds the items near the viewport and drops the others (also done on every move and resize).
    void materialize();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Item
    {
        int top = 0;
        int height = 0;
        Make make;
        QWidget *widget = nullptr;
    };
    void drop(Item &item);

    QMargins m_margins;
    int m_bottom = 0;
    std::vector<Item> m_items;
    // The first and one past the last item with a widget.
    std::size_t m_liveBegin = 0;
    std::size_t m_liveEnd = 0;
};

} // namespace murvane::CalendarScreens
