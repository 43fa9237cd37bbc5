// Edge pinning of a view to its parent.
#include "MurvaneUI/Views/Pinning.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace murvane {

namespace {

const char *const pinName = "murvane.pin";

// Lives as a child of the pinned view and watches the view's parent.
class EdgePin final : public QObject
{
public:
    EdgePin(QWidget *view, QMargins insets)
        : QObject(view), m_view(view), m_parent(view->parentWidget()), m_insets(insets)
    {
        setObjectName(QString::fromLatin1(pinName));
        if (m_parent)
            m_parent->installEventFilter(this);
        view->installEventFilter(this);
        apply();
    }

    ~EdgePin() override
    {
        if (m_parent)
            m_parent->removeEventFilter(this);
    }

    void apply()
    {
        if (m_view && m_parent && m_view->parentWidget() == m_parent)
            m_view->setGeometry(m_parent->rect().marginsRemoved(m_insets));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_parent && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
            apply();
        else if (watched == m_view && event->type() == QEvent::ParentChange)
            deleteLater(); // the pin belonged to the old parent
        return false;
    }

private:
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_parent;
    QMargins m_insets;
};

} // namespace

void unpin(QWidget *view)
{
    if (!view)
        return;
    for (auto *pin : view->findChildren<EdgePin *>(QString::fromLatin1(pinName), Qt::FindDirectChildrenOnly)) {
        view->removeEventFilter(pin);
        delete pin;
    }
}

void pinToSuperview(QWidget *view, QMargins insets)
{
    if (!view)
        return;
    unpin(view);
    if (view->parentWidget())
        new EdgePin(view, insets);
}

} // namespace murvane
