// The header's segmented picker of a recording's sharing level. It shows the level it is given and
// reports a pick of another one (and records the change's event); the caller moves the selection.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedRecordingIdentifiers.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace murvane::RecordingDetail {

class RecordingVisibilityControl : public QWidget
{
    Q_OBJECT
public:
    struct Option
    {
        Authorized::RecordingVisibility value;
        QString label;
        QString icon;
    };
    // Private, Summary, Team.
    static QList<Option> headerOptions();

    RecordingVisibilityControl(Authorized::RecordingVisibility currentVisibility,
                               std::function<void(Authorized::RecordingVisibility)> onVisibilityChange,
                               std::optional<QString> recordingId, QList<Option> options, QWidget *parent = nullptr);

    Authorized::RecordingVisibility currentVisibility() const { return m_current; }
    void setCurrentVisibility(Authorized::RecordingVisibility visibility);
    // A click on the segment of that level.
    void pick(Authorized::RecordingVisibility value);
    // The segments' rectangles, in option order.
    QList<QRect> segmentRects() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Authorized::RecordingVisibility m_current;
    std::function<void(Authorized::RecordingVisibility)> m_onChange;
    std::optional<QString> m_recordingId;
    QList<Option> m_options;
};

// The violet of the selected team segment.
QColor teamVisibilityColor();

} // namespace murvane::RecordingDetail
