// A tag of the template editor in edit mode: the kit's tag chip with, while the pointer is over it,
// a small round delete control that overhangs the chip's top-trailing corner by 5 points.
#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

namespace murvane::LibraryViews {

class EditableTagView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int overhang = 5;
    static constexpr int controlSide = 12;
    // The delete control fades in and out with the pointer over this long.
    static constexpr double deleteFadeSeconds = 0.1;

    EditableTagView(const QString &tag, std::function<void()> onDelete, QWidget *parent = nullptr);

    const QString &tag() const { return m_tag; }
    bool isHovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);

    QString m_tag;
    QWidget *m_chip;
    QToolButton *m_delete;
    bool m_hovered = false;
};

} // namespace murvane::LibraryViews
