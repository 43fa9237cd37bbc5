// The drop zone shown over the signed-in window while a file is dragged over it: a faint accent
// fill, a dashed accent border and a card with the instruction. Takes no clicks.
#pragma once

#include <QWidget>

namespace murvane {

class ImportDropOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit ImportDropOverlay(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace murvane
