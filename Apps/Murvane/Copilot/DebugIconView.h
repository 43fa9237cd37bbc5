// A small ladybug a live-meeting view puts in a corner: clicking it opens a popup listing the
// diagnostic pairs its host supplies, with a button that copies the recording's identifier.
#pragma once

#include <QFrame>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QAbstractButton;

namespace murvane {

class HoverButton;

class DebugIconView : public QWidget
{
    Q_OBJECT

public:
    using Values = std::optional<QMap<QString, QString>>;

    // `onCopyRecording` normally copies the recording's identifier to the clipboard.
    DebugIconView(double iconSize, std::function<void()> onCopyRecording, QWidget *parent = nullptr);
    ~DebugIconView() override;

    // One "key: value" line per pair.
    static QStringList debugLines(const QMap<QString, QString> &values);
    // The lines sorted and joined by line breaks; "No Debug Values" without a dictionary.
    static QString debugText(const Values &values);

    // Values changed while the popup is open show at once.
    void setDebugValues(const Values &values);

    bool isPopoverShown() const;
    void togglePopover();
    QFrame *popover() const { return m_popover; }
    HoverButton *icon() const { return m_icon; }

private:
    void copyRecording();
    void refreshPopover();

    Values m_values;
    std::function<void()> m_onCopyRecording;
    HoverButton *m_icon;
    QPointer<QFrame> m_popover;
    QLabel *m_text = nullptr;
    QAbstractButton *m_copy = nullptr;
};

} // namespace murvane
