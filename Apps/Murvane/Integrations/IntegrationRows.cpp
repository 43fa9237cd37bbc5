// The Integrations page's rows and their controls.
#include "Murvane/Integrations/IntegrationRows.h"

#include "Murvane/Integrations/IntegrationsPageModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/ColorDot.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAPI/Authorized/User/IntegrationProviderNames.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Images/NamedImages.h"
#include "MurvaneUI/Views/Motion.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace murvane::Integrations {

namespace IntegrationRowsParts {

// The plain text format matters because some callers pass account names and error messages: a
// "<b>" in them is shown as typed, not read as rich text. The colour goes into WindowText, the
// palette role a QLabel draws its text with, and is fixed when the label is made.
QLabel *plainLabel(const QString &text, double size, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Looks up a localization key given as a Latin-1 literal. Some results hold a placeholder that the
// caller fills with arg().
QString key(const char *name)
{
    return localized(QString::fromLatin1(name));
}

// The label has its fixed 20 by 20 size before the image is looked up, so a service without an
// image leaves an empty square and the texts beside it stay aligned. Scaled contents stretch an
// image of another size to the square.
QLabel *logo(Authorized::IntegrationProvider service, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(20, 20);
    const QImage image = NSImage::named(NSImage::MurvaneName(rowIconName(service)));
    label->setScaledContents(true);
    if (!image.isNull())
        label->setPixmap(QPixmap::fromImage(image));
    return label;
}

} // namespace IntegrationRowsParts

using namespace IntegrationRowsParts;

// The fractions come to about 20, 142 and 255 on the 0 to 255 scale the other colours use.
QColor murvaneBlue()
{
    return QColor::fromRgbF(0.078f, 0.557f, 1.0f);
}

QColor murvaneRed()
{
    return QColor(0xff, 0x3b, 0x30);
}

QColor murvaneGreen()
{
    return QColor(0x34, 0xc7, 0x59);
}

QColor murvaneOrange()
{
    return QColor(0xff, 0x95, 0x00);
}

// A plain child widget does not paint its palette's Window colour by itself, so without
// autoFillBackground the line would be invisible.
QWidget *integrationDivider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, paletteColor(ColorToken::borderSubtle));
    line->setPalette(palette);
    return line;
}

// ---- Spinner and pills ----------------------------------------------------------------------------

SmallSpinner::SmallSpinner(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(18, 18);
}

// Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign makes a
// growing m_angle turn clockwise. The arc covers 270 degrees and leaves a quarter open. The inset
// of 2 keeps the 2 pixel pen with its round ends inside the widget.
void SmallSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(paletteColor(ColorToken::textMuted), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
}

// Runs while the spinner is shown. The test of m_frames keeps a second show event from starting a
// second timer. Twelve steps of 30 degrees at 0.08 seconds make a full turn in about a second.
void SmallSpinner::showEvent(QShowEvent *)
{
    if (!m_frames)
        m_frames = Scheduler::shared().scheduleRepeating(
                0.08, [this] { turn(); }, this);
}

void SmallSpinner::hideEvent(QHideEvent *)
{
    // The id is set to 0 as it is handed over, so the next showEvent sees that no timer runs and
    // starts one.
    Scheduler::shared().cancel(std::exchange(m_frames, 0));
}

// Under reduced motion the angle goes to 0 and stays there, and the early return then saves the
// repaints. Otherwise it wraps at a full turn: 330 + 30 gives 0.
void SmallSpinner::turn()
{
    const int angle = Motion::isReduced() ? 0 : (m_angle + 30) % 360;
    if (angle == m_angle)
        return;
    m_angle = angle;
    update();
}

// With filled false and a padding of 0 the pill looks like a bare text link, the form the
// configure and account buttons use.
PillButton::PillButton(const QString &title, QColor color, int horizontalPadding, bool filled, QWidget *parent)
    : QAbstractButton(parent)
    , m_color(std::move(color))
    , m_padding(horizontalPadding)
    , m_filled(filled)
{
    setText(title);
    setFont(appFont(12, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The padding is added on both sides: text 50 pixels wide with a padding of 12 gives a width of
// 74. The size policy is fixed, so layouts use this size as it is.
QSize PillButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * m_padding, metrics.height() + 8};
}

// Draws no separate look for a disabled pill; a caller that wants one has to add it, as the
// add-account pill does with an opacity effect.
void PillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_filled) {
        QColor fill = m_color;
        fill.setAlphaF(0.1f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // A radius of half the height makes the ends full half circles at any font size.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    // The pill's colour where it reads on its tint, else moved just far enough that it does.
    painter.setPen(readableOnPage(m_color, 4.5, m_filled ? withOpacity(m_color, 0.1) : QColor(Qt::transparent)));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- The integration row ---------------------------------------------------------------------------

IntegrationRow::IntegrationRow(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    // The row is laid out once from its options: control() picks what stands at the right end, and
    // the constructor builds just that control. The service's raw value makes the object name
    // distinct for each service.
    setObjectName(QStringLiteral("integrationRow-") + rawValue(m_options.service));
    setAttribute(Qt::WA_Hover);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 10, 0, 10);
    line->setSpacing(10);
    line->addWidget(logo(m_options.service, this), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(displayName(m_options.service), 13, QFont::Normal, paletteColor(ColorToken::text), this));
    // A status note replaces the usual active or inactive message and is also what turns the text
    // orange.
    const QString status = m_options.statusNote.value_or(m_options.isConnected ? activeMessage(m_options.service)
                                                                               : inactiveMessage(m_options.service));
    m_status = plainLabel(status, 12, QFont::Normal,
                          m_options.statusNote ? readableOnPage(murvaneOrange()) : paletteColor(ColorToken::textTertiary), this);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setWordWrap(true);
    // Wrapped text is held to two lines, with 2 pixels to spare, so a long note cannot stretch the
    // row.
    m_status->setMaximumHeight(QFontMetrics(m_status->font()).lineSpacing() * 2 + 2);
    texts->addWidget(m_status);
    line->addLayout(texts, 1);
    line->addSpacing(12);

    auto *trailing = new QHBoxLayout;
    trailing->setSpacing(8);
    switch (control()) {
    case Control::spinner: trailing->addWidget(new SmallSpinner(this)); break;
    case Control::connect: {
        m_connect = new PillButton(key("app.action.connect"), murvaneBlue(), 12, true, this);
        // The callback is tested at the click, since an option may be left empty. Passing the row
        // as context ends the connection with the row.
        QObject::connect(m_connect, &QAbstractButton::clicked, this, [this] {
            if (m_options.onConnect)
                m_options.onConnect();
        });
        trailing->addWidget(m_connect);
        break;
    }
    case Control::addAccount: {
        m_addAccount = new PillButton(key("settings.integrations.accounts.add"), murvaneBlue(), 12, true, this);
        m_addAccount->setEnabled(!m_options.addAccountDisabled);
        if (m_options.addAccountDisabled) {
            m_addAccount->setToolTip(key("settings.integrations.accounts.cap").arg(QStringLiteral("5")));
            // PillButton paints a disabled pill like an enabled one, so the opacity effect is what
            // shows that no further account can be added. The tooltip gives the reason.
            auto *fade = new QGraphicsOpacityEffect(m_addAccount);
            fade->setOpacity(0.5);
            m_addAccount->setGraphicsEffect(fade);
        }
        QObject::connect(m_addAccount, &QAbstractButton::clicked, this, [this] {
            if (m_options.onAddAccount)
                m_options.onAddAccount();
        });
        trailing->addWidget(m_addAccount);
        break;
    }
    case Control::connected: {
        if (m_options.configAction) {
            m_configure = new PillButton(key("settings.integrations.configure"), murvaneBlue(), 0, false, this);
            m_configure->setObjectName(QStringLiteral("configureButton"));
            QObject::connect(m_configure, &QAbstractButton::clicked, this, [this] {
                if (m_options.configAction)
                    m_options.configAction();
            });
            trailing->addWidget(m_configure);
        }
        m_disconnect = new PillButton(key("app.action.disconnect"), murvaneRed(), 10, true, this);
        QObject::connect(m_disconnect, &QAbstractButton::clicked, this, [this] {
            if (m_options.onDisconnect)
                m_options.onDisconnect();
        });
        // Hidden explicitly, because showing the row would otherwise show this child too. Until
        // the pointer enters, the dot stands in the pill's place; setHovering swaps them.
        m_disconnect->hide();
        trailing->addWidget(m_disconnect);
        m_dot = new ColorDot(8, murvaneGreen(), this);
        trailing->addWidget(m_dot, 0, Qt::AlignVCenter);
        break;
    }
    }
    line->addLayout(trailing);
    column->addLayout(line);
    if (m_options.showDivider)
        column->addWidget(integrationDivider(this));
}

// The order of the tests is the priority. A running operation hides the buttons behind the
// spinner, and a connected service with an onAddAccount callback gets the add pill in place of the
// dot and the disconnect pill.
IntegrationRow::Control IntegrationRow::control() const
{
    if (m_options.isProcessing)
        return Control::spinner;
    if (!m_options.isConnected)
        return Control::connect;
    if (m_options.onAddAccount)
        return Control::addAccount;
    return Control::connected;
}

// Returns early on an unchanged state, so a fade is not started twice. The pill and the dot exist
// together for Control::connected; for other controls just the flag changes.
void IntegrationRow::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    if (m_disconnect && m_dot) {
        Motion::fadeVisible(m_disconnect, hovering, hoverFadeSeconds);
        Motion::fadeVisible(m_dot, !hovering, hoverFadeSeconds);
    }
}

void IntegrationRow::enterEvent(QEnterEvent *)
{
    setHovering(true);
}

void IntegrationRow::leaveEvent(QEvent *)
{
    setHovering(false);
}

// ---- Automatic-export pill and configuration line -------------------------------------------------

namespace IntegrationRowsParts {

// Moves a drawn value of a shown widget from `from` to `target` over `seconds`, easing in and out,
// repainting at each step (at once under reduced motion); a hidden widget keeps its end value.
void easeShownValue(QWidget *widget, const char *key, double seconds, double *value, double from, double target)
{
    // isVisible() is false until the parents are shown as well, so a slide has to be asked for
    // after the widget is on screen. Returning early leaves the end value the constructor put
    // there.
    if (!widget->isVisible() || from == target)
        return;
    *value = from;
    // The animation ends with the widget, so `value` (a member of it) outlives every step.
    Motion::animate(widget, key, seconds, QEasingCurve::InOutQuad, [widget, value, from, target](double progress) {
        *value = from + (target - from) * progress;
        // The value moves in a straight line over progress: from 0 to 1, a progress of 0.25 gives
        // 0.25. The new value is not seen until this repaint.
        widget->update();
    });
}

} // namespace IntegrationRowsParts

// m_on is the setting the pill was made with and m_position is where the knob is drawn, from 0 for
// off to 1 for on. A click leaves both as they are and reports the opposite of m_on. A changed
// setting is shown by a new pill, which continueFrom can start at the old one's position.
AutoExportPill::AutoExportPill(bool isOn, std::function<void(bool)> onChanged, QWidget *parent)
    : QAbstractButton(parent)
    , m_on(isOn)
    , m_position(isOn ? 1 : 0)
    , m_onChanged(std::move(onChanged))
{
    setText(key("settings.integrations.auto_export"));
    // Checked is the value shown, so assistive tools read the switch as on or off.
    setCheckable(true);
    setChecked(isOn);
    setFont(appFont(11, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Uses clicked and not toggled: setChecked emits toggled but not clicked, so making a pill
    // that is on never calls back.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onChanged)
            m_onChanged(!m_on);
    });
}

// From left to right: 8 margin, the text, 6 gap, 28 for the switch, 8 margin, so text 60 wide
// gives 110. The height allows for the 16 pixel switch even with a small font. paintEvent repeats
// these numbers, so they must change together.
QSize AutoExportPill::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {8 + metrics.horizontalAdvance(text()) + 6 + 28 + 8, qMax(metrics.height(), 16) + 10};
}

// Call with the position at which the replaced pill stood; the knob slides from there to the end
// that m_on asks for.
void AutoExportPill::continueFrom(double position)
{
    easeShownValue(this, "switch", switchSlideSeconds, &m_position, position, m_on ? 1 : 0);
}

void AutoExportPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(paletteColor(ColorToken::surface, m_hovering ? 0.8 : 1.0));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    const QRect textRect(8, 0, width() - 8 - 6 - 28 - 8, height());
    // The text colour follows m_on at once, while the switch's colour below blends with m_position
    // during the slide.
    painter.setPen(paletteColor(m_on ? ColorToken::text : ColorToken::textMuted));
    painter.setFont(font());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
    const QRectF capsule(width() - 8 - 28, (height() - 16) / 2.0, 28, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Motion::mixed(paletteColor(ColorToken::borderSubtle), paletteColor(ColorToken::accent), m_position));
    painter.drawRoundedRect(capsule, 8, 8);
    // The knob is 12 wide with 2 pixels of room at each end, so it travels 28 - 4 - 12 = 12
    // pixels: its left edge is at 2 when off and at 14 when on.
    const qreal knobX = capsule.left() + 2 + (capsule.width() - 4 - 12) * m_position;
    // A faint black disc half a pixel lower is drawn first and serves as the knob's shadow. The
    // white knob must come after it to cover the rest.
    painter.setBrush(QColor(0, 0, 0, 31));
    painter.drawEllipse(QRectF(knobX, capsule.top() + 2.5, 12, 12));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(knobX, capsule.top() + 2, 12, 12));
}

// The pointer changes just the opacity of the background, so a repaint is enough and no layout is
// needed.
void AutoExportPill::enterEvent(QEnterEvent *)
{
    m_hovering = true;
    update();
}

void AutoExportPill::leaveEvent(QEvent *)
{
    m_hovering = false;
    update();
}

namespace IntegrationRowsParts {

// A button that shows a copy mark and a text. It does no copying itself: the owner connects to
// clicked, and the text drawn may be shorter than what is copied.
class CopyButton : public QAbstractButton
{
public:
    CopyButton(const QString &shown, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(shown);
        setFont(appFont(11, QFont::Normal));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The text starts at 14 in paintEvent, so 16 leaves 2 pixels spare and the text is not cut
        // at its preferred width.
        return {16 + metrics.horizontalAdvance(text()), metrics.height() + 4};
    }
    // A minimum far below the text's width lets a narrow layout shrink the button; paintEvent then
    // shortens the text.
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor muted = paletteColor(ColorToken::textMuted);
        // Two overlapping sheets: the copy mark.
        painter.setPen(QPen(muted, 1));
        painter.setBrush(Qt::NoBrush);
        // Centres a mark 9 pixels high: the lower sheet starts 2 further down and is 7 high.
        const qreal top = (height() - 9) / 2.0;
        painter.drawRoundedRect(QRectF(0.5, top + 2, 6, 7), 1, 1);
        painter.drawRoundedRect(QRectF(3, top, 6, 7), 1, 1);
        painter.setPen(muted);
        painter.setFont(font());
        const QRect textRect(14, 0, width() - 14, height());
        // Shortened on each paint from the unchanged text(), so a wider button shows more again.
        // Cutting the middle keeps both ends readable.
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font()).elidedText(text(), Qt::ElideMiddle, textRect.width()));
    }
};

} // namespace IntegrationRowsParts

IntegrationConfigRow::IntegrationConfigRow(const QString &configText, const QString &fullConfigText, bool autoExport,
                                           std::function<void(bool)> onAutoExportChanged,
                                           std::function<void(const QString &)> copy, QWidget *parent)
    : QWidget(parent)
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(10, 4, 10, 4);
    line->setSpacing(8);
    m_copy = new CopyButton(configText, this);
    m_copy->setToolTip(fullConfigText);
    // The lambda holds its own copies, since the constructor's parameters are gone by the time of
    // a click. It passes on the full text, not the shown one.
    QObject::connect(m_copy, &QAbstractButton::clicked, this, [copy, fullConfigText] {
        if (copy)
            copy(fullConfigText);
    });
    // The stretch gives spare width to the text, which leaves the pill at the right edge.
    line->addWidget(m_copy, 1);
    line->addSpacing(8);
    m_pill = new AutoExportPill(autoExport, std::move(onAutoExportChanged), this);
    line->addWidget(m_pill);
}

// ---- Accounts list ---------------------------------------------------------------------------------

QString ConnectorAccountsList::accountLabel(const Authorized::Connector &connector)
{
    // Takes the email first, then the name, then a general label. An empty string counts as
    // missing, so the label never comes out blank because of one.
    if (connector.account && connector.account->email && !connector.account->email->isEmpty())
        return *connector.account->email;
    if (connector.account && connector.account->name && !connector.account->name->isEmpty())
        return *connector.account->name;
    return key("settings.integrations.accounts.fallback");
}

// Builds one line for each account of the row, in their order: label and status at the left, then
// the export pill, the connect button and the remove button where they apply. The options are not
// kept, so the lambdas below copy what they need from them.
ConnectorAccountsList::ConnectorAccountsList(Options options, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(0);
    const QString serviceName = displayName(options.row.service);
    for (const Authorized::ConnectorRowAccount &account : options.row.accounts) {
        auto *line = new QHBoxLayout;
        // The left margin equals the 20 pixel logo plus the spacing of 10 in IntegrationRow, so
        // accounts line up under the service's name.
        line->setContentsMargins(30, 6, 0, 6);
        line->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *label = plainLabel(accountLabel(account.connector), 12, QFont::Normal, paletteColor(ColorToken::text), this);
        texts->addWidget(label);
        const std::optional<Authorized::ConnectorRowAccount::Action> action = account.action();
        std::optional<QString> status;
        bool warning = false;
        // One status at most is shown. An action the user has to take comes before the last export
        // error, which would otherwise hide what to do first. Missing permission is drawn muted; a
        // lost connection and an error are drawn as warnings.
        if (action == Authorized::ConnectorRowAccount::Action::allow) {
            status = key("settings.integrations.accounts.not_allowed").arg(serviceName);
        } else if (action == Authorized::ConnectorRowAccount::Action::reconnect) {
            status = key("settings.integrations.accounts.lost").arg(serviceName);
            warning = true;
        } else if (account.feature && account.feature->lastError) {
            status = key("settings.integrations.last_error").arg(account.feature->lastError->message);
            warning = true;
        }
        if (status) {
            QLabel *statusLabel = plainLabel(*status, 11, QFont::Normal,
                                             warning ? readableOnPage(murvaneOrange()) : paletteColor(ColorToken::textMuted), this);
            statusLabel->setWordWrap(true);
            texts->addWidget(statusLabel);
        }
        line->addLayout(texts, 1);
        line->addSpacing(8);
        // The pill needs a service that exports, someone to receive the change and a connected
        // account. A missing feature or an unset value counts as off.
        if (options.exports && options.onAutoExport && account.isConnected()) {
            const bool on = account.feature && account.feature->autoExport.value_or(false);
            auto onAutoExport = options.onAutoExport;
            const Authorized::Connector connector = account.connector;
            auto *pill = new AutoExportPill(on, [onAutoExport, connector](bool value) { onAutoExport(connector, value); }, this);
            // Named by its account, so the pill made for it again slides on from this one.
            pill->setObjectName(QStringLiteral("autoExportPill-") + connector.id);
            line->addWidget(pill);
        }
        // Both actions call onConnect with the account's connector; just the button's text
        // differs.
        if (action) {
            auto *button = new PillButton(key(action == Authorized::ConnectorRowAccount::Action::reconnect
                                                      ? "settings.integrations.accounts.reconnect"
                                                      : "settings.integrations.accounts.allow"),
                                          murvaneBlue(), 0, false, this);
            // Blocked while an operation runs, so a second one cannot be started from here.
            button->setEnabled(!options.isProcessing);
            auto onConnect = options.onConnect;
            const Authorized::Connector connector = account.connector;
            QObject::connect(button, &QAbstractButton::clicked, this, [onConnect, connector] {
                if (onConnect)
                    onConnect(connector);
            });
            line->addWidget(button);
        }
        if (options.row.removal(account)) {
            auto *remove = new PillButton(key("settings.integrations.accounts.remove"), murvaneRed(), 0, false, this);
            remove->setEnabled(!options.isProcessing);
            auto onRemove = options.onRemove;
            // The account is captured by value: the loop variable refers into options, which end
            // with the constructor.
            QObject::connect(remove, &QAbstractButton::clicked, this, [onRemove, account] {
                if (onRemove)
                    onRemove(account);
            });
            line->addWidget(remove);
        }
        column->addLayout(line);
    }
}

// ---- Category chip ---------------------------------------------------------------------------------

CategoryChip::CategoryChip(const QString &title, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_selected(selected)
    , m_selection(selected ? 1 : 0)
{
    setText(title);
    setFont(appFont(12, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CategoryChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 12};
}

// Fades from the given value to the chip's own state, so a chip made anew can go on from the look
// of the one before.
void CategoryChip::continueFrom(double selection)
{
    easeShownValue(this, "selection", selectionSeconds, &m_selection, selection, m_selected ? 1 : 0);
}

void CategoryChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill is the system's highlight colour at half strength, copied so that the palette
    // itself is not changed.
    QColor selectedFill = palette().color(QPalette::Highlight);
    selectedFill.setAlphaF(0.5f);
    const QColor surface = paletteColor(ColorToken::surface);
    painter.setBrush(Motion::mixed(surface, selectedFill, m_selection));
    // The outline of an unselected chip fades as the selection comes in.
    painter.setPen(m_selection < 1 ? QPen(Motion::mixed(surface, Qt::transparent, m_selection), 1) : QPen(Qt::NoPen));
    // The inset of half a pixel puts the 1 pixel outline on whole pixels and inside the widget,
    // where it is drawn sharp and not clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.setPen(Motion::mixed(paletteColor(ColorToken::textMuted), paletteColor(ColorToken::text), m_selection));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace murvane::Integrations
