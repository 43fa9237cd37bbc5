// The account menu of the signed-in window, drawn over the window's own content at its bottom-leading
// corner: an invisible click catcher that closes it, the profile menu card and, beside it, the
// support submenu card.
#pragma once

#include "Murvane/AppServices/AuthorizedViewState.h"

#include <QWidget>

namespace murvane {

// A menu card: rows with an icon, a label (plain text), an optional dot and destructive colouring,
// and divider lines.
class ProfileMenuCard : public QWidget
{
    Q_OBJECT

public:
    explicit ProfileMenuCard(QWidget *parent = nullptr);
    void setItems(const QList<AuthorizedViewState::MenuItem> &items);
    const QList<AuthorizedViewState::MenuItem> &items() const { return m_items; }
    void activate(const QString &id);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QList<QRect> rowRects() const;

    QList<AuthorizedViewState::MenuItem> m_items;
    int m_hovered = -1;
    // The icons' opacity: they fade in each time the card opens.
    double m_iconOpacity = 1;
};

class ProfileMenuOverlay : public QWidget
{
    Q_OBJECT

public:
    ProfileMenuOverlay(AuthorizedViewState *state, QWidget *parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    void setOpen(bool open);

    AuthorizedViewState *m_state;
    ProfileMenuCard *m_profile;
    ProfileMenuCard *m_support;
    // Fading out after the menu closed: hidden when the fade ends.
    bool m_closing = false;
};

} // namespace murvane
