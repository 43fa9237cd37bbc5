// A main content with a side rail beside it, the rail shown only when the host is at least 840
// points wide and its owner wants it. The owner hears whether the rail fits at the first
// measurement and whenever the width crosses 840 points.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace murvane::Tiles {

class SideRailHost : public QWidget
{
    Q_OBJECT
public:
    static constexpr int fitWidth = 840;

    explicit SideRailHost(QWidget *parent = nullptr);

    // The content and the rail (owned by the host; either may be replaced).
    void setContent(QWidget *content);
    void setRail(QWidget *rail);
    QWidget *content() const { return m_content; }
    QWidget *rail() const { return m_rail; }
    void setRailVisible(bool visible);
    void setOnFitsChange(std::function<void(bool)> onFitsChange) { m_onFitsChange = std::move(onFitsChange); }

    bool fits() const { return m_fits; }
    bool showsRail() const { return m_wanted && m_fits; }
    void evaluateFit(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_rail;
    std::function<void(bool)> m_onFitsChange;
    bool m_wanted = false;
    bool m_fits = true;
    bool m_hasReported = false;
};

} // namespace murvane::Tiles
