// Read-only rich text that reports which run of one tracked attribute a click hit: the value, its
// whole run, the run's glyph range and the rectangle it covers. The tracked attribute is a text
// format property (QTextFormat::UserProperty and up).
#pragma once

#include <QRectF>
#include <QTextBrowser>
#include <QVariant>

#include <functional>
#include <optional>

namespace murvane {

struct StringAttributeInfo
{
    int attribute = 0;
    QVariant value;
    int characterStart = 0;
    int characterLength = 0;
    int glyphStart = 0;
    int glyphLength = 0;
    QRectF boundingRect;

    // Identity: the glyph range.
    bool sameIdentity(const StringAttributeInfo &other) const
    {
        return glyphStart == other.glyphStart && glyphLength == other.glyphLength;
    }
};

class AttributeTrackableTextView : public QTextBrowser
{
    Q_OBJECT

public:
    explicit AttributeTrackableTextView(QWidget *parent = nullptr);

    void setTrackedAttribute(std::optional<int> attribute) { m_trackedAttribute = attribute; }
    // Every change is reported except none followed by none.
    void setLastClick(const std::optional<StringAttributeInfo> &info);
    // The report (the wrapper's didHighlight).
    std::function<void(const std::optional<StringAttributeInfo> &)> didUpdateLastClick;

    // Tracks a click at a point in the viewport's coordinates.
    void trackClick(const QPointF &point);
    // The laid-out text's height rounded up; width 0. It is the view's size hint.
    QSize intrinsicContentSize() const;
    QSize sizeHint() const override;
    // Sets the text (every update, even unchanged) and lays it out at the view's width; when the
    // laid-out size changes, the whole view is repainted.
    void setAttributedText(const QTextDocument &text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<int> m_trackedAttribute;
    std::optional<StringAttributeInfo> m_lastClick;
    // Where the left button went down: the click is tracked there once the press has been handled
    // (selection, links), as a drag that selects ends elsewhere.
    std::optional<QPointF> m_pressPoint;
};

} // namespace murvane
