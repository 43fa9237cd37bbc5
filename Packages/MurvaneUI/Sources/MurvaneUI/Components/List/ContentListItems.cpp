// The content rows: custom views, labels and loading placeholders.
#include "MurvaneUI/Components/List/ContentListItems.h"

#include "MurvaneUI/Theme.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Views/MurvaneView.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTextLayout>
#include <QUuid>

#include <cmath>
#include <vector>

namespace murvane {

namespace list_detail {

// The root view of a content row: it places its content whenever it changes size.
class ContentRowView : public MurvaneView
{
public:
    // May be left empty; a resize then does only what the base class does.
    std::function<void()> place;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        MurvaneView::resizeEvent(event);
        if (place)
            place();
    }
};

// The row comes back without a parent. Its callback first runs on a resize, not here, so a
// controller whose content changes at an unchanged size has to place it itself.
ContentRowView *makeContentRowView(std::function<void()> place)
{
    auto *row = new ContentRowView();
    row->setBackgroundColor(QColor(Qt::transparent));
    row->place = std::move(place);
    return row;
}

// Asks the current theme at each call; no colour is kept between two paints.
QColor contentRowColor(const ThemeColorName &name)
{
    return Theme::current().color(name).wrappedColor();
}

QSize intrinsicSizeOf(const QWidget &view)
{
    // QWidget reports -1 for a size it has no hint for, so each side falls back to the minimum
    // hint by itself. A hint of -1 x -1 with a least hint of 40 x 10 gives 40 x 10, and a fixed
    // height of 24 then makes it 40 x 24.
    QSize size = view.sizeHint();
    const QSize least = view.minimumSizeHint();
    if (size.width() < 0)
        size.setWidth(std::max(0, least.width()));
    if (size.height() < 0)
        size.setHeight(std::max(0, least.height()));
    return size.expandedTo(view.minimumSize()).boundedTo(view.maximumSize());
}

// MARK: label

struct ListLabel::Layout
{
    std::unique_ptr<QTextLayout> text;
    // Counts the last line even when elidedLast replaces it, so paintEvent has to take one off.
    int shownLines = 0;
    // The last shown line, cut with an ellipsis, when the text goes on past it.
    std::unique_ptr<QTextLayout> elidedLast;
    qreal height = 0;
};

ListLabel::ListLabel(QWidget *parent)
    : QWidget(parent)
{
    // Mouse events pass through to the widget below the label, so the row gets the clicks made on
    // its text.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ListLabel::~ListLabel() = default;

// This and the other setters only ask for a repaint. The label never resizes itself: after a
// change that alters its height, the owning row must call place().
void ListLabel::setStringValue(const QString &text)
{
    m_text = AttributedString(text);
    // Makes layoutFor ignore run attributes and draw in the base font and colour alone.
    m_attributed = false;
    update();
}

void ListLabel::setAttributedStringValue(const AttributedString &text)
{
    m_text = text;
    m_attributed = true;
    update();
}

QString ListLabel::stringValue() const
{
    return m_text.string();
}

void ListLabel::setFontStyleName(ThemeFontStyleName name)
{
    m_fontStyleName = name;
    update();
}

void ListLabel::setTextColorName(ThemeColorName name)
{
    m_textColorName = name;
    update();
}

void ListLabel::setMaximumNumberOfLines(int lines)
{
    // A negative count becomes 0, which means no limit.
    m_maximumLines = std::max(0, lines);
    update();
}

void ListLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ListLabel::setLineBreakMode(Qt::TextElideMode mode)
{
    m_lineBreakMode = mode;
    update();
}

// Builds the lines anew at each call and keeps none. Measuring and painting both go through here,
// so they agree on line breaks when given the same width.
std::unique_ptr<ListLabel::Layout> ListLabel::layoutFor(qreal width) const
{
    auto made = std::make_unique<Layout>();
    const QFont baseFont = Theme::currentFont(m_fontStyleName, true);
    const QColor baseColor = contentRowColor(m_textColorName);
    QString string = m_text.string();
    // QTextLayout breaks lines at the line separator, not at '\n'. One character replaces one, so
    // the run locations used below still match the string.
    string.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QList<QTextLayout::FormatRange> formats;
    for (const AttributedString::Run &run : m_text.runs()) {
        QTextCharFormat format;
        format.setFont(baseFont);
        format.setForeground(baseColor);
        // The run's own font goes in first and the emphasis bits on top. In the other order,
        // setFont would overwrite the bold, italic and strikeout settings.
        if (m_attributed) {
            const QVariant font = run.attributes.value(AttributedString::Key::font);
            if (font.canConvert<QFont>())
                format.setFont(font.value<QFont>());
            const QVariant color = run.attributes.value(AttributedString::Key::foregroundColor);
            if (color.canConvert<QColor>())
                format.setForeground(color.value<QColor>());
            // A run without this attribute reads as 0, so none of the bits below match.
            const int intent = run.attributes.value(AttributedString::Key::inlinePresentationIntent).toInt();
            if (intent & AttributedString::stronglyEmphasized)
                format.setFontWeight(QFont::Bold);
            if (intent & AttributedString::emphasized)
                format.setFontItalic(true);
            if (intent & AttributedString::strikethrough)
                format.setFontStrikeOut(true);
            // A link is only underlined; its colour stays that of the run.
            if (run.attributes.contains(AttributedString::Key::link))
                format.setFontUnderline(true);
        }
        formats.append({int(run.range.location), int(run.range.length), format});
    }
    QTextOption option(m_alignment);
    // A single-line label must not wrap, so that its whole natural width can be compared with the
    // space below. A line separator still ends the line. With other limits, a word too long for
    // the line breaks inside.
    option.setWrapMode(m_maximumLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    made->text = std::make_unique<QTextLayout>(string, baseFont);
    made->text->setTextOption(option);
    made->text->setFormats(formats);
    made->text->beginLayout();
    qreal y = 0;
    QTextLine last;
    // Without a limit, the loop ends when createLine has no text left.
    while (m_maximumLines == 0 || made->shownLines < m_maximumLines) {
        QTextLine line = made->text->createLine();
        if (!line.isValid())
            break;
        // Setting the width is what fills the line with text; its height and text length can be
        // read only after this.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        last = line;
        ++made->shownLines;
    }
    made->text->endLayout();
    // Rounded up so that later casts to int cut nothing off: three lines of 15.3 make 45.9,
    // returned as 46.
    made->height = std::ceil(y);
    if (!last.isValid())
        return made;
    const int lastEnd = last.textStart() + last.textLength();
    // Text is cut when some remains after the last line, or when an unwrapped line is too wide.
    // Half a point of tolerance absorbs rounding: at width 100, a line of 100.4 counts as fitting
    // and one of 100.6 does not.
    const bool cut = lastEnd < string.size() || last.naturalTextWidth() > width + 0.5;
    if (m_maximumLines > 0 && cut) {
        // Takes everything from the start of the last line to the end of the text, so eliding in
        // the middle or on the left still shows the true ending. Later lines are joined with
        // spaces: "one\ntwo" limited to one line becomes "one two", then is shortened if too wide.
        QString rest = string.mid(last.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
        QFont lineFont = baseFont;
        QColor lineColor = baseColor;
        // The shortened line has a single style, that of the run holding its first character.
        // Styles of later runs on that line are not kept.
        for (const auto &range : std::as_const(formats))
            if (range.start <= last.textStart() && last.textStart() < range.start + range.length) {
                lineFont = range.format.font();
                lineColor = range.format.foreground().color();
            }
        const QString elided = QFontMetricsF(lineFont).elidedText(rest, m_lineBreakMode, width);
        QTextCharFormat format;
        format.setFont(lineFont);
        format.setForeground(lineColor);
        made->elidedLast = std::make_unique<QTextLayout>(elided, lineFont);
        QTextOption single(m_alignment);
        single.setWrapMode(QTextOption::NoWrap);
        made->elidedLast->setTextOption(single);
        made->elidedLast->setFormats({{0, int(elided.size()), format}});
        made->elidedLast->beginLayout();
        QTextLine line = made->elidedLast->createLine();
        line.setLineWidth(width);
        // Takes the place of the line it stands for, so both layouts can be drawn from the same
        // origin.
        line.setPosition(QPointF(0, last.y()));
        made->elidedLast->endLayout();
    }
    return made;
}

qreal ListLabel::heightFor(qreal width) const
{
    // Empty text takes no height at all, not that of one blank line.
    if (m_text.string().isEmpty())
        return 0;
    return layoutFor(width)->height;
}

void ListLabel::paintEvent(QPaintEvent *)
{
    if (m_text.string().isEmpty())
        return;
    QPainter painter(this);
    const auto shown = layoutFor(width());
    const int lines = shown->shownLines - (shown->elidedLast ? 1 : 0);
    for (int index = 0; index < lines; ++index)
        shown->text->lineAt(index).draw(&painter, QPointF());
    if (shown->elidedLast)
        shown->elidedLast->draw(&painter, QPointF());
}

void ListLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
}

// The placeholder's square and bar, drawn in "placeholderForeground".
class PlaceholderShapeView : public QWidget
{
public:
    qreal squareSide = 20;
    qreal barHeight = 13;
    qreal spacing = 12;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(contentRowColor(ThemeColorName::placeholderForeground));
        // Both shapes are centred on this line. In a height of 56, a square of 20 starts at 18 and
        // a bar of 13 at 21.5.
        const qreal middle = height() / 2.0;
        painter.drawRoundedRect(QRectF(0, middle - squareSide / 2, squareSide, squareSide), 4, 4);
        const qreal barLeft = squareSide + spacing;
        // In a view narrower than the square and the gap, the bar's width stops at 0 instead of
        // going negative.
        painter.drawRoundedRect(QRectF(barLeft, middle - barHeight / 2, std::max<qreal>(0, width() - barLeft), barHeight), 3, 3);
    }
};

} // namespace list_detail

using list_detail::ListLabel;

// MARK: items

CustomViewListItem::CustomViewListItem(QString id, Gravity gravity, std::function<QWidget *()> viewBuilder)
    : gravity(gravity)
    , viewBuilder(std::move(viewBuilder))
    , m_id(std::move(id))
{
}

ListItemViewType CustomViewListItem::viewType() const
{
    return ListItemViewType::of<CustomViewListItemViewController>();
}

// The style arguments are not stored as fields: the configurator captures them by value and
// applies them at each update. Replacing labelConfigurator therefore drops them, and the row's
// default style returns.
LabelListItem::LabelListItem(QString id, QString text, ThemeFontStyleName fontStyleName, ThemeColorName textColorName,
                             bool isMultiline, Qt::Alignment alignment, Qt::TextElideMode lineBreakMode)
    : text(std::move(text))
    , labelConfigurator([=](ListLabel &label) {
        label.setFontStyleName(fontStyleName);
        label.setTextColorName(textColorName);
        label.setMaximumNumberOfLines(isMultiline ? 0 : 1);
        label.setAlignment(alignment);
        label.setLineBreakMode(lineBreakMode);
    })
    , m_id(std::move(id))
{
}

ListItemViewType LabelListItem::viewType() const
{
    return ListItemViewType::of<LabelListItemViewController>();
}

// Sets only the line limit and the break mode; base font, colour and left alignment stay as the
// row's update set them.
AttributedLabelListItem::AttributedLabelListItem(QString id, AttributedString attributedText, bool isMultiline,
                                                 Qt::TextElideMode lineBreakMode)
    : attributedText(std::move(attributedText))
    , labelConfigurator([=](ListLabel &label) {
        label.setMaximumNumberOfLines(isMultiline ? 0 : 1);
        label.setLineBreakMode(lineBreakMode);
    })
    , m_id(std::move(id))
{
}

ListItemViewType AttributedLabelListItem::viewType() const
{
    return ListItemViewType::of<AttributedLabelListItemViewController>();
}

// The id is made once, at construction. Keep the same object to keep the id; a newly built
// placeholder gets a different one.
DefaultPlaceholderListItem::DefaultPlaceholderListItem(std::optional<qreal> preferredHeight)
    : preferredHeight(preferredHeight)
    , m_id(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

ListItemViewType DefaultPlaceholderListItem::viewType() const
{
    return ListItemViewType::of<PlaceholderListItemViewController>();
}

namespace DefaultListSections {

std::shared_ptr<DefaultListSection> make(const QString &id, const QList<std::shared_ptr<PlaceholderListItem>> &placeholders)
{
    QList<ListItemPtr> items;
    items.reserve(placeholders.size());
    // A QList of one pointer type does not convert to a QList of another, so the pointers are
    // added one by one. The placeholders themselves are shared, not copied.
    for (const auto &placeholder : placeholders)
        items.append(placeholder);
    return DefaultListSection::create(id, nullptr, std::move(items));
}

} // namespace DefaultListSections

// MARK: custom view row

void CustomViewListItemViewController::loadView()
{
    // The callback holds a plain pointer to this controller, so the row must not be resized once
    // the controller is gone.
    setView(list_detail::makeContentRowView([this] { place(); }));
}

void CustomViewListItemViewController::update(const CustomViewListItem &item)
{
    // The old view is deleted before the builder runs, so the builder must return a new widget
    // each time, never one it returned before. A null result leaves the row empty.
    delete m_customView.data();
    QWidget *made = item.viewBuilder ? item.viewBuilder() : nullptr;
    m_customView = made;
    if (made) {
        // Setting a parent hides a widget, so show() has to follow.
        made->setParent(view());
        made->show();
    }
    // A row that keeps its size gets no resize event, so the new view is placed here.
    place();
}

void CustomViewListItemViewController::place()
{
    const auto &item = representedListItem();
    if (!m_customView || !item || !isViewLoaded())
        return;
    const QSize bounds = view()->size();
    const QSize hint = list_detail::intrinsicSizeOf(*m_customView);
    const int height = hint.height();
    // In a row of 300 x 56, a view of 80 x 24 gets y = 16, and x = 16 when leading, 110 when
    // centred and 204 when trailing. A view taller than the row sticks out equally above and
    // below.
    const int y = (bounds.height() - height) / 2;
    switch (item->gravity) {
    case CustomViewListItem::Gravity::leading:
        m_customView->setGeometry(16, y, hint.width(), height);
        break;
    case CustomViewListItem::Gravity::center:
        m_customView->setGeometry((bounds.width() - hint.width()) / 2, y, hint.width(), height);
        break;
    case CustomViewListItem::Gravity::trailing:
        m_customView->setGeometry(bounds.width() - 16 - hint.width(), y, hint.width(), height);
        break;
    case CustomViewListItem::Gravity::width: {
        const int width = std::max(0, bounds.width() - 32);
        // Here the row sets the width, 268 of 300, and a view whose height depends on its width is
        // asked again for that width.
        const int fitting = m_customView->hasHeightForWidth() ? m_customView->heightForWidth(width) : height;
        m_customView->setGeometry(16, (bounds.height() - fitting) / 2, width, fitting);
        break;
    }
    }
}

ListItemViewHeight CustomViewListItemViewController::height(qreal width, const QVariant &)
{
    // Until a view has been built there is nothing to measure, so a fixed 56 stands in.
    if (!m_customView || !representedListItem())
        return ListItemViewHeight::constant(56);
    // The 32 is the two side margins of 16 that place() leaves; change both together, or the
    // height is measured for a width the view does not get.
    if (representedListItem()->gravity == CustomViewListItem::Gravity::width && m_customView->hasHeightForWidth())
        return ListItemViewHeight::uncached(m_customView->heightForWidth(int(width) - 32));
    return ListItemViewHeight::uncached(list_detail::intrinsicSizeOf(*m_customView).height());
}

// MARK: label rows

template<typename Item>
ListLabel *LabelRowController<Item>::label()
{
    // Created on first use, without a parent, so update() and height() can work with the label
    // before the row's view is loaded. loadView() then adopts it with the text and style it
    // already has.
    if (!m_label)
        m_label = new ListLabel();
    return m_label;
}

template<typename Item>
void LabelRowController<Item>::loadView()
{
    ListLabel *shown = label();
    this->setView(list_detail::makeContentRowView([this] { place(); }));
    shown->setParent(this->view());
    shown->show();
}

template<typename Item>
void LabelRowController<Item>::place()
{
    const auto &item = this->representedListItem();
    if (!m_label || !this->isViewLoaded())
        return;
    const EdgeInsets padding = item ? item->padding : EdgeInsets{};
    const qreal width = std::max<qreal>(0, this->view()->width() - padding.left - padding.right);
    // The label sits at the top padding and is only as tall as its text, so spare height in the
    // row stays below it. With side paddings of 16, a row 320 wide gives it 288.
    m_label->setGeometry(int(padding.left), int(padding.top), int(width), int(m_label->heightFor(width)));
}

template<typename Item>
void LabelRowController<Item>::update(const Item &item)
{
    // The same label serves one item after another, so each style is set back first; otherwise a
    // configurator that changes only the colour would inherit the previous item's font or line
    // limit.
    ListLabel *shown = label();
    shown->setTextColorName(ThemeColorName::text);
    shown->setFontStyleName(ThemeFontStyleName::regularText);
    shown->setAlignment(Qt::AlignLeft);
    shown->setMaximumNumberOfLines(1);
    shown->setLineBreakMode(Qt::ElideRight);
    // The two item types name their text field differently, so the branch is chosen at compile
    // time; a plain if would not compile.
    if constexpr (std::is_same_v<Item, AttributedLabelListItem>)
        shown->setAttributedStringValue(item.attributedText);
    else
        shown->setStringValue(item.text);
    if (item.labelConfigurator)
        item.labelConfigurator(*shown);
    // Must come after the configurator, since font and line limit decide the label's height.
    place();
}

template<typename Item>
ListItemViewHeight LabelRowController<Item>::height(qreal width, const QVariant &)
{
    const auto &item = this->representedListItem();
    if (!item)
        return ListItemViewHeight::uncached(0);
    // The same width as in place(), so the row is measured with the line breaks it will show.
    const qreal textWidth = std::max<qreal>(0, width - item->padding.left - item->padding.right);
    return ListItemViewHeight::uncached(std::ceil(label()->heightFor(textWidth)) + item->padding.top + item->padding.bottom);
}

// The template's bodies are in this source file, so each item type needs its instantiation here; a
// further type without one would fail to link.
template class LabelRowController<LabelListItem>;
template class LabelRowController<AttributedLabelListItem>;

// MARK: placeholder row

qreal PlaceholderListItemViewController::titleHeight() const
{
    // Reads the medium size whatever the text-size setting is, while the square in
    // makePlaceholderView() follows the setting. Without a theme style the height is 13.
    if (const auto style = Theme::current().fontStyle(ThemeFontStyleName::regularText))
        return style->fontSize.value(TextSize::medium);
    return 13;
}

// Calls the overridable factory on first use, not in the constructor, where a derived class's
// version would not yet be reached.
QWidget *PlaceholderListItemViewController::placeholderView()
{
    if (!m_placeholderView)
        m_placeholderView = makePlaceholderView();
    return m_placeholderView;
}

// The metrics are read once, when the shape is built; a later change of text size does not reach
// an existing shape.
QWidget *PlaceholderListItemViewController::makePlaceholderView()
{
    auto *shape = new list_detail::PlaceholderShapeView();
    shape->squareSide = TextSized<qreal>{16.0, 20.0, 22.0}.value(TextSizeSetting::current());
    shape->barHeight = titleHeight();
    shape->spacing = itemSpacing();
    return shape;
}

void PlaceholderListItemViewController::loadView()
{
    QWidget *shape = placeholderView();
    setView(list_detail::makeContentRowView([this] {
        if (m_placeholderView && isViewLoaded()) {
            const QSize bounds = view()->size();
            const int inset = int(horizontalPadding());
            // The shape fills the row's height and centres its own drawing. In a row 300 wide with
            // an inset of 16 it gets 268, which leaves 236 for the bar after a square of 20 and a
            // gap of 12.
            m_placeholderView->setGeometry(inset, 0, std::max(0, bounds.width() - 2 * inset), bounds.height());
        }
    }));
    shape->setParent(view());
    shape->show();
}

void PlaceholderListItemViewController::update(const DefaultPlaceholderListItem &item)
{
    // Replaces a value given through setPreferredHeight(), even when the item has none; the height
    // then falls back to 56.
    m_preferredHeight = item.preferredHeight;
}

ListItemViewHeight PlaceholderListItemViewController::height(qreal, const QVariant &)
{
    return ListItemViewHeight::constant(m_preferredHeight.value_or(56));
}

} // namespace murvane
