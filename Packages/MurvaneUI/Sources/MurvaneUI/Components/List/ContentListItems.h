// Rows that show content rather than a control: a view a closure builds, a plain or attributed
// label, and the loading placeholder a list shows at its end while more rows load.
#pragma once

#include "MurvaneExtensions/AttributedString.h"
#include "MurvaneUI/Components/List/DefaultListItem.h"
#include "MurvaneUI/Components/List/ListModel.h"
#include "MurvaneUI/Theme+Fonts.h"
#include "MurvaneUI/ThemeColorName.h"
#include "MurvaneUI/Views/EdgeInsets.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace murvane {

namespace list_detail {
class ListLabel;
// A view's own size: its size hint (or least size hint) within its fixed limits.
QSize intrinsicSizeOf(const QWidget &view);
} // namespace list_detail

class CustomViewListItem : public ListItem
{
public:
    enum class Gravity { leading, center, trailing, width };

    CustomViewListItem(QString id, Gravity gravity, std::function<QWidget *()> viewBuilder);

    QString id() const override { return m_id; }
    bool isSelectable() const override { return false; }
    ListItemViewType viewType() const override;

    // Not read by the row, which keeps 16 points at each side.
    EdgeInsets padding{0, 16, 0, 16};
    Gravity gravity = Gravity::leading;
    // Called at every update; the row owns the view it returns.
    std::function<QWidget *()> viewBuilder;

private:
    QString m_id;
};

// The label's last styling step, run at every update after the row reset its style.
using ListLabelConfigurator = std::function<void(list_detail::ListLabel &)>;

class LabelListItem : public ListItem
{
public:
    LabelListItem(QString id, QString text, ThemeFontStyleName fontStyleName = ThemeFontStyleName::regularText,
                  ThemeColorName textColorName = ThemeColorName::text, bool isMultiline = false,
                  Qt::Alignment alignment = Qt::AlignLeft, Qt::TextElideMode lineBreakMode = Qt::ElideRight);

    QString id() const override { return m_id; }
    ListItemViewType viewType() const override;

    QString text;
    EdgeInsets padding{4, 16, 4, 16};
    ListLabelConfigurator labelConfigurator;

private:
    QString m_id;
};

class AttributedLabelListItem : public ListItem
{
public:
    AttributedLabelListItem(QString id, AttributedString attributedText, bool isMultiline = false,
                            Qt::TextElideMode lineBreakMode = Qt::ElideRight);

    QString id() const override { return m_id; }
    ListItemViewType viewType() const override;

    AttributedString attributedText;
    EdgeInsets padding{4, 16, 4, 16};
    ListLabelConfigurator labelConfigurator;

private:
    QString m_id;
};

// A loading row; each one has an id of its own.
class DefaultPlaceholderListItem : public PlaceholderListItem
{
public:
    explicit DefaultPlaceholderListItem(std::optional<qreal> preferredHeight = std::nullopt);

    QString id() const override { return m_id; }
    bool isSelectable() const override { return false; }
    ListItemViewType viewType() const override;

    std::optional<qreal> preferredHeight;

private:
    QString m_id;
};

namespace DefaultListSections {
// A section without header holding the placeholders in order.
std::shared_ptr<DefaultListSection> make(const QString &id, const QList<std::shared_ptr<PlaceholderListItem>> &placeholders);
} // namespace DefaultListSections

namespace list_detail {

// The content rows' label: plain text or attributed runs, at most a number of lines (0: as many
// as the width needs), the last shown line cut by the line-break mode. Plain text is never taken
// as markup.
class ListLabel : public QWidget
{
    Q_OBJECT

public:
    explicit ListLabel(QWidget *parent = nullptr);
    ~ListLabel() override;

    void setStringValue(const QString &text);
    void setAttributedStringValue(const AttributedString &text);
    QString stringValue() const;
    void setFontStyleName(ThemeFontStyleName name);
    ThemeFontStyleName fontStyleName() const { return m_fontStyleName; }
    void setTextColorName(ThemeColorName name);
    ThemeColorName textColorName() const { return m_textColorName; }
    void setMaximumNumberOfLines(int lines);
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }
    void setLineBreakMode(Qt::TextElideMode mode);

    // The height the text needs at a width (whole points).
    qreal heightFor(qreal width) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Layout;
    std::unique_ptr<Layout> layoutFor(qreal width) const;

    AttributedString m_text;
    bool m_attributed = false;
    ThemeFontStyleName m_fontStyleName = ThemeFontStyleName::regularText;
    ThemeColorName m_textColorName = ThemeColorName::text;
    int m_maximumLines = 1;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    Qt::TextElideMode m_lineBreakMode = Qt::ElideRight;
};

} // namespace list_detail

class CustomViewListItemViewController : public TypedListItemViewController<CustomViewListItem>
{
    Q_OBJECT

public:
    QWidget *customView() const { return m_customView; }
    ListItemViewHeight height(qreal width, const QVariant &context) override;

protected:
    void loadView() override;
    void update(const CustomViewListItem &item) override;

private:
    void place();
    QPointer<QWidget> m_customView;
};

template<typename Item>
class LabelRowController : public TypedListItemViewController<Item>
{
public:
    list_detail::ListLabel *label();
    ListItemViewHeight height(qreal width, const QVariant &context) override;

protected:
    void loadView() override;
    void update(const Item &item) override;

private:
    void place();
    QPointer<list_detail::ListLabel> m_label;
};

class LabelListItemViewController : public LabelRowController<LabelListItem>
{
    Q_OBJECT
};

class AttributedLabelListItemViewController : public LabelRowController<AttributedLabelListItem>
{
    Q_OBJECT
};

// The loading row: a small square and a bar in "placeholderForeground". Derived rows change the
// look through the overridable metrics and the placeholder view.
class PlaceholderListItemViewController : public TypedListItemViewController<DefaultPlaceholderListItem>
{
    Q_OBJECT

public:
    virtual qreal titleHeight() const;
    virtual qreal horizontalPadding() const { return 16; }
    virtual qreal itemSpacing() const { return 12; }
    std::optional<qreal> preferredHeight() const { return m_preferredHeight; }
    void setPreferredHeight(std::optional<qreal> height) { m_preferredHeight = height; }
    QWidget *placeholderView();
    ListItemViewHeight height(qreal width, const QVariant &context) override;

protected:
    virtual QWidget *makePlaceholderView();
    void loadView() override;
    void update(const DefaultPlaceholderListItem &item) override;

private:
    std::optional<qreal> m_preferredHeight;
    QPointer<QWidget> m_placeholderView;
};

} // namespace murvane
