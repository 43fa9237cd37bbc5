// The open island's assistant panel. Every outside text is plain, except answers, which are built
// from our Markdown parser's runs (never from HTML) and open only web links.
#include "MurvaneUI/Notch/NotchExpandedPanel.h"
#include "MurvaneUI/Controls/AccessibilityRole.h"
#include "MurvaneUI/Extensions/PlainText.h"

#include "MurvaneUI/Notch/NotchControls.h"
#include "MurvaneUI/Notch/NotchFlowLayout.h"
#include "MurvaneUI/Notch/NotchTheme.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneExtensions/Markdown.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace murvane {

namespace Pal = NotchTheme::Palette;
using NotchTheme::Typeface::ui;

namespace {

// Draws its row `progress` (0 … 1) of the way up from its own bottom edge, as transparent as it is
// still out.
class PanelRiseEffect final : public QGraphicsEffect
{
public:
    using QGraphicsEffect::QGraphicsEffect;
    // Clamped because draw uses the value both as an opacity and as a share of the row's height.
    // The update() call asks for the repaint, so callers such as paintRowsArrival only have to
    // hand over the tween's value.
    void setProgress(double progress)
    {
        m_progress = std::clamp(progress, 0.0, 1.0);
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        // A row that has fully arrived is drawn straight through, without the detour over a
        // picture. The effect therefore may stay on its row after the arrival has ended.
        if (m_progress >= 1) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        // The call also fills in `offset`, the place of the picture in the row's own coordinates.
        // Drawing without it would put the picture at the origin instead of where the row stands.
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
        painter->save();
        painter->setOpacity(painter->opacity() * m_progress);
        // The missing share of the height is added downwards. At progress 0.25 a row 60 high is
        // drawn 45 lower at a quarter of its opacity; at 0.75 it is 15 lower at three quarters.
        painter->drawPixmap(QPointF(offset) + QPointF(0, (1 - m_progress) * boundingRect().height()), picture);
        painter->restore();
    }

private:
    // Starts at 1, so an effect whose progress has not been set yet shows its row unchanged.
    double m_progress = 1;
};

// The id of the message or note a row of the ask or notes list shows.
constexpr const char *rowIdProperty = "notchRowId";

// The row as it is seen, drawn on nothing: the rows have no background of their own.
QPixmap rowPicture(QWidget *row)
{
    // The picture holds device pixels but measures in logical ones. A 500 by 40 row at a ratio of
    // 2 gives 1000 by 80 pixels that still cover 500 by 40, so the picture stays sharp and lands
    // exactly over the place of the row.
    QPixmap picture(row->size() * row->devicePixelRatioF());
    picture.setDevicePixelRatio(row->devicePixelRatioF());
    picture.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background that render() would otherwise paint,
    // which keeps the transparent fill visible between the row's parts.
    row->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

// A picture of a row on its way out, over `parent` at `place`: it takes no clicks and carries the
// opacity effect its fade drives.
QWidget *leavingPicture(QWidget *parent, const QString &name, const QPixmap &picture, const QRect &place)
{
    // The label belongs to `parent` but joins no layout, so a rebuild of the list neither moves
    // nor clears it. Whoever asks for it keeps the pointer and deletes the label once its fade has
    // ended.
    auto *leaving = new QLabel(parent);
    leaving->setObjectName(name);
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    leaving->setPixmap(picture);
    leaving->setGeometry(place);
    // The label takes ownership of the effect. paintThinkingExit and paintRowsExit find it again
    // through graphicsEffect(), so putting another kind of effect here would end the fade without
    // an error.
    leaving->setGraphicsEffect(new QGraphicsOpacityEffect(leaving));
    leaving->show();
    leaving->raise();
    return leaving;
}

// The constructor's top margin, pinRect, tabRects and paintEvent all work from these two values,
// so the painted header, its click areas and the list below move together when one is changed.
constexpr double panelHeaderTop = 2;
constexpr double panelHeaderHeight = 36;

QString panelColor(const QColor &color)
{
    // Qt's style sheets read an eight-digit colour with the alpha first, which is what HexArgb
    // writes: white at alpha 128 becomes #80ffffff. Opaque colours take the plain six digits.
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

// The island's own scroller for a scroll bar: the menus' thin light thumb over no track, never the
// desktop style's bar (light on the dark island whatever the desktop's theme).
QString scrollerStyleSheet()
{
    // The handle's side margins of 3 leave a thumb 3 wide in a bar of 9. The minimum height keeps
    // the thumb large enough to grab in a very long list, and the arrow buttons are given no
    // height so the track runs the whole length.
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: 9px; margin: 4px 0; border: none; }"
                          "QScrollBar::handle:vertical { background: %1; border-radius: 1px; margin: 0 3px;"
                          " min-height: 20px; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(panelColor(Pal::scrollerThumb));
}

// The bubble of a question: the buttons' hover fill, rounded by 14 at every corner but the bottom
// trailing one (4).
class NotchQuestionBubble : public QWidget
{
public:
    // The layout reparents `text` into the bubble. makeQuestion sizes the bubble by adding these
    // same margins to the text's size, so a change here has to be made there too, or the text is
    // cut or left loose.
    explicit NotchQuestionBubble(QWidget *text)
    {
        setObjectName(QStringLiteral("notchQuestionBubble"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // The small corner is on the trailing side, so it moves to the bottom left in a
        // right-to-left layout. Only the two bottom radii swap; the top corners are the same
        // either way.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double big = 14, small = 4;
        const double bottomRight = rtl ? big : small, bottomLeft = rtl ? small : big;
        QPainterPath path;
        path.moveTo(r.left() + big, r.top());
        path.lineTo(r.right() - big, r.top());
        // arcTo counts its angles counter-clockwise from three o'clock, so a start of 90 with a
        // sweep of -90 runs clockwise from the top of the corner to its right side. The other
        // corners go on from there with starts of 0, 270 and 180, which keeps the outline in one
        // direction.
        path.arcTo(QRectF(r.right() - 2 * big, r.top(), 2 * big, 2 * big), 90, -90);
        path.lineTo(r.right(), r.bottom() - bottomRight);
        path.arcTo(QRectF(r.right() - 2 * bottomRight, r.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight),
                   0, -90);
        path.lineTo(r.left() + bottomLeft, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
        path.lineTo(r.left(), r.top() + big);
        path.arcTo(QRectF(r.left(), r.top(), 2 * big, 2 * big), 180, -90);
        path.closeSubpath();
        painter.fillPath(path, Pal::buttonHover);
    }
};

// A checklist item of the prep tab: its box and text take the click together. The tick shown is the
// owner's (the checked state, read by assistive technology), so a click does not change it.
class NotchPrepItemButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves this function pure, so it has to exist. Nothing is drawn here because
    // the box and the text are child widgets that paint themselves.
    void paintEvent(QPaintEvent *) override {}
    // The base class flips a checkable button on a click. With this left empty, the state stays as
    // makePrepLine set it until the model reports the change and the row is built again.
    void nextCheckState() override {}
};

// The format is set before the text: a QLabel left at its automatic format guesses, and would
// render a text that looks like markup instead of showing it as written.
QLabel *panelLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(panelColor(color)));
    return label;
}

// An icon button of an answer's action row: faint, and lit on a hover. The rating the answer has is
// drawn blue on its fill and reads as selected to assistive technology; pressing it again is the
// model's to answer, so a click does not tick it.
class PanelIconButton : public QPushButton
{
public:
    // `ratingSelected` has three cases. Absent, as for the copy button, the button is not
    // checkable at all; false gives a checkable button at rest; true gives one that is checked,
    // blue and filled.
    PanelIconButton(NotchIconName icon, const QString &tooltip, std::optional<bool> ratingSelected = std::nullopt)
        : m_normal(NotchIcon::pixmap(icon, 12, ratingSelected.value_or(false) ? Pal::accent : Pal::textFaint, 2))
        , m_hover(NotchIcon::pixmap(icon, 12, ratingSelected.value_or(false) ? Pal::accent : Pal::text, 2))
    {
        const bool selected = ratingSelected.value_or(false);
        setFlat(true);
        setFixedSize(22, 22);
        setIcon(m_normal);
        setIconSize(QSize(12, 12));
        setToolTip(tooltip);
        setAccessibleName(tooltip);
        setCursor(Qt::PointingHandCursor);
        setCheckable(ratingSelected.has_value());
        setChecked(selected);
        // The style sheet empties the border and background in the hovered and pressed states as
        // well, so the only thing behind the icon is the fill that paintEvent draws.
        setStyleSheet(QStringLiteral("QPushButton, QPushButton:hover, QPushButton:pressed { border: none; background: transparent; }"));
        // Has to follow setChecked, because restFill reads the checked state. Taken earlier, the
        // chosen rating would start without its fill.
        m_fill = restFill();
    }

    // The fill at rest (the stored rating's, else none); a hover lights it with the buttons' fill.
    QColor restFill() const { return isChecked() ? Pal::buttonFill : QColor(Qt::transparent); }
    void setFill(const QColor &fill)
    {
        m_fill = fill;
        update();
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        setIcon(m_hover);
        QPushButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        setIcon(m_normal);
        QPushButton::leaveEvent(event);
    }
    // A click must not tick the button by itself. It reaches the model through the clicked signal,
    // and the ratings then reported rebuild the row with the new state.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *event) override
    {
        // The fill goes down first and the base class then puts the icon on top. The painter lives
        // only inside this block, so it has ended before the base class opens its own; two
        // painters cannot be active on one widget at a time.
        if (m_fill.alpha() > 0) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_fill);
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        QPushButton::paintEvent(event);
    }

private:
    QIcon m_normal;
    QIcon m_hover;
    QColor m_fill;
};

// Eases a button's fill to its hover colour as the pointer comes and back as it goes, 0.12 s
// ease-out, as the island's painted controls do (a style sheet's :hover rule can only switch): each
// frame hands the fill reached to `show`.
class PanelHoverFill : public QObject
{
public:
    using Show = std::function<void(const QColor &fill)>;
    // The object is a child of the button and so goes away with it, which is why callers need not
    // keep the pointer. `show` may hold the bare button pointer for the same reason.
    PanelHoverFill(QWidget *button, QColor rest, QColor hover, Show show, NotchScheduling *scheduler,
                   std::function<bool()> reduceMotion)
        : QObject(button)
        , m_rest(rest)
        , m_hover(hover)
        , m_show(std::move(show))
        , m_reduceMotion(std::move(reduceMotion))
    {
        m_look.attach(notchMonotonicSeconds, scheduler, [this] { apply(); });
        button->installEventFilter(this);
        // Hands over the resting fill right away. The chips depend on this call, since their whole
        // style sheet is set from `show` and they would have no look of their own until the first
        // hover.
        apply();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            // The second argument says whether to ease. Under reduced motion the tween goes
            // straight to its end, and the apply() that follows shows that end without waiting for
            // a frame.
            m_look.moveTo(event->type() == QEvent::Enter ? 1 : 0, !m_reduceMotion());
            apply();
        }
        // The events are only watched, not consumed, so the button still receives them;
        // PanelIconButton needs its own enter and leave events to swap its icon.
        return false;
    }

private:
    void apply()
    {
        const QColor fill = Motion::mixed(m_rest, m_hover, std::clamp(m_look.value(), 0.0, 1.0));
        // Frames that round to the same colour are dropped, because for a chip each call sets a
        // new style sheet, which is costly. `m_applied` starts as an invalid colour, so the first
        // call is not taken for a repeat.
        if (fill == m_applied)
            return;
        m_applied = fill;
        m_show(fill);
    }

    QColor m_rest;
    QColor m_hover;
    Show m_show;
    std::function<bool()> m_reduceMotion;
    NotchTween m_look{{0.12, {}}, 0};
    QColor m_applied;
};

// Empties a layout together with its nested layouts. takeAt returns null once nothing is left,
// which ends the loop; pure spacers match neither branch and are just deleted.
void panelClear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Out of sight at once: deletion waits for the event loop, which may be a while.
            widget->hide();
            // Without a parent the old widget no longer counts among the list's children while it
            // waits. It is deleted later rather than here because a rebuild can be set off by a
            // click on one of these very widgets, whose handler is then still running.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // For a nested layout the item is the layout itself, so its contents are cleared first and
        // the delete below then frees the empty layout.
        if (QLayout *child = item->layout())
            panelClear(child);
        delete item;
    }
}

} // namespace

// MARK: rich text

NotchRichText::NotchRichText(QWidget *parent) : AttributedTextView(OutsideLinkKind::webPage, parent) {}

// `font` has to be sized in pixels. For a font sized in points pixelSize() returns -1, and both
// the line spacing and the family for code would be worked out from that.
void NotchRichText::setAttributed(const AttributedString &text, const QFont &font, const QColor &color, double multiple,
                                  bool strikeOut)
{
    AttributedTextView::setAttributed(text,
                                      {.font = font,
                                       .color = color,
                                       .linkColor = Pal::accent,
                                       .lineSpacing = NotchLineHeight::extra(font.pixelSize(), multiple),
                                       .codeFamily = NotchTheme::Typeface::mono(font.pixelSize()).family(),
                                       .strikeOut = strikeOut});
}

// The plain counterpart of setAttributed: the text goes through setPlain, so no runs, code family
// or strike-through are involved, but an alignment can be given. The font must be sized in pixels
// here as well.
void NotchRichText::setSpacedPlain(const QString &text, const QFont &font, const QColor &color, double multiple,
                                   Qt::Alignment alignment)
{
    AttributedTextView::setPlain(text,
                                 {.font = font,
                                  .color = color,
                                  .linkColor = Pal::accent,
                                  .lineSpacing = NotchLineHeight::extra(font.pixelSize(), multiple),
                                  .alignment = alignment});
}

// MARK: panel

NotchExpandedPanel::NotchExpandedPanel(NotchModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_sendTint({0.15, {}}, 0)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    // The top margin comes to 2 + 36 + 27 = 65. The 27 below the header hold the hint line that
    // paintEvent draws: 8 of space, 15 of text and 4 before the list starts.
    column->setContentsMargins(12, int(panelHeaderTop + panelHeaderHeight + 27), 12, 12);
    column->setSpacing(0);
    m_sendTint.attach(notchMonotonicSeconds, model ? &model->scheduler() : nullptr, [this] { paintSendButton(); });
    // One tween per tab, indexed by the value of NotchTab. The active tab starts at 1, so the
    // first paint shows it selected without a fade. The frames ask for a repaint of the whole
    // panel, because the tabs are painted and not widgets.
    for (std::size_t i = 0; i < m_tabSelection.size(); ++i) {
        auto &selection = m_tabSelection[i];
        selection = std::make_unique<NotchTween>(NotchTween::Curve{0.15, {}}, model && int(model->activeTab()) == int(i) ? 1 : 0);
        selection->attach(notchMonotonicSeconds, model ? &model->scheduler() : nullptr, [this] { update(); });
    }
    m_commandsArrival.attach(notchMonotonicSeconds, model ? &model->scheduler() : nullptr, [this] { paintCommandsArrival(); });
    m_scrollTween.attach(notchMonotonicSeconds, model ? &model->scheduler() : nullptr, [this] { paintScroll(); });
    m_rowsArrival.attach(notchMonotonicSeconds, model ? &model->scheduler() : nullptr, [this] { paintRowsArrival(); });
    m_thinkingExit.attach(notchMonotonicSeconds, model ? &model->scheduler() : nullptr, [this] { paintThinkingExit(); });
    m_rowsExit.attach(notchMonotonicSeconds, model ? &model->scheduler() : nullptr, [this] { paintRowsExit(); });
    // The fade is tied to the panel and not to one row, as the thinking row is built anew with the
    // list. Each frame goes to whichever effect is current, if there is one.
    m_thinkingFade.attach(notchMonotonicSeconds, model ? &model->scheduler() : nullptr, [this] {
        if (m_thinkingEffect)
            m_thinkingEffect->setOpacity(m_thinkingFade.value());
    });

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the viewport, and with the horizontal bar off a long text has to
    // wrap instead of running out sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The child steps in the selector reach the scroll area, its viewport and the list. The rows
    // lie one level deeper and keep the backgrounds they set themselves.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->verticalScrollBar()->setStyleSheet(scrollerStyleSheet());
    m_list = new QWidget;
    m_list->setAttribute(Qt::WA_TranslucentBackground);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(6, 8, 6, 10);
    m_listLayout->setSpacing(14);
    m_scroll->setWidget(m_list);
    // The list is the only part with a stretch, so it gives up or takes the height as the banner,
    // the commands and the composer below it come, go or grow.
    column->addWidget(m_scroll, 1);

    // The offline banner: the mark and the notice at the leading edge on a faint amber, 8 above what
    // follows.
    m_offline = new QWidget(this);
    auto *offlineSlot = new QVBoxLayout(m_offline);
    // The gap of 8 lies inside m_offline, so hiding that one widget removes the banner and its
    // spacing together.
    offlineSlot->setContentsMargins(0, 0, 0, 8);
    auto *banner = new QWidget(m_offline);
    banner->setObjectName(QStringLiteral("notchOffline"));
    banner->setAttribute(Qt::WA_StyledBackground);
    QColor bannerFill = Pal::attention;
    bannerFill.setAlphaF(0.1);
    banner->setStyleSheet(
            QStringLiteral("#notchOffline { background: %1; border-radius: 8px; }").arg(panelColor(bannerFill)));
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(10, 7, 10, 7);
    bannerRow->setSpacing(8);
    auto *offlineMark = new QLabel(banner);
    offlineMark->setPixmap(NotchIcon::pixmap(NotchIconName::wifiOff, 12, Pal::attention, 2));
    bannerRow->addWidget(offlineMark, 0, Qt::AlignVCenter);
    m_offlineText = panelLabel(QString(), ui(12), Pal::attention, banner);
    bannerRow->addWidget(m_offlineText, 0, Qt::AlignVCenter);
    bannerRow->addStretch();
    offlineSlot->addWidget(banner);
    column->addWidget(m_offline);

    m_commands = new QWidget(this);
    m_commands->setObjectName(QStringLiteral("notchCommands"));
    m_commands->setAttribute(Qt::WA_TranslucentBackground);
    // Passing the widget installs the layout on it, and no pointer is kept: rebuildComposer and
    // paintCommandsArrival reach it through m_commands->layout().
    new NotchFlowLayout(6, m_commands);
    column->addWidget(m_commands);
    // The command list keeps 8 from the composer below it.
    m_commandsGap = new QWidget(this);
    // The gap is a widget of its own because the height of the command list is animated. It has to
    // be shown and hidden along with the list, or an empty strip stays above the composer.
    m_commandsGap->setFixedHeight(8);
    column->addWidget(m_commandsGap);

    m_composer = new QWidget(this);
    m_composer->setObjectName(QStringLiteral("notchComposer"));
    // The name in the selector limits the border and fill to the composer itself; a bare rule
    // would be inherited by the buttons and the field inside it.
    m_composer->setStyleSheet(QStringLiteral("#notchComposer { background: %1; border: 1px solid %2; border-radius: 14px; }")
                                      .arg(panelColor(Pal::fieldFill), panelColor(Pal::fieldStrokeStrong)));
    auto *row = new QHBoxLayout(m_composer);
    row->setContentsMargins(9, 7, 7, 7);
    row->setSpacing(8);
    auto *commandsButton = new NotchChevronButton(m_composer);
    m_commandsButton = commandsButton;
    connect(commandsButton, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->toggleCommands();
    });
    m_field = new QPlainTextEdit(m_composer);
    m_field->setFont(ui(13));
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The colours through the palette, not a style sheet: a style sheet's text colour gave the
    // placeholder that colour at half strength, too faint on the field, and in the light look the
    // desktop's placeholder colour; the island's dim text reads there.
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, Pal::text);
    fieldPalette.setColor(QPalette::PlaceholderText, Pal::textDim);
    m_field->setPalette(fieldPalette);
    m_field->viewport()->setAutoFillBackground(false);
    m_field->verticalScrollBar()->setStyleSheet(scrollerStyleSheet());
    // Equal limits hold the field at one line to begin with. The textChanged handler later
    // replaces both with a fixed height.
    m_field->setMinimumHeight(28);
    m_field->setMaximumHeight(28);
    // The filter sees the keys before the editor does, which is how Enter can send instead of
    // breaking the line.
    m_field->installEventFilter(this);
    auto *modelButton = new NotchChevronButton(m_composer);
    // Named for what it chooses: its title is the model chosen, or nothing yet.
    modelButton->setAccessibleName(m_model ? m_model->strings().aiModel : QString());
    m_modelButton = modelButton;
    connect(modelButton, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->toggleMenu(NotchModel::Menu::model);
    });
    auto *sendButton = new QPushButton(m_composer);
    sendButton->setFixedSize(30, 30);
    sendButton->setIcon(QIcon(NotchIcon::pixmap(NotchIconName::arrowUp, 15, Qt::white, 2)));
    sendButton->setIconSize(QSize(15, 15));
    sendButton->setCursor(Qt::PointingHandCursor);
    sendButton->setAccessibleName(m_model ? m_model->strings().send : QString());
    m_sendButton = sendButton;
    connect(sendButton, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->send();
    });
    // The row's parts are aligned to the bottom, so the buttons stay beside the last line while
    // the field grows upwards.
    row->addWidget(commandsButton, 0, Qt::AlignBottom);
    row->addWidget(m_field, 1, Qt::AlignBottom);
    row->addWidget(modelButton, 0, Qt::AlignBottom);
    row->addWidget(sendButton, 0, Qt::AlignBottom);
    column->addWidget(m_composer);

    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_model || m_updatingDraft)
            return;
        // setDraft can report a change that leads straight back to rebuildComposer. While the flag
        // is up, rebuildComposer does not write into the field, so typing does not reset the
        // cursor. The flag also stops this handler when rebuildComposer is the one that sets the
        // text.
        m_updatingDraft = true;
        m_model->setDraft(m_field->toPlainText());
        m_updatingDraft = false;
        // The field grows with its text, one to five lines.
        const int lines = std::clamp(int(m_field->document()->size().height()), 1, 5);
        // A QPlainTextEdit counts its document's height in lines, not in pixels, so `lines` is
        // multiplied by the line spacing here. With a spacing of 16, one line gives 28, three give
        // 60, and five or more give 92.
        const int height = std::max(28, lines * m_field->fontMetrics().lineSpacing() + 12);
        m_field->setFixedHeight(height);
        // The model is told the height of the whole composer: the 14 are the row's margins, 7
        // above and 7 below the field.
        m_model->setComposerHeight(height + 14);
    });

    connect(model, &NotchModel::changed, this, [this](NotchModel::Property property) {
        using Pr = NotchModel::Property;
        // Changes to content rebuild both list and composer, while changes that concern only the
        // composer leave the list alone. Typing a draft therefore does not rebuild the answers,
        // which would lose a text selection in them.
        switch (property) {
        case Pr::messages:
        case Pr::notes:
        case Pr::prepLines:
        case Pr::isThinking:
        case Pr::tab:
            if (property == Pr::tab) {
                // On a change of tab the old tab's tween heads for 0 and the new one's for 1; a
                // tab that is neither already rests at 0.
                for (std::size_t i = 0; i < m_tabSelection.size(); ++i)
                    m_tabSelection[i]->moveTo(int(m_model->activeTab()) == int(i) ? 1 : 0, !m_reduceMotion);
            }
            [[fallthrough]];
        case Pr::hasPrep:
        case Pr::ratings:
        case Pr::actions:
        case Pr::isPrepEditable:
        case Pr::strings:
            rebuildList();
            rebuildComposer();
            update();
            break;
        case Pr::draft:
        case Pr::showsCommands:
        case Pr::commands:
        case Pr::isOffline:
        case Pr::selectedModelID:
        case Pr::models:
        case Pr::openMenu:
        case Pr::isPinned:
            rebuildComposer();
            update();
            break;
        case Pr::composerFocusRequest:
            // Asked while the island still grows: the field takes focus once the panel is shown.
            m_focusPending = !isVisible();
            // A visible panel takes the focus now. For a hidden one the request stays pending
            // until showEvent carries out the same two steps, or until panelRemoved drops it.
            if (isVisible()) {
                m_field->setFocus(Qt::OtherFocusReason);
                m_model->setComposerFocused(true);
            }
            break;
        default:
            break;
        }
    });
    // The painted pin as assistive technology sees it: a button named for what it does. Clicks on
    // the panel reach the painted one.
    auto *pinAccess = new QPushButton(this);
    pinAccess->setFlat(true);
    pinAccess->setFocusPolicy(Qt::NoFocus);
    // Mouse presses fall through to the panel, whose mousePressEvent tests the painted pin. The
    // clicked signal below is thus left for a press that comes through the accessibility
    // interface.
    pinAccess->setAttribute(Qt::WA_TransparentForMouseEvents);
    pinAccess->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(pinAccess, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->togglePin();
    });
    m_pinAccess = pinAccess;
    // The painted tabs likewise: page tabs named by their titles, the shown one selected; pressed,
    // they show their tab.
    for (const NotchTab tab : {NotchTab::ask, NotchTab::notes, NotchTab::prep}) {
        auto *tabAccess = new QPushButton(this);
        tabAccess->setFlat(true);
        tabAccess->setFocusPolicy(Qt::NoFocus);
        tabAccess->setAttribute(Qt::WA_TransparentForMouseEvents);
        tabAccess->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
        NSAccessibility::setAccessibilityRole(tabAccess, QAccessible::PageTab);
        connect(tabAccess, &QPushButton::clicked, this, [this, tab] {
            if (!m_model)
                return;
            m_model->setTab(tab);
            if (m_model && m_model->showsCommands())
                m_model->setShowsCommands(false);
        });
        // The order of the loop matters: placeTabAccess takes a button's position in this list as
        // its NotchTab value. A tab added to the enumeration needs its button at the matching
        // position.
        m_tabAccess.append(tabAccess);
    }
    // The first build comes last because rebuildComposer writes to the pin's and tabs' accessible
    // buttons and to the composer's widgets, which all have to exist by then.
    rebuildList();
    rebuildComposer();
}

// Painting, clicks, tool tips and the accessible buttons pair this list with tabRects by position,
// so both have to be taken for the same state of the model.
QList<NotchTab> NotchExpandedPanel::visibleTabs() const
{
    QList<NotchTab> tabs{NotchTab::ask, NotchTab::notes};
    if (m_model && m_model->hasPrep())
        tabs.append(NotchTab::prep);
    return tabs;
}

QRectF NotchExpandedPanel::pinRect() const
{
    const QRectF header(12, panelHeaderTop, width() - 24, panelHeaderHeight);
    // In a panel 560 wide the header spans 12 to 548, which puts the pin at 516 to 544 across and
    // 6 to 34 down, 4 inside the header's edges.
    return QRectF(header.right() - 4 - 28, header.top() + 4, 28, 28);
}

double NotchExpandedPanel::tabSelection(NotchTab tab) const
{
    const auto i = std::size_t(tab);
    // A tab without a tween reads as not selected.
    return i < m_tabSelection.size() ? m_tabSelection[i]->value() : 0;
}

QColor NotchExpandedPanel::sendFill() const
{
    return notchBlend(Pal::activeFill, Pal::accent, m_sendTint.value());
}

void NotchExpandedPanel::paintSendButton()
{
    if (m_sendButton)
        m_sendButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 15px; }")
                                            .arg(panelColor(sendFill())));
}

QList<QRectF> NotchExpandedPanel::tabRects() const
{
    const QRectF header(12, panelHeaderTop, width() - 24, panelHeaderHeight);
    const QList<NotchTab> tabs = visibleTabs();
    // Taken off the header are 8 for the insets at both ends, 28 for the pin, and 4 + 9 + 4 for
    // the divider with its space. In a panel 560 wide the header is 536 and the bar 483.
    const double barWidth = header.width() - 8 - 28 - 4 - 9 - 4;
    // The tabs share what is left after gaps of 2. A bar of 483 gives 240.5 each for two tabs and
    // about 159.7 for three. The ask and notes tabs are in the list in any case, so the count
    // cannot be zero.
    const double each = (barWidth - 2 * (tabs.size() - 1)) / tabs.size();
    QList<QRectF> rects;
    for (int i = 0; i < tabs.size(); ++i)
        rects.append(QRectF(header.left() + 4 + i * (each + 2), header.top() + 4, each, 28));
    return rects;
}

void NotchExpandedPanel::paintEvent(QPaintEvent *)
{
    if (!m_model)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const NotchStrings &s = m_model->strings();
    const QRectF header(12, panelHeaderTop, width() - 24, panelHeaderHeight);
    p.setPen(QPen(Pal::fieldStroke, 1));
    p.setBrush(Pal::fieldFill);
    // Moved in by half a point so that the stroke, 1 wide, fills whole points instead of
    // straddling two and looking blurred.
    p.drawRoundedRect(header.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QList<NotchTab> tabs = visibleTabs();
    const QList<QRectF> rects = tabRects();
    const NotchTab active = m_model->activeTab();
    for (int i = 0; i < tabs.size(); ++i) {
        const NotchTab tab = tabs.at(i);
        // `amount` eases the fill and the colour of the tab, while `selected` switches at once and
        // picks the weight of the title and the fill of the badge, which have no in-between here.
        const double amount = tabSelection(tab);
        const bool selected = tab == active;
        const QRectF r = rects.at(i);
        if (amount > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(notchBlend(Qt::transparent, Pal::activeFill, amount));
            p.drawRoundedRect(r, 8, 8);
        }
        const QColor color = notchBlend(Pal::textDim, Pal::textBright, amount);
        const QString title = tab == NotchTab::ask ? s.tabAsk : tab == NotchTab::notes ? s.tabNotes : s.tabPrep;
        const auto icon = tab == NotchTab::ask ? NotchIconName::sparkles : tab == NotchTab::notes ? NotchIconName::pencilLine
                                                                                                 : NotchIconName::listChecks;
        const QFont font = ui(12.5, selected ? QFont::DemiBold : QFont::Medium);
        const QFontMetricsF fm(font);
        const QString count = tab == NotchTab::notes && !m_model->notes().isEmpty() ? QLocale().toString(m_model->notes().size())
                                                                                     : QString();
        const QFont badgeFont = ui(10, QFont::DemiBold);
        const double badgeWidth = count.isEmpty() ? 0 : QFontMetricsF(badgeFont).horizontalAdvance(count) + 10;
        // Icon, gap, title and badge are measured as one group and centred in the tab. A title 40
        // wide with a badge of 16 makes 13 + 6 + 40 + 6 + 16 = 81, so the icon starts 40.5 left of
        // the middle.
        const double content = 13 + 6 + fm.horizontalAdvance(title) + (badgeWidth > 0 ? 6 + badgeWidth : 0);
        double x = r.center().x() - content / 2;
        NotchIcon::paint(p, icon, QRectF(x, r.center().y() - 6.5, 13, 13), color);
        x += 19;
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRectF(x, r.top(), fm.horizontalAdvance(title) + 1, r.height()), Qt::AlignVCenter | Qt::TextSingleLine, title);
        x += fm.horizontalAdvance(title) + 6;
        if (!count.isEmpty()) {
            const QRectF badge(x, r.center().y() - 8, badgeWidth, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(selected ? Pal::raisedFill : Pal::buttonHover);
            p.drawRoundedRect(badge, 6, 6);
            p.setFont(badgeFont);
            p.setPen(Pal::text);
            p.drawText(badge, Qt::AlignCenter, count);
        }
    }
    // Divider and pin.
    const QRectF pin = pinRect();
    // Stands 9 left of the pin: 4 of space, the line of 1, and 4 more. tabRects leaves the same 9
    // out of the bar's width, so the two have to change together.
    p.fillRect(QRectF(pin.left() - 4 - 1 - 4, header.center().y() - 9, 1, 18), Pal::activeFill);
    if (m_model->isPinned()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Pal::buttonHover);
        p.drawRoundedRect(pin, 8, 8);
    }
    NotchIcon::paint(p, NotchIconName::pin, QRectF(pin.center().x() - 6.5, pin.center().y() - 6.5, 13, 13),
                     m_model->isPinned() ? Pal::textBright : Pal::textDim);
    // Hint line.
    const QString hint = active == NotchTab::ask ? s.hintAsk : active == NotchTab::notes ? s.hintNotes : s.hintPrep;
    p.setFont(ui(11));
    p.setPen(Pal::textFaint);
    p.drawText(QRectF(18, header.bottom() + 8, width() - 36, 15), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(ui(11)).elidedText(hint, Qt::ElideRight, width() - 36));
}

// Tabs and pin are painted, so a press is matched against the same rectangles that paintEvent
// used. Presses that a child widget handles, such as those on the composer's buttons, do not get
// here.
void NotchExpandedPanel::mousePressEvent(QMouseEvent *event)
{
    if (!m_model)
        return;
    const QList<QRectF> rects = tabRects();
    const QList<NotchTab> tabs = visibleTabs();
    for (int i = 0; i < rects.size(); ++i) {
        if (rects.at(i).contains(event->position())) {
            m_model->setTab(tabs.at(i));
            // A change of tab by hand also closes the command list, which belongs to the ask tab.
            // The accessible tab buttons do the same.
            if (m_model && m_model->showsCommands())
                m_model->setShowsCommands(false);
            return;
        }
    }
    if (pinRect().contains(event->position())) {
        m_model->togglePin();
        return;
    }
    // A click elsewhere in the panel takes focus out of the composer.
    if (m_field->hasFocus()) {
        m_field->clearFocus();
        m_model->setComposerFocused(false);
    }
}

// Returning true keeps a key from the editor. Focus changes are only reported to the model and
// still go on to the field, which needs them for its cursor.
bool NotchExpandedPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && m_model) {
        if (event->type() == QEvent::FocusIn)
            m_model->setComposerFocused(true);
        else if (event->type() == QEvent::FocusOut)
            m_model->setComposerFocused(false);
        else if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Key_Enter is the one on the number pad. With Shift held the test fails and the key
            // goes on to the editor, which then breaks the line.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
                m_model->send();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                m_model->handleEscape();
                return true;
            }
            // Some platforms bind Ctrl+K in a text field to deleting the rest of the line, so it
            // has to be consumed here. On the other tabs the key passes through untouched.
            if (key->key() == Qt::Key_K && (key->modifiers() & Qt::ControlModifier) && m_model->activeTab() == NotchTab::ask) {
                m_model->toggleCommands();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool NotchExpandedPanel::event(QEvent *event)
{
    // The painted tabs show their hint and the pin what pressing it does.
    if (event->type() == QEvent::ToolTip && m_model) {
        auto *help = static_cast<QHelpEvent *>(event);
        QString tip;
        const QList<QRectF> rects = tabRects();
        const QList<NotchTab> tabs = visibleTabs();
        const NotchStrings &s = m_model->strings();
        for (int i = 0; i < rects.size(); ++i) {
            if (rects.at(i).contains(help->pos())) {
                const NotchTab tab = tabs.at(i);
                tip = tab == NotchTab::ask ? s.hintAsk : tab == NotchTab::notes ? s.hintNotes : s.hintPrep;
            }
        }
        if (pinRect().contains(help->pos()))
            tip = pinLabel();
        // Between the painted parts a tip still on screen is taken away, and the event is ignored,
        // so nothing stale follows the pointer.
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), PlainText::forGuessedFormat(tip), this);
        }
        return true;
    }
    return QWidget::event(event);
}

QString NotchExpandedPanel::pinLabel() const
{
    if (!m_model)
        return {};
    return m_model->isPinned() ? m_model->strings().unpin : m_model->strings().pin;
}

void NotchExpandedPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The accessible buttons are in no layout, so their places are worked out again whenever the
    // width, and with it the painted header, changes.
    m_pinAccess->setGeometry(pinRect().toRect());
    placeTabAccess();
}

// Called on a resize and from rebuildComposer, because the rectangles depend on the panel's width
// and on whether there is a prep tab, and the names depend on the model's strings.
void NotchExpandedPanel::placeTabAccess()
{
    if (!m_model)
        return;
    const NotchStrings &s = m_model->strings();
    const QList<NotchTab> tabs = visibleTabs();
    const QList<QRectF> rects = tabRects();
    for (qsizetype i = 0; i < m_tabAccess.size(); ++i) {
        QWidget *access = m_tabAccess.at(i);
        const auto tab = NotchTab(i);
        // `i` names the tab and `shown` is its position in the bar, or -1 when the bar leaves it
        // out. That button is then hidden, so assistive technology does not offer a tab that is
        // not on screen.
        const qsizetype shown = tabs.indexOf(tab);
        access->setVisible(shown >= 0);
        if (shown < 0)
            continue;
        access->setGeometry(rects.at(shown).toRect());
        access->setAccessibleName(tab == NotchTab::ask ? s.tabAsk : tab == NotchTab::notes ? s.tabNotes : s.tabPrep);
        access->setAccessibleDescription(tab == NotchTab::ask ? s.hintAsk : tab == NotchTab::notes ? s.hintNotes : s.hintPrep);
        NSAccessibility::setAccessibilityChecked(access, tab == m_model->activeTab());
    }
}

void NotchExpandedPanel::panelRemoved()
{
    // A focus request that has not been met is dropped here, so it cannot take the focus when the
    // panel is shown another time.
    m_focusPending = false;
    if (m_model)
        m_model->setComposerFocused(false);
}

void NotchExpandedPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown, the list stands at its end at once.
    scrollToEnd(false);
    if (m_focusPending && m_model) {
        m_focusPending = false;
        m_field->setFocus(Qt::OtherFocusReason);
        m_model->setComposerFocused(true);
    }
}

void NotchExpandedPanel::setReduceMotion(bool on)
{
    m_reduceMotion = on;
    if (!on)
        return;
    // What is on its way gets there now.
    for (const auto &selection : m_tabSelection)
        selection->jumpTo(selection->target());
    for (const auto &tick : std::as_const(m_prepTicks))
        if (tick)
            tick->fade.jumpTo(tick->fade.target());
    // Only tweens under way are sent to their ends; the others already rest where they belong.
    for (NotchTween *tween : {&m_thinkingFade, &m_scrollTween, &m_sendTint, &m_commandsArrival, &m_rowsArrival, &m_thinkingExit, &m_rowsExit})
        if (tween->isMoving())
            tween->jumpTo(tween->target());
    // The results are painted by hand, so the end shows now and not on some later frame. For the
    // two exits this is also the step that removes the leaving pictures.
    paintCommandsArrival();
    paintScroll();
    paintRowsArrival();
    paintThinkingExit();
    paintRowsExit();
    if (m_thinkingEffect)
        m_thinkingEffect->setOpacity(m_thinkingFade.value());
    update();
}

void NotchExpandedPanel::setCoveredByConfirmation(bool covered)
{
    // The question is drawn and answered by the island above this panel: its presses pass through.
    setAttribute(Qt::WA_TransparentForMouseEvents, covered);
    // On uncovering, each part goes back to its own condition, the same one rebuildComposer uses,
    // instead of simply being shown. A banner that was hidden for being online stays hidden. A new
    // condition has to be added in both places.
    m_scroll->setVisible(!covered);
    m_composer->setVisible(!covered && !(m_model && m_model->activeTab() == NotchTab::prep && !m_model->isPrepEditable()));
    m_offline->setVisible(!covered && m_model && m_model->isOffline());
    m_commands->setVisible(!covered && m_model && m_model->showsCommands() && m_model->activeTab() == NotchTab::ask);
    // isVisibleTo asks whether the list would show if the panel did. Plain isVisible would be
    // false while the panel itself is hidden, and the gap would be lost.
    m_commandsGap->setVisible(m_commands->isVisibleTo(this));
}

QWidget *NotchExpandedPanel::makeEmptyState()
{
    const NotchTab tab = m_model->activeTab();
    const NotchStrings &s = m_model->strings();
    auto *box = new QWidget;
    box->setMinimumHeight(280);
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(8);
    layout->addStretch();
    auto *icon = new QLabel;
    icon->setPixmap(NotchIcon::pixmap(tab == NotchTab::ask ? NotchIconName::sparkles
                                      : tab == NotchTab::notes ? NotchIconName::pencilLine
                                                               : NotchIconName::fileText,
                                      22, Pal::textDim, 2));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *title = panelLabel(tab == NotchTab::ask ? s.emptyAskTitle : tab == NotchTab::notes ? s.emptyNotesTitle : s.emptyPrepTitle,
                             ui(14, QFont::DemiBold), Pal::text);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // Centred line by line within 300 points, the lines 1.45 times the font's size apart.
    auto *text = new NotchRichText;
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    text->setSpacedPlain(tab == NotchTab::ask             ? s.emptyAskText
                                 : tab == NotchTab::notes ? s.emptyNotesText
                                                          : s.emptyPrepText,
                         ui(12), Pal::textDim, 1.45, Qt::AlignHCenter);
    // The width is fixed first, as the height below is asked for exactly that width. A text
    // narrower than 300 keeps its own width, so the block as a whole can be centred.
    text->setFixedWidth(std::min(300, text->sizeHint().width()));
    // Wrapped lines take the height they need (the list's layout asks no height for a width).
    text->setFixedHeight(text->heightForWidth(text->width()));
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch();
    return box;
}

QWidget *NotchExpandedPanel::makeQuestion(const NotchChatMessage &message)
{
    auto *row = new QWidget;
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The question as typed, selectable, its lines 1.45 times the font's size apart, 8 and 12 inside
    // a bubble rounded by 14 but for its bottom trailing corner (4). Questions wrap before 436.8
    // points and otherwise take their own width; a wrapped question asks for the height of all its
    // lines, as the chat list asks its rows no height for a width.
    auto *text = new NotchRichText;
    text->setSpacedPlain(message.text, ui(13), Pal::text, 1.45);
    auto *bubble = new NotchQuestionBubble(text);
    // The text gets at most 436 - 24 = 412. One that wants 150 keeps it and has a bubble of 174;
    // one that wants 600 wraps at 412 in a bubble of 436.
    const int textWidth = std::min(436 - 2 * 12, text->sizeHint().width());
    text->setFixedSize(textWidth, text->heightForWidth(textWidth));
    // The 12 and 8 repeat the margins inside NotchQuestionBubble; the fixed size has to agree with
    // them for the text to fit exactly.
    bubble->setFixedSize(textWidth + 2 * 12, text->height() + 2 * 8);
    // A layout mirrors AlignRight when the direction is right to left, so the bubble changes sides
    // together with its small corner.
    layout->addWidget(bubble, 0, Qt::AlignRight);
    layout->addWidget(panelLabel(message.time, ui(10), Pal::textFaint), 0, Qt::AlignRight);
    return row;
}

void NotchExpandedPanel::easeHoverFill(QWidget *button, const QColor &rest, const QColor &hover,
                                       std::function<void(const QColor &)> show)
{
    // Guarded because panelClear detaches old buttons and deletes them later, so one may outlast
    // the panel for a moment. With the panel gone the answer is to not animate.
    QPointer<NotchExpandedPanel> self(this);
    new PanelHoverFill(button, rest, hover, std::move(show), m_model ? &m_model->scheduler() : nullptr,
                       [self] { return !self || self->m_reduceMotion; });
}

// `pick` gets the position in `titles`. Callers capture their own copy of the list behind it, so
// the position still fits if the model's list changes before the click. `icons` may be shorter
// than `titles`, or empty; the chips beyond its end have no icon.
QWidget *NotchExpandedPanel::makeChips(const QStringList &titles, const QList<std::optional<NotchIconName>> &icons,
                                       const std::function<void(int)> &pick, int height)
{
    auto *box = new QWidget;
    auto *flow = new NotchFlowLayout(6, box);
    for (int i = 0; i < titles.size(); ++i) {
        auto *chip = new QPushButton;
        // A button reads a single ampersand as the mark of a shortcut letter and hides it.
        // Doubled, it is shown: R&D is set as R&&D and appears as R&D.
        chip->setText(QString(titles.at(i)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        chip->setFont(ui(12, QFont::Medium));
        chip->setFixedHeight(height);
        chip->setCursor(Qt::PointingHandCursor);
        // A chip with an icon is padded by 11, one without by 10.
        const std::optional<NotchIconName> icon = i < icons.size() ? icons.at(i) : std::nullopt;
        if (icon) {
            // The style keeps 4 points after an icon; the chip's icon stands 6 before its title.
            QPixmap mark(QSize(14, 12) * 2);
            // The picture holds 28 by 24 pixels but measures 14 by 12. The icon takes the left 12,
            // and the 2 left empty add to the style's 4 to make the gap of 6.
            mark.setDevicePixelRatio(2);
            mark.fill(Qt::transparent);
            QPainter painter(&mark);
            painter.drawPixmap(QPointF(0, 0), NotchIcon::pixmap(*icon, 12, Pal::textDim, 2));
            // Painting has to end before the picture is handed to the icon, as a pixmap should not
            // be copied while a painter is still at work on it.
            painter.end();
            chip->setIcon(QIcon(mark));
            chip->setIconSize(QSize(14, 12));
        }
        const int padding = icon ? 11 : 10;
        // The whole style sheet is set again for each new fill, since the colour is part of it. A
        // radius of half the height gives round ends: 14 for a chip 28 high, 13 for one of 26.
        easeHoverFill(chip, Pal::fieldFill, Pal::buttonFill, [chip, height, padding](const QColor &fill) {
            chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                               "border-radius: %4px; padding: 0 %5px; }")
                                        .arg(panelColor(Pal::text), panelColor(fill), panelColor(Pal::pillStroke))
                                        .arg(height / 2)
                                        .arg(padding));
        });
        connect(chip, &QPushButton::clicked, this, [pick, i] { pick(i); });
        flow->addWidget(chip);
    }
    return box;
}

QWidget *NotchExpandedPanel::makeAnswer(const NotchChatMessage &message)
{
    auto *row = new QWidget;
    row->setMaximumWidth(516);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (!message.text.isEmpty()) {
        auto *text = new NotchRichText;
        text->setAttributed(Markdown::attributedString(message.text), ui(13), Pal::text, 1.5);
        layout->addWidget(text);
    }
    if (!message.bullets.isEmpty()) {
        auto *bullets = new QWidget;
        auto *list = new QVBoxLayout(bullets);
        list->setContentsMargins(2, 0, 0, 0);
        list->setSpacing(5);
        for (const QString &bullet : message.bullets) {
            auto *line = new QWidget;
            auto *h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(9);
            auto *dot = new QLabel;
            dot->setFixedSize(4, 4);
            dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(panelColor(Pal::textFaint)));
            // Seven points down, the dot sits on the bullet's first line.
            auto *dotColumn = new QVBoxLayout;
            dotColumn->setContentsMargins(0, 7, 0, 0);
            dotColumn->addWidget(dot);
            dotColumn->addStretch();
            h->addLayout(dotColumn);
            auto *text = new NotchRichText;
            text->setAttributed(Markdown::attributedString(bullet), ui(13), Pal::text, 1.45);
            h->addWidget(text, 1);
            list->addWidget(line);
        }
        layout->addWidget(bullets);
    }
    // The handlers below run long after this function, when `message` may no longer exist. They
    // therefore hold copies of the id and the follow-ups, and a guarded pointer to the model that
    // turns null if the model is destroyed.
    QPointer<NotchModel> model(m_model);
    const QString id = message.id;
    if (!message.followUps.isEmpty()) {
        const QStringList followUps = message.followUps;
        layout->addWidget(makeChips(
                followUps, {},
                [model, id, followUps](int i) {
                    if (model && model->actions().runFollowUp)
                        model->actions().runFollowUp(id, followUps.at(i));
                },
                26));
    }
    auto *actions = new QWidget;
    auto *h = new QHBoxLayout(actions);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    auto *time = panelLabel(message.time, ui(10), Pal::textFaint);
    // The margin of 6 and the row's spacing of 2 put 8 between the time and the first button,
    // while the buttons stand only 2 apart.
    time->setContentsMargins(0, 0, 6, 0);
    h->addWidget(time);
    auto *copy = new PanelIconButton(NotchIconName::copy, m_model->strings().copy);
    easeHoverFill(copy, copy->restFill(), Pal::buttonFill, [copy](const QColor &fill) { copy->setFill(fill); });
    connect(copy, &QPushButton::clicked, this, [model, id] {
        if (model && model->actions().copyMessage)
            model->actions().copyMessage(id);
    });
    h->addWidget(copy);
    // Without a handler for ratings the two thumbs are left out altogether.
    if (m_model->actions().rateMessage) {
        const auto rating = m_model->ratings().constFind(id);
        for (bool good : {true, false}) {
            // No stored rating leaves both thumbs plain, true selects the upward one and false the
            // downward one. Testing for the end first keeps an answer without a rating from
            // reading as a bad one.
            const bool selected = rating != m_model->ratings().constEnd() && *rating == good;
            auto *button = new PanelIconButton(good ? NotchIconName::thumbsUp : NotchIconName::thumbsDown,
                                               good ? m_model->strings().goodAnswer : m_model->strings().badAnswer,
                                               selected);
            easeHoverFill(button, button->restFill(), Pal::buttonFill, [button](const QColor &fill) { button->setFill(fill); });
            connect(button, &QPushButton::clicked, this, [model, id, good] {
                if (model)
                    model->rate(id, good);
            });
            h->addWidget(button);
        }
    }
    h->addStretch();
    layout->addWidget(actions);
    return row;
}

QWidget *NotchExpandedPanel::makeNote(const NotchNote &note)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("notchNote"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#notchNote { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                .arg(panelColor(Pal::fieldFill),
                                     note.failed ? QStringLiteral("rgba(200,146,53,115)") : panelColor(Pal::fieldStroke)));
    auto *h = new QHBoxLayout(card);
    h->setContentsMargins(13, 11, 13, 11);
    h->setSpacing(12);
    h->addWidget(panelLabel(note.timestamp, NotchTheme::Typeface::mono(11, QFont::Medium), Pal::accent), 0, Qt::AlignTop);
    // The note as typed (no formatting), its lines 1.45 apart, selectable.
    auto *text = new NotchRichText;
    text->setWraps(true);
    text->setAttributed(AttributedString(note.text), ui(13), Pal::text, 1.45);
    h->addWidget(text, 1);
    if (note.failed) {
        auto *mark = new QLabel;
        mark->setPixmap(NotchIcon::pixmap(NotchIconName::triangleAlert, 11, Pal::attention, 2));
        auto *warning = new QHBoxLayout;
        warning->setSpacing(4);
        warning->addWidget(mark, 0, Qt::AlignVCenter);
        warning->addWidget(panelLabel(m_model->strings().noteNotSaved, ui(11, QFont::Medium), Pal::attention), 0,
                           Qt::AlignVCenter);
        h->addLayout(warning);
        // A box layout can only align a nested layout it already holds, so this has to come after
        // addLayout.
        h->setAlignment(warning, Qt::AlignTop);
    }
    return card;
}

QWidget *NotchExpandedPanel::makePrepLine(const NotchPrepLine &line)
{
    if (!line.isItem()) {
        auto *text = new NotchRichText;
        text->setAttributed(line.attributedText(), ui(13), Pal::text, 1.4);
        return text;
    }
    // std::get throws if the value holds another type; the isItem test above has already sent
    // those lines away.
    const NotchPrepItem &item = std::get<NotchPrepItem>(line.value);
    // The box and the text are one button; what is ticked is the owner's to say.
    auto *row = new NotchPrepItemButton;
    row->setCheckable(true);
    row->setChecked(item.done);
    row->setAccessibleName(item.text.string());
    row->setEnabled(m_model->isPrepEditable());
    row->setCursor(Qt::PointingHandCursor);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(10);
    auto *box = new QPushButton;
    box->setFixedSize(16, 16);
    box->setEnabled(m_model->isPrepEditable());
    // The box lets the mouse through and takes no focus, as does the text below for the mouse, so
    // a press on either lands on the row and the item stays one target.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    if (item.done) {
        box->setIcon(QIcon(NotchIcon::pixmap(NotchIconName::check, 11, Qt::white, 2)));
        box->setIconSize(QSize(11, 11));
    }
    QPointer<NotchModel> model(m_model);
    const QString id = item.id;
    connect(row, &QAbstractButton::clicked, this, [model, id] {
        if (model && model->isPrepEditable() && model->actions().togglePrepItem)
            model->actions().togglePrepItem(id);
    });
    auto *boxColumn = new QVBoxLayout;
    boxColumn->setContentsMargins(0, 1, 0, 0);
    boxColumn->addWidget(box);
    boxColumn->addStretch();
    h->addLayout(boxColumn);
    auto *text = new NotchRichText;
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(text, 1);

    // Ticking or unticking eases box, colour and strike-through from the look on screen.
    std::shared_ptr<PrepTick> &tick = m_prepTicks[id];
    // The state is kept by item id and outlives the widgets, so a rebuild in the middle of a fade
    // goes on from the look on screen. An item seen for the first time starts at its own end, 1 if
    // done and 0 if not, and does not fade.
    if (!tick) {
        tick = std::make_shared<PrepTick>(item.done ? 1 : 0);
        // The callback is held by the tween, which is part of the tick. A shared pointer captured
        // here would keep the tick alive through itself, so it holds a weak one and does nothing
        // once the tick is gone.
        tick->fade.attach(notchMonotonicSeconds, &m_model->scheduler(), [this, weak = std::weak_ptr<PrepTick>(tick)] {
            if (const auto t = weak.lock())
                paintPrepTick(*t);
        });
    }
    tick->box = box;
    tick->text = text;
    tick->item = item;
    tick->fade.moveTo(item.done ? 1 : 0, !m_reduceMotion);
    // The box and text were only just made and have no look yet, so they are painted now, whether
    // or not the tween is moving.
    paintPrepTick(*tick);
    return row;
}

// `x` runs from 0 for open to 1 for done and blends the colours. The strike-through has no halfway
// state and follows `done` at once.
void NotchExpandedPanel::paintPrepTick(const PrepTick &tick)
{
    const double x = tick.fade.value();
    if (tick.box)
        tick.box->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1.5px solid %2; border-radius: 4px; }")
                                        .arg(panelColor(notchBlend(Qt::transparent, Pal::accent, x)),
                                             panelColor(notchBlend(Pal::textFaint, Pal::accent, x))));
    if (tick.text)
        tick.text->setAttributed(tick.item.text, ui(13), notchBlend(Pal::text, Pal::textFaint, x), 1.4, tick.item.done);
}

QWidget *NotchExpandedPanel::makeThinkingRow()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("notchThinkingRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new NotchThinkingDots, 0, Qt::AlignVCenter);
    layout->addWidget(panelLabel(m_model->strings().thinking, ui(12), Pal::textDim), 0, Qt::AlignVCenter);
    layout->addStretch();
    return row;
}

// Builds the list from the model again. The order matters: pictures of what leaves are taken
// first, then the layout is cleared, then new rows are made, and last the pictures are laid on
// top. Taken after the clearing, the pictures would have no rows to show.
void NotchExpandedPanel::rebuildList()
{
    if (!m_model)
        return;
    // The thinking row fades in when an answer starts being worked on, and out where it was once it ends.
    // (The row as last seen: one built just before is not laid out yet.)
    if (m_thinkingEffect)
        if (auto *row = qobject_cast<QWidget *>(m_thinkingEffect->parent()); row && row->isVisible())
        {
            m_thinkingSeen = {rowPicture(row), row->geometry()};
        }
    QPixmap thinkingPicture;
    QRect thinkingPlace;
    // Only the end of thinking uses the picture, and only in a visible panel with motion allowed.
    // The stored one is dropped in any case, so an old picture cannot turn up after a later
    // answer.
    if (m_wasThinking && !m_model->isThinking()) {
        if (!m_reduceMotion && isVisible())
            std::tie(thinkingPicture, thinkingPlace) = m_thinkingSeen;
        m_thinkingSeen = {};
    }
    // The fade restarts only when thinking starts or ends. Other rebuilds leave it running, and
    // the new row picks up its current value.
    if (m_model->isThinking() != m_wasThinking) {
        m_wasThinking = m_model->isThinking();
        m_thinkingFade.jumpTo(0);
        if (m_wasThinking)
            m_thinkingFade.moveTo(1, !m_reduceMotion);
    }
    const NotchTab tab = m_model->activeTab();
    // Rows that leave the list shown (same tab) are kept as pictures of how they were seen, in the
    // viewport's coordinates, to go out from there.
    QList<std::pair<QPixmap, QRect>> leavingRows;
    if (m_rowsShown && m_rowsShown->first == tab && tab != NotchTab::prep && isVisible() && !m_reduceMotion) {
        QSet<QString> staying;
        if (tab == NotchTab::ask)
            for (const NotchChatMessage &message : m_model->messages())
                staying.insert(message.id);
        else
            for (const NotchNote &note : m_model->notes())
                staying.insert(note.id);
        // The stretch at the end has no widget, and the empty state and the thinking row carry no
        // id, so these are passed over. What remains is a row whose id is no longer in the model.
        for (int i = 0; i < m_listLayout->count(); ++i) {
            QWidget *row = m_listLayout->itemAt(i)->widget();
            if (!row || !row->isVisible() || !row->property(rowIdProperty).isValid()
                || staying.contains(row->property(rowIdProperty).toString()))
                continue;
            // Adding the list's position turns list coordinates into those of the viewport.
            // Scrolled down by 120 the list stands at -120, so a row at 300 is pictured at 180,
            // where it was seen.
            leavingRows.append({rowPicture(row), row->geometry().translated(m_list->pos())});
        }
    }
    panelClear(m_listLayout);
    m_arrivingEffects.clear();
    // Rows new at the end of a list already shown come in; a list shown afresh is there at once.
    const int rows = tab == NotchTab::ask ? int(m_model->messages().size()) : tab == NotchTab::notes ? int(m_model->notes().size()) : 0;
    if (m_rowsShown && m_rowsShown->first == tab && rows > m_rowsShown->second && isVisible() && tab != NotchTab::prep) {
        // The old count is the index of the first new row. Going from 4 rows to 6, the rows at 4
        // and 5 rise and the first four stay still.
        m_firstArriving = m_rowsShown->second;
        m_rowsArrival.jumpTo(0);
        m_rowsArrival.moveTo(1, !m_reduceMotion);
    } else if (!m_rowsShown || m_rowsShown->first != tab || rows < m_rowsShown->second) {
        // The first build, another tab or a shorter list ends an arrival under way. An unchanged
        // count comes to neither branch, so a rating given while a row rises does not cut its
        // movement short.
        m_rowsArrival.jumpTo(1);
    }
    m_rowsShown = std::pair{tab, rows};
    // Rows built again while they arrive keep arriving.
    const auto arriving = [this](QWidget *row, int index) {
        // The effect starts from the tween's current value and is noted in m_arrivingEffects,
        // through which paintRowsArrival drives it on. Rows before m_firstArriving, and rows built
        // once the arrival is over, get no effect.
        if (m_rowsArrival.value() < 1 && index >= m_firstArriving) {
            auto *effect = new PanelRiseEffect(row);
            effect->setProgress(m_rowsArrival.value());
            row->setGraphicsEffect(effect);
            m_arrivingEffects.append(effect);
        }
        return row;
    };
    bool empty = false;
    switch (tab) {
    case NotchTab::ask:
        // While an answer is being worked on the list is not empty, even without messages, as it
        // has the thinking row to show.
        empty = m_model->messages().isEmpty() && !m_model->isThinking();
        if (!empty) {
            int index = 0;
            for (const NotchChatMessage &message : m_model->messages()) {
                QWidget *row = message.role == NotchChatMessage::Role::assistant ? makeAnswer(message) : makeQuestion(message);
                row->setProperty(rowIdProperty, message.id);
                m_listLayout->addWidget(arriving(row, index++));
            }
            if (m_model->isThinking()) {
                QWidget *thinking = makeThinkingRow();
                m_thinkingEffect = new QGraphicsOpacityEffect(thinking);
                // Set before the row is first drawn, so it does not flash at full strength ahead
                // of the fade.
                m_thinkingEffect->setOpacity(m_thinkingFade.value());
                thinking->setGraphicsEffect(m_thinkingEffect);
                m_listLayout->addWidget(thinking);
            }
        }
        break;
    case NotchTab::notes: {
        empty = m_model->notes().isEmpty();
        int index = 0;
        for (const NotchNote &note : m_model->notes()) {
            QWidget *row = makeNote(note);
            row->setProperty(rowIdProperty, note.id);
            m_listLayout->addWidget(arriving(row, index++));
        }
        break;
    }
    case NotchTab::prep:
        empty = m_model->prepLines().isEmpty();
        for (const NotchPrepLine &line : m_model->prepLines())
            m_listLayout->addWidget(makePrepLine(line));
        break;
    }
    if (empty)
        m_listLayout->addWidget(makeEmptyState());
    // Takes up the height left over, so that a few short rows stay at the top instead of being
    // spread over the viewport.
    m_listLayout->addStretch();
    if (!thinkingPicture.isNull()) {
        // A picture still fading from the time before is removed at once, as one tween and one
        // pointer serve them. This picture lies on the list and scrolls with it, unlike those of
        // the rows below, which lie on the viewport.
        delete m_thinkingLeaving;
        m_thinkingLeaving = leavingPicture(m_list, QStringLiteral("notchThinkingLeaving"), thinkingPicture, thinkingPlace);
        m_thinkingExit.jumpTo(1);
        m_thinkingExit.moveTo(0);
        paintThinkingExit();
    }
    if (!leavingRows.isEmpty()) {
        // One tween drives all the leaving rows, so an earlier group ends here before the new one
        // starts again from 1.
        for (const auto &[row, place] : std::as_const(m_rowsLeaving))
            delete row.data();
        m_rowsLeaving.clear();
        for (const auto &[picture, place] : std::as_const(leavingRows)) {
            m_rowsLeaving.append({leavingPicture(m_scroll->viewport(), QStringLiteral("notchRowLeaving"), picture, place), place});
        }
        m_rowsExit.jumpTo(1);
        m_rowsExit.moveTo(0);
        paintRowsExit();
    }
    // These five values decide whether the view moves. When thinking starts the fourth goes from 0
    // to 1 and the list scrolls; a new rating changes none of them, so the place the reader has
    // scrolled to is kept.
    const QList<int> trigger{int(m_model->messages().size()), int(m_model->notes().size()), int(m_model->prepLines().size()),
                             m_model->isThinking() ? 1 : 0, int(tab)};
    if (trigger != m_scrollTrigger) {
        m_scrollTrigger = trigger;
        // A new row, the start or end of thinking or another tab eases the end into view over 0.2 s.
        scrollToEnd(isVisible());
    }
}

void NotchExpandedPanel::paintThinkingExit()
{
    if (!m_thinkingLeaving)
        return;
    // The end counts only when the value is at 0 and the tween has stopped. This may run inside
    // the tween's own callback, so the label is deleted later and the pointer cleared at once,
    // which makes further calls return early.
    if (m_thinkingExit.value() <= 0 && !m_thinkingExit.isMoving()) {
        m_thinkingLeaving->deleteLater();
        m_thinkingLeaving = nullptr;
        return;
    }
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_thinkingLeaving->graphicsEffect()))
        effect->setOpacity(m_thinkingExit.value());
}

void NotchExpandedPanel::paintRowsExit()
{
    if (m_rowsLeaving.isEmpty())
        return;
    const double x = m_rowsExit.value();
    if (x <= 0 && !m_rowsExit.isMoving()) {
        for (const auto &[row, place] : std::as_const(m_rowsLeaving))
            if (row)
                row->deleteLater();
        m_rowsLeaving.clear();
        return;
    }
    for (const auto &[row, place] : std::as_const(m_rowsLeaving)) {
        if (!row)
            continue;
        // The mirror image of the arrival: the picture sinks by the share already gone. One that
        // is 80 high stands 60 lower at x = 0.25, a quarter opaque. The place is worked out from
        // the stored rectangle each time, so rounding does not add up.
        row->move(place.topLeft() + QPoint(0, qRound((1 - x) * place.height())));
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect()))
            effect->setOpacity(x);
    }
}

void NotchExpandedPanel::paintRowsArrival()
{
    const double x = m_rowsArrival.value();
    // The static cast relies on rebuildList putting nothing but PanelRiseEffect objects into this
    // list. An effect whose row has been deleted in the meantime is null and is skipped.
    for (const QPointer<QGraphicsEffect> &effect : std::as_const(m_arrivingEffects))
        if (auto *rise = static_cast<PanelRiseEffect *>(effect.data()))
            rise->setProgress(x);
    // Comes after the loop, so the effects have been given their final progress of 1 before they
    // are let go. They stay on their rows and from then on draw them unchanged.
    if (x >= 1 && !m_rowsArrival.isMoving())
        m_arrivingEffects.clear();
}

void NotchExpandedPanel::scrollToEnd(bool animated)
{
    m_scrollFrom = m_scroll->verticalScrollBar()->value();
    QPointer<QScrollArea> scroll(m_scroll);
    // The start is noted at once but the end is only known after layout, so the rest waits for the
    // event loop. Laying out one level can post requests for the next, hence several passes. With
    // the panel as context, the call is dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, [this, scroll, animated] {
        if (!scroll)
            return;
        // The rows just built are laid out first, so the end is where they end.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        m_scrollTween.jumpTo(0);
        m_scrollTween.moveTo(1, animated && !m_reduceMotion);
        paintScroll();
    });
}

void NotchExpandedPanel::paintScroll()
{
    if (!m_scroll)
        return;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const double x = std::clamp(m_scrollTween.value(), 0.0, 1.0);
    // The maximum is read anew on each frame, so a list that grows during the scroll is still
    // followed to its end. From 100 towards 500, x = 0.5 gives 300.
    bar->setValue(int(std::lround(m_scrollFrom + (bar->maximum() - m_scrollFrom) * x)));
}

void NotchExpandedPanel::rebuildComposer()
{
    if (!m_model)
        return;
    const NotchStrings &s = m_model->strings();
    const NotchTab tab = m_model->activeTab();
    m_pinAccess->setAccessibleName(pinLabel());
    placeTabAccess();
    m_offlineText->setText(s.offline);
    m_offline->setVisible(m_model->isOffline());
    m_composer->setVisible(!(tab == NotchTab::prep && !m_model->isPrepEditable()));

    // The member has a more general type; the cast holds because the constructor puts a
    // NotchChevronButton there. The same goes for the model button below.
    auto *commandsButton = static_cast<NotchChevronButton *>(m_commandsButton);
    commandsButton->setVisible(tab == NotchTab::ask);
    NotchChevronButton::Look commandsLook;
    commandsLook.title = s.commands;
    commandsLook.font = ui(12, QFont::Medium);
    commandsLook.titleColor = commandsLook.chevronColor = Pal::textDim;
    commandsLook.chevronSize = 10;
    commandsLook.background = m_model->showsCommands() ? Pal::buttonHover : Pal::buttonFill;
    commandsButton->setLook(commandsLook);
    // Points up while the list is hidden (it opens upwards), down while it is shown.
    commandsButton->setChevronOpen(!m_model->showsCommands());
    commandsButton->setToolTip(s.commands + QStringLiteral(" (Ctrl+K)"));

    auto *modelButton = static_cast<NotchChevronButton *>(m_modelButton);
    std::optional<NotchChoice> selected;
    for (const NotchChoice &choice : m_model->models()) {
        // With no model chosen, or one whose id is not in the list, `selected` stays empty and the
        // button is hidden rather than shown without a title.
        if (m_model->selectedModelID() && choice.id == *m_model->selectedModelID()) {
            selected = choice;
            break;
        }
    }
    modelButton->setVisible(tab == NotchTab::ask && selected.has_value());
    if (selected) {
        const bool menuOpen = m_model->openMenu() == NotchModel::Menu::model;
        NotchChevronButton::Look look;
        look.title = selected->title;
        look.font = ui(12, QFont::Medium);
        look.titleColor = Pal::text;
        look.chevronColor = Pal::textDim;
        look.chevronSize = 11;
        look.background = menuOpen ? Pal::buttonHover : Pal::buttonFill;
        look.leadingPadding = 7;
        look.trailingPadding = 8;
        look.spacing = 6;
        // A picture goes before a dot. Without one the dot takes the choice's own colour, or the
        // dim text colour when it has none.
        if (selected->imageName)
            look.logoName = *selected->imageName;
        else
            look.dot = selected->dotColorHex ? Pal::fromHex(*selected->dotColorHex) : Pal::textDim;
        modelButton->setLook(look);
        modelButton->setChevronOpen(menuOpen);
        modelButton->setToolTip(s.aiModel);
    }
    // A draft of nothing but spaces or line breaks counts as empty. This decides the tint only:
    // the button stays enabled, and a press goes to the model either way.
    const bool canSend = !m_model->draft().trimmed().isEmpty();
    m_sendButton->setToolTip(s.send);
    m_sendTint.moveTo(canSend ? 1 : 0, !m_reduceMotion);
    // Painted here as well as on the tween's frames, because this is what gives the button its
    // round style sheet on the first build, when the tint may not be moving at all.
    paintSendButton();
    m_field->setPlaceholderText(tab == NotchTab::ask ? s.placeholderAsk : tab == NotchTab::notes ? s.placeholderNotes : s.placeholderPrep);
    // A screen reader names the field by what it asks for.
    m_field->setAccessibleName(m_field->placeholderText());
    // setPlainText puts the cursor back to the start and clears the undo history, so it runs only
    // when the model's draft really differs and the change did not come from the field itself.
    if (!m_updatingDraft && m_field->toPlainText() != m_model->draft()) {
        m_updatingDraft = true;
        m_field->setPlainText(m_model->draft());
        m_updatingDraft = false;
    }

    // The command list above the composer.
    const bool showCommands = m_model->showsCommands() && tab == NotchTab::ask;
    // The chips are cleared on each pass, also when the list is to be hidden, and made again from
    // the current commands if it is shown.
    panelClear(m_commands->layout());
    if (showCommands) {
        if (m_model->commands().isEmpty()) {
            // The owner is loading the commands.
            auto *loading = new QWidget;
            loading->setFixedHeight(28);
            auto *row = new QHBoxLayout(loading);
            row->setContentsMargins(6, 0, 0, 0);
            row->addWidget(new NotchThinkingDots, 0, Qt::AlignVCenter);
            row->addStretch();
            m_commands->layout()->addWidget(loading);
        } else {
            QStringList titles;
            QList<std::optional<NotchIconName>> icons;
            for (const NotchCommand &command : m_model->commands()) {
                titles << command.title;
                icons << command.icon;
            }
            QPointer<NotchModel> model(m_model);
            // A copy for the click handler: the position a chip reports refers to the commands as
            // they were when it was made.
            const QList<NotchCommand> commands = m_model->commands();
            auto *chips = makeChips(
                    titles, icons,
                    [model, commands](int i) {
                        if (model)
                            model->runCommand(commands.at(i));
                    },
                    28);
            m_commands->layout()->addWidget(chips);
        }
    }
    // The list comes in from below with a fade, and the list area above makes room as it does.
    if (showCommands && !m_commandsShown) {
        // Reached only on the step from hidden to shown. The composer is rebuilt on each change of
        // the draft, and without the check against m_commandsShown the list would come in again
        // with each key typed.
        m_commandsArrival.jumpTo(0);
        m_commandsArrival.moveTo(1, !m_reduceMotion);
    }
    m_commandsShown = showCommands;
    m_commands->setVisible(showCommands);
    m_commandsGap->setVisible(showCommands);
    paintCommandsArrival();
}

void NotchExpandedPanel::paintCommandsArrival()
{
    if (!m_commands)
        return;
    const double x = m_commandsArrival.value();
    auto *effect = static_cast<QGraphicsOpacityEffect *>(m_commands->graphicsEffect());
    if (x >= 1 && !m_commandsArrival.isMoving()) {
        // Once the list is in, the height limit is lifted, so that it can still grow when the
        // chips wrap onto more lines. The effect is switched off but kept for the next opening.
        m_commands->setMaximumHeight(QWIDGETSIZE_MAX);
        if (effect)
            effect->setEnabled(false);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_commands);
        m_commands->setGraphicsEffect(effect);
    }
    effect->setEnabled(true);
    effect->setOpacity(std::clamp(x, 0.0, 1.0));
    // The full height depends on how the chips wrap at the present width, so it is asked for on
    // each frame. The lower bound of 1 covers a list that has not been given a width yet.
    const int full = m_commands->layout()->heightForWidth(std::max(m_commands->width(), 1));
    // The limit grows with x and the list area above shrinks to match. With a full height of 62
    // the commands get 31 at x = 0.5. Both bounds keep a value outside 0 to 1 from giving a
    // negative or oversized height.
    m_commands->setMaximumHeight(std::max(0, int(std::lround(std::min(x, 1.0) * full))));
}

} // namespace murvane
