// The toolkit's tooltips: the value that describes a card (text, key caps, errors, content made
// when shown, an icon), the dark card that draws it, and the card shown next to a view while the
// pointer rests on it (the view's tooltip property).
#pragma once

#include "MurvaneUI/Components/Tooltip/ViewEdge.h"
#include "MurvaneUI/Controls/KeyCombination.h"
#include "MurvaneUI/Theme+Fonts.h"

#include <QImage>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QTextDocument;

namespace murvane {

class Animator;
class MurvaneError;
struct TooltipItem;

struct TooltipRenderingContext
{
    bool shortcutsAppearsWithoutBackground = false;
    std::optional<ThemeFontStyleName> fontStyleName;

    // Key caps go without their plate only for a lone one-key shortcut.
    static TooltipRenderingContext make(const QList<TooltipItem> &items, std::optional<ThemeFontStyleName> fontStyleName);
};

// Content made each time the tooltip is drawn; nothing draws nothing.
struct DynamicTooltipItem
{
    std::function<std::optional<TooltipItem>()> provider;
};

// An error shown by its full description.
struct TooltipErrorItem
{
    QString fullDescription;
    static TooltipErrorItem of(const MurvaneError &error);
};

// Filler between items, drawn without attributes.
struct TooltipSpacerItem
{
    QString string;
};

struct TooltipItem
{
    std::variant<QString, KeyCombination, TooltipErrorItem, DynamicTooltipItem, TooltipSpacerItem> value;

    TooltipItem(QString text) : value(std::move(text)) {}
    TooltipItem(const char *text) : value(QString::fromUtf8(text)) {}
    TooltipItem(KeyCombination combination) : value(std::move(combination)) {}
    TooltipItem(TooltipErrorItem error) : value(std::move(error)) {}
    TooltipItem(DynamicTooltipItem dynamic) : value(std::move(dynamic)) {}
    TooltipItem(TooltipSpacerItem spacer) : value(std::move(spacer)) {}

    // Appends the item's runs to the document at its end.
    void render(QTextDocument &document, const TooltipRenderingContext &context) const;
};

class Tooltip
{
public:
    explicit Tooltip(QList<TooltipItem> items, TooltipItem separator = TooltipSpacerItem{QStringLiteral("  ")});
    explicit Tooltip(QString text);
    explicit Tooltip(KeyCombination combination);
    static Tooltip dynamic(std::function<QList<TooltipItem>()> itemsDynamicProvider);

    QImage icon;
    ViewEdge preferredEdge = ViewEdge::top;
    bool isPinned = false;
    std::optional<qreal> maxWidth;
    std::optional<ThemeFontStyleName> fontStyleName;
    const QList<TooltipItem> &staticItems() const { return m_staticItems; }

    Tooltip withPreferredEdge(ViewEdge edge) const;
    // The static items, or the provider's items with two-space spacers between them.
    QList<TooltipItem> items() const;
    // The whole content as one document: the items are taken once, so the context and the
    // drawn runs come from the same items.
    std::unique_ptr<QTextDocument> attributedString() const;
    // The content's plain text (key caps as their texts), for comparisons.
    QString plainText() const;

    // The tooltip of a view; setting one replaces the view's tracking, nothing removes it.
    static std::optional<Tooltip> tooltip(const QWidget *view);
    static void setTooltip(QWidget *view, std::optional<Tooltip> tooltip);

private:
    Tooltip() = default;
    QList<TooltipItem> m_staticItems;
    std::function<QList<TooltipItem>()> m_itemsDynamicProvider;
};

// The dark card: an icon and the wrapped content.
class TooltipView : public QWidget
{
    Q_OBJECT
    friend struct TooltipViewTestPeer;

public:
    static constexpr qreal cornerRadius = 8;
    explicit TooltipView(Tooltip tooltip, QWidget *parent = nullptr);
    ~TooltipView() override;
    const Tooltip &tooltip() const { return m_tooltip; }
    // Takes the tooltip's content again when it differs from what is shown.
    void updateContent();
    QSize fittingSize(qreal maxWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Tooltip m_tooltip;
    std::unique_ptr<QTextDocument> m_document;
    QString m_shownHtml;
    int m_contentUpdates = 0;
};

// The borderless card window next to its view; it never takes focus or the pointer.
class TooltipPanel : public QWidget
{
    Q_OBJECT

public:
    // Nothing (logged) when no place on screen is found or the window is not ready.
    static TooltipPanel *create(TooltipView *tooltipView, QWidget *parentView);
    static std::optional<QRectF> tooltipFrame(TooltipView *tooltipView, QWidget *parentView);
    ~TooltipPanel() override;
    // The card's place on screen (the panel is larger by the room its shadow takes).
    void setCardFrame(const QRect &frame);
    TooltipView *tooltipView() const { return m_view; }
    // The running fade in or out.
    std::shared_ptr<Animator> fade;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TooltipPanel(QWidget *parentWindow, TooltipView *tooltipView);
    QPointer<TooltipView> m_view;
    QMargins m_shadowMargins;
};

namespace tooltip_detail {
// For tests: the panel a view's tooltip shows now, if any.
TooltipPanel *shownPanel(const QWidget *view);
} // namespace tooltip_detail

} // namespace murvane
