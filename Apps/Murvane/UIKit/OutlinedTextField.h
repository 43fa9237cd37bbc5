// A frameless text field on a rounded surface with a subtle outline, in the palette's colours and
// the application font (13 pt).
#pragma once

#include "MurvaneKit/ColorPalette.h"

#include <QLineEdit>

namespace murvane {

class OutlinedTextField : public QLineEdit
{
public:
    explicit OutlinedTextField(ColorToken fill, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColorToken m_fill;
};

} // namespace murvane
