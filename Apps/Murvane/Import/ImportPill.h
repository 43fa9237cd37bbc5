// The background import's pill in the main window (its stage and percentage; a click brings the
// import window back), the pill's inner row, and the flight that shrinks a card into the pill's
// place when an import goes to the background.
#pragma once

#include "Murvane/Import/ImportViewModel.h"
#include "Murvane/Import/ImportWidgets.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {


class ImportPillContent : public QWidget
{
    Q_OBJECT
public:
    explicit ImportPillContent(QWidget *parent = nullptr);
    void set(const QString &stageText, std::optional<int> percent);

private:
    ImportUI::Text *m_stage;
    ImportUI::Text *m_percent;
};

class ImportBackgroundPill : public ImportUI::RowButton
{
    Q_OBJECT
public:
    ImportBackgroundPill(std::shared_ptr<ImportViewModel> viewModel, std::function<void()> onExpand, QWidget *parent = nullptr);
    void refresh();

private:
    std::weak_ptr<ImportViewModel> m_viewModel;
    ImportPillContent *m_content;
};

class ImportMinimizeFlight : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize startSize{620, 440};

    // The flight lands on `targetFrame` (container coordinates) and calls `onFinished` 0.5 s after
    // it was shown. It takes no clicks.
    ImportMinimizeFlight(QRectF targetFrame, std::function<void()> onFinished, QWidget *container);
    ~ImportMinimizeFlight() override;

    // The card's rectangle at a point of the flight (0 start, 1 landed).
    static QRectF cardRect(QSizeF container, const QRectF &target, double t);
    // Before the pill was measured: 200 by 32, 16 from the trailing edge and 12 from the top.
    static QRectF defaultTarget(QSizeF container);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF m_target;
    std::function<void()> m_onFinished;
    double m_t = 0;
};

} // namespace murvane

namespace murvane {

// Keeps the pill and the flight over a container (the signed-in window) for the global model's
// background import: the pill while one runs and none is being expanded, and the flight into the
// pill while the window's state says it runs (the pill stays hidden until it has landed).
// `onExpandRequested` runs when the global model asks for an import to be brought back.
class ImportPillHost : public QObject
{
    Q_OBJECT
public:
    struct Flight
    {
        // Whether the flight runs now.
        std::function<bool()> isFlying;
        // The flight has landed.
        std::function<void()> onLanded;
    };

    ImportPillHost(QWidget *container, std::function<void()> onExpandRequested, Flight flight);
    // Brings the pill and the flight in line with the global model and the flight state.
    void sync();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QWidget *m_container;
    std::function<void()> m_onExpandRequested;
    Flight m_flightState;
    QPointer<ImportBackgroundPill> m_pill;
    QPointer<ImportMinimizeFlight> m_flight;
    std::optional<QRectF> m_measuredPill;
};

} // namespace murvane
