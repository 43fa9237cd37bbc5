// The assistant panel of the open island: tabs, hint, the list of the active tab, the offline
// banner, the command list and the composer.
#pragma once

#include "MurvaneUI/Notch/NotchModel.h"
#include "MurvaneUI/Notch/NotchTween.h"
#include "MurvaneUI/Views/AttributedTextView.h"

#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QTextBrowser>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <utility>

class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class QLabel;

namespace murvane {

// Read-only, selectable text of the panel in the island's fonts and colours. Links are followed only
// when they are http or https, through the desktop's opener.
class NotchRichText : public AttributedTextView
{
    Q_OBJECT

public:
    explicit NotchRichText(QWidget *parent = nullptr);
    // The text over this base style, its lines `multiple` times the font's size apart (the island's
    // line height).
    void setAttributed(const AttributedString &text, const QFont &font, const QColor &color, double multiple,
                       bool strikeOut = false);
    // Plain text with its lines `multiple` times the font's size apart (the island's line height).
    void setSpacedPlain(const QString &text, const QFont &font, const QColor &color, double multiple,
                        Qt::Alignment alignment = Qt::AlignLeading);
    // The panel's rows keep the text's own width, unless it wraps to the width it is given.
    void setWraps(bool wraps) { m_wraps = wraps; }
    QSize minimumSizeHint() const override { return m_wraps ? AttributedTextView::minimumSizeHint() : sizeHint(); }

private:
    bool m_wraps = false;
};

class NotchExpandedPanel : public QWidget
{
    Q_OBJECT
    friend struct NotchExpandedPanelTestPeer;

public:
    explicit NotchExpandedPanel(NotchModel *model, QWidget *parent = nullptr);

    // The root view removed the panel: focus leaves the composer.
    void panelRemoved();
    // The short-stop confirmation lies over the panel: its widgets step back.
    void setCoveredByConfirmation(bool covered);
    // Under reduced motion every change of the panel's looks is made at once.
    void setReduceMotion(bool on);

    // The rectangles of the tab buttons and the pin button, in panel coordinates.
    QList<QRectF> tabRects() const;
    QRectF pinRect() const;
    // The send button's circle now: grey without text, blue with it, fading between them.
    QColor sendFill() const;
    // How selected a tab's button looks now (0 to 1; it eases on a change of tab).
    double tabSelection(NotchTab tab) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildList();
    void rebuildComposer();
    void paintSendButton();
    void paintCommandsArrival();
    struct PrepTick
    {
        explicit PrepTick(double value) : fade({0.15, {}}, value) {}
        NotchTween fade;
        QPointer<QWidget> box;
        QPointer<NotchRichText> text;
        NotchPrepItem item;
    };
    void paintPrepTick(const PrepTick &tick);
    void scrollToEnd(bool animated);
    void paintScroll();
    // The pin's tooltip and accessible name: what pressing it does.
    QString pinLabel() const;
    QList<NotchTab> visibleTabs() const;
    QWidget *makeEmptyState();
    QWidget *makeThinkingRow();
    QWidget *makeQuestion(const NotchChatMessage &message);
    QWidget *makeAnswer(const NotchChatMessage &message);
    QWidget *makeNote(const NotchNote &note);
    QWidget *makePrepLine(const NotchPrepLine &line);
    // Chips in a flow: titles with an optional icon each (by position).
    // Eases the button's fill between `rest` and `hover` as the pointer comes and goes; `show` draws it.
    void easeHoverFill(QWidget *button, const QColor &rest, const QColor &hover,
                       std::function<void(const QColor &)> show);
    QWidget *makeChips(const QStringList &titles, const QList<std::optional<NotchIconName>> &icons,
                       const std::function<void(int)> &pick, int height);

    QPointer<NotchModel> m_model;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QWidget *m_offline = nullptr;
    QLabel *m_offlineText = nullptr;
    QWidget *m_commands = nullptr;
    QWidget *m_commandsGap = nullptr;
    QWidget *m_composer = nullptr;
    QWidget *m_commandsButton = nullptr;
    QWidget *m_modelButton = nullptr;
    QWidget *m_sendButton = nullptr;
    QPlainTextEdit *m_field = nullptr;
    QList<int> m_scrollTrigger;
    int m_scrollFrom = 0;
    NotchTween m_scrollTween{{0.2, {}}, 1};
    QWidget *m_pinAccess = nullptr;
    // The painted tabs as assistive technology sees them, one for each tab that can show.
    QList<QWidget *> m_tabAccess;
    void placeTabAccess();
    bool m_updatingDraft = false;
    bool m_focusPending = false;
    NotchTween m_sendTint;
    std::array<std::unique_ptr<NotchTween>, 3> m_tabSelection;
    NotchTween m_thinkingFade{{0.2, {}}, 0};
    QPointer<QGraphicsOpacityEffect> m_thinkingEffect;
    bool m_wasThinking = false;
    // New rows at the end of the ask and notes lists come up from their bottom edge with a fade,
    // easing out over 0.2 s with the scroll to them: the tab and row count last shown, the first
    // row arriving, and the arriving rows' effects.
    NotchTween m_rowsArrival{{0.2, {}}, 1};
    std::optional<std::pair<NotchTab, int>> m_rowsShown;
    int m_firstArriving = 0;
    QList<QPointer<QGraphicsEffect>> m_arrivingEffects;
    void paintRowsArrival();
    // The thinking row, once its answer is there, fades out where it was over 0.2 s, as a picture.
    NotchTween m_thinkingExit{{0.2, {}}, 0};
    QPointer<QWidget> m_thinkingLeaving;
    std::pair<QPixmap, QRect> m_thinkingSeen;
    void paintThinkingExit();
    // Rows that leave an ask or notes list still shown go down to their bottom edge fading out,
    // easing out over 0.2 s where they were seen, as pictures that take no clicks.
    NotchTween m_rowsExit{{0.2, {}}, 0};
    QList<std::pair<QPointer<QWidget>, QRect>> m_rowsLeaving;
    void paintRowsExit();
    NotchTween m_commandsArrival{{0, NotchSpring{0.3, 0.85}}, 1};
    bool m_reduceMotion = false;
    bool m_commandsShown = false;
    QHash<QString, std::shared_ptr<PrepTick>> m_prepTicks;
};

} // namespace murvane
