// Pieces detail views share for going back and for framing content: the back button with a chevron
// and a title, the full-screen detail's back button that follows the window's router (Ctrl+[), the
// frame around a full-screen detail, and the centring of empty states. Main thread only.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QShortcut;

namespace murvane {

class Router;

class BackNavigationButton : public QAbstractButton
{
    Q_OBJECT

public:
    BackNavigationButton(QString title, std::function<void()> action, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return text(); }
    void setHovered(bool hovered);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
};

// Back from the full-screen detail: to the collection, or to the calendar event or home screen it
// was opened from.
class BackToCollectionButton : public BackNavigationButton
{
    Q_OBJECT

public:
    explicit BackToCollectionButton(Router *router, QWidget *parent = nullptr);
    // The title for the router's state now.
    static QString titleFor(const Router &router);
    QShortcut *shortcut() const { return m_shortcut; }

private:
    void goBack();
    void refreshTitle();

    QPointer<Router> m_router;
    QShortcut *m_shortcut;
};

// A top bar with the back button over the detail, on the window's background.
class FullScreenDetailChrome : public QWidget
{
    Q_OBJECT

public:
    FullScreenDetailChrome(Router *router, QWidget *content, QWidget *parent = nullptr);
    BackToCollectionButton *backButton() const { return m_back; }
    QWidget *content() const { return m_content; }
    // Framed (the default), the top bar and the window's background show around the content;
    // unframed, the content alone (a detail beside the list, not full screen), and the back
    // button's shortcut is off with the bar.
    void setFramed(bool framed);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_bar;
    BackToCollectionButton *m_back;
    QWidget *m_content;
};

// A row that keeps `widget` in its middle: as wide as the row allows, up to the widget's maximum
// width, when `fillWidth`, else at its preferred width; as high as its content needs at that width.
// (Placed in a column with an alignment, or narrower than the column by its maximum width, a widget
// is given the height its content needs at the column's full width, and wrapped text loses its last
// lines; or it sits at the column's left edge.)
QHBoxLayout *centredRow(QWidget *widget, bool fillWidth);

// Wraps an empty-state view in a holder that takes all the space it is given and keeps the view in
// its middle. A view that expands sideways spans the whole width (its own content centres itself);
// any other keeps its preferred width.
QWidget *centeredEmptyState(QWidget *emptyState, QWidget *parent = nullptr);

} // namespace murvane
