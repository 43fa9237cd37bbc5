// A paint device whose engine keeps every text item it is handed and draws nothing.
#include "MurvaneTestSupport/DrawnText.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>

namespace murvane::test {

namespace {

// Collects the text a widget paints by rendering it onto a device that has no surface. drawnTexts
// makes a fresh device for each call, QWidget::render paints through that device's engine, and the
// engine appends one entry per text item in paint order. The engine keeps the last transform
// reported to it, so a state update has to reach it before the text it applies to.
class TextRecordingEngine final : public QPaintEngine
{
public:
    // Claiming all features makes QPainter pass transforms on to the engine instead of emulating
    // them, which is why the engine tracks the transform itself.
    TextRecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawTextItem(const QPointF &position, const QTextItem &item) override
    {
        // The position arrives in the painter's current coordinates: under a translation of (10,
        // 5), text drawn at (0, 12) is kept at (10, 17).
        texts.append({item.text(), m_transform.map(position), item.width()});
    }
    Type type() const override { return QPaintEngine::User; }

    QList<DrawnText> texts;

private:
    QTransform m_transform;
};

class TextRecordingDevice final : public QPaintDevice
{
public:
    explicit TextRecordingDevice(const QWidget &widget)
        : m_widget(widget)
    {
    }

    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QList<DrawnText> &texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // Size and resolution follow the widget, so that fonts and layout measure as they do on
        // it; the pixel ratio is fixed at 1, which keeps one device unit per logical pixel.
        switch (metric) {
        case PdmWidth:
            return m_widget.width();
        case PdmHeight:
            return m_widget.height();
        case PdmWidthMM:
            return m_widget.widthMM();
        case PdmHeightMM:
            return m_widget.heightMM();
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_widget.logicalDpiX();
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_widget.logicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget &m_widget;
    // Mutable because paintEngine() is const but must hand out an engine that can be painted with.
    mutable TextRecordingEngine m_engine;
};

} // namespace

QList<DrawnText> drawnTexts(QWidget &widget)
{
    TextRecordingDevice device(widget);
    // An empty region means the whole widget, and empty flags leave out the children and the
    // window background.
    widget.render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    return device.texts();
}

QStringList drawnStrings(QWidget &widget)
{
    QStringList strings;
    for (const DrawnText &drawn : drawnTexts(widget))
        strings.append(drawn.text);
    return strings;
}

} // namespace murvane::test
