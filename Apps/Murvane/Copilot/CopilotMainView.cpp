// The classic copilot panel's content.
#include "Murvane/Copilot/CopilotMainView.h"

#include "Murvane/AppServices/ErrorReportContextService.h"
#include "Murvane/Chat/CopilotChatViewModel.h"
#include "Murvane/Chat/StreamingChatService.h"
#include "Murvane/Chat/Views/ChatInputBar.h"
#include "Murvane/Chat/Views/CommandChips.h"
#include "Murvane/Copilot/CopilotFilledChip.h"
#include "Murvane/Copilot/CopilotGradientGlow.h"
#include "Murvane/Copilot/CopilotLiveControls.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotPanel.h"
#include "Murvane/Copilot/CopilotPreferences.h"
#include "Murvane/Copilot/CopilotPrepChecklist.h"
#include "Murvane/Copilot/CopilotViewModel.h"
#include "Murvane/Copilot/DebugIconView.h"
#include "Murvane/Library/TemplateKindDisplay.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/RecordingControl/SpeakerNamesController.h"
#include "Murvane/UIKit/ImageViews.h"
#include "Murvane/UIKit/KeyedRows.h"
#include "Murvane/UIKit/LayoutClearing.h"
#include "Murvane/UIKit/MenuItemText.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneExtensions/Markdown.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneExtensions/StringAdditions.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationQueue.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Notch/NotchFlowLayout.h"
#include "MurvaneUI/Notch/NotchPrepMapping.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/AttributedTextView.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>
#include <QWindow>

#include <QImage>

#include <cmath>

namespace murvane::Copilot {

namespace {

// A chip of the commands panel: its icon, 6 from its name, inside a capsule outline, padded from
// the chip's edge (the outline is drawn inside it).
class OutlinedChip final : public QPushButton
{
public:
    static constexpr int iconSpacing = 6;

    // `icon` is drawn centred in a square of `iconSide` (a symbol fills it, an image is fitted).
    OutlinedChip(const QString &title, const QImage &icon, int iconSide, const QFont &font, ColorToken ink,
                 QMargins padding, QWidget *parent)
        // The title as written: an "&" is no mnemonic.
        : QPushButton(menuItemText(title), parent)
        , m_title(title)
        , m_icon(icon)
        , m_iconSide(icon.isNull() ? 0 : iconSide)
        , m_ink(ink)
        , m_padding(padding)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        // A click on a chip leaves the keyboard focus where it was, for instance in the composer.
        setFocusPolicy(Qt::NoFocus);
        setFont(font);
        setAccessibleName(title);
    }

    QSize sizeHint() const override
    {
        const QSize content = contentSize();
        return {content.width() + m_padding.left() + m_padding.right(),
                content.height() + m_padding.top() + m_padding.bottom()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half the pen's width, so that the one-point line lies wholly inside the widget
        // and is not cut at its edge.
        const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Half the shorter side rounds the ends completely, whatever size the layout gives the
        // chip.
        const double radius = std::min(outline.width(), outline.height()) / 2;
        painter.setPen(QPen(paletteColor(ColorToken::textMuted), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(outline, radius, radius);

        const QSize content = contentSize();
        // Room beyond the size hint is split evenly, so the content stays centred in a stretched
        // chip; at the hinted size the extra is 0 and x starts at the left padding.
        double x = m_padding.left() + (width() - m_padding.left() - m_padding.right() - content.width()) / 2.0;
        const double middle = m_padding.top() + (height() - m_padding.top() - m_padding.bottom()) / 2.0;
        if (m_iconSide > 0) {
            // The image's proportions are kept inside the square: a 28 by 14 image in a side of 14
            // is drawn 14 by 7, and the offsets below centre it in both directions.
            QSizeF drawn = m_icon.deviceIndependentSize();
            drawn.scale(m_iconSide, m_iconSide, Qt::KeepAspectRatio);
            painter.drawImage(QRectF(x + (m_iconSide - drawn.width()) / 2, middle - drawn.height() / 2, drawn.width(),
                                     drawn.height()),
                              m_icon);
            x += m_iconSide + (m_title.isEmpty() ? 0 : iconSpacing);
        }
        if (!m_title.isEmpty()) {
            painter.setFont(font());
            painter.setPen(paletteColor(m_ink));
            const QFontMetricsF metrics(font());
            // Drawing at a point places the text's baseline, so the ascent is added to the top of
            // the vertically centred line.
            painter.drawText(QPointF(x, middle - metrics.height() / 2 + metrics.ascent()), m_title);
        }
    }

private:
    // The size of icon and title without padding, shared by sizeHint and paintEvent so that layout
    // and drawing agree. An icon of 12 with a title 50 wide gives 12 + 6 + 50 = 68; with padding
    // of 14 on both sides the chip becomes 96 wide. A chip without a title gets no gap.
    QSize contentSize() const
    {
        const QFontMetrics metrics(font());
        int width = m_iconSide;
        if (!m_title.isEmpty())
            width += (m_iconSide > 0 ? iconSpacing : 0) + metrics.horizontalAdvance(m_title);
        return {width, std::max(m_iconSide, metrics.height())};
    }

    QString m_title;
    QImage m_icon;
    // Zero when the image is null, whatever side was asked for; measuring and painting test this
    // value and not the image.
    int m_iconSide;
    ColorToken m_ink;
    QMargins m_padding;
};

// A command's icon: a symbol of the icon theme at 12, else one of the catalogue's images fitted
// into 14 (the chat chips' own lookup, never a file); none for an empty or unknown name.
std::pair<QImage, int> commandIcon(const std::optional<QString> &name, qreal ratio)
{
    // The empty pair holds a null image and a side of 0, which OutlinedChip lays out as a chip
    // with its title alone.
    if (!name || name->isEmpty())
        return {};
    const int side = Symbols::themeIconName(*name).isEmpty() ? 14 : 12;
    // The image is made in device pixels and then marked with the ratio, so it stays sharp: a side
    // of 12 at a ratio of 1.5 gives 18 pixels that still take up 12 points.
    QImage image = Chat::CommandChip::icon(name, int(std::lround(side * ratio)), paletteColor(ColorToken::text));
    image.setDevicePixelRatio(ratio);
    return {image, side};
}

// The commands panel's row of chips: one line that scrolls sideways, never wrapping, without
// scroll bars; a plain mouse wheel scrolls it too.
class ChipScrollRow final : public QScrollArea
{
public:
    explicit ChipScrollRow(QWidget *parent)
        : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The content follows the viewport but does not shrink below its minimum width, and that
        // surplus is what makes the row scrollable. The chips return their size hint as their
        // minimum for the same reason.
        setWidgetResizable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(
                QStringLiteral("QScrollArea { background: transparent; border: none; }"
                               " QScrollArea > QWidget, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *content = new QWidget(this);
        content->setAutoFillBackground(false);
        m_row = new QHBoxLayout(content);
        m_row->setContentsMargins(0, 0, 0, 0);
        m_row->setSpacing(8);
        setWidget(content);
    }
    QHBoxLayout *row() const { return m_row; }
    // As high as its chips, once they are in.
    void fitHeight() { setFixedHeight(widget()->sizeHint().height()); }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const QPoint delta = event->angleDelta();
        // The larger of the two components wins, so a vertical wheel moves the row sideways while
        // a sideways gesture still works. An angle of (0, -120) gives a step of -120 and moves the
        // bar 120 further on.
        const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step);
        // Accepting the event keeps it from travelling on to a parent widget, even when the row is
        // already at its end.
        event->accept();
    }

private:
    QHBoxLayout *m_row = nullptr;
};

} // namespace

namespace copilotmainview_pickers {

QString providerName(Authorized::AIEngine engine)
{
    // The names are fixed and not localised. There is no default case; the return after the switch
    // answers for a value that matches none of the cases.
    switch (engine) {
    case Authorized::AIEngine::openai: return QStringLiteral("OpenAI");
    case Authorized::AIEngine::gemini: return QStringLiteral("Gemini");
    case Authorized::AIEngine::claude: return QStringLiteral("Claude");
    case Authorized::AIEngine::perplexity: return QStringLiteral("Perplexity");
    }
    return QStringLiteral("OpenAI");
}

// An "app_chat" event of the copilot's own screen.
void trackChat(const QString &info, const QString &version, QVariantMap more)
{
    // The common keys go in last, so they replace an entry of the same name in the caller's map.
    // The map is taken by value, which leaves the caller's own untouched.
    more.insert(QStringLiteral("meta.info"), info);
    more.insert(QStringLiteral("meta.introduced_in"), version);
    more.insert(QStringLiteral("screen"), QStringLiteral("copilot"));
    more.insert(QStringLiteral("placement"), QStringLiteral("copilot"));
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_chat"), more));
}

// An engine's logo fitted into a square of `side` points, drawn sharp on the screen at hand.
QPixmap engineLogo(Authorized::AIEngine engine, int side, double pixelRatio)
{
    // Rounded up so that the logo has at least the pixels the screen shows: 13 points at a ratio
    // of 1.25 are 16.25, and 17 are requested.
    const int pixels = int(std::ceil(side * pixelRatio));
    // Without an image the result is a null pixmap, which paints nothing. ModelBadge still keeps
    // the logo's place free, while MenuRow tests for it and moves its title to the left.
    const std::optional<QImage> logo = AppImages::named(engine.imageName(), pixels);
    if (!logo || logo->isNull())
        return {};
    QPixmap pixmap = QPixmap::fromImage(logo->scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(pixelRatio);
    return pixmap;
}

// A button that opens one of the two pickers beside the mode tabs: on a rounded fill while its
// picker is open.
class PickerButton : public QPushButton
{
public:
    explicit PickerButton(QWidget *parent)
        : QPushButton(parent)
    {
        setFixedHeight(26);
        // Colours are looked up while painting, so a repaint is all that a change of theme
        // requires here.
        onThemeChange(this, [this] { update(); });
    }
    // Driven by the picker menu's aboutToShow and aboutToHide signals, which keeps the highlight
    // in step with the menu however it is closed.
    void setOpen(bool open)
    {
        m_open = open;
        update();
    }

protected:
    // Starts the button's painting: the fill while open; the ink of its symbol and text.
    QColor paintFill(QPainter &painter) const
    {
        painter.setRenderHint(QPainter::Antialiasing);
        // While closed nothing is filled and the panel shows through. A subclass has to call this
        // before it draws its own content, or the fill would cover that content.
        if (m_open) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 7, 7);
            painter.fillPath(shape, paletteColor(ColorToken::surfaceSecondary));
        }
        return paletteColor(m_open ? ColorToken::text : ColorToken::textMuted);
    }

private:
    bool m_open = false;
};

// The AI model badge: the chosen engine's logo and name, the label of the button that opens the
// model picker.
class ModelBadge final : public PickerButton
{
public:
    explicit ModelBadge(QWidget *parent)
        : PickerButton(parent)
    {
        setObjectName(QStringLiteral("copilotModelBadge"));
        setFont(appFont(11, QFont::Medium));
    }

    void setEngine(Authorized::AIEngine engine)
    {
        m_engine = engine;
        // The button's own text doubles as the source for sizeHint and paintEvent, so it must be
        // set before the geometry is announced as changed.
        setText(providerName(engine));
        setAccessibleName(text());
        // Names differ in width, so the layout beside the tabs has to ask for the size again.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        // Inset 7, logo 13, gap 5, the name and inset 7 again: a name 40 wide makes a badge of 72.
        // paintEvent repeats these numbers, so a change has to be made in both places.
        return {7 + 13 + 5 + fontMetrics().horizontalAdvance(text()) + 7, 26};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor ink = paintFill(painter);
        // Fetched for each paint at the widget's present pixel ratio, so the logo stays sharp
        // after the panel moves to a screen of another density.
        const QPixmap logo = engineLogo(m_engine, 13, devicePixelRatioF());
        painter.drawPixmap(QPointF(7, (height() - 13) / 2.0), logo);
        painter.setFont(font());
        painter.setPen(ink);
        painter.drawText(QRectF(7 + 13 + 5, 0, width() - 7 - 13 - 5, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    Authorized::AIEngine m_engine = Authorized::AIEngine::openai;
};

// The settings picker's button: the sliders symbol.
class SettingsButton final : public PickerButton
{
public:
    explicit SettingsButton(QWidget *parent)
        : PickerButton(parent)
    {
        setObjectName(QStringLiteral("copilotSettingsButton"));
        setFixedWidth(26);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor ink = paintFill(painter);
        // A symbol of 12 with 7 free on each side fills the fixed 26 by 26 of the button.
        Symbols::draw(painter, QStringLiteral("slider.horizontal.3"), QRectF(7, 7, 12, 12), ink);
    }
};

// A row of the copilot's pickers: a logo or an emoji, the title with an optional subtitle under it
// and, kept in place on every row, the check mark of the chosen one (the action's checked state);
// highlighted under the pointer or the keyboard's choice. A click runs the row's action and leaves
// the picker open; a disabled row is dimmed and does nothing.
class MenuRow final : public QWidget
{
public:
    // What the row draws. An icon takes precedence over an emoji when both are set, and an empty
    // subtitle makes a row of one line with its title centred vertically.
    struct Content
    {
        QPixmap icon;
        QString emoji;
        QString title;
        QString subtitle;
    };

    MenuRow(QWidgetAction *action, Content content, int width, QWidget *parent)
        : QWidget(parent)
        , m_action(action)
        , m_content(std::move(content))
        , m_subtitleFont(appFont(10, QFont::Normal))
    {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        setFont(appFont(12, QFont::Normal));
        // The menus have content margins of 5 on both sides, so a picker of 206 holds rows of 196.
        const int rowWidth = width - 2 * 5;
        int textHeight = fontMetrics().height();
        if (!m_content.subtitle.isEmpty()) {
            // The subtitle wraps onto two lines at most, beside the lead and the check mark.
            const QFontMetrics metrics(m_subtitleFont);
            // Leading inset 8, lead 14, gap 8, then 6 before the check mark, 10 for the mark and 8
            // behind it: 54 in all, which leaves 142 in a row of 196. A subtitle wider than that
            // reserves a second line.
            const int room = rowWidth - 8 - 14 - 8 - 6 - 10 - 8;
            const int lines = metrics.horizontalAdvance(m_content.subtitle) > room ? 2 : 1;
            textHeight += 1 + metrics.height() * lines;
        }
        // Six points above and below the text. paintEvent starts the title at 6 and subtracts 12
        // from the height, so the padding has to change in both.
        setFixedSize(rowWidth, textHeight + 2 * 6);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_action->isEnabled() ? 1.0 : 0.45);
        // The keyboard's choice is known to the menu and not to the row, so it is read from the
        // parent. If the parent is no menu the cast gives null and the pointer alone highlights
        // the row.
        const auto *menu = qobject_cast<const QMenu *>(parentWidget());
        if (m_action->isEnabled() && (underMouse() || (menu && menu->activeAction() == m_action))) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(shape, paletteColor(ColorToken::surfaceSecondary));
        }
        double x = 8;
        if (!m_content.icon.isNull()) {
            painter.drawPixmap(QPointF(x, (height() - 14) / 2.0), m_content.icon);
            x += 14 + 8;
        } else if (!m_content.emoji.isEmpty()) {
            QFont emojiFont = font();
            emojiFont.setPointSizeF(12);
            painter.setFont(emojiFont);
            // An emoji takes its measured width, unlike a logo with its fixed 14, so the title's
            // start can differ a little between such rows.
            const double advance = QFontMetricsF(emojiFont).horizontalAdvance(m_content.emoji);
            painter.drawText(QRectF(x, 0, advance + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_content.emoji);
            x += advance + 8;
        }
        // The check mark's place, 10 square, 8 in from the trailing edge.
        const QRectF check(width() - 8 - 10, (height() - 10) / 2.0, 10, 10);
        // The room ends 6 before the check mark whether or not the mark is drawn, so a title does
        // not reflow when the choice moves. With a logo in a row of 196, x is 30, the mark starts
        // at 178 and 142 remain, the same as the constructor's figure.
        const double textWidth = check.left() - 6 - x;
        const QFontMetrics titleMetrics(font());
        painter.setFont(font());
        painter.setPen(paletteColor(ColorToken::text));
        if (m_content.subtitle.isEmpty()) {
            painter.drawText(QRectF(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                             titleMetrics.elidedText(m_content.title, Qt::ElideRight, int(textWidth)));
        } else {
            painter.drawText(QRectF(x, 6, textWidth, titleMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft,
                             titleMetrics.elidedText(m_content.title, Qt::ElideRight, int(textWidth)));
            painter.setFont(m_subtitleFont);
            painter.setPen(paletteColor(ColorToken::textMuted));
            // Begins one point under the title and takes what is left above the bottom padding,
            // which is the height the constructor reserved for one or two lines.
            painter.drawText(
                    QRectF(x, 6 + titleMetrics.height() + 1, textWidth, height() - 12 - titleMetrics.height() - 1),
                    Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, m_content.subtitle);
        }
        if (m_action->isChecked())
            Symbols::draw(painter, QStringLiteral("checkmark"), check, paletteColor(ColorToken::accent));
    }
    bool event(QEvent *event) override
    {
        // The highlight is worked out from underMouse during painting, so entering and leaving
        // have to ask for a repaint.
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QWidget::event(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the row cancels the click, as on an ordinary button. The event stays
        // accepted in each case, so it does not reach the menu behind the row.
        if (event->button() != Qt::LeftButton || !m_action->isEnabled()
            || !rect().contains(event->position().toPoint()))
            return;
        // The settings picker sets a function here, so its action is not triggered and the menu
        // stays open. Rows of the model picker have none and trigger the action, whose handler
        // closes that menu.
        if (m_choose)
            m_choose();
        else
            m_action->trigger();
    }

public:
    // What a click does instead of triggering the action (which closes the menu).
    void setChoose(std::function<void()> choose) { m_choose = std::move(choose); }

private:
    // Supplies the enabled and checked states read during painting; the row stores no copy of
    // them, so a change of the action needs just an update of the row.
    QWidgetAction *m_action;
    std::function<void()> m_choose;
    Content m_content;
    QFont m_subtitleFont;
};

// Adds a picker row to a menu; its text is the title, for the keyboard's search and for readers.
QWidgetAction *addMenuRow(QMenu *menu, MenuRow::Content content, int width, const QString &objectName)
{
    auto *action = new QWidgetAction(menu);
    // Read from the content before the next lines move it into the row; the order matters, since a
    // moved-from title need not hold its text any more.
    action->setText(menuItemText(content.title));
    // Setting the checked state has no effect on an action that is not checkable, and the row's
    // check mark depends on it.
    action->setCheckable(true);
    auto *row = new MenuRow(action, std::move(content), width, menu);
    row->setObjectName(objectName);
    row->setAccessibleName(action->text());
    // The action takes ownership of the row, so deleting the menu deletes the actions and their
    // rows with it.
    action->setDefaultWidget(row);
    menu->addAction(action);
    return action;
}

} // namespace copilotmainview_pickers

QString clockString(double seconds)
{
    // Negative times count as zero and fractions are dropped, so the clock does not run ahead:
    // 59.9 shows 00:59, 3599 shows 59:59 and 3600 is the first value with hours, 01:00:00.
    const qint64 whole = qint64(std::floor(std::max(0.0, seconds)));
    const qint64 hours = whole / 3600;
    const qint64 minutes = (whole % 3600) / 60;
    const qint64 rest = whole % 60;
    if (whole < 3600)
        return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
            .arg(hours, 2, 10, QLatin1Char('0'))
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(rest, 2, 10, QLatin1Char('0'));
}

namespace copilotmainview_detail {

// The key of a mode's tab title; its hint is the same key with ".hint".
QString modeTitleKey(NotchTab tab)
{
    switch (tab) {
    case NotchTab::ask: return QStringLiteral("copilot.tab.ask_ai");
    case NotchTab::notes: return QStringLiteral("copilot.tab.notes");
    case NotchTab::prep: return QStringLiteral("copilot.tab.prep");
    }
    return {};
}

enum class Glyph { mic, micOff, stop, expand, collapse, send, logo, pin, pinned, document, bubble };

// Draws a glyph from shapes given as fractions of s, the shorter side of the box, around its
// centre c, so they follow the box while the pen stays 1.6 wide. The painter is saved and restored
// around it all, which lets single cases change pen and brush or turn the coordinates without
// affecting the caller.
void drawGlyph(QPainter &painter, Glyph glyph, const QRectF &box, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    const double s = std::min(box.width(), box.height());
    switch (glyph) {
    case Glyph::mic:
    // Both states share the capsule, the cup and the stem; the muted one adds a diagonal stroke at
    // the end.
    case Glyph::micOff: {
        const QRectF capsule(c.x() - s * 0.14, c.y() - s * 0.36, s * 0.28, s * 0.46);
        painter.drawRoundedRect(capsule, s * 0.14, s * 0.14);
        QPainterPath cup;
        cup.moveTo(c.x() - s * 0.28, c.y() - s * 0.04);
        // Both control points lie 0.3 of s below the centre, which puts the curve's lowest point
        // at (2 × -0.04 + 6 × 0.3) / 8 = 0.215, where the stem drawn next begins.
        cup.cubicTo(c.x() - s * 0.28, c.y() + s * 0.3, c.x() + s * 0.28, c.y() + s * 0.3, c.x() + s * 0.28,
                    c.y() - s * 0.04);
        painter.drawPath(cup);
        painter.drawLine(QPointF(c.x(), c.y() + s * 0.22), QPointF(c.x(), c.y() + s * 0.38));
        if (glyph == Glyph::micOff)
            painter.drawLine(QPointF(c.x() - s * 0.36, c.y() - s * 0.36), QPointF(c.x() + s * 0.36, c.y() + s * 0.36));
        break;
    }
    case Glyph::stop:
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(c.x() - s * 0.22, c.y() - s * 0.22, s * 0.44, s * 0.44), s * 0.08, s * 0.08);
        break;
    case Glyph::expand:
    case Glyph::collapse: {
        // The sign mirrors the two strokes vertically, so one pair of lines gives a chevron
        // pointing down for expand and up for collapse.
        const double d = glyph == Glyph::expand ? 1 : -1;
        painter.drawLine(QPointF(c.x() - s * 0.25, c.y() - d * s * 0.1), QPointF(c.x(), c.y() + d * s * 0.15));
        painter.drawLine(QPointF(c.x(), c.y() + d * s * 0.15), QPointF(c.x() + s * 0.25, c.y() - d * s * 0.1));
        break;
    }
    case Glyph::send:
        painter.drawLine(QPointF(c.x(), c.y() + s * 0.3), QPointF(c.x(), c.y() - s * 0.3));
        painter.drawLine(QPointF(c.x() - s * 0.22, c.y() - s * 0.08), QPointF(c.x(), c.y() - s * 0.3));
        painter.drawLine(QPointF(c.x() + s * 0.22, c.y() - s * 0.08), QPointF(c.x(), c.y() - s * 0.3));
        break;
    case Glyph::pin:
    case Glyph::pinned: {
        // Upright while pinned, tilted while the panel is free to follow.
        painter.translate(c);
        // The origin has just been moved to the centre, so the pin turns about its own middle and
        // the shapes below are placed relative to it.
        painter.rotate(glyph == Glyph::pin ? 45 : 0);
        if (glyph == Glyph::pinned)
            painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(-s * 0.16, -s * 0.4, s * 0.32, s * 0.34), s * 0.06, s * 0.06);
        painter.drawLine(QPointF(-s * 0.28, -s * 0.06), QPointF(s * 0.28, -s * 0.06));
        painter.drawLine(QPointF(0, -s * 0.06), QPointF(0, s * 0.42));
        break;
    }
    case Glyph::document: {
        painter.drawRoundedRect(QRectF(c.x() - s * 0.26, c.y() - s * 0.36, s * 0.52, s * 0.72), s * 0.06, s * 0.06);
        // Three lines of writing on the page, 0.16 of s apart.
        for (const double y : {-0.14, 0.02, 0.18})
            painter.drawLine(QPointF(c.x() - s * 0.14, c.y() + s * y), QPointF(c.x() + s * 0.14, c.y() + s * y));
        break;
    }
    case Glyph::bubble: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(c.x() - s * 0.4, c.y() - s * 0.34, s * 0.8, s * 0.56), s * 0.18, s * 0.18);
        // The tail starts at 0.2 of s, slightly inside the body whose lower edge is at 0.22, so
        // that no gap opens between the two.
        bubble.moveTo(c.x() - s * 0.16, c.y() + s * 0.2);
        bubble.lineTo(c.x() - s * 0.26, c.y() + s * 0.4);
        bubble.lineTo(c.x() + s * 0.02, c.y() + s * 0.2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // Merges body and tail into one outline. A painter path is filled by the odd-even rule,
        // which would otherwise leave the strip where they overlap empty.
        painter.drawPath(bubble.simplified());
        break;
    }
    case Glyph::logo: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(box);
        // The letter is cut out of the mark: it shows the plate's surface behind it.
        painter.setPen(paletteColor(ColorToken::surface));
        // The letter has a fixed size and does not grow with the box, unlike the shapes of the
        // other glyphs.
        painter.setFont(appFont(12, QFont::Bold));
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("M"));
        break;
    }
    }
    painter.restore();
}

// The glyph softened by a blur of `blur` points: the logo and the speech bubble blur as they
// cross-fade into each other.
void drawBlurredGlyph(QPainter &painter, Glyph glyph, const QRectF &box, const QColor &colour, double blur)
{
    // Below this the blur would not be visible, and the direct drawing saves the detour through an
    // image. It is the usual path of a button at rest, which passes 0.
    if (blur < 0.05) {
        drawGlyph(painter, glyph, box, colour);
        return;
    }
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The image is larger than the box by three times the blur on each side, or the soft edge
    // would be cut off: a blur of 2 adds 6 points all round.
    const int room = int(std::ceil(blur * 3));
    const QSizeF size = box.size() + QSizeF(2 * room, 2 * room);
    QImage picture((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        // The inner painter lives in a scope of its own so that it has finished with the picture
        // before the picture is blurred.
        QPainter inside(&picture);
        drawGlyph(inside, glyph, QRectF(QPointF(room, room), box.size()), colour);
    }
    // The picture is in device pixels, so the radius is scaled too: a blur of 3 points at a ratio
    // of 2 is 6 pixels.
    QImage soft = Motion::blurred(picture, blur * ratio);
    // Marks the blurred image with the ratio as well; at a ratio of 2 it would be drawn twice as
    // large without it.
    soft.setDevicePixelRatio(ratio);
    painter.drawImage(box.topLeft() - QPointF(room, room), soft);
}

// A palette button's fill: the hover colour under the mouse or pressed (a deeper red for a danger
// button), else the selected colour or its own.
QColor copilotButtonFill(const QAbstractButton &button, ColorToken fill, bool selected = false)
{
    // The pressed state is tested beside the pointer, so a press from the keyboard shows as well.
    // Both take precedence over the selected colour.
    if (button.underMouse() || button.isDown())
        return fill == ColorToken::danger ? paletteColor(ColorToken::danger, 0.85)
                                          : paletteColor(ColorToken::surfaceHover);
    return paletteColor(selected ? ColorToken::surfaceSelected : fill);
}

// A round or pill control painted from the palette: an icon, a text, or both.
class CopilotButton final : public QPushButton
{
public:
    CopilotButton(std::optional<Glyph> glyph, QString text, QWidget *parent)
        : QPushButton(std::move(text), parent)
        , m_glyph(glyph)
    {
        // The stored angle starts at 45, which suits the free pin; a button created as pinned has
        // to begin upright or its first drawing would be tilted.
        if (glyph && isPin(*glyph))
            m_pinAngle = pinAngle(*glyph);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Makes Qt repaint the button when the pointer enters or leaves it, which the hover fill
        // relies on.
        setAttribute(Qt::WA_Hover);
    }
    void setGlyph(Glyph glyph)
    {
        // refreshHeader sets the glyph on each refresh, also when the clock moves on, so an
        // unchanged glyph must not start the animation again.
        if (m_glyph == glyph)
            return;
        // Worked out while m_glyph still holds the old glyph; after the assignment further down
        // the pair could no longer be told.
        const bool crossing = m_glyph && isLogoOrBubble(*m_glyph) && isLogoOrBubble(glyph);
        if (m_glyph && isPin(*m_glyph) && isPin(glyph)) {
            // The pin turns between its tilt and upright, ease-in-out over 0.2 s.
            const double from = m_pinAngle;
            // The turn runs from the angle reached so far, so a pin toggled again halfway turns
            // back from there instead of jumping.
            const double to = pinAngle(glyph);
            QPointer<CopilotButton> self(this);
            Motion::animate(this, "pinTurn", MainView::pinTurnSeconds, QEasingCurve::InOutQuad, [self, from, to](double v) {
                if (!self)
                    return;
                self->m_pinAngle = from + (to - from) * v;
                self->update();
            });
        } else if (isPin(glyph)) {
            // Coming from a glyph that is no pin there is nothing to turn from, so the resting
            // angle applies at once.
            m_pinAngle = pinAngle(glyph);
        }
        // The outgoing glyph is kept for paintEvent, which draws it under the new one while the
        // two cross.
        m_leaving = m_glyph;
        m_glyph = glyph;
        // The logo and the speech bubble cross-fade into each other, ease-in-out over 0.25 s.
        QPointer<CopilotButton> self(this);
        // Pairs other than logo and bubble get a duration of 0. The running value goes into
        // m_swap, which paintEvent uses as the opacity of the incoming glyph.
        Motion::animate(this, "glyphSwap", crossing ? MainView::logoSwapSeconds : 0, QEasingCurve::InOutQuad,
                        [self](double v) {
                            if (!self)
                                return;
                            self->m_swap = v;
                            self->update();
                        });
    }

    void setRole(ColorToken fill, ColorToken ink)
    {
        m_fill = fill;
        m_ink = ink;
        update();
    }
    void setBadgeDot(bool dot)
    {
        m_dot = dot;
        update();
    }
    // The badge of a meeting application whose participants' names are being read.
    void setSpeakerNamesBadge(bool shown)
    {
        if (m_speakerNames == shown)
            return;
        m_speakerNames = shown;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor fill = copilotButtonFill(*this, m_fill, false);
        // The logo button has its own round plate and returns before the general drawing, so
        // neither the role's fill nor the focus ring applies to it.
        if (m_glyph == Glyph::logo || m_glyph == Glyph::bubble) {
            // A round plate under an 18-point glyph; the widened pill shows a speech bubble in
            // place of the logo, and no unread dot.
            painter.setPen(QPen(paletteColor(ColorToken::border), 1));
            painter.setBrush(paletteColor(ColorToken::surface));
            painter.drawEllipse(box);
            const QRectF glyphBox(box.center() - QPointF(9, 9), QSizeF(18, 18));
            if (m_swap < 1 && m_leaving && isLogoOrBubble(*m_leaving)) {
                painter.save();
                // The old glyph fades as its blur grows, and the new one does the reverse: at a
                // swap of 0.25 the old one has opacity 0.75 and a quarter of the full blur, the
                // new one opacity 0.25 and three quarters.
                painter.setOpacity(1 - m_swap);
                drawBlurredGlyph(painter, *m_leaving, glyphBox, paletteColor(ColorToken::text),
                                 MainView::logoSwapBlur * m_swap);
                painter.restore();
            }
            painter.save();
            painter.setOpacity(m_swap);
            // Sharp once in; blurred on its way in while the other glyph goes.
            const bool crossing = m_swap < 1 && m_leaving && isLogoOrBubble(*m_leaving);
            drawBlurredGlyph(painter, *m_glyph, glyphBox, paletteColor(ColorToken::text),
                             crossing ? MainView::logoSwapBlur * (1 - m_swap) : 0.0);
            painter.restore();
            // Testing for the logo keeps the dot away from the bubble, while m_dot itself stays
            // set and the dot returns with the logo.
            if (m_dot && m_glyph == Glyph::logo) {
                // The unread dot, in the fixed orange, at the plate's top-trailing corner.
                painter.setPen(Qt::NoPen);
                painter.setBrush(Color::Murvane::orange());
                painter.drawEllipse(QRectF(box.right() - 6, box.top(), 6, 6));
            }
            if (m_speakerNames) {
                // The badge sits at the lower trailing corner, so it can stand beside the unread
                // dot at the upper one.
                const QRectF badge(box.right() - 11, box.bottom() - 11, 11, 11);
                painter.setPen(QPen(paletteColor(ColorToken::border), 0.5));
                painter.setBrush(paletteColor(ColorToken::surface));
                painter.drawEllipse(badge);
                Symbols::draw(painter, QStringLiteral("person.2.wave.2.fill"), badge.adjusted(2, 2, -2, -2),
                              paletteColor(ColorToken::text));
            }
            return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        if (hasFocus()) {
            painter.setPen(QPen(paletteColor(ColorToken::focusRing), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        const QColor ink = paletteColor(m_ink);
        // A glyph is drawn when the button has no text; otherwise the text alone fills the shape.
        if (text().isEmpty() && m_glyph) {
            if (isPin(*m_glyph)) {
                // Drawn at the angle it has turned to, not its resting one.
                painter.translate(box.center());
                // drawGlyph adds the resting angle by itself, so just the difference is applied
                // here. Halfway from free to pinned the stored angle is 22.5 and the resting one
                // 0, which turns the painter by 22.5; on the way back 22.5 - 45 gives -22.5, and
                // the glyph's own 45 brings it to the same position.
                painter.rotate(m_pinAngle - pinAngle(*m_glyph));
                painter.translate(-box.center());
            }
            drawGlyph(painter, *m_glyph, box.adjusted(6, 6, -6, -6), ink);
            return;
        }
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(box, Qt::AlignCenter, text());
    }

private:
    static bool isLogoOrBubble(Glyph glyph) { return glyph == Glyph::logo || glyph == Glyph::bubble; }
    static bool isPin(Glyph glyph) { return glyph == Glyph::pin || glyph == Glyph::pinned; }
    // The pin's resting angle: tilted while the panel is free, upright while pinned.
    static double pinAngle(Glyph glyph) { return glyph == Glyph::pin ? 45 : 0; }

    std::optional<Glyph> m_glyph;
    std::optional<Glyph> m_leaving;
    // Progress of the cross-fade; 1 means at rest, and then the leaving glyph is no longer drawn.
    double m_swap = 1;
    double m_pinAngle = 45;
    ColorToken m_fill = ColorToken::surfaceSecondary;
    ColorToken m_ink = ColorToken::text;
    bool m_dot = false;
    bool m_speakerNames = false;
};

// A mode's tab above the chat: its title and, when the mode has something to count, a small
// number; the selected tab is underlined.
class ModeTab final : public QPushButton
{
public:
    ModeTab(const QString &title, QWidget *parent)
        : QPushButton(title, parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(34);
        setFlat(true);
    }
    // The title's weight changes at once; its colour, the count's and the underline ease over
    // `seconds` (at once for 0).
    void setSelected(bool selected, double seconds)
    {
        if (selected == m_selected)
            return;
        m_selected = selected;
        // The selected title is set in a heavier weight and so has another width, which the row of
        // tabs has to learn.
        updateGeometry();
        const double from = m_look;
        // The look runs from its present value, so choosing another tab during the fade reverses
        // it smoothly. A hidden tab gets a duration of 0, as there is nothing to see.
        const double to = selected ? 1 : 0;
        QPointer<ModeTab> self(this);
        Motion::animate(this, "tabLook", isVisible() ? seconds : 0, QEasingCurve::InOutQuad, [self, from, to](double v) {
            if (!self)
                return;
            self->m_look = from + (to - from) * v;
            self->update();
        });
    }
    // None and a number need different widths, and so do 9 and 10, hence the geometry is announced
    // as well as the repaint.
    void setCount(std::optional<int> count)
    {
        if (count == m_count)
            return;
        m_count = count;
        updateGeometry();
        update();
    }
    std::optional<int> count() const { return m_count; }
    // The number as shown: a localised integer.
    QString countText() const { return m_count ? QLocale().toString(*m_count) : QString(); }
    QSize sizeHint() const override
    {
        // Measured in the font of the present state, the same that paintEvent uses; both follow
        // m_selected and not the eased look.
        int width = QFontMetrics(titleFont()).horizontalAdvance(text());
        if (m_count)
            width += spacing + QFontMetrics(countFont()).horizontalAdvance(countText());
        return {width, 34};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics titleMetrics(titleFont());
        const int titleWidth = titleMetrics.horizontalAdvance(text());
        const int countWidth = m_count ? QFontMetrics(countFont()).horizontalAdvance(countText()) : 0;
        // Title and count are centred as one group: in a width of 100, a title of 60 and a count
        // of 12 with the gap of 5 leave 23, so the title starts at 11.
        int x = (width() - titleWidth - (m_count ? spacing + countWidth : 0)) / 2;
        painter.setFont(titleFont());
        painter.setPen(Motion::mixed(paletteColor(ColorToken::textMuted), paletteColor(ColorToken::text), m_look));
        painter.drawText(QRect(x, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (m_count) {
            x += titleWidth + spacing;
            painter.setFont(countFont());
            painter.setPen(Motion::mixed(paletteColor(ColorToken::textTertiary), paletteColor(ColorToken::accent), m_look));
            painter.drawText(QRect(x, 0, countWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, countText());
        }
        // The underline fades through its alpha and keeps its place, so at a look of 0 nothing has
        // to be drawn.
        if (m_look > 0)
            painter.fillRect(QRectF(0, height() - 2, width(), 2), paletteColor(ColorToken::text, m_look));
        if (hasFocus()) {
            painter.setPen(QPen(paletteColor(ColorToken::focusRing), 1.5));
            painter.setBrush(Qt::NoBrush);
            // The ring stays 4.5 away from the top and bottom edges, which keeps it clear of the
            // underline in the last two points.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 4.5, -0.5, -4.5), 6, 6);
        }
    }

private:
    static constexpr int spacing = 5;
    QFont titleFont() const { return appFont(13, m_selected ? QFont::DemiBold : QFont::Medium); }
    static QFont countFont()
    {
        QFont font;
        font.setPointSizeF(10);
        font.setWeight(QFont::DemiBold);
        return font;
    }

    bool m_selected = false;
    // How far the tab looks selected (0 … 1).
    double m_look = 0;
    std::optional<int> m_count;
};

// The prompt's backdrop: the panel dimmed, with the panel's corners. It takes every click beside
// the card so that nothing underneath is pressed.
class PromptOverlay final : public QWidget
{
public:
    using QWidget::QWidget;
    void setCornerRadius(double radius)
    {
        m_radius = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A radius above half the height could not be drawn as a circle's quarter; the limit
        // matters while the panel is as low as the pill.
        const double radius = std::min(m_radius, height() / 2.0);
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(shape, QColor(0, 0, 0, int(0.45 * 255)));
    }
    // Left to QWidget, the press would be ignored and go on to the panel, where one in the header
    // band starts a drag. Accepting both press and release ends them here.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }

private:
    double m_radius = 22;
};

// The prompt's card: the surface with a hairline border and a soft shadow below it.
class PromptCard final : public QWidget
{
public:
    explicit PromptCard(QWidget *parent)
        : QWidget(parent)
    {
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(40); // Qt's blur radius is the full extent: twice the point radius of 20
        shadow->setOffset(0, 6);
        shadow->setColor(QColor(0, 0, 0, int(0.4 * 255)));
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintOutlinedRoundedRect(painter, QRectF(rect()), 16, paletteColor(ColorToken::surface),
                                 paletteColor(ColorToken::border));
    }
};

// The prompt's two buttons: a rounded rectangle of radius 8, filled, the cancel one outlined.
class PromptButton final : public QPushButton
{
public:
    PromptButton(QString text, ColorToken fill, std::optional<ColorToken> ink, bool outlined, QWidget *parent)
        : QPushButton(std::move(text), parent)
        , m_fill(fill)
        , m_ink(ink)
        , m_outlined(outlined)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor fill = copilotButtonFill(*this, m_fill);
        painter.setBrush(fill);
        // The outline comes first, so an outlined button keeps its border also with the focus; a
        // button without one shows the focus ring instead.
        painter.setPen(m_outlined ? QPen(paletteColor(ColorToken::textMuted), 1)
                                  : hasFocus() ? QPen(paletteColor(ColorToken::focusRing), 1.5)
                                               : QPen(Qt::NoPen));
        painter.drawRoundedRect(box, 8, 8);
        // Without an ink of its own the text is white, as on the discard button's red fill.
        painter.setPen(m_ink ? paletteColor(*m_ink) : QColor(Qt::white));
        painter.setFont(font());
        // The text is shortened to the width between the two insets of 8, so a long translation
        // ends in an ellipsis inside the button.
        painter.drawText(box.adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, int(box.width()) - 16));
    }

private:
    ColorToken m_fill;
    std::optional<ColorToken> m_ink;
    bool m_outlined;
};

// One message of the copilot's chat: the user's in a tinted box on the right, the assistant's as
// open text on the left (its Markdown drawn by our own parser, never as markup), a streaming answer
// that has no text yet as the thinking indicator; an answer's command chips stand under its text.
// While the pointer is anywhere over the row and the message is not streaming, a row under it all
// offers copying its text and shows its time.
class ChatBubble final : public QWidget
{
public:
    // Builds one row for one message. Whether it streams is settled here from the message's type
    // and not looked at again; when another object takes its place under the same key,
    // refreshMessages makes a new bubble, since its comparison includes the pointer. chips may be
    // null; for an answer they are either placed into the row or deleted, so the caller gives them
    // up.
    ChatBubble(Chat::ChatMessagePtr message, QWidget *chips, QWidget *parent)
        : QWidget(parent)
        , m_message(std::move(message))
        , m_streaming(dynamic_cast<const Chat::StreamingMessage *>(m_message.get()) != nullptr)
    {
        setObjectName(QStringLiteral("copilotChatBubble"));
        const bool mine = m_message->messageType() == Chat::MessageType::user;
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        m_text = new AttributedTextView(OutsideLinkKind::webPage, this);
        m_text->setObjectName(QStringLiteral("copilotBubbleText"));
        m_text->setFrameShape(QFrame::NoFrame);
        m_text->viewport()->setAutoFillBackground(false);
        m_text->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
        if (mine) {
            // The user's text block: 14 by 10 inside a box tinted with the accent.
            m_box = new QWidget(this);
            m_box->setObjectName(QStringLiteral("copilotUserBox"));
            // A plain QWidget does not paint a style sheet's background without this attribute.
            m_box->setAttribute(Qt::WA_StyledBackground);
            // The colours are fixed in the style sheet at this moment. changeEvent therefore
            // clears the list on a change of palette, which makes the bubbles anew.
            const QColor accent = paletteColor(ColorToken::accent);
            QColor fill = accent;
            fill.setAlphaF(0.1f);
            QColor edge = accent;
            edge.setAlphaF(0.22f);
            m_box->setStyleSheet(
                    QStringLiteral("#copilotUserBox { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(fill.name(QColor::HexArgb), edge.name(QColor::HexArgb)));
            auto *inside = new QVBoxLayout(m_box);
            inside->setContentsMargins(14, 10, 14, 10);
            inside->addWidget(m_text);
            column->addWidget(m_box, 0, Qt::AlignRight);
        } else {
            // Made for each message that is not the user's; showText decides whether it or the
            // text is visible.
            m_thinking = new Chat::ThinkingIndicator(this);
            column->addWidget(m_thinking, 0, Qt::AlignLeft);
            column->addWidget(m_text);
            // The chips, 4 below the text, above the pointer's row.
            if (chips && !m_streaming) {
                auto *chipsRow = new QWidget(this);
                chipsRow->setObjectName(QStringLiteral("copilotBubbleChips"));
                auto *inside = new QVBoxLayout(chipsRow);
                inside->setContentsMargins(0, 4, 0, 0);
                // The chips were created as a child of the list, so they move to this container,
                // which keeps them with the bubble and deletes them with it.
                chips->setParent(chipsRow);
                inside->addWidget(chips);
                column->addWidget(chipsRow);
            } else if (chips) {
                // A streaming answer shows no chips. The widget already made for them would
                // otherwise remain as a loose child of the list.
                chips->deleteLater();
            }
        }
        m_actions = new QWidget(this);
        m_actions->setObjectName(QStringLiteral("copilotBubbleActions"));
        auto *actions = new QHBoxLayout(m_actions);
        actions->setContentsMargins(0, 0, 0, 0);
        actions->setSpacing(8);
        m_copy = new QPushButton(m_actions);
        m_copy->setObjectName(QStringLiteral("copilotBubbleCopy"));
        m_copy->setFlat(true);
        m_copy->setFocusPolicy(Qt::NoFocus);
        m_copy->setCursor(Qt::PointingHandCursor);
        m_copy->setFixedSize(14, 14);
        // Rendered at 20 and shown at 10, which leaves enough pixels for a screen with a ratio of
        // 2.
        m_copy->setIcon(QIcon(QPixmap::fromImage(
                Symbols::image(QStringLiteral("doc.on.doc"), 20, paletteColor(ColorToken::textMuted)))));
        m_copy->setIconSize(QSize(10, 10));
        m_copy->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        m_copy->setAccessibleName(localized(QStringLiteral("app.action.copy")));
        // Copies the text as the message holds it, so an answer arrives on the clipboard with its
        // Markdown signs. The text is read at the click and is thus up to date.
        QObject::connect(m_copy, &QPushButton::clicked, this, [this] { copyToClipboard(m_displayText); });
        m_time = new QLabel(m_actions);
        m_time->setObjectName(QStringLiteral("copilotBubbleTime"));
        m_time->setTextFormat(Qt::PlainText);
        m_time->setFont(appFont(10, QFont::Medium));
        QPalette palette = m_time->palette();
        palette.setColor(QPalette::WindowText, paletteColor(ColorToken::textMuted));
        m_time->setPalette(palette);
        actions->addWidget(m_copy);
        actions->addWidget(m_time);
        m_actions->hide();
        column->addWidget(m_actions, 0, mine ? Qt::AlignRight : Qt::AlignLeft);
        if (mine) {
            // At least 60 stay free on the left and the spacer grows to push the box to the right.
            // An answer is the opposite case: its column takes the room and a fixed 30 stays free
            // on the right.
            row->addSpacerItem(new QSpacerItem(60, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
            row->addLayout(column);
        } else {
            row->addLayout(column, 1);
            row->addSpacerItem(new QSpacerItem(30, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
        }
        // A copy of the text, from which showText draws and the copy button reads.
        m_displayText = m_message->text();
        // A streaming answer's text follows it; every other message keeps the text it came with.
        if (m_streaming)
            QObject::connect(m_message.get(), &Chat::ChatMessage::textChanged, this, [this] {
                m_displayText = m_message->text();
                showText();
            });
        showText();
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        QWidget::enterEvent(event);
        setHovering(true);
    }
    void leaveEvent(QEvent *event) override
    {
        QWidget::leaveEvent(event);
        setHovering(false);
    }

private:
    // A streaming answer does not react to the pointer. The time is written each time the row
    // appears and before it fades in, because its wording depends on the present moment.
    void setHovering(bool hovering)
    {
        const bool show = hovering && !m_streaming;
        if (show == m_actionsShown)
            return;
        m_actionsShown = show;
        // The row comes and goes with a fade, ease-in-out over 0.12 s.
        if (show)
            m_time->setText(Date::smartTimestamp(m_message->date(), Clock::shared().now()));
        Motion::fadeVisible(m_actions, show, MainView::hoverRowFadeSeconds);
    }

    void showText()
    {
        const bool mine = m_message->messageType() == Chat::MessageType::user;
        // Thinking means an answer that streams and has no text so far. With the first characters
        // the indicator goes and the text view takes its place, through the same textChanged
        // connection.
        const bool thinking = !mine && m_streaming && m_displayText.isEmpty();
        if (m_thinking)
            m_thinking->setVisible(thinking);
        m_text->setVisible(!thinking);
        if (thinking)
            return;
        // The user's words go in as plain text, so an asterisk they typed stays an asterisk; an
        // answer is parsed as Markdown before it is shown.
        const AttributedTextView::Style style{.font = appFont(13, QFont::Normal),
                                              .color = paletteColor(ColorToken::text),
                                              .linkColor = paletteColor(ColorToken::accent)};
        if (mine)
            m_text->setPlain(m_displayText, style);
        else
            m_text->setAttributed(Markdown::attributedString(m_displayText), style);
        // A growing answer changes the height of the row, and the list's layout has to take it up.
        updateGeometry();
    }

    Chat::ChatMessagePtr m_message;
    bool m_streaming = false;
    QString m_displayText;
    QWidget *m_box = nullptr;
    AttributedTextView *m_text = nullptr;
    Chat::ThinkingIndicator *m_thinking = nullptr;
    QWidget *m_actions = nullptr;
    bool m_actionsShown = false;
    QPushButton *m_copy = nullptr;
    QLabel *m_time = nullptr;
};

QWidget *makeBubble(const Chat::ChatMessagePtr &message, QWidget *chips, QWidget *parent)
{
    return new ChatBubble(message, chips, parent);
}

} // namespace copilotmainview_detail

using namespace copilotmainview_detail;

// Builds the widgets, then connects them, then brings in the state. bindChat, applyColours and
// rebuild stand at the end because they reach into the header, the list, the composer and the
// commands panel, which must exist by then. Either pointer may be null: the view then shows a
// collapsed, idle pill and its controls do nothing.
MainView::MainView(ViewModel *viewModel, LiveControls *controls, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_controls(controls)
{
    // The area outside the rounded shape that paintEvent fills has to let the desktop show
    // through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Not part of the layout: refreshGlow sets its geometry to the whole view and raises it.
    m_glow = new GradientGlow(this);
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("copilotHeader"));
    m_header->setFixedHeight(headerHeight);
    // The logo and the clock 10 apart from the leading edge, the controls 6 apart towards the
    // trailing one, 16 in from either side.
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(16, 0, 16, 0);
    header->setSpacing(0);
    auto *leading = new QHBoxLayout;
    leading->setSpacing(10);
    auto *trailing = new QHBoxLayout;
    trailing->setSpacing(6);
    m_logo = new CopilotButton(Glyph::logo, QString(), m_header);
    m_logo->setObjectName(QStringLiteral("logoButton"));
    m_logo->setFixedSize(30, 30);
    m_logo->setAccessibleName(QStringLiteral("Murvane"));
    m_duration = new QLabel(m_header);
    m_duration->setTextFormat(Qt::PlainText);
    m_duration->setFont(appFont(13, QFont::Medium, FontDesign::monospaced));
    m_mutedBadge = new QLabel(localized(QStringLiteral("copilot.muted_badge")), m_header);
    m_mutedBadge->setTextFormat(Qt::PlainText);
    m_mutedBadge->setFont(appFont(11, QFont::Medium));
    m_prepLauncher = new CopilotButton(Glyph::document, QString(), m_header);
    m_prepLauncher->setObjectName(QStringLiteral("prepNotesLauncher"));
    m_prepLauncher->setFixedSize(30, 30);
    m_prepLauncher->setToolTip(localized(QStringLiteral("calendar.prepnotes.launcher")));
    m_prepLauncher->setAccessibleName(localized(QStringLiteral("calendar.prepnotes.launcher")));
    m_prepSeparator = new QWidget(m_header);
    m_prepSeparator->setFixedSize(1, 16);
    m_prepSeparator->setAutoFillBackground(true);
    // m_debugIcon stays null in other builds, so later uses test it first.
    if (FeatureFlags::isInternalBuild()) {
        m_debugIcon = new DebugIconView(16, [this] { copyRecordingId(); }, m_header);
        m_debugIcon->setObjectName(QStringLiteral("debugIcon"));
        m_debugIcon->setContentsMargins(2, 0, 0, 0);
    }
    m_pin = new CopilotButton(Glyph::pin, QString(), m_header);
    m_pin->setFixedSize(30, 30);
    // The pin's shortcut works while the messenger (and with it the pin) is on screen.
    m_pinShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), this);
    m_pinShortcut->setContext(Qt::WindowShortcut);
    // Off until refreshHeader finds the panel expanded, since the pin itself is hidden in the
    // pill.
    m_pinShortcut->setEnabled(false);
    m_mute = new CopilotButton(Glyph::mic, QString(), m_header);
    m_mute->setFixedSize(30, 30);
    m_stop = new CopilotButton(Glyph::stop, QString(), m_header);
    m_stop->setFixedSize(28, 28);
    m_stop->setToolTip(localized(QStringLiteral("copilot.stop")));
    m_stop->setAccessibleName(localized(QStringLiteral("copilot.stop")));
    static_cast<CopilotButton *>(m_stop)->setRole(ColorToken::danger, ColorToken::textInverse);
    m_toggle = new CopilotButton(Glyph::expand, QString(), m_header);
    m_toggle->setFixedSize(28, 28);
    leading->addWidget(m_logo);
    leading->addWidget(m_duration);
    leading->addWidget(m_mutedBadge);
    trailing->addWidget(m_prepLauncher);
    trailing->addWidget(m_prepSeparator);
    if (m_debugIcon)
        trailing->addWidget(m_debugIcon);
    trailing->addWidget(m_pin);
    trailing->addWidget(m_mute);
    trailing->addWidget(m_stop);
    trailing->addWidget(m_toggle);
    header->addLayout(leading);
    header->addStretch(1);
    header->addLayout(trailing);
    column->addWidget(m_header);

    m_messenger = new QWidget(this);
    m_messenger->setObjectName(QStringLiteral("copilotMessenger"));
    auto *messenger = new QVBoxLayout(m_messenger);
    messenger->setContentsMargins(14, 4, 14, 14);
    messenger->setSpacing(10);
    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(14);
    tabs->setAlignment(Qt::AlignBottom);
    // The buttons are appended in the order of allCases, and refreshTabs finds the mode of a
    // button by its index in the same list. Both have to keep that order.
    for (const NotchTab tab : NotchTabs::allCases()) {
        auto *button = new ModeTab(localized(modeTitleKey(tab)), m_messenger);
        button->setObjectName(QStringLiteral("modeTab-%1").arg(NotchHost::modeId(tab)));
        button->setToolTip(localized(modeTitleKey(tab) + QStringLiteral(".hint")));
        connect(button, &QPushButton::clicked, this, [this, tab] { selectMode(tab); });
        m_tabButtons.append(button);
        tabs->addWidget(button, 0, Qt::AlignBottom);
    }
    tabs->addSpacing(8);
    tabs->addStretch(1);
    // The AI model and the template and language pickers, beside the tabs.
    m_modelButton = new copilotmainview_pickers::ModelBadge(m_messenger);
    m_modelButton->setCursor(Qt::PointingHandCursor);
    m_modelButton->setFocusPolicy(Qt::NoFocus);
    m_modelButton->setToolTip(QStringLiteral("AI model"));
    connect(m_modelButton, &QPushButton::clicked, this, [this] {
        // A new menu for each click, so its rows and its check mark reflect the engine in use now.
        // It opens with its corner at the badge's lower left one.
        QMenu *menu = modelPicker();
        menu->popup(m_modelButton->mapToGlobal(QPoint(0, m_modelButton->height())));
    });
    tabs->addWidget(m_modelButton);
    auto *settingsButton = new copilotmainview_pickers::SettingsButton(m_messenger);
    m_settingsButton = settingsButton;
    m_settingsButton->setCursor(Qt::PointingHandCursor);
    m_settingsButton->setFocusPolicy(Qt::NoFocus);
    m_settingsButton->setToolTip(localized(QStringLiteral("copilot.settings.template")));
    m_settingsButton->setAccessibleName(m_settingsButton->toolTip());
    connect(m_settingsButton, &QPushButton::clicked, this, [this, settingsButton] {
        QMenu *menu = settingsPicker();
        // Connected before the popup call, because that call emits aboutToShow and the button
        // would miss its highlight.
        connect(menu, &QMenu::aboutToShow, settingsButton, [settingsButton] { settingsButton->setOpen(true); });
        connect(menu, &QMenu::aboutToHide, settingsButton, [settingsButton] { settingsButton->setOpen(false); });
        menu->popup(m_settingsButton->mapToGlobal(QPoint(0, m_settingsButton->height())));
    });
    tabs->addWidget(m_settingsButton);
    messenger->addLayout(tabs);
    m_scroll = new QScrollArea(m_messenger);
    m_scroll->setObjectName(QStringLiteral("copilotChatScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_list->setAttribute(Qt::WA_TranslucentBackground);
    m_list->setStyleSheet(QStringLiteral("background: transparent;"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    // Manages the message rows in this layout by key. clearList has to go through it first, or it
    // would go on knowing rows that are gone.
    m_messageRows = new KeyedRows(m_listLayout);
    m_scroll->setWidget(m_list);
    messenger->addWidget(m_scroll, 1);
    m_notice = new QLabel(m_messenger);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setFont(appFont(12, QFont::Normal));
    m_notice->hide();
    messenger->addWidget(m_notice);
    // The commands panel, above the composer while it is open.
    m_commandsPanel = new QWidget(m_messenger);
    m_commandsPanel->setObjectName(QStringLiteral("copilotCommands"));
    auto *commandsRow = new QHBoxLayout(m_commandsPanel);
    commandsRow->setContentsMargins(0, 4, 0, 4);
    commandsRow->setSpacing(6);
    m_commandsPanel->hide();
    messenger->addWidget(m_commandsPanel);
    // The composer: the chat's input bar with the commands chip after the editor, which carries
    // the chat's new-commands dot.
    m_inputBar = new Chat::ChatInputBar({.onSend = [this](const QString &text) { return send(text); },
                                         .onStop =
                                                 [this] {
                                                     // Looked up at the press and not kept, since the
                                                     // view model can receive another chat model during
                                                     // the life of the view.
                                                     Chat::CopilotViewModel *chat = m_viewModel ? m_viewModel->copilotChatModel() : nullptr;
                                                     if (chat)
                                                         chat->streamingService()->cancel();
                                                 },
                                         .onCommands = [this] { toggleCommands(); },
                                         .onEmptyText = [this] { emptySend(); },
                                         .inputBackgroundColor = paletteColor(ColorToken::surfaceSecondary),
                                         .inputCornerRadius = 24,
                                         .commandsAsTrailingChip = true,
                                         .foregroundOverride = paletteColor(ColorToken::text)},
                                        m_messenger);
    m_inputBar->setObjectName(QStringLiteral("copilotComposer"));
    messenger->addWidget(m_inputBar);
    m_commandsShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    column->addWidget(m_messenger, 1);

    // The short-recording prompt lies over the whole panel: a dimmed backdrop and a card in its
    // middle.
    auto *overlay = new PromptOverlay(this);
    // Stored as a plain widget but cast back to PromptOverlay in setCornerRadius and
    // showStopPrompt, so whatever is assigned here must be of that class. The header's buttons and
    // the tabs are handled in the same way with their classes.
    m_prompt = overlay;
    m_prompt->setObjectName(QStringLiteral("stopPrompt"));
    auto *overlayLayout = new QVBoxLayout(m_prompt);
    overlayLayout->setContentsMargins(40, 0, 40, 0);
    auto *card = new PromptCard(m_prompt);
    card->setObjectName(QStringLiteral("stopPromptCard"));
    card->setMaximumWidth(360);
    card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    overlayLayout->addWidget(card, 0, Qt::AlignCenter);
    auto *promptColumn = new QVBoxLayout(card);
    promptColumn->setContentsMargins(20, 20, 20, 20);
    promptColumn->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto *promptTitle = new QLabel(localized(QStringLiteral("copilot.stop.short.title")), card);
    promptTitle->setTextFormat(Qt::PlainText);
    promptTitle->setWordWrap(true);
    promptTitle->setAlignment(Qt::AlignCenter);
    promptTitle->setFont(appFont(15, QFont::DemiBold));
    promptTitle->setObjectName(QStringLiteral("promptTitle"));
    auto *promptText = new QLabel(localized(QStringLiteral("copilot.stop.short.message")), card);
    promptText->setTextFormat(Qt::PlainText);
    promptText->setWordWrap(true);
    promptText->setAlignment(Qt::AlignCenter);
    promptText->setFont(appFont(12, QFont::Normal));
    promptText->setObjectName(QStringLiteral("promptText"));
    texts->addWidget(promptTitle);
    texts->addWidget(promptText);
    auto *promptButtons = new QHBoxLayout;
    promptButtons->setSpacing(10);
    auto *keep = new PromptButton(localized(QStringLiteral("app.action.cancel")), ColorToken::surfaceSecondary,
                                  ColorToken::text, true, card);
    auto *discard = new PromptButton(localized(QStringLiteral("copilot.stop.short.confirm")), ColorToken::danger,
                                     std::nullopt, false, card);
    keep->setObjectName(QStringLiteral("keepRecording"));
    discard->setObjectName(QStringLiteral("discardRecording"));
    keep->setFont(appFont(13, QFont::Medium));
    discard->setFont(appFont(13, QFont::DemiBold));
    promptButtons->addWidget(keep);
    promptButtons->addWidget(discard);
    promptColumn->addLayout(texts);
    promptColumn->addLayout(promptButtons);
    // Escape answers like the cancel button, Return like the discard button, while the prompt shows.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_prompt);
    // Belonging to the prompt ties the key to it: a shortcut whose parent widget is hidden does
    // not fire, which leaves Return to the composer at other times.
    auto *enter = new QShortcut(QKeySequence(Qt::Key_Return), m_prompt);
    connect(escape, &QShortcut::activated, this, [this] { cancelStopPrompt(); });
    connect(enter, &QShortcut::activated, this, [this] { confirmDiscard(); });
    // Hidden before the view is first shown, so the prompt does not appear until showStopPrompt
    // asks for it.
    m_prompt->hide();

    connect(m_logo, &QPushButton::clicked, this, [this] { handleLogoTap(); });
    connect(m_toggle, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->toggleViewMode();
    });
    connect(m_mute, &QPushButton::clicked, this, [this] {
        if (!m_controls)
            return;
        // Read before the toggle, so the event names what the click did: a muted recording reports
        // chat_unmute.
        const bool wasMuted = m_controls->isMuted();
        m_controls->toggleMute();
        copilotmainview_pickers::trackChat(
                QStringLiteral("Toggle Copilot Mute"), QStringLiteral("3.0.0"),
                {{QStringLiteral("feature"), wasMuted ? QStringLiteral("chat_unmute") : QStringLiteral("chat_mute")}});
    });
    connect(m_pin, &QPushButton::clicked, this, [this] { togglePin(); });
    // A panel the user has resized is meant to stay open: it no longer folds when the pointer
    // leaves (the pin's preference is left as it is).
    m_liveResizeObservation = NotificationCenter::defaultCenter().addObserver(
            CopilotPanel::didEndLiveResizeNotification, nullptr, this, [this](const Notification &) {
                m_pinned = true;
                refreshHeader();
            });
    connect(m_pinShortcut, &QShortcut::activated, this, [this] { togglePin(); });
    connect(m_prepLauncher, &QPushButton::clicked, this, [this] { togglePrepNotes(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { requestStop(); });
    connect(m_commandsShortcut, &QShortcut::activated, this, [this] {
        // The prep tab hides the composer, so the shortcut would open a panel that belongs to
        // nothing there.
        if (m_tab != NotchTab::prep)
            toggleCommands();
    });
    connect(keep, &QPushButton::clicked, this, [this] { cancelStopPrompt(); });
    connect(discard, &QPushButton::clicked, this, [this] { confirmDiscard(); });
    // Ask and notes each keep a draft in the view model, which lets the text survive a change of
    // tab. setTab blocks this signal while it loads the other draft.
    connect(composer(), &QPlainTextEdit::textChanged, this, [this] {
        if (!m_viewModel)
            return;
        if (m_tab == NotchTab::ask)
            m_viewModel->setAskAIDraft(composerText());
        else if (m_tab == NotchTab::notes)
            m_viewModel->setNoteTakerDraft(composerText());
    });
    if (m_controls)
        connect(m_controls, &LiveControls::mutedChanged, this, [this] { refreshHeader(); });
    if (m_viewModel) {
        connect(m_viewModel, &ViewModel::recordingDurationChanged, this, [this] {
            refreshHeader();
            // The pill grows once the clock shows hours; a widened pill keeps its width until the
            // pointer leaves.
            if (!isExpanded() && !m_isHovering)
                setPillWidth(collapsedContentWidth());
        });
        connect(m_viewModel, &ViewModel::statusChanged, this, [this] { statusChanged(); });
        connect(m_viewModel, &ViewModel::seenChatNotificationsChanged, this, [this] { refreshHeader(); });
        // The status object is shared and may outlive the view; with this as the context the
        // connection ends when the view is destroyed.
        connect(&SpeakerNamesLiveStatus::shared(), &SpeakerNamesLiveStatus::readingAppNameChanged, this,
                [this] { refreshHeader(); });
        if (m_debugIcon) {
            const auto syncDebugValues = [this] {
                DebugIconView::Values values;
                // Absent values stay absent rather than becoming an empty map. Those present are
                // copied entry by entry into the type the icon expects.
                if (m_viewModel && m_viewModel->debugValues()) {
                    values.emplace();
                    for (auto it = m_viewModel->debugValues()->cbegin(); it != m_viewModel->debugValues()->cend(); ++it)
                        values->insert(it.key(), it.value());
                }
                m_debugIcon->setDebugValues(values);
            };
            // Called once by hand, because the signal connected next reports later changes and not
            // the values already there.
            syncDebugValues();
            connect(m_viewModel, &ViewModel::debugValuesChanged, this, syncDebugValues);
        }
        connect(m_viewModel, &ViewModel::copilotChatModelChanged, this, [this] { bindChat(); });
        // The recordings model's stop asks through the model; the prompt takes the request.
        connect(m_viewModel, &ViewModel::pendingShortStopChanged, this, [this] { presentPendingShortStop(); });
        // Assigned directly and not through setTab, whose refreshes would run before the chat is
        // bound; rebuild below draws the tabs and the list.
        m_tab = NotchHost::tabForMode(PreferencesStore::standard().value(NotchHost::lastModeKey).toString());
    }
    bindChat();
    applyColours();
    // The starting points for statusChanged, which compares against them to recognise an edge. A
    // view created for a panel that is already open thus has its messenger at once, without the
    // opening animation.
    m_wasExpanded = isExpanded();
    m_showMessenger = m_wasExpanded;
    m_wasLive = m_viewModel && !m_viewModel->status().isIdle();
    m_pillWidth = collapsedContentWidth();
    rebuild();
}

MainView::~MainView()
{
    // Normally hideEvent has cleared the tags by now; this covers a view that is destroyed while
    // it still reports.
    if (m_reportsTags)
        clearCopilotErrorTags();
    // Both waiting works would call into this view, so they are withdrawn before its members go.
    cancelWork(m_hoverExpandWork);
    cancelWork(m_hoverCollapseWork);
}

// Takes the identifier by reference and leaves it at 0, the value for no work, so it can be called
// at any time and more than once.
void MainView::cancelWork(Scheduler::WorkId &work)
{
    if (work)
        Scheduler::shared().cancel(work);
    work = 0;
}

// Handles two separate changes: from idle to live, which picks the tab, and between collapsed and
// expanded, which starts or undoes the opening. rebuild and stageChanged follow in either case,
// also when neither of the two has changed.
void MainView::statusChanged()
{
    // Each recording's copilot opens in the mode chosen last (here or in the island).
    const bool live = m_viewModel && !m_viewModel->status().isIdle();
    if (live && !m_wasLive) {
        setTab(NotchHost::tabForMode(PreferencesStore::standard().value(NotchHost::lastModeKey).toString()));
        // A hidden view leaves this check to showEvent, which makes it before the view is seen.
        if (isVisible())
            ensureAvailableMode();
    }
    m_wasLive = live;
    if (m_reportsTags)
        updateCopilotErrorTags();
    const bool expanded = isExpanded();
    if (expanded != m_wasExpanded) {
        m_wasExpanded = expanded;
        if (expanded) {
            // A fold still waiting from an earlier departure of the pointer would close the panel
            // that has just opened.
            cancelWork(m_hoverCollapseWork);
            beginExpanding();
        } else {
            // Clearing this flag turns the waiting return of the header into a no-op, and the
            // header is made fully visible right here, as it may have been hidden when the fold
            // came in mid-opening.
            m_isExpandingPanel = false;
            m_showMessenger = false;
            Motion::fade(m_header, 1, 0);
            setHoverExpanded(false);
            // Set directly and not through setPillWidth, because stageChanged is emitted at the
            // end anyway and would otherwise go out twice.
            m_pillWidth = collapsedContentWidth();
            // A pointer still resting on the panel widens the pill again.
            if (m_isHovering)
                scheduleHoverExpand();
        }
    }
    // Runs after the flags above have been settled, since it reads m_showMessenger to decide about
    // the messenger. The signal comes last, when the view already has its new contents.
    rebuild();
    Q_EMIT stageChanged();
}

void MainView::beginExpanding()
{
    // On screen the header hides while the panel grows, the messenger fades in part-way and the
    // header comes back at the end; hidden, or under reduced motion, all of it is there at once.
    if (!isVisible() || Motion::isReduced()) {
        m_isExpandingPanel = false;
        m_showMessenger = true;
        Motion::fade(m_header, 1, 0);
        return;
    }
    // The two flags describe the opening for the other methods: rebuild leaves the messenger alone
    // while m_showMessenger is false, and the delayed calls below check both before acting.
    m_isExpandingPanel = true;
    m_showMessenger = false;
    Motion::fade(m_header, 0, 0);
    // Not cancelled by a later change of stage, but a panel folded meanwhile keeps its messenger
    // hidden and its header shown.
    QPointer<MainView> self(this);
    Scheduler::shared().schedule(
            messengerInDelay,
            [self] {
                // Three ways to be late: the view is gone, the panel was folded, or showEvent has
                // already put the messenger there.
                if (!self || !self->isExpanded() || self->m_showMessenger)
                    return;
                self->m_showMessenger = true;
                Motion::fadeVisible(self->m_messenger, true, expandFadeSeconds);
            },
            this);
    Scheduler::shared().schedule(
            headerBackDelay,
            [self] {
                // A fold or showEvent clears the flag and restores the header itself, and then
                // nothing is left to do.
                if (!self || !self->m_isExpandingPanel)
                    return;
                self->m_isExpandingPanel = false;
                Motion::fade(self->m_header, 1, expandFadeSeconds);
            },
            this);
}

// The signal is sent for the pill alone. In the expanded panel the width is just remembered, as it
// has no effect there.
void MainView::setPillWidth(int width)
{
    if (width == m_pillWidth)
        return;
    m_pillWidth = width;
    if (!isExpanded())
        Q_EMIT stageChanged();
}

// Tells the header to show or hide the compact controls; the pill's width is a separate step,
// which the callers take care of.
void MainView::setHoverExpanded(bool expanded)
{
    if (expanded == m_isHoverExpanded)
        return;
    m_isHoverExpanded = expanded;
    refreshHeader();
}

bool MainView::isPickerOpen() const
{
    // Asked by setHovering: moving onto an open menu takes the pointer off the panel, and that
    // must not fold it.
    return m_picker && m_picker->isVisible();
}

// Widens the pill in two steps, first its width and then the controls, so that these appear when
// there is room for them. Calling it again starts the wait from the beginning.
void MainView::scheduleHoverExpand()
{
    cancelWork(m_hoverExpandWork);
    m_hoverExpandWork = Scheduler::shared().schedule(
            hoverWidenDelay,
            [this] {
                m_hoverExpandWork = 0;
                // Checked again because the pointer may have left, or the panel may have opened,
                // while the work was waiting.
                if (!m_isHovering || isExpanded())
                    return;
                setPillWidth(hoverWidth);
                // The second step uses the same identifier as the first, so setHovering cancels
                // whichever of them is waiting when the pointer leaves.
                m_hoverExpandWork = Scheduler::shared().schedule(
                        hoverRevealDelay,
                        [this] {
                            m_hoverExpandWork = 0;
                            if (m_isHovering && !isExpanded())
                                setHoverExpanded(true);
                        },
                        this);
            },
            this);
}

void MainView::togglePin()
{
    // Kept because the event is sent before the change and names the action: from a pinned state
    // it is chat_unpin.
    const bool wasPinned = m_pinned;
    copilotmainview_pickers::trackChat(
            QStringLiteral("Toggle Pin Copilot"), QStringLiteral("3.0.0"),
            {{QStringLiteral("feature"), wasPinned ? QStringLiteral("chat_unpin") : QStringLiteral("chat_pin")}});
    m_pinned = !wasPinned;
    // A pinned panel stays where it is: the window stops following the active window.
    PreferencesStore::standard().setValue(followActiveWindowKey, !m_pinned);
    // Lets the window controller hear of the new preference; it then drops a move that was still
    // waiting.
    NotificationQueue::postCoalesced(preferencesChangedNotification);
    refreshHeader();
}

// The two questions are asked at different times: whether there is a note when the pointer enters
// the panel, whether the window is open on each refresh of the header. Either function may be
// empty and then counts as no.
void MainView::setPrepNotesAccess(std::function<bool()> hasPrepNote, std::function<bool()> isWindowVisible)
{
    m_hasPrepNoteSource = std::move(hasPrepNote);
    m_prepWindowVisible = std::move(isWindowVisible);
    refreshHeader();
}

// Gives one button in two looks: a tinted capsule for the empty prep tab, and a plain line with an
// icon for the place under the checklist. Its colours are fixed when it is made, so it has to be
// created again after a change of theme, as the rebuilt list does.
QPushButton *MainView::makePrepNotesButton(bool capsule)
{
    const QString text = localized(QStringLiteral("calendar.prepnotes.launcher"));
    auto *button = new QPushButton(m_list);
    button->setObjectName(QStringLiteral("prepTabLauncher"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setFont(appFont(12, QFont::Medium));
    // The accent as a text over the panel's surface, readable in the dark look too.
    QColor accent = PaletteResolver::accentText(Theme::isDark());
    if (capsule) {
        // Over the capsule's tint the label may need a step more towards the text colour.
        const QColor surface = paletteColor(ColorToken::surface);
        const QColor tint = paletteColor(ColorToken::accent);
        // Works out the opaque colour that results from the accent at 8 % over the surface,
        // because the contrast of the label depends on it. A channel of 1.0 in the surface and 0.5
        // in the accent gives 0.92 + 0.04 = 0.96. The share has to match the 0.08 in the style
        // sheet below.
        const QColor behind = QColor::fromRgbF(surface.redF() * 0.92f + tint.redF() * 0.08f,
                                               surface.greenF() * 0.92f + tint.greenF() * 0.08f,
                                               surface.blueF() * 0.92f + tint.blueF() * 0.08f);
        accent = PaletteResolver::accentTextOver(behind, Theme::isDark());
        button->setText(text);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                                             "border-radius: 12px; padding: 6px 12px; }")
                                      .arg(accent.name(QColor::HexArgb),
                                           paletteColor(ColorToken::accent, 0.08).name(QColor::HexArgb),
                                           paletteColor(ColorToken::accent, 0.22).name(QColor::HexArgb)));
    } else {
        button->setText(text);
        button->setIcon(QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("square.and.pencil"), 10, accent))));
        button->setIconSize(QSize(10, 10));
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                             "padding: 0; text-align: left; }")
                                      .arg(accent.name(QColor::HexArgb)));
    }
    // Asks for the prep notes window to be opened, whereas the launcher in the header asks for it
    // to be toggled.
    connect(button, &QPushButton::clicked, this, [this] {
        copilotmainview_pickers::trackChat(QStringLiteral("Toggle Prep Notes"), QStringLiteral("3.2.0"),
                                           {{QStringLiteral("feature"), QStringLiteral("chat_prep_notes")},
                                            {QStringLiteral("metadata"), QStringLiteral("prep_tab")}});
        Q_EMIT prepNotesWindowRequested();
    });
    return button;
}

void MainView::togglePrepNotes()
{
    copilotmainview_pickers::trackChat(QStringLiteral("Toggle Prep Notes"), QStringLiteral("3.2.0"),
                                       {{QStringLiteral("feature"), QStringLiteral("chat_prep_notes")},
                                        {QStringLiteral("metadata"), QStringLiteral("capsule")}});
    Q_EMIT prepNotesToggleRequested();
    // After the signal, because the launcher's colour depends on whether the notes window is
    // visible now.
    refreshHeader();
}

void MainView::setCornerRadius(std::optional<double> radius)
{
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    // A hidden prompt is not told; showStopPrompt passes the radius on each time it opens.
    if (m_prompt->isVisible())
        static_cast<PromptOverlay *>(m_prompt)->setCornerRadius(cornerRadius());
    update();
}

bool MainView::isExpanded() const
{
    // Without a view model the panel counts as collapsed, so the callers need no test of their
    // own.
    return m_viewModel && m_viewModel->status() == Status::live(ViewMode::expanded);
}

int MainView::collapsedContentWidth() const
{
    const double duration = m_viewModel ? m_viewModel->recordingDuration().value_or(0) : 0;
    // From 3600 seconds the clock grows from 59:59 to 01:00:00 and needs the longer pill. An
    // unknown duration counts as 0.
    return duration >= 3600 ? collapsedLongWidth : collapsedWidth;
}

void MainView::selectMode(NotchTab tab)
{
    // The easing time is set around this one call, so a tab chosen by hand fades over while every
    // other refresh of the tabs changes their look at once.
    m_tabLookSeconds = modeSwitchSeconds;
    setTab(tab);
    m_tabLookSeconds = 0;
    // Stored under the key that the constructor and statusChanged read, so the next recording
    // opens in this mode. A tab set by ensureAvailableMode is not stored and leaves the user's
    // choice as it was.
    PreferencesStore::standard().setValue(NotchHost::lastModeKey, NotchHost::modeId(tab));
    copilotmainview_pickers::trackChat(QStringLiteral("Select Copilot Mode"), QStringLiteral("3.1.0"),
                                       {{QStringLiteral("feature"), QStringLiteral("chat_mode")},
                                        {QStringLiteral("action"), QStringLiteral("select")},
                                        {QStringLiteral("metadata"), NotchHost::modeId(tab)}});
}

QList<NotchTab> MainView::availableModes() const
{
    // The source is asked on each call, so the prep tab can come and go with the meeting. Without
    // a source it is not offered.
    if (m_prepNoteKeySource && m_prepNoteKeySource())
        return {NotchTab::ask, NotchTab::notes, NotchTab::prep};
    return {NotchTab::ask, NotchTab::notes};
}

void MainView::ensureAvailableMode()
{
    // The remembered mode may be prep although the present meeting offers none; ask is in both
    // lists and therefore a valid way out.
    if (!availableModes().contains(m_tab))
        setTab(NotchTab::ask);
}

void MainView::setPrepNoteKeySource(std::function<bool()> hasKey)
{
    m_prepNoteKeySource = std::move(hasKey);
    refreshTabs();
}

std::optional<int> MainView::tabCount(NotchTab tab) const
{
    int count = 0;
    if (tab == NotchTab::notes) {
        if (Chat::CopilotViewModel *chat = m_viewModel ? m_viewModel->copilotChatModel() : nullptr) {
            // Counts the user's own notes; the answers to them carry no weight here. Walking the
            // whole chat is acceptable because it happens on a refresh of the tabs and not while
            // painting.
            for (const Chat::ChatMessagePtr &message : chat->messages()) {
                const auto *user = dynamic_cast<const Chat::UserMessage *>(message.get());
                if (user && user->modeId() == QLatin1String("note_taker"))
                    ++count;
            }
        }
    } else if (tab == NotchTab::prep && m_prepNote) {
        // Checklist items count whether they are ticked or not; headings and plain lines do not.
        for (const NotchPrepLine &line : NotchPrepMapping::lines(*m_prepNote))
            count += line.isItem() ? 1 : 0;
    }
    // Zero becomes none, so a tab without anything to count shows its title alone. The ask tab
    // ends here with 0 each time.
    return count >= 1 ? std::optional(count) : std::nullopt;
}

void MainView::updateCopilotErrorTags()
{
    NotchHost::reportCopilotState(m_tab, m_viewModel ? m_viewModel->status() : Status::idle());
}

void MainView::clearCopilotErrorTags()
{
    NotchHost::reportCopilotHidden();
    ErrorReportContextService::shared().updateChatState(false, 0);
}

void MainView::setTab(NotchTab tab)
{
    // An early return also protects the composer: loading the draft again would move the cursor
    // while the user types.
    if (m_tab == tab)
        return;
    m_tab = tab;
    if (m_reportsTags)
        updateCopilotErrorTags();
    if (m_viewModel) {
        // m_tab already names the new mode, so without the block the text loaded here would be
        // written straight back as a draft through textChanged. The prep tab loads an empty text,
        // as it has no draft.
        const QSignalBlocker block(composer());
        m_inputBar->setText(tab == NotchTab::ask     ? m_viewModel->askAIDraft()
                            : tab == NotchTab::notes ? m_viewModel->noteTakerDraft()
                                                     : QString());
    }
    refreshTabs();
    refreshMessages();
}

void MainView::setPrepNote(const std::optional<QString> &markdown)
{
    m_prepNote = markdown;
    refreshTabs();
    // In the other modes the note affects just the number on the prep tab, which has been
    // refreshed already.
    if (m_tab == NotchTab::prep)
        refreshMessages();
}

QPlainTextEdit *MainView::composer() const
{
    return m_inputBar->editor();
}

QString MainView::composerText() const
{
    return m_inputBar->text();
}

void MainView::requestStop()
{
    if (!m_controls || !m_viewModel || m_viewModel->status().isIdle())
        return;
    Log::debug("Stopped from copilot", {.domain = Log::Domain::recording, .configure = [this](Log::Event &event) {
                                            event.metadata.set(QStringLiteral("Recording"), m_viewModel->recordingId());
                                            event.metadata.set(QStringLiteral("Duration"),
                                                               m_viewModel->recordingDuration());
                                        }});
    // Whatever follows, text editing ends here.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    // Without an active session the duration is missing and does not count as long enough. So 45 s
    // stops at once, while 12 s or an unknown length leads to the prompt, where it is reported as
    // 0 if unknown.
    if (LiveControls::stopsAtOnce(m_controls->activeDuration())) {
        m_controls->stopNow();
        return;
    }
    openStopPrompt(m_controls->activeDuration().value_or(0));
}

void MainView::handleLogoTap()
{
    // The logo is the way into the chat: it opens a collapsed panel and never folds an open one.
    cancelWork(m_hoverCollapseWork);
    if (!m_viewModel)
        return;
    // Marks the messages as seen even when the panel is already open, which takes the unread dot
    // off the logo.
    m_viewModel->setSeenChatNotifications(true);
    if (isExpanded())
        return;
    m_viewModel->toggleViewMode();
    copilotmainview_pickers::trackChat(QStringLiteral("Toggle Copilot View Mode"), QStringLiteral("3.1.0"),
                                       {{QStringLiteral("feature"), QStringLiteral("chat_resize")},
                                        {QStringLiteral("action"), QStringLiteral("open")}});
}

void MainView::presentPendingShortStop()
{
    if (!m_viewModel || !m_viewModel->pendingShortStop())
        return;
    // The request is consumed before the prompt opens. Should the change be announced, this method
    // is entered again and ends at the test above, so the prompt opens once.
    m_viewModel->setPendingShortStop(false);
    openStopPrompt(m_viewModel->recordingDuration());
}

void MainView::openStopPrompt(std::optional<double> duration)
{
    // The prompt needs the whole panel: a collapsed pill expands first and stays open under it.
    if (m_viewModel && m_viewModel->status() != Status::live(ViewMode::expanded))
        m_viewModel->setStatus(Status::live(ViewMode::expanded));
    // Called after the status change, as the pointer may have left the panel before the request
    // came and a waiting fold would close the prompt's panel.
    cancelWork(m_hoverCollapseWork);
    trackStopPrompt(QStringLiteral("open"), duration);
    // Remembered for the answer, so that cancel and submit report the same length as open,
    // although the recording goes on meanwhile.
    m_promptDuration = duration;
    showStopPrompt(true);
}

void MainView::trackStopPrompt(const QString &action, std::optional<double> duration) const
{
    QVariantMap properties{{QStringLiteral("meta.info"), QStringLiteral("Short Recording Stop Prompt")},
                           {QStringLiteral("meta.introduced_in"), QStringLiteral("3.1.0")},
                           {QStringLiteral("feature"), QStringLiteral("recording_stop")},
                           {QStringLiteral("screen"), QStringLiteral("copilot")},
                           {QStringLiteral("placement"), QStringLiteral("copilot")},
                           {QStringLiteral("action"), action}};
    // Identifier and duration are added when known and left out otherwise, so a missing value is
    // not reported as an empty one.
    if (m_viewModel && m_viewModel->recordingId())
        properties.insert(QStringLiteral("recording_id"), *m_viewModel->recordingId());
    if (duration)
        properties.insert(QStringLiteral("duration"), *duration);
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_recording"), analytics::withMicrophoneName(properties)));
}

bool MainView::isShowingStopPrompt() const
{
    // Shown from the moment it is asked for, no longer while it fades away.
    return m_prompt->property("shown").toBool();
}

void MainView::showStopPrompt(bool show)
{
    // Set before the animation begins, because isShowingStopPrompt has to change at once and the
    // widget's own visibility lags behind while it fades.
    m_prompt->setProperty("shown", show);
    // It comes and goes growing from and shrinking to 96 % as it fades, ease-in-out over 0.18 s;
    // while it goes it takes no clicks.
    m_prompt->setAttribute(Qt::WA_TransparentForMouseEvents, !show);
    Motion::scaleFade(m_prompt, show, stopPromptScale, stopPromptDuration);
    if (show) {
        // Shape and position are renewed at each opening, since the panel may have changed its
        // size while the prompt was hidden. It is then raised above its siblings, as the glow is
        // raised again and again.
        static_cast<PromptOverlay *>(m_prompt)->setCornerRadius(cornerRadius());
        placeStopPrompt();
        m_prompt->raise();
        // The composer lets go of the keyboard: Escape and Return answer the prompt.
        if (composer()->hasFocus())
            composer()->clearFocus();
    }
    update();
}

void MainView::cancelStopPrompt()
{
    // The prompt can still receive a key while it fades away; this test lets the first answer
    // count and drops the second.
    if (!isShowingStopPrompt())
        return;
    showStopPrompt(false);
    trackStopPrompt(QStringLiteral("cancel"), m_promptDuration);
    // Clears a stop that is still pending in the view model, so the question does not come up
    // again.
    if (m_controls)
        m_controls->keepRecording();
}

void MainView::confirmDiscard()
{
    if (!isShowingStopPrompt())
        return;
    showStopPrompt(false);
    // Sent before the discard because it reads the recording's identifier from the view model, and
    // the recording is about to be removed.
    trackStopPrompt(QStringLiteral("submit"), m_promptDuration);
    // The panel reports the deletion, and a refused one, in a toast.
    if (m_controls)
        m_controls->discardAndStop(Recordings::Model::RemovalReason::short_discard, true);
    Q_EMIT closeAfterDiscard();
    // After the stop that the discard queued.
    DispatchQueue::runOnMain(0, [] { LiveControls::closeAfterCopilotStop(); });
}

void MainView::trackComposerSend(const QString &info, qint64 characters) const
{
    // The count carries the outcome besides the length: 0 stands for an empty message and -1 for
    // one that was too long. The flag for collapsed is taken at the moment of sending.
    QVariantMap more{{QStringLiteral("feature"), QStringLiteral("chat_message")},
                     {QStringLiteral("action"), QStringLiteral("send")},
                     {QStringLiteral("collapsed"), !isExpanded()},
                     {QStringLiteral("characters"), characters}};
    if (m_viewModel && m_viewModel->recordingId())
        more.insert(QStringLiteral("recording_id"), *m_viewModel->recordingId());
    if (m_viewModel && m_viewModel->recordingDuration())
        more.insert(QStringLiteral("duration"), *m_viewModel->recordingDuration());
    copilotmainview_pickers::trackChat(info, QStringLiteral("3.0.0"), more);
}

void MainView::shakePanel()
{
    // The panel shakes and takes the keyboard, at most once a second.
    if (m_viewModel) {
        // The throttler belongs to the view model and not to this view, so the function handed to
        // it checks that the view still exists.
        QPointer<MainView> self(this);
        m_viewModel->shakeThrottler().throttle([self] {
            if (!self)
                return;
            // The top-level window is what shakes, since this view fills it and has no position of
            // its own on the screen.
            QWidget *panel = self->window();
            WindowAdditions::shake(panel, 2, 0.3, 0.05);
            panel->raise();
            panel->activateWindow();
        });
    }
}

void MainView::emptySend()
{
    shakePanel();
    trackComposerSend(QStringLiteral("Send Empty Copilot Message"), 0);
}

// Answers whether the chat accepted the text; the input bar gets this result from its send
// callback. Three things are refused: no chat, the prep tab and a text over the limit.
bool MainView::send(const QString &text)
{
    Chat::CopilotViewModel *chat = m_viewModel ? m_viewModel->copilotChatModel() : nullptr;
    // What cannot be sent stays where the user wrote it.
    if (!chat || m_tab == NotchTab::prep) {
        m_notice->setText(localized(QStringLiteral("copilot.empty.prep")));
        m_notice->setVisible(m_tab == NotchTab::prep);
        return false;
    }
    // Counts the characters a reader sees, so an emoji made of several code points is one. The
    // limit itself is still allowed, since the test asks for more than it.
    const qint64 characters = Graphemes::count(text);
    if (characters > messageLimit) {
        // Too long: the text stays to be shortened, the panel shakes as for an empty one.
        m_notice->setText(localized(QStringLiteral("copilot.notch.too_long")));
        m_notice->show();
        shakePanel();
        trackComposerSend(QStringLiteral("Send Long Copilot Message"), -1);
        return false;
    }
    m_notice->hide();
    const QString mode = NotchHost::modeId(m_tab);
    // The chat's mode is brought in line with the tab just before sending, and left untouched when
    // it already matches.
    if (!chat->selectedMode() || chat->selectedMode()->id != mode)
        chat->setSelectedMode(NotchHost::chatMode(m_tab));
    const bool sent = chat->sendMessage(text);
    // The event goes out whatever sendMessage answered; the result decides just what is returned
    // to the input bar.
    trackComposerSend(QStringLiteral("Send Copilot Message"), characters);
    return sent;
}

void MainView::bindComposer()
{
    // The signals of the former chat are cut first, or its stream would still switch the composer
    // between send and stop.
    for (const QMetaObject::Connection &connection : std::as_const(m_composerConnections))
        disconnect(connection);
    m_composerConnections.clear();
    Chat::CopilotViewModel *chat = m_viewModel ? m_viewModel->copilotChatModel() : nullptr;
    // The open category came from the former chat, so the panel goes back to the top level even if
    // there is no new one.
    m_commandStack.clear();
    if (!chat) {
        m_inputBar->setStreaming(false);
        m_inputBar->setShowCommandsBadge(false);
        refreshCommandsPanel();
        return;
    }
    // One function for both signals: it reads both values, so it does not matter which of them has
    // changed.
    const auto follow = [this, chat] {
        m_inputBar->setStreaming(chat->streamingService()->isStreaming());
        m_inputBar->setShowCommandsBadge(chat->showNewCommandsBadge());
    };
    m_composerConnections.append(connect(chat->streamingService(), &StreamingChatService::isStreamingChanged, this, follow));
    m_composerConnections.append(connect(chat, &Chat::RecordingViewModel::showNewCommandsBadgeChanged, this, follow));
    m_composerConnections.append(connect(chat, &Chat::RecordingViewModel::commandsChanged, this, [this] {
        // The open level may no longer exist in the new list, so browsing starts again at the top.
        m_commandStack.clear();
        refreshCommandsPanel();
    }));
    // Takes over the present values, as the signals report changes from here on.
    follow();
    refreshCommandsPanel();
}

void MainView::toggleCommands()
{
    // The commands are requested when the chat has none so far. The panel opens without waiting,
    // and commandsChanged fills it when the answer arrives.
    Chat::CopilotViewModel *chat = m_viewModel ? m_viewModel->copilotChatModel() : nullptr;
    if (chat && !chat->commands())
        chat->fetchChatStatus(false);
    setCommandsPanelShown(!m_showCommandsPanel, true);
    // Sent after the toggle, so the flag already holds the new state and open means that the panel
    // is open now.
    copilotmainview_pickers::trackChat(QStringLiteral("Toggle Commands Panel"), QStringLiteral("3.0.0"),
                                       {{QStringLiteral("feature"), QStringLiteral("chat_command")},
                                        {QStringLiteral("action"), m_showCommandsPanel ? QStringLiteral("open")
                                                                                       : QStringLiteral("close")}});
}

void MainView::setCommandsPanelShown(bool shown, bool animated)
{
    m_showCommandsPanel = shown;
    // A panel opened again starts at the top level.
    m_commandStack.clear();
    // The chips are rebuilt before the fade, so the panel comes into view with its final content.
    // On closing, the rebuild returns it to the top level.
    refreshCommandsPanel();
    Motion::fadeVisible(m_commandsPanel, shown, animated ? commandsFadeSeconds : 0);
    // The open panel takes height from the chat above it, so the list scrolls on to keep the
    // newest messages in view.
    if (shown)
        scrollChatToEnd(commandsScrollDelay);
}

// The delay gives the layout time to settle before the start position is read. The view and later
// the scroll bar are held by guarded pointers, as either may be gone when its turn comes.
void MainView::scrollChatToEnd(double delay)
{
    DispatchQueue::runOnMain(delay, [self = QPointer<MainView>(this)] {
        if (!self)
            return;
        // Towards the end as it stands at each step: the rows' own heights may still settle.
        QPointer<QScrollBar> bar(self->m_scroll->verticalScrollBar());
        const int from = bar->value();
        // The target is read at each step: from 100 with a maximum of 300 the halfway value is
        // 200, and if the maximum grows to 400 meanwhile it becomes 250. A hidden view goes to the
        // end without the animation.
        Motion::animate(bar, "chatScroll", self->isVisible() ? commandsScrollSeconds : 0, QEasingCurve::OutQuad,
                        [bar, from](double v) {
                            if (bar)
                                bar->setValue(int(std::lround(from + (bar->maximum() - from) * v)));
                        });
    });
}

// The level on top of the stack, else the chat's own list. No chat and a list that has not been
// loaded both give an empty result.
QList<Authorized::Message::Attachment> MainView::shownCommands() const
{
    if (!m_commandStack.isEmpty())
        return m_commandStack.last();
    Chat::CopilotViewModel *chat = m_viewModel ? m_viewModel->copilotChatModel() : nullptr;
    return chat && chat->commands() ? *chat->commands() : QList<Authorized::Message::Attachment>{};
}

void MainView::refreshCommandsPanel()
{
    auto *row = static_cast<QHBoxLayout *>(m_commandsPanel->layout());
    // The chips of the level shown so far go with their row.
    for (ChipScrollRow *previous : m_commandsPanel->findChildren<ChipScrollRow *>(Qt::FindDirectChildrenOnly))
        clearLayoutLater(previous->row());
    // This often runs inside the click of one of these chips, so the sender has to survive until
    // its handler returns; the clearing is therefore not immediate.
    clearLayoutLater(row);
    if (!m_commandStack.isEmpty()) {
        // The back chip: the muted chevron, 8 in from its outline's sides and 10 from its top.
        const qreal ratio = devicePixelRatioF();
        QImage chevron = Symbols::image(QStringLiteral("chevron.backward"), int(std::lround(11 * ratio)),
                                        paletteColor(ColorToken::textMuted));
        chevron.setDevicePixelRatio(ratio);
        auto *back = new OutlinedChip(QString(), chevron, 11, appFont(11, QFont::DemiBold), ColorToken::textMuted,
                                      QMargins(8, 10, 8, 10), m_commandsPanel);
        back->setObjectName(QStringLiteral("copilotCommandsBack"));
        connect(back, &QPushButton::clicked, this, [this] { commandsBack(); });
        row->addWidget(back);
    }
    // Built afresh for each level, so a level opens scrolled to its start.
    auto *chips = new ChipScrollRow(m_commandsPanel);
    chips->setObjectName(QStringLiteral("copilotCommandsRow"));
    row->addWidget(chips, 1);
    const QList<Authorized::Message::Attachment> shown = shownCommands();
    // The index runs over the full list, including entries without content that get no chip. It is
    // handed to pressCommandChip, which looks it up in the same list, so the two must not be
    // counted differently.
    for (int index = 0; index < shown.size(); ++index) {
        if (!shown[index].content)
            continue;
        // Each of the alternatives has a name and an icon, which is all that a chip needs; what
        // kind it is matters first when it is pressed.
        const auto [name, icon] = std::visit([](const auto &content) { return std::pair(content.name, content.customIcon); },
                                             shown[index].content->value);
        const auto [image, side] = commandIcon(icon, devicePixelRatioF());
        auto *button = new OutlinedChip(name, image, side, appFont(13, QFont::Medium), ColorToken::text,
                                        QMargins(14, 10, 14, 10), chips->widget());
        button->setObjectName(QStringLiteral("copilotCommandChip"));
        connect(button, &QPushButton::clicked, this, [this, index] { pressCommandChip(index); });
        chips->row()->addWidget(button);
    }
    // Takes up the free room behind the last chip, so a short row starts at the left instead of
    // spreading out.
    chips->row()->addStretch(1);
    // Has to come after the chips, because the height is taken from their size hints.
    chips->fitHeight();
}

void MainView::commandsBack()
{
    if (m_commandStack.isEmpty())
        return;
    m_commandStack.removeLast();
    refreshCommandsPanel();
}

void MainView::pressCommandChip(int index)
{
    // A copy of the level, which stays valid when the stack grows below. The reference to the
    // content points into this copy and not into the stack.
    const QList<Authorized::Message::Attachment> shown = shownCommands();
    QPointer<Chat::CopilotViewModel> chat = m_viewModel ? m_viewModel->copilotChatModel() : nullptr;
    // The list can have changed between drawing the chip and the click, so the index is tested
    // against the present one.
    if (index < 0 || index >= shown.size() || !shown[index].content || !chat)
        return;
    const Authorized::Message::ContentKind &content = *shown[index].content;
    if (const auto *category = std::get_if<Authorized::CopilotCategory>(&content.value)) {
        // Opens the category as a new level; the panel stays open and shows a back chip from now
        // on.
        m_commandStack.append(category->attachments);
        refreshCommandsPanel();
        return;
    }
    if (const auto *link = std::get_if<Authorized::CopilotLink>(&content.value)) {
        // Copied out before the panel closes, so the steps that follow do not depend on the chip
        // or its level.
        const QUrl url = link->link;
        setCommandsPanelShown(false);
        // Links from the backend open only as web pages.
        if (!Workspace::shared().openOutsideLink(url))
            Log::warning(Log::message("Refusing to open a command link that is not a web page: ", url.scheme()));
        copilotmainview_pickers::trackChat(QStringLiteral("Open Copilot Link"), QStringLiteral("3.0.0"),
                                           {{QStringLiteral("feature"), QStringLiteral("chat_link")},
                                            {QStringLiteral("action"), QStringLiteral("select")},
                                            {QStringLiteral("metadata"), url.toString()}});
        return;
    }
    // Category and link have returned above, so the command is what remains; std::get would throw
    // for any other alternative.
    const auto &command = std::get<Authorized::CopilotCommand>(content.value);
    const Chat::MessageCommand messageCommand = Chat::MessageCommand::from(command);
    const QString commandText = command.command;
    setCommandsPanelShown(false);
    // The command starts after this click, even when closing the panel took the chip away.
    DispatchQueue::runOnMain(0, [chat, messageCommand] {
        // The chat may be replaced before the delayed call runs; the guarded pointer then turns it
        // into nothing.
        if (chat)
            chat->performCommand(messageCommand);
    });
    copilotmainview_pickers::trackChat(QStringLiteral("Select Copilot Command"), QStringLiteral("3.0.0"),
                                       {{QStringLiteral("feature"), QStringLiteral("chat_command")},
                                        {QStringLiteral("action"), QStringLiteral("select")},
                                        {QStringLiteral("metadata"), commandText}});
}

void MainView::bindChat()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_chatConnections))
        disconnect(connection);
    m_chatConnections.clear();
    if (Chat::CopilotViewModel *chat = m_viewModel ? m_viewModel->copilotChatModel() : nullptr) {
        // The starting number for the comparison in the handler below, so the messages already
        // there do not count as new.
        m_chatMessageCount = chat->messages().size();
        m_chatConnections.append(connect(chat, &Chat::ViewModel::messagesChanged, this, [this, chat] {
            // A change that arrives while the panel is folded is unseen and puts the dot on the
            // logo. An open panel leaves the state as it is.
            if (m_viewModel && !isExpanded())
                m_viewModel->setSeenChatNotifications(false);
            refreshTabs();
            // A message more or less: the list eases to its end a moment later instead of jumping.
            const qsizetype count = chat->messages().size();
            // Exchange stores the new number and yields the old one, so the next call compares
            // with this state.
            const bool countChanged = std::exchange(m_chatMessageCount, count) != count;
            // The text of a streaming answer keeps the list at its end at once. When a message was
            // added or removed that jump is left out, since the eased scrolling below does the
            // work.
            refreshMessages(!countChanged);
            if (countChanged)
                scrollChatToEnd(commandsScrollDelay);
        }));
        // The model asking for the end: the list eases there at once.
        m_chatConnections.append(connect(chat, &Chat::ViewModel::shouldScrollToBottomChanged, this,
                                         [this] { scrollChatToEnd(0); }));
    }
    // Runs without a chat too, as the composer then has to leave its streaming state and lose its
    // badge.
    bindComposer();
    refreshMessages();
}

void MainView::rebuild()
{
    const bool expanded = isExpanded();
    // While the panel is opening the messenger belongs to the delayed call in beginExpanding, and
    // showing it here would spoil its fade.
    if (!expanded || m_showMessenger)
        Motion::fadeVisible(m_messenger, expanded, 0);
    static_cast<CopilotButton *>(m_toggle)->setGlyph(expanded ? Glyph::collapse : Glyph::expand);
    m_toggle->setVisible(expanded);
    m_toggle->setToolTip(localized(expanded ? QStringLiteral("copilot.collapse") : QStringLiteral("copilot.expand")));
    refreshHeader();
    refreshTabs();
    refreshMessages();
    refreshGlow();
}

// Brings the whole header in line with the state, from the clock to the logo's tooltip. It runs
// often and from many places, so it holds no state besides m_controlsRevealed and can be called
// again without harm.
void MainView::refreshHeader()
{
    const double duration = m_viewModel ? m_viewModel->recordingDuration().value_or(0) : 0;
    m_duration->setText(clockString(duration));
    m_duration->setProperty("width", collapsedContentWidth());
    const bool muted = m_controls && m_controls->isMuted();
    static_cast<CopilotButton *>(m_mute)->setGlyph(muted ? Glyph::micOff : Glyph::mic);
    const QString muteText = localized(muted ? QStringLiteral("copilot.unmute") : QStringLiteral("copilot.mute"));
    m_mute->setToolTip(muteText);
    m_mute->setAccessibleName(muteText);
    const bool expanded = isExpanded();
    m_mutedBadge->setVisible(muted && expanded);
    // Without a chat the badge keeps the engine it showed last.
    if (Chat::CopilotViewModel *chat = m_viewModel ? m_viewModel->copilotChatModel() : nullptr)
        static_cast<copilotmainview_pickers::ModelBadge *>(m_modelButton)->setEngine(chat->selectedAiProvider());
    // The pill holds the logo and the clock; once widened under the pointer it shows the meeting's
    // prep-notes launcher (when it has a note), mute and stop; expanded, the pin joins them.
    const bool revealed = !expanded && m_isHoverExpanded;
    const bool live = m_viewModel && !m_viewModel->status().isIdle();
    // The launcher needs all three: the widened pill, a recording in progress and a meeting with a
    // prep note. In the expanded panel the prep tab takes its place.
    const bool launcher = revealed && live && m_hasPrepNote;
    // Revealed under the pointer, the compact controls fade in over 0.25 s; they vanish at once
    // when the pointer leaves, and the panel's own stages show and hide them at once.
    const double controlsFade = revealed && !m_controlsRevealed && !expanded ? logoSwapSeconds : 0;
    // Updated after the fade time has been worked out, since that depends on whether the controls
    // were already revealed. A second refresh in the same state gets a time of 0.
    m_controlsRevealed = revealed;
    Motion::fadeVisible(m_prepLauncher, launcher, controlsFade);
    Motion::fadeVisible(m_prepSeparator, launcher, controlsFade);
    const bool prepOpen = m_prepWindowVisible && m_prepWindowVisible();
    static_cast<CopilotButton *>(m_prepLauncher)->setRole(ColorToken::surfaceSecondary, prepOpen ? ColorToken::accent : ColorToken::text);
    m_pin->setVisible(expanded);
    if (m_debugIcon)
        m_debugIcon->setVisible(expanded);
    // Follows the pin's visibility, as the shortcut belongs to the view and would otherwise work
    // in the pill.
    m_pinShortcut->setEnabled(expanded);
    static_cast<CopilotButton *>(m_pin)->setGlyph(m_pinned ? Glyph::pinned : Glyph::pin);
    const QString pinText = localized(m_pinned ? QStringLiteral("copilot.unpin") : QStringLiteral("copilot.pin"));
    m_pin->setToolTip(pinText);
    m_pin->setAccessibleName(pinText);
    Motion::fadeVisible(m_mute, expanded || revealed, controlsFade);
    Motion::fadeVisible(m_stop, expanded || revealed, controlsFade);
    // The bubble tells that the widened pill opens the chat. This change between the two glyphs is
    // the one that CopilotButton cross-fades.
    static_cast<CopilotButton *>(m_logo)->setGlyph(revealed ? Glyph::bubble : Glyph::logo);
    static_cast<CopilotButton *>(m_logo)->setBadgeDot(m_viewModel && !m_viewModel->seenChatNotifications());
    // While the meeting application's participants are read, the logo says from which.
    const std::optional<QString> &reading = SpeakerNamesLiveStatus::shared().readingAppName();
    static_cast<CopilotButton *>(m_logo)->setSpeakerNamesBadge(reading.has_value());
    m_logo->setToolTip(reading ? localized(QStringLiteral("speaker_names.reading")).arg(*reading) : QString());
}

void MainView::copyRecordingId()
{
    if (m_viewModel && m_viewModel->recordingId())
        copyToClipboard(*m_viewModel->recordingId());
}

void MainView::refreshTabs()
{
    const auto &tabs = NotchTabs::allCases();
    const QList<NotchTab> offered = availableModes();
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        auto *button = static_cast<ModeTab *>(m_tabButtons[i]);
        // The button's index is the mode's index in allCases. The easing time is 0 unless
        // selectMode has set it for this call.
        button->setSelected(tabs[size_t(i)] == m_tab, m_tabLookSeconds);
        button->setCount(tabCount(tabs[size_t(i)]));
        // Hides the prep tab for a meeting without a note. The button itself remains, so the
        // indices stay aligned.
        button->setVisible(offered.contains(tabs[size_t(i)]));
    }
    m_inputBar->setPlaceholder(localized(m_tab == NotchTab::ask ? QStringLiteral("copilot.placeholder.ask_ai")
                                                 : m_tab == NotchTab::notes
                                                 ? QStringLiteral("copilot.placeholder.note_taker")
                                                 : QStringLiteral("copilot.placeholder.prep")));
    // The prep tab shows the meeting's note and has no composer.
    composer()->setReadOnly(m_tab == NotchTab::prep);
    m_inputBar->setVisible(m_tab != NotchTab::prep);
}

void MainView::clearList()
{
    // The keyed rows go first, then what else is in the layout: stretches, the empty state or the
    // checklist.
    m_messageRows->clear();
    clearLayoutLater(m_listLayout);
    // The next messages count as an opening: they appear without a fade and the list starts at its
    // end.
    m_listHoldsMessages = false;
}

// Fills the list with one of three contents: the lines of the prep note, the empty state or the
// messages. The first two are built anew each time, while message rows are compared by key and
// kept where they still fit. followEnd asks for a jump to the end when messages are shown.
void MainView::refreshMessages(bool followEnd)
{
    // The folded panel holds no rows at all; rebuild fills the list again when it opens.
    if (!isExpanded()) {
        clearList();
        return;
    }
    QList<Chat::ChatMessagePtr> shown;
    if (m_tab != NotchTab::prep) {
        if (Chat::CopilotViewModel *chat = m_viewModel ? m_viewModel->copilotChatModel() : nullptr)
            shown = visibleMessages(chat->messages(), NotchHost::modeId(m_tab));
    }
    // The prep note's rows: its checklist items and lines with something written on them.
    const QList<NotchPrepLine> lines
            = m_tab == NotchTab::prep && m_prepNote ? NotchPrepMapping::lines(*m_prepNote) : QList<NotchPrepLine>();
    if (!lines.isEmpty()) {
        clearList();
        for (int index = 0; index < lines.size(); ++index) {
            const NotchPrepLine &line = lines.at(index);
            const QString text = line.attributedText().string();
            QWidget *row = nullptr;
            if (line.isItem()) {
                // The meeting's checklist: a tick is saved to the meeting's prep note.
                auto *box = new QCheckBox(text, m_list);
                // The tick is part of the note's text, so it is read from the parsed line and the
                // box is just its picture. Reading the variant as an item is allowed because
                // isItem was tested before.
                const bool done = std::get<NotchPrepItem>(line.value).done;
                box->setChecked(done);
                // A ticked item is muted and struck through.
                QFont font = appFont(13, QFont::Normal);
                font.setStrikeOut(done);
                box->setFont(font);
                box->setProperty("prepItemDone", done);
                // The item's identifier is its number as text, and togglingChecklistItem expects
                // it as an integer.
                const int item = std::get<NotchPrepItem>(line.value).id.toInt();
                connect(box, &QCheckBox::clicked, this, [this, item] { togglePrepItem(item); });
                row = box;
            } else {
                auto *label = new QLabel(m_list);
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap(true);
                label->setFont(appFont(13, QFont::Normal));
                label->setText(text);
                row = label;
            }
            QPalette palette = row->palette();
            palette.setColor(
                    QPalette::WindowText,
                    paletteColor(row->property("prepItemDone").toBool() ? ColorToken::textMuted : ColorToken::text));
            row->setPalette(palette);
            m_listLayout->addWidget(row);
        }
        m_listLayout->addSpacing(4);
        // The way to the full notes stands under the last line and scrolls with the list.
        m_listLayout->addWidget(makePrepNotesButton(false), 0, Qt::AlignLeft);
    } else if (shown.isEmpty()) {
        clearList();
        // The mode's title over what it is for, centred in the list.
        const bool prep = m_tab == NotchTab::prep;
        auto *empty = new QWidget(m_list);
        empty->setObjectName(QStringLiteral("copilotEmptyState"));
        auto *stack = new QVBoxLayout(empty);
        stack->setContentsMargins(8, 8, 8, 8);
        stack->setSpacing(12);
        // Returns the label so that the caller can adjust what differs, such as the width or the
        // wrapping, after the common settings have been made.
        const auto addText = [&](const QString &text, const QFont &font, ColorToken colour) {
            auto *label = new QLabel(text, empty);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignCenter);
            label->setFont(font);
            label->setMaximumWidth(240);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, paletteColor(colour));
            label->setPalette(palette);
            stack->addWidget(label, 0, Qt::AlignHCenter);
            return label;
        };
        if (prep) {
            // No prep note yet: what the tab is for, and the way to the meeting's prep notes.
            stack->setSpacing(10);
            stack->setContentsMargins(0, 24, 0, 0);
            addText(localized(QStringLiteral("copilot.tab.prep.hint")), appFont(12, QFont::Normal),
                    ColorToken::textMuted)
                    ->setMaximumWidth(QWIDGETSIZE_MAX);
            stack->addWidget(makePrepNotesButton(true), 0, Qt::AlignHCenter);
        } else {
            const bool ask = m_tab == NotchTab::ask;
            QLabel *title = addText(localized(ask ? QStringLiteral("copilot.mode.ask_ai.title")
                                                  : QStringLiteral("copilot.mode.note_taker.title")),
                                    appFont(22, QFont::Bold), ColorToken::text);
            title->setObjectName(QStringLiteral("copilotEmptyTitle"));
            // The title stays on one line, while the description below it may wrap.
            title->setWordWrap(false);
            QLabel *subtitle = addText(localized(ask ? QStringLiteral("copilot.mode.ask_ai.description")
                                                     : QStringLiteral("copilot.mode.note_taker.description")),
                                       appFont(12, QFont::Normal), ColorToken::textMuted);
            subtitle->setObjectName(QStringLiteral("copilotEmptySubtitle"));
            // At most 240 points wide, wrapping below that.
            subtitle->setFixedWidth(std::min(240, subtitle->fontMetrics().horizontalAdvance(subtitle->text()) + 2));
            // The wrapped text needs its height for exactly this width; without a minimum the
            // layout could give the label fewer lines than it has. It has to follow the line that
            // fixes the width.
            subtitle->setMinimumHeight(subtitle->heightForWidth(subtitle->width()));
        }
        // Equal stretches above and below keep the block in the vertical middle.
        m_listLayout->addStretch(1);
        m_listLayout->addWidget(empty);
        m_listLayout->addStretch(1);
    } else {
        // The messages the list opens with are there at once.
        const bool opening = !m_listHoldsMessages;
        // Another content may still be in the layout, so it is emptied once. The stretch on top
        // then pushes a short chat down to the composer, and the flag keeps later refreshes from
        // repeating this.
        if (opening) {
            clearList();
            m_listLayout->addStretch(1);
            m_listHoldsMessages = true;
        }
        // A message keeps its row while it is the same message (its text follows it as it
        // streams); later rows come and go with a fade, ease-in-out over 0.12 s.
        QList<KeyedRows::Row> rows;
        QSet<QString> keys;
        for (const Chat::ChatMessagePtr &message : shown) {
            QString key = message->id();
            // Keys have to be unique among the rows. Three messages with the identifier a get a,
            // a+ and a++, and keep them from one refresh to the next as long as their order stays
            // the same.
            while (keys.contains(key))
                key += u'+';
            keys.insert(key);
            // The answer's chips are part of its row: new chips draw the row again.
            QString drawn = QString::number(quintptr(message.get()));
            // What was drawn is described by the message's address and the title and metadata of
            // its chips. The message's text is not part of it, since a streaming bubble follows
            // that by itself and must not be replaced with each word.
            const std::optional<QList<Chat::Button>> buttons = chipButtons(message);
            if (buttons) {
                for (const Chat::Button &button : *buttons)
                    drawn += u'\n' + button.title + u'\t' + button.metadata.value_or(QString());
            }
            rows.append(
                    {.key = key,
                     .make =
                             [this, message, drawn, withChips = buttons.has_value()] {
                                 QWidget *bubble
                                         = makeBubble(message, withChips ? makeChips(message) : nullptr, m_list);
                                 // Stored on the row itself, where isCurrent finds it at the next
                                 // refresh; a difference means that the row is to be made again.
                                 bubble->setProperty("drawnMessage", drawn);
                                 return bubble;
                             },
                     .isCurrent = [drawn](QWidget *row) { return row->property("drawnMessage").toString() == drawn; }});
        }
        // The rows are built through the make functions above, so the comparison decides which
        // bubbles are created. On opening the fade is 0, as a whole chat fading in would be
        // restless.
        m_messageRows->apply(rows, opening ? 0.0 : 0.12, QEasingCurve::InOutQuad);
        // The list opens at its end, and a message growing as it streams keeps it there at once.
        if (opening || followEnd)
            m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
        return;
    }
    m_listLayout->addStretch(1);
    m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
}

// Filters by mode while keeping answers with their questions. Only a user's message carries a
// mode, so its verdict holds for what follows until the next one: with ask, answer, note and
// answer, the ask mode shows the first two. Messages before the first question, and questions
// without a mode, appear in each mode.
QList<Chat::ChatMessagePtr> MainView::visibleMessages(const QList<Chat::ChatMessagePtr> &messages, const QString &modeId)
{
    QList<Chat::ChatMessagePtr> shown;
    bool hiding = false;
    for (const Chat::ChatMessagePtr &message : messages) {
        // Skipped before the mode is looked at, so a system message neither appears nor changes
        // the verdict.
        if (message->messageType() == Chat::MessageType::system)
            continue;
        if (const auto *user = dynamic_cast<const Chat::UserMessage *>(message.get())) {
            hiding = user->modeId() && *user->modeId() != modeId;
            if (!hiding)
                shown.append(message);
            continue;
        }
        if (!hiding)
            shown.append(message);
    }
    return shown;
}

// The buttons an answer offers, none for other messages. Current commands take precedence, and the
// additional data is consulted when there are none at all; a list that is present but empty
// therefore ends as no chips without that second look.
std::optional<QList<Chat::Button>> MainView::chipButtons(const Chat::ChatMessagePtr &message)
{
    if (message->messageType() != Chat::MessageType::assistant)
        return std::nullopt;
    std::optional<QList<Chat::Button>> buttons = message->currentCommands();
    if (!buttons) {
        if (const std::optional<Chat::MessageData> data = message->additionalData())
            buttons = data->buttons;
    }
    if (!buttons || buttons->isEmpty())
        return std::nullopt;
    return buttons;
}

QWidget *MainView::makeChips(const Chat::ChatMessagePtr &message)
{
    const std::optional<QList<Chat::Button>> buttons = chipButtons(message);
    if (!buttons)
        return nullptr;
    // The list is a parent for the moment; the bubble takes the chips over or deletes them.
    auto *chips = new QWidget(m_list);
    auto *flow = new NotchFlowLayout(8, chips);
    flow->setContentsMargins(4, 0, 4, 0);
    for (const Chat::Button &button : *buttons) {
        auto *chip = new FilledChip(button, chips);
        chip->setObjectName(QStringLiteral("copilotChip"));
        // The metadata tells what the chip stands for. A link is left out, so its chip shows the
        // title alone.
        if (button.metadata && button.kind != Chat::Button::Kind::link)
            chip->setToolTip(*button.metadata);
        QPointer<ViewModel> model(m_viewModel);
        // Button and message are copied into the handler, so it works with what the chip showed
        // even if the message gets other buttons later.
        connect(chip, &QPushButton::clicked, this, [model, button, message] {
            if (model)
                model->handleButton(button, message);
        });
        flow->addWidget(chip);
    }
    return chips;
}

// Changes the Markdown of the note and lets everything follow from it. An item that cannot be
// found leaves note and list as they are. The new text is stored before the signal, so a receiver
// that asks back finds the same state.
void MainView::togglePrepItem(int itemIndex)
{
    if (!m_prepNote)
        return;
    const std::optional<QString> toggled = togglingChecklistItem(*m_prepNote, itemIndex);
    if (!toggled)
        return;
    m_prepNote = *toggled;
    Q_EMIT prepNoteEdited(*m_prepNote);
    // Draws the checklist again, which gives the item its struck-through look; the box that was
    // clicked is replaced with the others.
    refreshMessages();
}

// Puts the colours of the present theme into the widgets that keep them in a palette. Those that
// look them up while painting need nothing from here.
void MainView::applyColours()
{
    const auto ink = [](QWidget *widget, ColorToken token) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, paletteColor(token));
        palette.setColor(QPalette::Text, paletteColor(token));
        palette.setColor(QPalette::PlaceholderText, paletteColor(ColorToken::textTertiary));
        palette.setColor(QPalette::Base, paletteColor(ColorToken::surfaceSecondary));
        widget->setPalette(palette);
    };
    ink(m_duration, ColorToken::text);
    ink(m_mutedBadge, ColorToken::warning);
    ink(m_notice, ColorToken::danger);
    m_inputBar->setInputColours(paletteColor(ColorToken::surfaceSecondary), paletteColor(ColorToken::text));
    QPalette separator = m_prepSeparator->palette();
    separator.setColor(QPalette::Window, paletteColor(ColorToken::accent, 0.5));
    m_prepSeparator->setPalette(separator);
    for (QLabel *label : m_prompt->findChildren<QLabel *>())
        ink(label, label->objectName() == QLatin1String("promptTitle") ? ColorToken::text : ColorToken::textMuted);
    // The icons of the chips are images already rendered in a colour, so a new theme requires new
    // chips.
    refreshCommandsPanel();
}

void MainView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = cornerRadius();
    QPainterPath shape;
    // Half a pixel inside for a sharp border, and a radius of at most half the height, which turns
    // the low collapsed panel into a pill.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), std::min(radius, height() / 2.0),
                         std::min(radius, height() / 2.0));
    painter.fillPath(shape, paletteColor(ColorToken::surface));
    painter.setPen(QPen(paletteColor(ColorToken::border), 1));
    painter.drawPath(shape);
    if (m_prompt->isVisible())
        painter.fillPath(shape, paletteColor(ColorToken::surface, 0.96));
}



void MainView::setTemplates(const QList<Authorized::Template> &templates, const std::optional<HelperCalendarEvent> &event)
{
    m_templates = templates;
    // Worked out once for the meeting at hand; the settings picker reads the result when it opens.
    m_lockedTemplateId = lockedTemplateId(templates, event);
}

std::optional<QString> MainView::lockedTemplateId(const QList<Authorized::Template> &templates,
                                                  const std::optional<HelperCalendarEvent> &event)
{
    if (!event)
        return std::nullopt;
    // A meeting of a series is looked up by the series, so a template tied to it holds for each
    // occurrence. A single meeting has no such identifier and uses its own.
    const QString key = event->recurringEventIdentifier.value_or(event->eventIdentifier);
    for (const Authorized::Template &item : templates) {
        // The first template that lists the event wins, in the order they were given.
        if (item.eventIds.contains(key))
            return item.id;
    }
    return std::nullopt;
}

// Builds the menu for template and language. Each row brings two functions, one telling whether it
// is chosen and one choosing it, and after a choice all rows are asked again. The view model is
// held by a guarded pointer, as the menu can outlast it.
QMenu *MainView::settingsPicker()
{
    using namespace copilotmainview_pickers;
    // A menu left from an earlier click is given up first, so there is one picker at a time; the
    // model picker shares the same member.
    if (m_picker)
        m_picker->deleteLater();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("copilotSettingsPicker"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setContentsMargins(5, 5, 5, 5);
    m_picker = menu;
    constexpr int width = 206;
    const QString rowName = QStringLiteral("copilotSettingsRow");
    menu->addSection(localized(QStringLiteral("copilot.settings.template")));
    const bool locked = m_lockedTemplateId.has_value();
    QPointer<ViewModel> model(m_viewModel);
    // Which row is chosen is read from the view model each time: a choice keeps the picker open
    // and moves the check mark.
    struct Row
    {
        QWidgetAction *action;
        std::function<bool()> chosen;
        std::function<void()> choose;
    };
    QList<Row> rows;
    QWidgetAction *fallback
            = addMenuRow(menu,
                         {.emoji = QStringLiteral("📝"),
                          .title = localized(QStringLiteral("copilot.config.default_template")),
                          .subtitle = locked ? localized(QStringLiteral("copilot.config.default_template.event_locked"))
                                             : QString()},
                         width, rowName);
    // The event decides the template here, so falling back to the default is not offered; the
    // subtitle tells why.
    fallback->setEnabled(!locked);
    // The default counts as chosen when neither the user nor the event has named a template.
    rows.append({fallback, [model, locked] { return model && !model->selectedTemplateId() && !locked; },
                 [model] {
                     if (model)
                         model->selectTemplate(std::nullopt, std::nullopt);
                 }});
    const std::optional<QString> lockedId = m_lockedTemplateId;
    for (const Authorized::Template &item : std::as_const(m_templates)) {
        QWidgetAction *action = addMenuRow(menu, {.emoji = TemplateKindDisplay::emoji(item.kind), .title = item.name},
                                           width, rowName);
        rows.append({action,
                     [model, lockedId, id = item.id] {
                         if (!model)
                             return false;
                         const std::optional<QString> selected = model->selectedTemplateId();
                         // The user's own choice outranks the event's template, which is marked as
                         // long as nothing was chosen. So with a lock on A and a choice of B, just
                         // B has the mark.
                         return (selected && selected == id) || (!selected && lockedId && lockedId == id);
                     },
                     [model, id = item.id, name = item.name] {
                         if (model)
                             model->selectTemplate(id, name);
                     }});
    }
    menu->addSection(localized(QStringLiteral("copilot.settings.language")));
    for (const ApiLang lang : pickerOptions()) {
        const QString title = lang == ApiLang::unknown ? localized(QStringLiteral("copilot.config.auto_language"))
                                                       : murvane::title(lang);
        QWidgetAction *action = addMenuRow(menu, {.emoji = emoji(lang), .title = title}, width, rowName);
        rows.append({action,
                     [model, lang] {
                         if (!model)
                             return false;
                         const std::optional<ApiLang> language = model->selectedLanguage();
                         // Automatic is kept in the view model as no language, and the row for
                         // unknown stands for it. The row therefore matches both forms, and
                         // choosing it stores none.
                         return language == lang || (lang == ApiLang::unknown && !language);
                     },
                     [model, lang] {
                         if (model)
                             model->setSelectedLanguage(lang == ApiLang::unknown ? std::nullopt : std::optional(lang));
                     }});
    }
    // A click chooses and keeps the picker open, the check mark moved; the keyboard's Return
    // chooses through the action, which closes it.
    const auto choose = [rows](const std::function<void()> &change) {
        // The change is made first and then all rows are asked, because a choice in one row takes
        // the mark from another. The list was copied into this function when it was complete.
        change();
        for (const Row &each : rows) {
            each.action->setChecked(each.chosen());
            // The row paints the mark itself, so it has to be told that its action has changed.
            each.action->defaultWidget()->update();
        }
    };
    for (const Row &row : std::as_const(rows)) {
        row.action->setChecked(row.chosen());
        static_cast<MenuRow *>(row.action->defaultWidget())->setChoose([choose, change = row.choose] {
            choose(change);
        });
        // Triggering a checkable action flips its state, which would take the mark off a row
        // already chosen; asking all rows again puts it right.
        connect(row.action, &QAction::triggered, menu, [choose, change = row.choose] { choose(change); });
    }
    return menu;
}

QMenu *MainView::modelPicker()
{
    using namespace copilotmainview_pickers;
    if (m_picker)
        m_picker->deleteLater();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("copilotModelPicker"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setContentsMargins(5, 5, 5, 5);
    m_picker = menu;
    Chat::CopilotViewModel *chat = m_viewModel ? m_viewModel->copilotChatModel() : nullptr;
    // One row per engine, each led by its logo.
    for (const Authorized::AIEngine engine : ClientSettings::supportedAIProviders()) {
        QWidgetAction *action
                = addMenuRow(menu, {.icon = engineLogo(engine, 14, devicePixelRatioF()), .title = providerName(engine)},
                             196, QStringLiteral("copilotModelRow"));
        // Set once when the menu is built. Unlike the settings picker this one closes with the
        // choice, so the marks need not move.
        action->setChecked(chat && chat->selectedAiProvider() == engine);
        connect(action, &QAction::triggered, this, [this, engine] { selectAIProvider(engine); });
    }
    // The badge is highlighted while its picker shows.
    auto *badge = static_cast<ModelBadge *>(m_modelButton);
    // The menu is shown after this method returns, so the badge is connected in time to hear of
    // it.
    connect(menu, &QMenu::aboutToShow, badge, [badge] { badge->setOpen(true); });
    connect(menu, &QMenu::aboutToHide, badge, [badge] { badge->setOpen(false); });
    return menu;
}

void MainView::selectAIProvider(Authorized::AIEngine engine)
{
    if (Chat::CopilotViewModel *chat = m_viewModel ? m_viewModel->copilotChatModel() : nullptr)
        chat->setSelectedAiProvider(engine);
    // A click on a row triggers its action directly and does not close the menu by itself.
    if (m_picker)
        m_picker->close();
    AnalyticsTracker::trackEvent(AnalyticsEvent(
            QStringLiteral("app_chat"),
            {{QStringLiteral("meta.info"), QStringLiteral("Select AI Model")},
             {QStringLiteral("meta.introduced_in"), QStringLiteral("3.1.0")},
             {QStringLiteral("feature"), QStringLiteral("chat_mode")},
             {QStringLiteral("screen"), QStringLiteral("copilot")},
             {QStringLiteral("placement"), QStringLiteral("copilot")},
             {QStringLiteral("action"), QStringLiteral("select")},
             {QStringLiteral("metadata"), copilotmainview_pickers::providerName(engine)}}));
    // Puts the logo and the name of the new engine on the badge.
    refreshHeader();
}

void MainView::refreshGlow()
{
    if (!m_glow || !m_viewModel)
        return;
    // A window the desktop does not show (minimised, on another desktop, covered) is not exposed.
    QWindow *handle = window()->windowHandle();
    // A window without a native handle, or one that is not shown, is not taken for covered; the
    // exposed state says something useful just for a visible window.
    const bool occluded = handle && window()->isVisible() && !handle->isExposed();
    const Status status = m_viewModel->status();
    m_glow->setGlow(GradientGlow::cornerRadius(status), GradientGlow::isShown(status, m_isHovering, occluded));
    m_glow->setGeometry(rect());
    // Lies above the other children so that they do not cover the ring. It lets mouse events
    // through, so the buttons below it remain usable.
    m_glow->raise();
}

// The one place where the pointer's coming and going takes effect. Entering stops a waiting fold
// and starts to widen the pill; leaving narrows it at once, or lets an open panel fold after a
// delay.
void MainView::setHovering(bool hovering)
{
    if (hovering == m_isHovering)
        return;
    m_isHovering = hovering;
    refreshGlow();
    if (hovering) {
        cancelWork(m_hoverCollapseWork);
        // Asked once on entering and kept for the stay, so the launcher does not appear or vanish
        // under the pointer.
        m_hasPrepNote = m_hasPrepNoteSource && m_hasPrepNoteSource();
        scheduleHoverExpand();
        return;
    }
    cancelWork(m_hoverExpandWork);
    const bool expanded = isExpanded();
    if (!expanded) {
        setHoverExpanded(false);
        setPillWidth(collapsedContentWidth());
    }
    // An open panel stays while it is pinned, while one of its menus is open or while the prompt
    // waits for an answer.
    if (expanded && !m_pinned && !isPickerOpen() && !isShowingStopPrompt()) {
        QPointer<ViewModel> model(m_viewModel);
        m_hoverCollapseWork = Scheduler::shared().schedule(
                hoverCollapseDelay,
                [this, model] {
                    m_hoverCollapseWork = 0;
                    // toggleViewMode works in both directions, so if the panel was folded
                    // meanwhile an unchecked call would open it again.
                    if (model && model->status() == Status::live(ViewMode::expanded))
                        model->toggleViewMode();
                },
                this);
    }
}

void MainView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void MainView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void MainView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ensureAvailableMode();
    // Shown while already open: the messenger is there at once.
    if (isExpanded() && !m_showMessenger) {
        // Ends an opening that was under way, whose delayed calls then find nothing to do, and
        // gives the header its full opacity back.
        m_isExpandingPanel = false;
        m_showMessenger = true;
        Motion::fade(m_header, 1, 0);
        Motion::fadeVisible(m_messenger, true, 0);
    }
    m_reportsTags = true;
    updateCopilotErrorTags();
    // A request made before the panel was shown asks now.
    presentPendingShortStop();
    // Exposure is reported to the native window and not to this widget, hence the filter. The mark
    // on the handle keeps it from being set up again at each showing, and a new handle carries no
    // mark and is watched afresh.
    if (QWindow *handle = window()->windowHandle(); handle && !handle->property("copilotGlowWatched").toBool()) {
        handle->setProperty("copilotGlowWatched", true);
        handle->installEventFilter(this);
    }
    refreshGlow();
}

void MainView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous event comes from the window system, for instance on minimising; the copilot
    // then still counts as shown and its tags remain.
    if (!event->spontaneous() && m_reportsTags) {
        m_reportsTags = false;
        clearCopilotErrorTags();
    }
}

bool MainView::eventFilter(QObject *watched, QEvent *event)
{
    // The refresh is queued because the window has not yet taken in the event while the filter
    // runs; afterwards isExposed gives the new answer. The event itself is passed on unchanged.
    if (event->type() == QEvent::Expose && watched == window()->windowHandle())
        QMetaObject::invokeMethod(this, [this] { refreshGlow(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void MainView::mousePressEvent(QMouseEvent *event)
{
    // The header band moves the panel.
    if (event->button() == Qt::LeftButton && event->position().y() < headerHeight) {
        Q_EMIT dragRequested();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MainView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyColours();
        // The bubbles carry their colours from the time they were made, and a refresh alone would
        // keep them, as neither message nor chips have changed. Emptying the list first forces new
        // ones.
        clearList();
        refreshMessages();
    }
    QWidget::changeEvent(event);
}

void MainView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshGlow();
    if (m_prompt->isVisible())
        placeStopPrompt();
}

// The 80 are the overlay's side margins of 40 each: a panel 400 wide gives a card of 320, one of
// 500 reaches the limit of 360, and below 80 the width stays at 0 instead of turning negative.
void MainView::placeStopPrompt()
{
    // The card is as wide as the panel allows, up to its limit, centred both ways.
    if (auto *card = m_prompt->findChild<QWidget *>(QStringLiteral("stopPromptCard")))
        card->setFixedWidth(std::clamp(width() - 80, 0, 360));
    m_prompt->setGeometry(rect());
}

} // namespace murvane::Copilot
