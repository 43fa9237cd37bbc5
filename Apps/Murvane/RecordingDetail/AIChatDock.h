// The floating chat control in the bottom-trailing corner of the recording detail's tab area: a
// pill (sparkles, "Ask AI" and the shortcut hint) with a sheen that sweeps until the user first opens
// it on this recording, and, open, a 560 × 520 panel with a header above the recording's chat.
// Ctrl+Shift+K opens it while closed; Escape or the close button closes it.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QShortcut;

namespace murvane::RecordingDetail {

// Makes the chat view of one recording for the open dock; without one the dock shows a placeholder.
using ChatViewFactory = std::function<QWidget *(const QString &recordingId, QWidget *parent)>;
void setChatViewFactory(ChatViewFactory factory);
const ChatViewFactory &chatViewFactory();

class AIChatDock : public QWidget
{
    Q_OBJECT
public:
    static constexpr int openWidth = 560;
    static constexpr int openHeight = 520;
    static constexpr int pillHeight = 34;
    static constexpr int margin = 16;
    // The room a tab keeps below its last line, so that the closed pill in its corner covers none
    // of it once the tab is scrolled to its end.
    static constexpr int pillRoom = pillHeight + 2 * margin;
    // The open panel's least height in a short place: its header and a few lines of the chat.
    static constexpr int minimumOpenHeight = 200;
    // The open panel's least width in a narrow place (a large scale factor): its header, and the
    // chat's lines wrapped.
    static constexpr int minimumOpenWidth = 240;

    // A tab's controls over its top-trailing corner: where little of the tab shows (a short column
    // scrolled to the header), the closed pill comes down below them rather than over them.
    static void keepPillBelow(QWidget *controls);
    // The controls so marked that lie in `tab`.
    static QList<QWidget *> controlsKeptFree(const QWidget *tab);

    // `shortcutScope` is the widget whose window takes Ctrl+Shift+K (the panel).
    AIChatDock(QString recordingId, QWidget *shortcutScope, QWidget *parent = nullptr);

    const QString &recordingId() const { return m_recordingId; }
    // A new recording while closed starts the sweep again; while open the chat follows it.
    void setRecordingId(const QString &recordingId);

    bool isOpen() const { return m_isOpen; }
    void open();
    void close();
    bool isHovered() const { return m_isHovered; }
    bool hasOpenedHere() const { return m_hasOpenedHere; }
    // The sheen's passes: from the left of the pill to its right, three times, 1.4 s each.
    static constexpr double sheenLeft = -150;
    static constexpr double sheenRight = 150;
    static constexpr double sweepSeconds = 1.4;
    static constexpr int sweepPasses = 3;
    // Where the band stands `seconds` into a sweep.
    static double sweepOffset(double seconds);
    double sheenOffset() const { return m_sheenOffset; }
    // How far the closed pill's contents are shown, 0 to 1: they fade out as the dock opens and
    // back in as it closes.
    double pillPresence() const { return m_pillPresence; }
    bool isSweeping() const;
    double measuredPillWidth() const { return m_measuredPillWidth; }
    // The shape (without the margin) and the whole widget's size.
    QSize shapeSize() const;
    QSize sizeHint() const override;
    // The height the dock may take in its place (margins included); none: as much as it wants.
    void setRoomHeight(std::optional<int> height);
    // The width the dock may take in its place (margins included); none: as much as it wants.
    void setRoomWidth(std::optional<int> width);
    // While a card is shown over the panel, Escape belongs to the card.
    void setEscapeBlocked(bool blocked);
    // The hint as the desktop writes the shortcut.
    static QString shortcutHint();

Q_SIGNALS:
    void isOpenChanged();
    // The frame's size changed on its way between the pill and the panel.
    void frameChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect shapeRect() const;
    QSize openShapeSize() const;
    void springFrame();
    // The open panel's size follows the room given.
    void fitRoom();
    void measurePill();
    void startSweep();
    void stopSweep();
    void rebuildPanel();
    void fadePill(bool shown);
    // The closed panel fades out where it is while the frame springs back, then goes.
    void letPanelGo();

    QString m_recordingId;
    bool m_isOpen = false;
    double m_openness = 0;
    bool m_isHovered = false;
    bool m_hasOpenedHere = false;
    bool m_escapeBlocked = false;
    double m_sheenOffset = -150;
    double m_measuredPillWidth = 132;
    bool m_sweeping = false;
    QShortcut *m_openShortcut;
    // Escape is watched in the whole window while open: other Escape shortcuts of the window must
    // not make it ambiguous.
    bool m_watchingEscape = false;
    QWidget *m_panel = nullptr;
    QPointer<QWidget> m_leavingPanel;
    double m_pillPresence = 1;
    std::optional<int> m_roomHeight;
    std::optional<int> m_roomWidth;
    QPointer<QWidget> m_chat;
};

} // namespace murvane::RecordingDetail
