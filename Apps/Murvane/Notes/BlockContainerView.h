// The frame of a top-level block of the notes renderer: the highlight, the tint of an open menu,
// hover that ignores rows sliding under a resting pointer, and the menu button with the block's
// actions (copy its text, delete it).
#pragma once

#include "Murvane/Notes/NoteBlockViews.h"
#include "Murvane/Notes/NoteRendererActions.h"
#include "Murvane/Notes/NoteTextView.h"
#include "Murvane/Notes/ScrollLiveState.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

namespace murvane::NoteRenderer {

namespace block_container_view {
inline void trackSummary(const QString &info, analytics::AppFeature feature, analytics::UserAction action)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::AppRecording{
            .meta = {info, Version(3, 1, 0)},
            .feature = feature,
            .placement = analytics::Placement::recording,
            .action = action,
    }));
}
inline QColor murvaneBlue(double opacity)
{
    QColor color = QColor::fromRgbF(0.078f, 0.557f, 1.0f);
    color.setAlphaF(float(opacity));
    return color;
}
inline QColor systemBlue(double opacity)
{
    QColor color(0, 122, 255);
    color.setAlphaF(float(opacity));
    return color;
}
// A pointer entering this soon after a scroll movement is the content sliding under it.
inline constexpr double hoverQuietTime = 0.18;
} // namespace block_container_view

// The frame of a top-level block: highlight, open-menu tint, hover and the menu button.
class BlockContainerView final : public QWidget
{
    Q_OBJECT

public:
    explicit BlockContainerView(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("noteBlockContainer"));
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(2, 2, 2, 2);
        m_menuButton = new QToolButton(this);
        m_menuButton->setObjectName(QStringLiteral("noteBlockMenuButton"));
        m_menuButton->setAutoRaise(true);
        m_menuButton->setFixedSize(24, 24);
        // Hidden, it keeps its 24 points of the row.
        QSizePolicy keepsItsPlace = m_menuButton->sizePolicy();
        keepsItsPlace.setRetainSizeWhenHidden(true);
        m_menuButton->setSizePolicy(keepsItsPlace);
        m_menuButton->setIcon(QIcon(QPixmap::fromImage(
                Symbols::image(QStringLiteral("circle.grid.3x3.fill"), 12, withOpacity(QColor(128, 128, 128), 0.7)))));
        m_layout->addStretch(1);
        m_layout->addWidget(m_menuButton, 0, Qt::AlignVCenter);
        connect(m_menuButton, &QToolButton::clicked, this, [this] { openMenu(); });
        m_scrollObservation = NotificationCenter::defaultCenter().addObserver(
                ScrollLiveStateObserver::scrollLiveStateChanged, nullptr, this,
                [this](const Notification &notification) { handleScroll(notification.userInfo); },
                NotificationCenter::Delivery::Synchronous);
        applyButtonVisibility();
    }

    void bind(const Block &block, bool isHighlighted, bool isActionMenuActive, QWidget *content,
              QPointer<NoteRendererActions> actions)
    {
        m_block = block;
        m_actions = std::move(actions);
        m_isHighlighted = isHighlighted;
        m_isActionMenuActive = isActionMenuActive;
        if (content != m_content) {
            if (m_content && m_content->parentWidget() == this) {
                m_layout->removeWidget(m_content);
                m_content->hide();
                m_content->setParent(nullptr);
            }
            m_content = content;
            if (content) {
                content->setParent(this);
                m_layout->insertWidget(0, content, 1);
                content->show();
            }
        }
        // A row without content keeps its menu at the trailing edge.
        m_layout->setStretch(m_layout->count() - 2, m_content ? 0 : 1);
        // A highlighted utterance reads in the accent blue, others in the text colour.
        if (m_content && block.kind == Authorized::MurvaneAnalysis::BlockKind::transcript) {
            if (auto *text = m_content->findChild<NoteTextView *>(QStringLiteral("noteUtteranceText")))
                text->recolor(isHighlighted ? block_container_view::murvaneBlue(1) : m_content->palette().color(QPalette::Text));
        }
        applyButtonVisibility();
        update();
    }

    // Drops the content without deleting it (the renderer's cache owns it).
    void release()
    {
        if (m_content && m_content->parentWidget() == this) {
            m_layout->removeWidget(m_content);
            m_content->hide();
            m_content->setParent(nullptr);
        }
        m_content = nullptr;
    }

    int heightForContent(int width) const
    {
        const int inner = std::max(1, width - 4 - 24 - m_layout->spacing());
        int height = 24;
        if (m_content)
            height = std::max(height, m_content->hasHeightForWidth() ? m_content->heightForWidth(inner) : m_content->sizeHint().height());
        return height + 4;
    }

    bool isHovering() const { return m_isHovering; }
    bool isMenuButtonShown() const { return m_isHovering || m_isActionMenuActive; }
    QToolButton *menuButton() const { return m_menuButton; }

    // The pointer moved onto or off the row.
    void hover(bool inside)
    {
        if (inside && Clock::shared().monotonic() - ScrollLiveStateObserver::lastScrollMediaTime() < block_container_view::hoverQuietTime)
            return;
        if (inside == m_isHovering)
            return;
        m_isHovering = inside;
        applyButtonVisibility();
    }

    void handleScroll(const QVariantMap &userInfo)
    {
        const QVariant scrolling = userInfo.value(QStringLiteral("isScrolling"));
        if (m_isHovering && scrolling.metaType() == QMetaType::fromType<bool>() && scrolling.toBool()) {
            m_isHovering = false;
            applyButtonVisibility();
        }
    }

    // Opens this block's action menu (the renderer shows it; any other closes).
    void openMenu()
    {
        if (m_actions)
            m_actions->setActiveActionMenuBlockId(m_block.id);
    }

    const Block &block() const { return m_block; }
    bool isHighlighted() const { return m_isHighlighted; }
    bool isActionMenuActive() const { return m_isActionMenuActive; }

protected:
    void enterEvent(QEnterEvent *) override { hover(true); }
    void leaveEvent(QEvent *) override { hover(false); }
    void paintEvent(QPaintEvent *) override
    {
        QColor fill;
        if (m_isHighlighted)
            fill = block_container_view::murvaneBlue(0.08);
        else if (m_isActionMenuActive)
            fill = block_container_view::systemBlue(0.1);
        if (!fill.isValid())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, fill);
    }

private:
    void applyButtonVisibility()
    {
        const bool shown = isMenuButtonShown();
        // Hidden, the button keeps its place but takes no click, no focus and no accessibility.
        m_menuButton->setEnabled(shown);
        m_menuButton->setFocusPolicy(shown ? Qt::TabFocus : Qt::NoFocus);
        m_menuButton->setIcon(shown ? QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("circle.grid.3x3.fill"), 12,
                                                                              withOpacity(QColor(128, 128, 128), 0.7))))
                                    : QIcon());
        m_menuButton->setAccessibleName(shown ? QStringLiteral("Block actions") : QString());
        // Out of the accessibility tree too (a disabled button without a name was left in it).
        m_menuButton->setVisible(shown);
    }

    QHBoxLayout *m_layout = nullptr;
    QToolButton *m_menuButton = nullptr;
    QPointer<QWidget> m_content;
    QPointer<NoteRendererActions> m_actions;
    Block m_block;
    bool m_isHighlighted = false;
    bool m_isActionMenuActive = false;
    bool m_isHovering = false;
    NotificationCenter::Observation m_scrollObservation;
};


} // namespace murvane::NoteRenderer
