// The standard section, header row, row, separators and spacers.
#include "MurvaneUI/Components/List/DefaultListItem.h"

#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneUI/Controls/KeyCombinationCell.h"
#include "MurvaneUI/Images/ImageDisplay.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemedControls.h"
#include "MurvaneUI/Views/MurvaneView.h"
#include "MurvaneUI/Views/SmallViews.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStaticText>
#include <QTextLayout>

namespace murvane {

namespace list_detail {

QColor listColor(const ThemeColorName &name)
{
    return Theme::current().color(name).wrappedColor();
}

// What a painted row measures and draws of its texts, kept while the row shows the same texts in
// the same fonts: a row that only moves (scrolling) paints again without shaping any text.
class RowTextCache
{
public:
    enum class Role { title, subtitle, keyCap };

    // Starts over when the row is bound to other content or a font of the theme changed.
    void setFonts(const QFont &title, const QFont &subtitle, const QFont &keyCap)
    {
        if (title == m_fonts[0] && subtitle == m_fonts[1] && keyCap == m_fonts[2])
            return;
        m_fonts[0] = title;
        m_fonts[1] = subtitle;
        m_fonts[2] = keyCap;
        m_metrics.clear();
        for (const QFont &font : m_fonts)
            m_metrics.append(QFontMetricsF(font));
        clear();
    }
    void clear() { m_entries.clear(); }
    const QFont &font(Role role) const { return m_fonts[int(role)]; }
    const QFontMetricsF &metrics(Role role) const { return m_metrics[int(role)]; }

    qreal advance(Role role, const QString &text) { return entry(role, text).advance; }

    // The text cut at its end to fit `width`.
    QString elided(Role role, const QString &text, qreal width)
    {
        Entry &measured = entry(role, text);
        if (measured.advance <= width)
            return text;
        if (measured.elidedWidth != width) {
            measured.elidedWidth = width;
            measured.elided = metrics(role).elidedText(text, Qt::ElideRight, width);
        }
        return measured.elided;
    }

    // One line, left-aligned and centred vertically in `rect`, where QPainter::drawText would put it.
    void draw(QPainter &painter, Role role, const QRectF &rect, const QString &text)
    {
        Entry &prepared = entry(role, text);
        if (!prepared.staticText) {
            prepared.staticText.emplace(text);
            prepared.staticText->setTextFormat(Qt::PlainText);
            prepared.staticText->setPerformanceHint(QStaticText::AggressiveCaching);
            prepared.staticText->prepare(QTransform(), font(role));
        }
        const QFontMetricsF &fm = metrics(role);
        painter.setFont(font(role));
        painter.drawStaticText(QPointF(rect.left(), rect.top() + (rect.height() - (fm.ascent() + fm.descent())) / 2),
                               *prepared.staticText);
    }

private:
    struct Entry
    {
        Role role;
        QString text;
        qreal advance = 0;
        qreal elidedWidth = -1;
        QString elided;
        std::optional<QStaticText> staticText;
    };
    Entry &entry(Role role, const QString &text)
    {
        for (Entry &candidate : m_entries)
            if (candidate.role == role && candidate.text == text)
                return candidate;
        // A row shows a handful of texts; a bound row never collects more than that.
        if (m_entries.size() >= 32)
            m_entries.clear();
        m_entries.push_back(Entry{role, text, metrics(role).horizontalAdvance(text)});
        return m_entries.back();
    }
    QFont m_fonts[3];
    QList<QFontMetricsF> m_metrics;
    std::vector<Entry> m_entries;
};

// Key caps stand 2 apart, each a cap of the title's font in the secondary text colour on the token
// plate (this theme's list selection is the strong blue, which would read as a selected row).
constexpr qreal listKeyCapSpacing = 2;

// The key caps' total width, the gaps between them included.
qreal listKeyCapsWidth(const QStringList &tokens)
{
    qreal total = 0;
    for (const QString &token : tokens)
        total += KeyCombinationCell::capSize(token, ThemeFontStyleName::title2Regular).width();
    return total + listKeyCapSpacing * std::max<qsizetype>(0, tokens.size() - 1);
}

// Key caps drawn left to right from `left`, centred on `centerY`; returns the right edge of the last.
qreal drawListKeyCaps(QPainter &painter, const QStringList &tokens, qreal left, qreal centerY)
{
    const QColor background = listColor(ThemeColorName::tokenBackground);
    const QColor foreground = listColor(ThemeColorName::secondaryText);
    qreal x = left;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QSizeF size = KeyCombinationCell::capSize(tokens[i], ThemeFontStyleName::title2Regular);
        KeyCombinationCell::paintCap(painter, QRectF(QPointF(x, centerY - size.height() / 2), size), tokens[i],
                                     foreground, background, ThemeFontStyleName::title2Regular);
        x += size.width() + (i + 1 < tokens.size() ? listKeyCapSpacing : 0);
    }
    return x;
}

// The painted standard row.
class DefaultRowView : public MurvaneView
{
public:
    explicit DefaultRowView(QWidget *parent = nullptr)
        : MurvaneView(parent)
    {
        m_icon = new ImageView(this);
        m_icon->setScaledContents(true);
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_icon->hide();
        m_subtitleIcon = makeSmallIcon(QStringLiteral("subtitleIcon"));
        m_accessoryIcon = makeSmallIcon(QStringLiteral("accessoryIcon"));
        m_subtitleTip = makeTooltipArea(QStringLiteral("subtitleTooltipArea"));
        m_accessoryTip = makeTooltipArea(QStringLiteral("accessoryTooltipArea"));
        m_accessoryIconTip = makeTooltipArea(QStringLiteral("accessoryIconTooltipArea"));
        m_shortcutTip = makeTooltipArea(QStringLiteral("shortcutTooltipArea"));
    }

    QString title;
    ThemeColorName titleColor = ThemeColorName::text;
    std::optional<QString> subtitle;
    QStringList keyCaps;
    bool keyCapsTrailing = false;
    qreal keyCapsOpacity = 1.0;
    QString accessoryText;
    ThemeColorName accessoryColor = ThemeColorName::secondaryText;
    bool truncateSubtitleFirst = false;
    bool hasIcon = false;
    qreal iconSize = 20;
    ThemeColorName iconTint = ThemeColorName::text;
    qreal accessoryIconSpacing = 4;
    ImageView *m_icon;
    ImageView *m_subtitleIcon;
    ImageView *m_accessoryIcon;
    // The painted subtitle, accessory label and icon and key caps have no widgets of their own:
    // an empty area over each carries its tooltip and passes every pointer event on to the row.
    QWidget *m_subtitleTip;
    QWidget *m_accessoryTip;
    QWidget *m_accessoryIconTip;
    QWidget *m_shortcutTip;
    RowTextCache m_texts;

    QWidget *makeTooltipArea(const QString &name)
    {
        auto *area = new QWidget(this);
        area->setObjectName(name);
        area->hide();
        return area;
    }

    void setPartTooltip(QWidget *area, std::optional<Tooltip> tooltip)
    {
        const bool has = tooltip.has_value();
        if (!has && !Tooltip::tooltip(area))
            return;
        Tooltip::setTooltip(area, std::move(tooltip));
        area->setProperty("murvane_hasTooltip", has);
        if (!has)
            area->hide();
        update();
    }

    // Puts a tooltip area over a painted part; an empty rectangle or no tooltip hides it.
    static void placeTooltipArea(QWidget *area, const QRectF &rect)
    {
        const bool shown = area->property("murvane_hasTooltip").toBool() && !rect.isEmpty();
        if (shown) {
            const QRect whole = rect.toAlignedRect();
            if (area->geometry() != whole)
                area->setGeometry(whole);
            area->raise();
        }
        if (area->isVisible() != shown)
            area->setVisible(shown);
    }

    // Edge length of the subtitle and accessory icons by the text size.
    static qreal smallIconSize() { return TextSized<qreal>(12.0, 16.0, 18.0).value(TextSizeSetting::current()); }

    ImageView *makeSmallIcon(const QString &name)
    {
        auto *view = new ImageView(this);
        view->setObjectName(name);
        view->setImageScaling(ImageView::ImageScaling::proportionallyUpOrDown);
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->hide();
        return view;
    }

    void setSmallIcon(ImageView *view, const std::optional<MurvaneImageResource> &resource, std::optional<ThemeColorName> tint)
    {
        ImageDisplay::setImageResource(view, resource);
        ThemedControls::setContentTintColorName(view, std::move(tint));
        view->setVisible(resource.has_value());
        update();
    }

    void setIcon(const std::optional<MurvaneImageResource> &resource)
    {
        hasIcon = resource.has_value();
        m_icon->setVisible(hasIcon);
        ImageDisplay::setImageResource(m_icon, resource);
        update();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        MurvaneView::resizeEvent(event);
        placeIcon();
    }

    void placeIcon()
    {
        const qreal standard = TextSized<qreal>(16.0, 20.0, 22.0).value(TextSizeSetting::current());
        const qreal half = (iconSize - standard) * 0.5;
        m_icon->setGeometry(QRectF(DefaultListItemViewController::horizontalPadding() - half, (height() - iconSize) / 2,
                                   iconSize, iconSize)
                                .toRect());
    }

    void paintEvent(QPaintEvent *event) override
    {
        MurvaneView::paintEvent(event);
        placeIcon();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal centerY = height() / 2.0;
        qreal left = DefaultListItemViewController::horizontalPadding();
        if (hasIcon) {
            const qreal standard = TextSized<qreal>(16.0, 20.0, 22.0).value(TextSizeSetting::current());
            const qreal half = (iconSize - standard) * 0.5;
            left += iconSize - half + DefaultListItemViewController::itemSpacing() - half;
        }
        qreal right = width() - DefaultListItemViewController::horizontalPadding();
        using Role = RowTextCache::Role;
        // The title in the larger list font; the subtitle and the accessory's text in the regular one.
        m_texts.setFonts(Theme::currentFont(ThemeFontStyleName::title2Regular, true),
                         Theme::currentFont(ThemeFontStyleName::regularText, true),
                         Theme::currentFont(ThemeFontStyleName::title2Regular, true));
        const qreal spacing = DefaultListItemViewController::itemSpacing();
        // Trailing parts first: they keep their width, the texts give way.
        const qreal smallIcon = smallIconSize();
        QRectF accessoryTextRect;
        QRectF accessoryIconRect;
        QRectF keyCapsRect;
        QRectF subtitleRect;
        if (!accessoryText.isEmpty()) {
            const QFontMetricsF &metrics = m_texts.metrics(Role::subtitle);
            const qreal w = m_texts.advance(Role::subtitle, accessoryText);
            painter.setPen(listColor(accessoryColor));
            m_texts.draw(painter, Role::subtitle, QRectF(right - w, 0, w + 1, height()), accessoryText);
            accessoryTextRect = QRectF(right - w, centerY - metrics.height() / 2, w, metrics.height());
            right -= w + (m_accessoryIcon->isHidden() ? spacing : accessoryIconSpacing);
        }
        if (!m_accessoryIcon->isHidden()) {
            // The icon sits before the accessory's text, its own spacing after it.
            accessoryIconRect = QRectF(right - smallIcon, centerY - smallIcon / 2, smallIcon, smallIcon);
            m_accessoryIcon->setGeometry(accessoryIconRect.toRect());
            right -= smallIcon + spacing;
        }
        if (!keyCaps.isEmpty() && keyCapsTrailing) {
            painter.save();
            painter.setOpacity(keyCapsOpacity);
            const qreal total = listKeyCapsWidth(keyCaps);
            drawListKeyCaps(painter, keyCaps, right - total, centerY);
            painter.restore();
            keyCapsRect = QRectF(right - total, 0, total, height());
            right -= total + spacing;
        }
        const QFontMetricsF &subtitleMetrics = m_texts.metrics(Role::subtitle);
        const qreal available = std::max<qreal>(0, right - left);
        const qreal titleWidth = m_texts.advance(Role::title, title);
        const bool showsSubtitle = subtitle && !subtitle->isEmpty();
        const qreal subtitleWidth = showsSubtitle ? m_texts.advance(Role::subtitle, *subtitle) : 0;
        const bool showsSubtitleIcon = !m_subtitleIcon->isHidden();
        const qreal subtitleIconRoom = showsSubtitleIcon ? smallIcon + spacing : 0;
        const qreal gap = showsSubtitle || showsSubtitleIcon ? spacing : 0;
        qreal titleRoom = titleWidth;
        qreal subtitleRoom = subtitleWidth;
        // The subtitle icon keeps its size: the texts share what is left beside it.
        const qreal textRoom = std::max<qreal>(0, available - subtitleIconRoom);
        if (titleWidth + gap + subtitleWidth > textRoom) {
            if (truncateSubtitleFirst) {
                titleRoom = std::min(titleWidth, textRoom);
                subtitleRoom = std::max<qreal>(0, textRoom - titleRoom - gap);
            } else {
                subtitleRoom = std::min(subtitleWidth, std::max<qreal>(0, textRoom - gap) / 2);
                titleRoom = std::max<qreal>(0, textRoom - gap - subtitleRoom);
                subtitleRoom = std::max<qreal>(0, textRoom - gap - std::min(titleRoom, titleWidth));
            }
        }
        painter.setPen(listColor(titleColor));
        const QString shownTitle = m_texts.elided(Role::title, title, titleRoom);
        m_texts.draw(painter, Role::title, QRectF(left, 0, titleRoom + 1, height()), shownTitle);
        qreal x = left + m_texts.advance(Role::title, shownTitle);
        if (showsSubtitleIcon) {
            x += gap;
            m_subtitleIcon->setGeometry(QRectF(x, centerY - smallIcon / 2, smallIcon, smallIcon).toRect());
            x += smallIcon;
        }
        if (showsSubtitle && subtitleRoom > 0) {
            x += gap;
            painter.setPen(listColor(ThemeColorName::secondaryText));
            const QString shown = m_texts.elided(Role::subtitle, *subtitle, subtitleRoom);
            m_texts.draw(painter, Role::subtitle, QRectF(x, 0, subtitleRoom + 1, height()), shown);
            const qreal shownWidth = m_texts.advance(Role::subtitle, shown);
            if (shownWidth > 0)
                subtitleRect = QRectF(x, centerY - subtitleMetrics.height() / 2, shownWidth, subtitleMetrics.height());
            x += shownWidth;
        }
        if (!keyCaps.isEmpty() && !keyCapsTrailing && x + spacing < right) {
            const qreal end = drawListKeyCaps(painter, keyCaps, x + spacing, centerY);
            keyCapsRect = QRectF(x + spacing, 0, end - (x + spacing), height());
        }
        placeTooltipArea(m_subtitleTip, subtitleRect);
        placeTooltipArea(m_accessoryTip, accessoryTextRect);
        placeTooltipArea(m_accessoryIconTip, accessoryIconRect);
        placeTooltipArea(m_shortcutTip, keyCapsRect);
    }
};

// The painted header row: optional image, title (and subtitle) line, description, separator.
class HeaderRowView : public MurvaneView
{
public:
    using MurvaneView::MurvaneView;
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> description;
    ThemeColorName titleColor = ThemeColorName::secondaryText;
    ThemeColorName subtitleColor = ThemeColorName::tertiaryText;
    ThemeFontStyleName titleFont = ThemeFontStyleName::mediumTextSmall;
    bool showsSeparator = false;
    qreal topPadding = DefaultListHeaderItemViewController::topPadding();
    bool clickable = false;
    bool hovered = false;
    bool multilineTitle = false;
    std::function<void()> clickHandler;
    ImageView *imageView = nullptr;

    // The title's lines at a width: up to four wrapped lines (the last one cut at its end) for a
    // multi-line title, else one line with line breaks as blanks, cut in the middle.
    static QStringList titleLines(const QString &text, const QFont &font, qreal width, bool multiline)
    {
        const QFontMetricsF metrics(font);
        if (!multiline) {
            QString single = text;
            single.replace(QLatin1Char('\n'), QLatin1Char(' '));
            return {metrics.elidedText(single, Qt::ElideMiddle, width)};
        }
        QString wrapped = text;
        wrapped.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(wrapped, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (lines.size() == 3) {
                const QString rest = wrapped.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
                lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
                break;
            }
            lines.append(wrapped.mid(line.textStart(), line.textLength()).replace(QChar::LineSeparator, QLatin1Char(' ')).trimmed());
        }
        layout.endLayout();
        return lines.isEmpty() ? QStringList{QString()} : lines;
    }

    qreal titleLeft() const
    {
        const qreal pad = DefaultListHeaderItemViewController::horizontalPadding();
        return imageView && !imageView->isHidden() ? pad + 16 + 8 : pad;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        MurvaneView::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal pad = DefaultListHeaderItemViewController::horizontalPadding();
        const QFont font = Theme::currentFont(titleFont, true);
        const QFontMetricsF metrics(font);
        const qreal lineHeight = metrics.height();
        const qreal left = titleLeft();
        const qreal room = std::max<qreal>(0, width() - pad - left);
        const QStringList lines = titleLines(title, font, room, multilineTitle);
        const qreal block = title.isEmpty() && description ? 0 : lineHeight * qreal(lines.size());
        const qreal firstTop = description ? topPadding
                                           : (multilineTitle ? height() - 8 - block : height() - lineHeight - 6);
        const qreal lineTop = firstTop + block - lineHeight;
        painter.setFont(font);
        painter.setPen(listColor(titleColor));
        for (qsizetype index = 0; index < lines.size() && block > 0; ++index)
            painter.drawText(QRectF(left, firstTop + lineHeight * qreal(index), room, lineHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, lines[index]);
        const QString shownTitle = lines.last();
        if (imageView && !imageView->isHidden())
            imageView->setGeometry(QRectF(pad, firstTop + (lineHeight - 16) / 2, 16, 16).toRect());
        if (subtitle && !subtitle->isEmpty()) {
            const qreal x = left + metrics.horizontalAdvance(shownTitle) + 6;
            painter.setPen(listColor(subtitleColor));
            painter.drawText(QRectF(x, lineTop, std::max<qreal>(0, width() - pad - x), lineHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(*subtitle, Qt::ElideRight, width() - pad - x));
        }
        if (clickable && hovered) {
            painter.setPen(QPen(listColor(ThemeColorName::secondaryText), 1.5));
            const qreal cx = width() - pad - 4;
            const qreal cy = lineTop + lineHeight / 2;
            painter.drawPolyline(QPolygonF{QPointF(cx - 3, cy - 4), QPointF(cx + 1, cy), QPointF(cx - 3, cy + 4)});
        }
        if (description) {
            // Up to four wrapped lines, 8 points below the title line, or below the top without a title.
            const QFont descriptionFont = Theme::currentFont(ThemeFontStyleName::regularText, true);
            const qreal descriptionLineHeight = QFontMetricsF(descriptionFont).height();
            const qreal descriptionRoom = std::max<qreal>(0, width() - 2 * pad);
            const qreal top = title.isEmpty() ? 8 : firstTop + block + 8;
            const QStringList descriptionLines = titleLines(*description, descriptionFont, descriptionRoom, true);
            painter.setFont(descriptionFont);
            painter.setPen(listColor(ThemeColorName::text));
            for (qsizetype index = 0; index < descriptionLines.size(); ++index)
                painter.drawText(QRectF(pad, top + descriptionLineHeight * qreal(index), descriptionRoom, descriptionLineHeight),
                                 Qt::AlignLeft | Qt::AlignVCenter, descriptionLines[index]);
        }
        if (showsSeparator)
            painter.fillRect(QRectF(0, height() - 1, width(), 1), listColor(ThemeColorName::separator));
    }
    void enterEvent(QEnterEvent *event) override
    {
        hovered = true;
        update();
        MurvaneView::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        hovered = false;
        update();
        MurvaneView::leaveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (clickHandler && rect().contains(event->position().toPoint())) {
            clickHandler();
            return;
        }
        MurvaneView::mouseReleaseEvent(event);
    }
};

// What a measured header height was measured for; the list hands it back at the next measurement.
struct CachedSizeContext
{
    QString titleText;
    QString descriptionText;
    qreal width = 0;
    qreal height = 0;
    bool operator==(const CachedSizeContext &) const = default;
};

ThemeFontStyleName headerTitleFont(DefaultListSection::HeaderInfo::Size size)
{
    switch (size) {
    case DefaultListSection::HeaderInfo::Size::small:
        return ThemeFontStyleName::formLabel;
    case DefaultListSection::HeaderInfo::Size::medium:
        break;
    case DefaultListSection::HeaderInfo::Size::large:
        return ThemeFontStyleName::mediumText;
    }
    return ThemeFontStyleName::mediumTextSmall;
}

class SeparatorLineView : public MurvaneView
{
public:
    using MurvaneView::MurvaneView;
    qreal inset = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        MurvaneView::paintEvent(event);
        QPainter painter(this);
        painter.fillRect(QRectF(inset, std::floor(height() / 2.0), width() - 2 * inset, 1), listColor(ThemeColorName::separator));
    }
};

} // namespace list_detail

using namespace list_detail;

// MARK: sections and headers

DefaultListSection::HeaderInfo DefaultListSection::HeaderInfo::make(const QString &title, const std::optional<QString> &subtitle)
{
    HeaderInfo info;
    info.title = Observable<QString>(title);
    if (subtitle)
        info.subtitle = Observable<QString>(*subtitle);
    return info;
}

DefaultListSection::DefaultListSection(QString id, ListItemPtr headerItem, QList<ListItemPtr> items)
    : m_id(std::move(id)), m_headerItem(std::move(headerItem)), m_items(std::move(items))
{
}

std::shared_ptr<DefaultListSection> DefaultListSection::create(QString id, ListItemPtr headerItem, QList<ListItemPtr> items)
{
    return std::make_shared<DefaultListSection>(std::move(id), std::move(headerItem), std::move(items));
}

ListItemPtr DefaultListSection::makeHeaderItem(const QString &id, HeaderInfo info)
{
    return std::make_shared<DefaultListHeaderItem>(id, std::move(info));
}

DefaultListHeaderItem::DefaultListHeaderItem(QString id, DefaultListSection::HeaderInfo info)
    : m_id(std::move(id)), m_info(std::move(info))
{
}

ListItemViewType DefaultListHeaderItem::viewType() const
{
    return ListItemViewType::of<DefaultListHeaderItemViewController>();
}

qreal DefaultListHeaderItemViewController::minimumHeight()
{
    return TextSized<qreal>(32.0, 36.0, 40.0).value(TextSizeSetting::current());
}

void DefaultListHeaderItemViewController::loadView()
{
    setView(new HeaderRowView());
}

void DefaultListHeaderItemViewController::update(const DefaultListHeaderItem &item)
{
    auto *row = static_cast<HeaderRowView *>(view());
    const DefaultListSection::HeaderInfo &info = item.info();
    m_itemSubscriptions.clear();
    row->title = info.title.value();
    row->subtitle = info.subtitle ? std::optional(info.subtitle->value()) : std::nullopt;
    row->description = info.description && !info.description->isEmpty() ? info.description : std::nullopt;
    row->titleColor = info.titleColorName;
    row->subtitleColor = info.subtitleColorName;
    row->titleFont = headerTitleFont(info.size);
    row->showsSeparator = info.showsSeparator;
    row->multilineTitle = info.allowMultilineTitle;
    if (info.image && !row->imageView) {
        row->imageView = new ImageView(row);
        row->imageView->setScaledContents(true);
        row->imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (info.image)
        ImageDisplay::setImageResource(row->imageView, info.image);
    if (row->imageView)
        row->imageView->setVisible(info.image.has_value());
    row->topPadding = rowTopPadding();
    row->clickable = bool(info.clickHandler);
    row->clickHandler = info.clickHandler;
    row->setCursor(row->clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QPointer<HeaderRowView> guard(row);
    m_itemSubscriptions.insert(info.title.observe(ObserverNotification::change, [guard](const QString &value, const QString &) {
        if (guard) {
            guard->title = value;
            guard->update();
        }
    }));
    if (info.subtitle)
        m_itemSubscriptions.insert(info.subtitle->observe(ObserverNotification::change, [guard](const QString &value, const QString &) {
            if (guard) {
                guard->subtitle = value;
                guard->update();
            }
        }));
    row->update();
}

ListItemViewHeight DefaultListHeaderItemViewController::height(qreal width, const QVariant &context)
{
    const auto &item = representedListItem();
    if (!item)
        return ListItemViewHeight::uncached(rowMinimumHeight());
    const auto &info = item->info();
    const QString titleText = info.title.value();
    const QString descriptionText = info.description.value_or(QString());
    // A single-line title without a description is never measured.
    if (descriptionText.isEmpty() && !info.allowMultilineTitle)
        return ListItemViewHeight::uncached(rowMinimumHeight());
    if (context.canConvert<CachedSizeContext>()) {
        const auto cached = context.value<CachedSizeContext>();
        if (cached.titleText == titleText && cached.descriptionText == descriptionText && cached.width == width)
            return ListItemViewHeight::reusable(context, cached.height);
    }
    // The title wraps beside the image the row paints before it; the description spans the row.
    const qreal pad = horizontalPadding();
    const auto *row = static_cast<const HeaderRowView *>(view());
    const qreal titleRoom = std::max<qreal>(1, width - pad - (row ? row->titleLeft() : pad));
    const QFont titleFont = Theme::currentFont(headerTitleFont(info.size), true);
    qreal height = titleText.isEmpty()
                           ? 0
                           : QFontMetricsF(titleFont).height()
                                     * qreal(HeaderRowView::titleLines(titleText, titleFont, titleRoom, info.allowMultilineTitle).size());
    height += rowTopPadding();
    if (!descriptionText.isEmpty()) {
        const QFont descriptionFont = Theme::currentFont(ThemeFontStyleName::regularText, true);
        const qreal descriptionRoom = std::max<qreal>(1, width - 2 * pad);
        height += QFontMetricsF(descriptionFont).height()
                          * qreal(HeaderRowView::titleLines(descriptionText, descriptionFont, descriptionRoom, true).size())
                  + 8 + 12;
    } else {
        height = std::max(height + 8, rowMinimumHeight());
    }
    height = std::ceil(height);
    return ListItemViewHeight::reusable(QVariant::fromValue(CachedSizeContext{titleText, descriptionText, width, height}), height);
}

// MARK: the standard row

DefaultListItem::Accessory DefaultListItem::Accessory::label(QString text, ThemeColorName color)
{
    Accessory accessory;
    accessory.kind = Kind::label;
    accessory.text = std::move(text);
    accessory.color = std::move(color);
    return accessory;
}

DefaultListItem::Accessory DefaultListItem::Accessory::shortcuts(QList<KeyCombination> combinations, bool isEnabled)
{
    Accessory accessory;
    accessory.kind = Kind::shortcuts;
    accessory.combinations = std::move(combinations);
    accessory.isEnabled = isEnabled;
    return accessory;
}

DefaultListItem::DefaultListItem(Options options)
    : m_id(std::move(options.id))
    , m_icon(std::move(options.icon))
    , m_iconTintColorName(std::move(options.iconTintColorName))
    , m_title(std::move(options.title))
    , m_titleColorName(std::move(options.titleColorName))
    , m_subtitle(std::move(options.subtitle))
    , m_subtitleIcon(std::move(options.subtitleIcon))
    , m_alias(std::move(options.alias))
    , m_shortcut(std::move(options.shortcut))
    , m_accessory(std::move(options.accessory))
{
    subtitleTooltipProvider = std::move(options.subtitleTooltipProvider);
}

std::shared_ptr<DefaultListItem> DefaultListItem::create(Options options)
{
    return std::make_shared<DefaultListItem>(std::move(options));
}

ListItemViewType DefaultListItem::viewType() const
{
    return ListItemViewType::of<DefaultListItemViewController>();
}

QMimeData *DefaultListItem::dragNDropContent() const
{
    return dragNDropContentProvider ? dragNDropContentProvider() : nullptr;
}

DefaultListItemViewController::~DefaultListItemViewController() = default;

void DefaultListItemViewController::loadView()
{
    m_row = new DefaultRowView();
    setView(m_row);
}

void DefaultListItemViewController::setSelected(bool selected)
{
    TypedListItemViewController::setSelected(selected);
    updateShortcutView();
}

void DefaultListItemViewController::update(const DefaultListItem &item)
{
    DefaultRowView *row = m_row;
    subscriptions().clear();
    row->m_texts.clear();
    row->setIcon(item.icon());
    row->iconTint = item.iconTintColorName();
    row->iconSize = item.iconSizeStyle.value(TextSizeSetting::current());
    row->title = item.title();
    row->titleColor = item.titleColorName();
    row->subtitle = item.subtitle();
    row->truncateSubtitleFirst = item.truncationMode() == DefaultListItem::TruncationMode::truncateSubtitleLabel;
    QPointer<DefaultRowView> guard(row);
    // Only the bound item's subtitle reaches the row: rebinding empties the subscriptions.
    subscriptions().insert(item.subtitleObservable().observe(
        ObserverNotification::change, this, [guard](const std::optional<QString> &value, const std::optional<QString> &) {
            if (!guard)
                return;
            guard->subtitle = value;
            guard->update();
        }));
    std::optional<Tooltip> subtitleTooltip;
    if (item.subtitleTooltipProvider)
        subtitleTooltip = Tooltip(QList<TooltipItem>{DynamicTooltipItem{item.subtitleTooltipProvider}},
                                  TooltipSpacerItem{QStringLiteral("  ")});
    row->setPartTooltip(row->m_subtitleTip, std::move(subtitleTooltip));
    row->setSmallIcon(row->m_subtitleIcon, item.subtitleIcon(), ThemeColorName::text);
    const auto &accessory = item.accessory();
    if (accessory && accessory->kind == DefaultListItem::Accessory::Kind::label) {
        row->accessoryText = accessory->text;
        row->accessoryColor = accessory->color;
        row->accessoryIconSpacing = accessory->iconSpacing;
        row->setSmallIcon(row->m_accessoryIcon, accessory->icon, accessory->iconColor);
        row->setPartTooltip(row->m_accessoryIconTip, accessory->iconTooltip);
        row->setPartTooltip(row->m_accessoryTip, accessory->tooltip);
    } else {
        row->accessoryText.clear();
        row->setSmallIcon(row->m_accessoryIcon, std::nullopt, std::nullopt);
        row->setPartTooltip(row->m_accessoryIconTip, std::nullopt);
        row->setPartTooltip(row->m_accessoryTip, std::nullopt);
    }
    // The key caps' tooltip belongs to a shortcuts accessory; set here, not on each selection
    // change, so that a card shown under the pointer stays while hovering selects the row.
    const bool shortcuts = accessory && accessory->kind == DefaultListItem::Accessory::Kind::shortcuts;
    row->setPartTooltip(row->m_shortcutTip, shortcuts ? accessory->tooltip : std::nullopt);
    updateShortcutView();
    row->update();
}

void DefaultListItemViewController::updateShortcutView()
{
    DefaultRowView *row = m_row;
    const auto &item = representedListItem();
    if (!row)
        return;
    row->keyCaps.clear();
    row->keyCapsOpacity = 1.0;
    row->keyCapsTrailing = false;
    const auto accessory = item ? item->accessory() : std::nullopt;
    if (accessory && accessory->kind == DefaultListItem::Accessory::Kind::shortcuts) {
        if (!accessory->combinations.isEmpty())
            row->keyCaps = accessory->combinations.first().displayComponents();
        row->keyCapsTrailing = true;
        row->keyCapsOpacity = accessory->isEnabled ? 1.0 : 0.4;
    } else if (item && item->shortcut() && isSelected()) {
        row->keyCaps = item->shortcut()->displayComponents();
    }

    row->update();
}

ListItemViewHeight DefaultListItemViewController::height(qreal, const QVariant &)
{
    return ListItemViewHeight::constant(56);
}

// MARK: separators and spacers

SeparatorListItem::SeparatorListItem(QString id, std::optional<qreal> customHeight, std::optional<qreal> customWidthOffset)
    : m_id(std::move(id)), m_customHeight(customHeight), m_customWidthOffset(customWidthOffset)
{
}

std::shared_ptr<SeparatorListItem> SeparatorListItem::withIndex(int index, std::optional<qreal> customHeight,
                                                                std::optional<qreal> customWidthOffset)
{
    return std::make_shared<SeparatorListItem>(QStringLiteral("separator_%1").arg(index), customHeight, customWidthOffset);
}

ListItemViewType SeparatorListItem::viewType() const
{
    return ListItemViewType::of<SeparatorListItemViewController>();
}

QString SeparatorListItem::reuseIdentifier() const
{
    const QString name = viewType().name;
    return m_customHeight ? name + QStringLiteral("_h%1").arg(*m_customHeight) : name;
}

FormSeparatorItem::FormSeparatorItem(QString id, bool isInset)
    : SeparatorListItem(std::move(id), 9.0, isInset ? std::optional<qreal>(16.0) : std::nullopt)
{
}

std::shared_ptr<FormSeparatorItem> FormSeparatorItem::withIndex(int index, bool isInset)
{
    return std::make_shared<FormSeparatorItem>(QStringLiteral("separator_%1").arg(index), isInset);
}

SpacerListItem::SpacerListItem(QString id, qreal height)
    : height(height), m_id(std::move(id))
{
}

std::shared_ptr<SpacerListItem> SpacerListItem::withIndex(int index, qreal height)
{
    return std::make_shared<SpacerListItem>(QStringLiteral("spacer_%1").arg(index), height);
}

ListItemViewType SpacerListItem::viewType() const
{
    return ListItemViewType::of<SpacerListItemViewController>();
}

void SeparatorListItemViewController::loadView()
{
    setView(new SeparatorLineView());
}

void SeparatorListItemViewController::update(const SeparatorListItem &item)
{
    static_cast<SeparatorLineView *>(view())->inset = item.customWidthOffset().value_or(0);
    view()->update();
}

ListItemViewHeight SeparatorListItemViewController::height(qreal, const QVariant &)
{
    auto *item = dynamic_cast<SeparatorListItem *>(representedObject().get());
    return ListItemViewHeight::constant(item && item->customHeight() ? *item->customHeight() : 17.0);
}

ListItemViewHeight SpacerListItemViewController::height(qreal, const QVariant &)
{
    const auto &item = representedListItem();
    return ListItemViewHeight::uncached(item ? item->height : 0);
}

} // namespace murvane
