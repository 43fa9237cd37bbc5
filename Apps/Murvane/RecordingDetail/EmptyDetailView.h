// The detail column's placeholder while nothing is selected.
#pragma once

#include <QWidget>

namespace murvane::RecordingDetail {

class EmptyDetailView : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyDetailView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace murvane::RecordingDetail
