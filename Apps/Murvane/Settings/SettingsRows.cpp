// Settings rows and their controls.
#include "Murvane/Settings/SettingsRows.h"

#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvaneUI/FontStore.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace murvane::Settings {

// Builds the rows of the settings pages and paints their controls. A row lays out labels beside a
// control passed in as its trailing widget, and the toggle and picker rows create that control
// themselves, then forward its user signal to a callback. Programmatic changes go through setters
// that update and repaint the control without emitting that signal, so only a click or a menu
// choice reaches the callback. The whole-row button paints everything itself, so its measuring and
// painting code must use the same offsets. Both kinds of row share the highlight and divider
// drawing, and publish an anchor id as a property.
analytics::UserAction switchAction(CheckboxState state)
{
    return isOn(state) ? analytics::UserAction::enable : analytics::UserAction::disable;
}

namespace SettingsRowsDrawing {

// Strength scales the tint, so 0.5 passes 0.07 to the palette; zero or less draws nothing. It
// leaves the painter without a pen and with the accent brush, so callers set their own pen before
// drawing text.
void drawRowHighlight(QPainter &painter, const QRect &rect, double strength)
{
    if (strength <= 0)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(paletteColor(ColorToken::accent, 0.14 * strength));
    painter.drawRoundedRect(QRectF(rect), 8, 8);
}

// The 1-point divider under a row's content (inside the highlight's bleed).
void drawRowDivider(QPainter &painter, const QRect &rect)
{
    // `rect.bottom()` is the last pixel row inside the rect: for a row 40 high starting at 0 the
    // line fills y 39 and stays within the widget.
    painter.fillRect(QRectF(rect.left() + highlightBleed, rect.bottom(), rect.width() - 2 * highlightBleed, 1),
                     paletteColor(ColorToken::borderSubtle));
}

// Works on a copy, so the caller has to set the result back on the widget. QLabel draws plain text
// with WindowText; Text is set to match.
QPalette coloured(QPalette palette, const QColor &color)
{
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    return palette;
}

} // namespace SettingsRowsDrawing

using namespace SettingsRowsDrawing;

SettingRow::SettingRow(const QString &title, const std::optional<QString> &description, QWidget *trailing,
                       QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_trailing(trailing)
{
    // The anchor id comes from the title, which the initialiser list has already stored.
    setProperty(anchorProperty, anchorId());
    auto *line = new QHBoxLayout(this);
    // The bottom margin is one more than the top because the divider takes the last pixel row.
    line->setContentsMargins(highlightBleed, 10, highlightBleed, 11);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_titleLabel = settingsLabel(title, 13, QFont::Normal, this);
    m_titleLabel->setObjectName(QStringLiteral("settingRowTitle"));
    m_titleLabel->setPalette(coloured(m_titleLabel->palette(), paletteColor(ColorToken::text)));
    column->addWidget(m_titleLabel);
    // Tests for presence, not for text: an empty string still makes a label, and only a missing
    // description leaves it out.
    if (description) {
        m_descriptionLabel = settingsLabel(*description, 12, QFont::Normal, this);
        m_descriptionLabel->setWordWrap(true);
        m_descriptionLabel->setPalette(coloured(m_descriptionLabel->palette(), paletteColor(ColorToken::textTertiary)));
        column->addWidget(m_descriptionLabel);
    }
    // The column takes all the stretch, which pushes the trailing control to the far edge and
    // keeps at least 12 between them.
    line->addLayout(column, 1);
    line->addSpacing(12);
    // A row may have no control; otherwise the row becomes its Qt parent and deletes it with
    // itself.
    if (trailing) {
        trailing->setParent(this);
        line->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    m_highlight = new JumpHighlight(this, [this] { return anchorId(); });
}

void SettingRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawRowHighlight(painter, rect(), m_highlight->strength());
    drawRowDivider(painter, rect());
}

SettingsSwitch::SettingsSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFixedSize(38, 22);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // `toggled` fires on every real change, from a click or from `setOn`, so the knob follows
    // both. Setting the value it already has emits nothing and moves nothing.
    connect(this, &QAbstractButton::toggled, this, &SettingsSwitch::follow);
}

void SettingsSwitch::follow(bool on)
{
    const double target = on ? 1 : 0;
    // A switch not yet on screen shows its value at once: only a change that can be seen slides.
    if (!isVisible()) {
        m_position = target;
        update();
        return;
    }
    // Starts from where the knob is drawn now, not from an end, so a flip in mid-slide does not
    // jump: switched off at 0.6, it is at 0.3 when progress is 0.5.
    const double from = m_position;
    QPointer<SettingsSwitch> self(this);
    Motion::animate(this, "knob", knobSlideSeconds, QEasingCurve::InOutQuad, [self, from, target](double progress) {
        if (!self)
            return;
        self->m_position = from + (target - from) * progress;
        self->update();
    });
}

// Only moves the knob; the checked state must already hold the new value, since the target is read
// from it. With `wasOn` equal to that state the knob simply rests at its end.
void SettingsSwitch::slideFrom(bool wasOn, double done)
{
    const double from = wasOn ? 1 : 0;
    const double target = isChecked() ? 1 : 0;
    done = std::clamp(done, 0.0, 1.0);
    const QEasingCurve curve(QEasingCurve::InOutQuad);
    // Placed at once, so the first paint already shows the part of the slide that is over. Off to
    // on with `done` 0.4 gives 0.32 on this curve.
    m_position = from + (target - from) * curve.valueForProgress(done);
    QPointer<SettingsSwitch> self(this);
    // Runs for the remaining time only, 0.09 s of 0.15 for `done` 0.4. The timing is linear
    // because the callback applies the easing over the whole slide; easing here as well would bend
    // it twice. Halfway through, the curve is read at 0.7, which puts the knob at 0.82.
    Motion::animate(this, "knob", knobSlideSeconds * (1 - done), QEasingCurve::Linear,
                    [self, from, target, done, curve](double v) {
                        if (!self)
                            return;
                        self->m_position = from + (target - from) * curve.valueForProgress(done + (1 - done) * v);
                        self->update();
                    });
}

// `setChecked` does not pass through `nextCheckState`, so `switched` stays silent while the knob
// still follows through `toggled`.
void SettingsSwitch::setOn(bool on)
{
    m_settingFromCode = true;
    setChecked(on);
    m_settingFromCode = false;
}

// Qt calls this when the button is clicked. The base call flips the state first, so the knob has
// its new target and `isChecked()` is the new value by the time listeners hear `switched`.
void SettingsSwitch::nextCheckState()
{
    QAbstractButton::nextCheckState();
    Q_EMIT switched(isChecked());
}

void SettingsSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, 38, 22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(
            Motion::mixed(paletteColor(ColorToken::borderSubtle), paletteColor(ColorToken::accent), m_position));
    painter.drawRoundedRect(track, 11, 11);
    // Travel is 16: the left edge goes from 2 to 18, so the 18-wide knob ends at 36 and keeps a
    // gap of 2 at both ends of the 38-wide track.
    const QRectF knob(2 + 16 * m_position, 2, 18, 18);
    // The shadow is the same circle one point lower, drawn first so that the knob covers all but
    // its lower rim.
    painter.setBrush(QColor(0, 0, 0, 38));
    painter.drawEllipse(knob.translated(0, 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

SettingToggle::SettingToggle(const QString &title, const std::optional<QString> &description, CheckboxState state,
                             std::function<void(CheckboxState)> onAction, QWidget *parent)
    : SettingRow(title, description, new SettingsSwitch, parent)
    , m_switch(static_cast<SettingsSwitch *>(trailing()))
{
    // The switch is not visible yet, so the knob takes its end without a slide.
    m_switch->setOn(state == CheckboxState::on);
    m_switch->setAccessibleName(title);
    connect(m_switch, &SettingsSwitch::switched, this, [onAction = std::move(onAction)](bool on) {
        if (onAction)
            onAction(on ? CheckboxState::on : CheckboxState::off);
    });
}

CheckboxState SettingToggle::state() const
{
    return m_switch->isOn() ? CheckboxState::on : CheckboxState::off;
}

// Any state other than `on` shows as off, and `state()` then reads back `off`.
void SettingToggle::setState(CheckboxState state)
{
    m_switch->setOn(state == CheckboxState::on);
}

SettingDropdown::SettingDropdown(QVariantList items, QVariant selection, ItemTitle itemTitle, QWidget *parent)
    : QAbstractButton(parent)
    , m_items(std::move(items))
    , m_selection(std::move(selection))
    , m_itemTitle(std::move(itemTitle))
{
    setFixedSize(200, 32);
    setCursor(Qt::PointingHandCursor);
    // Needs the selection and the title function in place. No choice title is set yet, so the name
    // is the selection alone until `setChoiceTitle` runs.
    nameForScreenReaders();
    connect(this, &QAbstractButton::clicked, this, &SettingDropdown::showMenu);
}

void SettingDropdown::setSelection(const QVariant &selection)
{
    m_selection = selection;
    nameForScreenReaders();
    update();
}

void SettingDropdown::setChoiceTitle(const QString &title)
{
    m_choiceTitle = title;
    nameForScreenReaders();
}

// Named by what it chooses, with the selection after it ("Appearance: System"); by the selection
// alone only where it has no title.
void SettingDropdown::nameForScreenReaders()
{
    setAccessibleName(m_choiceTitle.isEmpty() ? selectionTitle()
                                              : m_choiceTitle + QStringLiteral(": ") + selectionTitle());
}

// The menu is built anew at each opening, so the next one lists these items. The selection stays
// as it is, even when it is not among them.
void SettingDropdown::setItems(const QVariantList &items)
{
    m_items = items;
}

// Choosing the current item again does nothing. Otherwise the selection is stored before the
// signal, so a listener that reads `selection()` gets the new value.
void SettingDropdown::choose(const QVariant &item)
{
    if (item == m_selection)
        return;
    setSelection(item);
    Q_EMIT chosen(item);
}

void SettingDropdown::showMenu()
{
    QMenu menu(this);
    for (const QVariant &item : std::as_const(m_items)) {
        QString text = m_itemTitle ? m_itemTitle(item) : item.toString();
        // Names can come from the backend: an "&" is a character, not a mnemonic.
        text.replace(u'&', QStringLiteral("&&"));
        QAction *action = menu.addAction(text);
        // The item is captured by value, so the entry does not depend on the list staying
        // unchanged while the menu is open.
        connect(action, &QAction::triggered, this, [this, item] { choose(item); });
    }
    if (menu.isEmpty())
        return;
    // Opens at the control's lower left corner and blocks until the menu closes; `choose` runs
    // inside this call.
    menu.exec(mapToGlobal(QPoint(0, height())));
}

void SettingDropdown::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a point so the 1-wide outline lies fully inside the widget instead of being
    // cut at its edges.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(paletteColor(ColorToken::borderSubtle), 1));
    painter.setBrush(paletteColor(ColorToken::surface));
    painter.drawRoundedRect(frame, 8, 8);
    const QRect chevron(width() - 10 - 12, (height() - 12) / 2, 12, 12);
    Symbols::draw(painter, QStringLiteral("chevron.up.chevron.down"), chevron, paletteColor(ColorToken::textTertiary));
    painter.setFont(appFont(12, QFont::Normal));
    painter.setPen(paletteColor(ColorToken::text));
    // At 200 wide the chevron starts at 178, so the text gets 162, from 10 to 172, and stops 6
    // short of it. Longer titles are elided.
    const QRect textRect(10, 0, chevron.left() - 6 - 10, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(painter.font()).elidedText(selectionTitle(), Qt::ElideRight, textRect.width()));
}

SettingPicker::SettingPicker(const QString &title, const std::optional<QString> &description, QVariant selection,
                             QVariantList items, SettingDropdown::ItemTitle itemTitle,
                             std::function<void(const QVariant &)> onChange, QWidget *parent)
    : SettingRow(title, description, new SettingDropdown(std::move(items), std::move(selection), std::move(itemTitle)),
                 parent)
    , m_dropdown(static_cast<SettingDropdown *>(trailing()))
{
    // The row's title also names the drop-down, so a screen reader hears what is being chosen and
    // not just the value.
    m_dropdown->setChoiceTitle(title);
    connect(m_dropdown, &SettingDropdown::chosen, this, [onChange = std::move(onChange)](const QVariant &item) {
        if (onChange)
            onChange(item);
    });
}

SettingButton::SettingButton(Options options, QWidget *parent)
    : QAbstractButton(parent)
    , m_options(std::move(options))
{
    setProperty(anchorProperty, anchorId());
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_options.title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Connected only when an action exists at construction; without one a click does nothing.
    if (m_options.action)
        connect(this, &QAbstractButton::clicked, this, [this] { m_options.action(); });
    // The id is worked out at each call, because the title or the search title can change after
    // construction.
    m_highlight = new JumpHighlight(this, [this] { return anchorId(); });
}

// Once set, this title decides the anchor, and later `setTitle` calls change only what is shown
// and read aloud.
void SettingButton::setSearchAnchorTitle(const QString &title)
{
    m_anchorTitle = title;
    setProperty(anchorProperty, anchorId());
}

void SettingButton::setTitle(const QString &title)
{
    m_options.title = title;
    setAccessibleName(title);
    setProperty(anchorProperty, anchorId());
    updateGeometry();
    update();
}

void SettingButton::setDescription(const std::optional<QString> &description)
{
    if (m_options.description == description)
        return;
    m_options.description = description;
    // The row's height depends on the description, so the layout has to ask again. Adding,
    // removing or rewrapping text would otherwise keep the old height.
    updateGeometry();
    update();
}

void SettingButton::setTitleColor(const QColor &color)
{
    m_options.titleColor = color;
    update();
}

// Only the left edge and width carry meaning; the height is 0 and callers supply their own. A
// leading icon takes 24 and a trailing one 20, and the width stops at 0 when the row is too narrow
// for them.
QRectF SettingButton::textColumn(int width) const
{
    qreal left = highlightBleed;
    if (m_options.icon)
        left += 16 + 8;
    qreal right = width - highlightBleed;
    if (m_options.trailingIcon)
        right -= 12 + 8;
    return QRectF(left, 10, qMax<qreal>(0, right - left), 0);
}

// Mirrors the offsets in `paintEvent`; change both together or text gets cut. With a title 16 high
// and a description wrapping to 30, the row is 10 + 16 + 2 + 30 + 10 + 1 = 69, the last 1 being
// the divider. Without a description it is 37.
int SettingButton::heightForWidth(int width) const
{
    const QRectF column = textColumn(width);
    int height = QFontMetrics(appFont(13, QFont::Normal)).height();
    if (m_options.description) {
        // The 10000 is just ample room downwards, so only the column's width limits the wrapping.
        const QRect bounds = QFontMetrics(appFont(12, QFont::Normal))
                                 .boundingRect(QRect(0, 0, int(column.width()), 10000), Qt::TextWordWrap,
                                               *m_options.description);
        height += 2 + bounds.height();
    }
    return 10 + height + 10 + 1;
}

namespace {
constexpr int kLeastButtonRowWidth = 200;
}

QSize SettingButton::sizeHint() const
{
    // Measures at the present width but never below the least one, so a row still 150 wide is
    // measured at 200.
    const int width = qMax(kLeastButtonRowWidth, this->width());
    return {width, heightForWidth(width)};
}

QSize SettingButton::minimumSizeHint() const
{
    return {kLeastButtonRowWidth, sizeHint().height()};
}

void SettingButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Hover goes down first, with the search highlight over it and the text on top. A disabled row
    // shows no hover even with the pointer inside.
    if (m_hovering && isEnabled())
        painter.fillRect(rect(), paletteColor(ColorToken::borderSubtle, 0.5));
    drawRowHighlight(painter, rect(), m_highlight->strength());
    const QRectF column = textColumn(width());
    const QFont titleFont = appFont(13, QFont::Normal);
    const int titleHeight = QFontMetrics(titleFont).height();
    // A title in a colour of its own (a destructive action's red) as far as it reads on the page.
    const QColor title = readableOnPage(m_options.titleColor);
    if (m_options.icon) {
        // Centred on the title's line, not on the row, so it stays beside the title when a
        // description makes the row taller. The trailing icon is centred on the whole row.
        const QRectF iconRect(highlightBleed, 10 + (titleHeight - 16) / 2.0, 16, 16);
        Symbols::draw(painter, *m_options.icon, iconRect.toRect(), title);
    }
    painter.setFont(titleFont);
    painter.setPen(title);
    painter.drawText(QRectF(column.left(), 10, column.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont).elidedText(m_options.title, Qt::ElideRight, int(column.width())));
    if (m_options.description) {
        painter.setFont(appFont(12, QFont::Normal));
        painter.setPen(paletteColor(ColorToken::textTertiary));
        painter.drawText(QRectF(column.left(), 10 + titleHeight + 2, column.width(), height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, *m_options.description);
    }
    if (m_options.trailingIcon) {
        const QRect trailing(width() - highlightBleed - 12, (height() - 12) / 2, 12, 12);
        Symbols::draw(painter, *m_options.trailingIcon, trailing, paletteColor(ColorToken::textTertiary));
    }
    drawRowDivider(painter, rect());
}

void SettingButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void SettingButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

void setDimmed(QWidget *widget, bool dimmed)
{
    widget->setEnabled(!dimmed);
    // The cast gives null both for no effect and for an effect of another kind; in the second case
    // `setGraphicsEffect` deletes the old one. An opacity effect already there is reused, and it
    // stays installed at 1.0 once the widget is given back.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(dimmed ? 0.5 : 1.0);
}

} // namespace murvane::Settings
