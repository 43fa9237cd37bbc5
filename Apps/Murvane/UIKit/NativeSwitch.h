// The toolkit's on/off switch with an optional label on its left and an optional tooltip: the label
// 16 from the left and 8 before the switch, the switch 16 from the right and as high as the view.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace murvane {

class Switch;

class NativeSwitch : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        std::optional<QString> title;
        bool isOn = false;
        // Called with the new position when the user flips the switch (never when code sets it).
        std::function<void(bool)> onSwitch;
        std::optional<QString> tooltip;
    };

    explicit NativeSwitch(Options options, QWidget *parent = nullptr);

    // A new value: a present title replaces the label's text (an absent one leaves it), the switch
    // shows `isOn` without reporting it.
    void update(const Options &options);

    Switch *switchControl() const { return m_switch; }
    QLabel *label() const { return m_label; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    std::function<void(bool)> m_onSwitch;
    QLabel *m_label;
    Switch *m_switch;
};

} // namespace murvane
