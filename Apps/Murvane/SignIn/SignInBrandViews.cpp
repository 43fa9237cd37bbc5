// The sign-in screen's own views.
#include "Murvane/SignIn/SignInBrandViews.h"

#include "Murvane/SignIn/SignInTexts.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneUI/Notch/NotchFlowLayout.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace murvane {

namespace {

// Builds and paints the brand column, the two provider pills, the e-mail field with its send
// button, and the error message. Most of the look is painted by hand: child widgets supply text,
// input and geometry, and the paint events draw the shapes behind or around them. BrandCanvas lays
// its waveform over a layout slot through an event filter, and the waveform's bars follow from a
// time value that a repeating scheduler job moves on while it is shown. EmailPill sends its
// setters through refresh() and its focus and text changes through easeChrome(). Results leave
// through std::function members, which may be empty.
const QColor kSignInPurple = QColor::fromRgbF(0.749f, 0.353f, 0.949f);
const QColor kSignInRed = QColor::fromRgbF(1.0f, 0.271f, 0.227f);
constexpr int kWaveformBases[Waveform::barCount] = {38, 22, 64, 46, 30, 58, 70, 42, 26, 54, 38, 62, 48, 30,
                                                     56, 40, 28, 66, 50, 34, 58, 44, 24, 60, 36, 52, 32, 46};
// The table's tallest base is 70, the seventh entry. A taller one would reach beyond the widget's
// fixed height and be cut off, so table and rowHeight change together.
static_assert(std::ranges::max(kWaveformBases) == Waveform::rowHeight);

// Works on a copy, so the shared constants stay opaque. The alpha (0 … 1) replaces the colour's
// own and is not multiplied with it.
QColor signInAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Starts from the application's font, so the desktop's family is kept unless a monospaced one is
// asked for. Tracking is an absolute distance added between letters; 0 leaves the font's own
// spacing.
QFont signInFont(double size, QFont::Weight weight = QFont::Normal, bool monospaced = false, double tracking = 0)
{
    QFont font = QApplication::font();
    if (monospaced)
        font.setStyleHint(QFont::Monospace), font.setFamily(QStringLiteral("monospace"));
    font.setPointSizeF(size);
    font.setWeight(weight);
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// Plain text keeps a localized string from being taken for markup, which QLabel would otherwise
// detect by itself. The palette colour is set for every colour group, so a disabled label keeps it
// too. The parent owns the label.
QLabel *signInLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Seconds since 1 January 2001, the reference the waveform's phase is counted from.
double signInReferenceSeconds(const QDateTime &now)
{
    // Fixed in UTC: msecsTo() compares instants, so the zone of `now` does not change the result.
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference.msecsTo(now) / 1000.0;
}

} // namespace

Waveform::Waveform(QWidget *parent) : QWidget(parent)
{
    // As high as the tallest bar; the canvas centres it on its narrower slot.
    setFixedHeight(rowHeight);
    // The waveform lies over other parts of the canvas, so the pointer has to reach what is
    // beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Gives the first paint a real time before any frame has run. Under reduced motion no frame
    // moves it on, so the bars then rest in the shape they have at this moment.
    m_frameTime = signInReferenceSeconds(Clock::shared().now());
}

// A non-zero m_frames means the frames are already scheduled, so a second show event without a
// hide between them does not start a second job.
void Waveform::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_frames)
        return;
    // At most 30 frames a second on the shared clock while shown; every frame is a function of the
    // time alone, which stands still while reduced motion is asked for.
    m_frames = Scheduler::shared().scheduleRepeating(
            frameInterval,
            [this] {
                // Neither case moves m_frameTime or asks for a repaint. The job itself goes on, so
                // the bars move again at the next frame once the condition ends.
                if (m_fixedTime || Motion::isReduced())
                    return;
                m_frameTime = signInReferenceSeconds(Clock::shared().now());
                update();
            },
            this);
}

void Waveform::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The handle is set to 0 as it is given up; otherwise the next showEvent() would take the
    // frames for running and the bars would stand still.
    Scheduler::shared().cancel(std::exchange(m_frames, 0));
}

// The factor climbs from 0.3 to 1 in the first 1.2 s of the period and falls back in the second.
// Bar 0 has base 38: at t = 0 it is 11.4 high, at 0.6 it is 24.7, at 1.2 the full 38. std::fmod
// keeps the sign of its first argument, so the curve holds for t of at least 0.06 * index, which
// is 1.62 s for the last bar.
double Waveform::barHeight(int index, double t)
{
    const double base = kWaveformBases[index % barCount];
    const double phase = std::fmod(t - 0.06 * index, 2.4);
    return base * (0.3 + 0.7 * (1 - std::abs(2 * phase / 2.4 - 1)));
}

void Waveform::setFixedTime(std::optional<double> t)
{
    m_fixedTime = t;
    // The frames skip their repaint while a time is fixed, so the new time shows only through this
    // call. After unsetting it, the bars show the last frame's time until the next frame reads the
    // clock.
    update();
}

void Waveform::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = frameTime();
    const double middle = height() / 2.0;
    for (int i = 0; i < barCount; ++i) {
        const double h = barHeight(i, t);
        // Bars are 3 wide and start every 6, so the 28 of them take 27 * 6 + 3 = 165 whatever the
        // widget's width. Each is centred on the middle line and grows both ways.
        const QRectF bar(i * 6.0, middle - h / 2, 3, h);
        // The gradient spans the bar and not the widget, so a short bar also runs through both
        // colours.
        QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
        fill.setColorAt(0, signInAlpha(QColor::fromRgbF(0.878f, 0.8f, 1.0f), 0.85));
        fill.setColorAt(1, signInAlpha(QColor::fromRgbF(0.545f, 0.361f, 1.0f), 0.85));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(bar, 1.5, 1.5);
    }
}

BrandCanvas::BrandCanvas(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(0);

    auto *brandRow = new QHBoxLayout;
    brandRow->setSpacing(10);
    // An empty widget: it reserves the place, shows the hand cursor and receives the clicks, while
    // paintEvent() draws the mark at its geometry. It must stay a direct child of the canvas for
    // that geometry to be in the canvas's coordinates.
    m_logo = new QWidget(this);
    m_logo->setObjectName(QStringLiteral("brandLogo"));
    m_logo->setFixedSize(24, 24);
    m_logo->setCursor(Qt::PointingHandCursor);
    m_logo->installEventFilter(this);
    brandRow->addWidget(m_logo);
    brandRow->addWidget(signInLabel(signInLocalized(QStringLiteral("Murvane")), signInFont(14, QFont::DemiBold), Qt::white, this));
    brandRow->addStretch();
    column->addLayout(brandRow);
    // This stretch and the one after the waveform slot share the spare height, so the quote block
    // floats between the brand row at the top and the features at the bottom.
    column->addStretch();

    const QColor dim = signInAlpha(Qt::white, 0.75);
    column->addWidget(signInLabel(signInLocalized(QStringLiteral("auth.signin.eyebrow.left")),
                                  signInFont(10.5, QFont::Normal, true, 1.2), dim, this));
    column->addSpacing(18);
    for (const char *key : {"auth.signin.quote.line1", "auth.signin.quote.line2", "auth.signin.quote.line3"}) {
        QFont font = signInFont(34, QFont::DemiBold);
        // The middle line of the quote is told by the last character of its key; it alone is
        // italic and pink.
        const bool second = QByteArray(key).endsWith('2');
        font.setItalic(second);
        QLabel *line = signInLabel(signInLocalized(QString::fromLatin1(key)), font,
                                   second ? QColor::fromRgbF(0.957f, 0.714f, 1.0f) : QColor(Qt::white), this);
        line->setWordWrap(true);
        column->addWidget(line);
    }
    column->addSpacing(22);
    // The waveform's slot is 54 high; its tallest bars reach beyond it, above and below, so the
    // waveform is laid over the slot rather than put in it.
    m_waveformSlot = new QWidget(this);
    m_waveformSlot->setObjectName(QStringLiteral("waveformSlot"));
    m_waveformSlot->setFixedHeight(54);
    // The waveform is in no layout, so only this filter places it, each time the layout moves or
    // resizes the slot. It is created after the slot and is therefore stacked above it.
    m_waveformSlot->installEventFilter(this);
    column->addWidget(m_waveformSlot);
    m_waveform = new Waveform(this);
    m_waveform->setObjectName(QStringLiteral("waveform"));
    column->addStretch();

    // In lines: in a narrow window (a small screen at a large scale) the strip is wider than the
    // column, and its last words were cut off.
    auto *features = new NotchFlowLayout(8);
    const QFont featureFont = signInFont(11, QFont::Normal, true, 0.2);
    features->addWidget(signInLabel(signInLocalized(QStringLiteral("auth.signin.bottom.bot_free")), featureFont, dim, this));
    features->addWidget(signInLabel(signInLocalized(QStringLiteral("·")), featureFont, signInAlpha(Qt::white, 0.275), this));
    features->addWidget(signInLabel(signInLocalized(QStringLiteral("auth.signin.bottom.languages")), featureFont, dim, this));
    features->addWidget(signInLabel(signInLocalized(QStringLiteral("·")), featureFont, signInAlpha(Qt::white, 0.275), this));
    // The integrations the notes can be exported to.
    const QString integrations = QLocale().toString(Authorized::exportDestinations().size());
    // The localized text carries a printf-style placeholder, which QString::arg() does not know,
    // so either form is replaced by hand. The count is already written in the locale's digits.
    features->addWidget(signInLabel(signInLocalized(QStringLiteral("auth.signin.bottom.integrations"))
                                            .replace(QStringLiteral("%d"), integrations)
                                            .replace(QStringLiteral("%lld"), integrations),
                                    featureFont, dim, this));
    column->addLayout(features);
}

// Only the base gradient depends on the scheme; the glows, the logo and the white texts are the
// same in both.
void BrandCanvas::setDarkScheme(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    update();
}

void BrandCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient base(rect().topLeft(), rect().bottomRight());
    const std::array<QColor, 3> stops = m_dark
            ? std::array<QColor, 3>{QColor::fromRgbF(0.169f, 0.055f, 0.278f), QColor::fromRgbF(0.09f, 0.031f, 0.133f),
                                    QColor::fromRgbF(0.039f, 0.024f, 0.071f)}
            : std::array<QColor, 3>{QColor::fromRgbF(0.384f, 0.251f, 0.686f), QColor::fromRgbF(0.227f, 0.106f, 0.42f),
                                    QColor::fromRgbF(0.106f, 0.047f, 0.212f)};
    base.setColorAt(0, stops[0]);
    base.setColorAt(0.5, stops[1]);
    base.setColorAt(1, stops[2]);
    painter.fillRect(rect(), base);
    // The two soft glows (their blur is folded into the gradients' fall-off).
    QRadialGradient violet(QPointF(width() * 0.3, height() * 0.7), 460);
    violet.setColorAt(0, signInAlpha(QColor::fromRgbF(0.769f, 0.439f, 1.0f), 0.45));
    violet.setColorAt(1, Qt::transparent);
    painter.fillRect(rect(), violet);
    QRadialGradient pink(QPointF(width() * 0.7, height() * 0.3), 380);
    pink.setColorAt(0, signInAlpha(QColor::fromRgbF(0.957f, 0.447f, 0.714f), 0.30));
    pink.setColorAt(1, Qt::transparent);
    painter.fillRect(rect(), pink);
    // The logo: the application's mark in a rounded square.
    const QRectF logo = QRectF(m_logo->geometry());
    QPainterPath clip;
    clip.addRoundedRect(logo, 6, 6);
    painter.fillPath(clip, signInAlpha(Qt::white, 0.9));
    painter.setPen(QPen(kSignInPurple, 2.2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i) {
        // Four strokes at 6, 10, 14 and 18 across the 24-wide logo leave 6 on either side. Their
        // heights alternate 7, 12, 7, 12 about the centre.
        const double x = logo.left() + 6 + i * 4;
        const double h = (i % 2 ? 12 : 7);
        painter.drawLine(QPointF(x, logo.center().y() - h / 2), QPointF(x, logo.center().y() + h / 2));
    }
}

bool BrandCanvas::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_waveformSlot && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const QRect slot = m_waveformSlot->geometry();
        // The slot is 54 high and the waveform 70, so the offset is (54 - 70) / 2 = -8: it reaches
        // 8 above the slot and 8 below. Returning false lets the slot handle its own event as
        // well.
        m_waveform->setGeometry(slot.x(), slot.y() + (slot.height() - Waveform::rowHeight) / 2, slot.width(),
                                Waveform::rowHeight);
        return false;
    }
    if (watched == m_logo && event->type() == QEvent::MouseButtonPress) {
        // Clicks count as "in a row" while each follows the last within the double-click interval.
        const qint64 now = qint64(Clock::shared().monotonic() * 1000);
        if (m_logoClicks > 0 && now - m_lastLogoClick > QApplication::doubleClickInterval())
            m_logoClicks = 0;
        m_lastLogoClick = now;
        if (++m_logoClicks == 5) {
            m_logoClicks = 0;
            if (onToggleInternalLogin)
                onToggleInternalLogin();
        }
        // The press ends here and goes no further to the logo widget, unlike the slot's events
        // above.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

AuthPillButton::AuthPillButton(Kind kind, QWidget *parent) : QAbstractButton(parent), m_kind(kind)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setText(signInLocalized(kind == Kind::google ? QStringLiteral("auth.signin.google.button")
                                           : QStringLiteral("auth.signin.apple.button")));
    setAccessibleName(text());
    setFixedHeight(42);
    // Black at 20 %, 12 points soft (Qt's blur radius is the full extent: twice that), 4 down.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(signInAlpha(Qt::black, 0.20));
    setGraphicsEffect(shadow);
}

// Being disabled is tested first, so a disabled pill stays at 0.55 even with the pointer over it.
double AuthPillButton::contentOpacity() const
{
    if (!isEnabled())
        return 0.55;
    return m_isHovering ? 0.94 : 1.0;
}

// QAbstractButton derives no size from its text. The width is only a wish that a layout may
// stretch; the height repeats the fixed one.
QSize AuthPillButton::sizeHint() const
{
    return {300, 42};
}

void AuthPillButton::enterEvent(QEnterEvent *event)
{
    m_isHovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AuthPillButton::leaveEvent(QEvent *event)
{
    m_isHovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AuthPillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(contentOpacity());
    // The outline is 1 wide and centred on its path, so the path is drawn half a unit inside the
    // widget; on the very edge, half of the outline would be cut off.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = pill.height() / 2;
    if (m_kind == Kind::google) {
        painter.setBrush(Qt::white);
        painter.setPen(QPen(signInAlpha(Qt::black, 0.04), 1));
    } else {
        QLinearGradient fill(pill.topLeft(), pill.bottomLeft());
        fill.setColorAt(0, QColor::fromRgbF(0.165f, 0.149f, 0.196f));
        fill.setColorAt(1, QColor::fromRgbF(0.106f, 0.094f, 0.133f));
        painter.setBrush(fill);
        painter.setPen(QPen(signInAlpha(Qt::white, 0.10), 1));
    }
    painter.drawRoundedRect(pill, radius, radius);

    const QColor ink = m_kind == Kind::google ? QColor::fromRgbF(0.094f, 0.094f, 0.11f) : QColor(Qt::white);
    QFont font = signInFont(13.5, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(text());
    // Icon, gap and text are centred as one group. With a text 174 wide in a pill of 300, the
    // total is 200: the icon starts at 50 and the text at 76.
    const double total = 16 + 10 + textWidth;
    const double left = (width() - total) / 2;
    const QRectF icon(left, (height() - 16) / 2.0, 16, 16);
    // The provider's mark, drawn: Google's four colours, Apple's white disc.
    if (m_kind == Kind::google) {
        const std::array<QColor, 4> colours{QColor(0x4285F4), QColor(0x34A853), QColor(0xFBBC05), QColor(0xEA4335)};
        for (int i = 0; i < 4; ++i) {
            painter.setPen(QPen(colours[i], 3, Qt::SolidLine, Qt::FlatCap));
            // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The
            // quarters start at -45, 45, 135 and 225 degrees, so they lie right, top, left and
            // bottom. Flat caps let them meet without overlapping, and the inset of half the pen's
            // width keeps the ring inside the icon's square.
            painter.drawArc(icon.adjusted(1.5, 1.5, -1.5, -1.5), (i * 90 - 45) * 16, 90 * 16);
        }
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(icon.adjusted(2, 3, -2, -1));
        painter.drawEllipse(QRectF(icon.center().x(), icon.top(), 3, 4));
    }
    painter.setPen(ink);
    painter.setFont(font);
    // drawText() clips to its rectangle, so the two extra units leave room for a last glyph that
    // reaches past the measured width.
    painter.drawText(QRectF(icon.right() + 10, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

EmailPill::EmailPill(QWidget *parent)
    : QWidget(parent), m_field(new QLineEdit(this)), m_send(new QPushButton(this))
{
    setFixedHeight(40);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 4, 4, 4);
    row->setSpacing(8);
    auto *envelope = new QLabel(QStringLiteral("✉"), this);
    envelope->setTextFormat(Qt::PlainText);
    envelope->setFont(signInFont(11));
    row->addWidget(envelope);
    m_field->setFrame(false);
    m_field->setObjectName(QStringLiteral("emailField"));
    m_field->setFont(signInFont(13));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Lets the pill painted by the parent show through the field.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    m_send->setObjectName(QStringLiteral("sendLinkButton"));
    m_send->setFixedHeight(32);
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setFont(signInFont(12, QFont::DemiBold));
    row->addWidget(m_send);
    // No state is tested here: refresh() disables the button while sending or while the address
    // may not be sent, and a disabled button emits no click. The field stays enabled for an
    // unsendable address, so Return needs the test below.
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (onSubmit)
            onSubmit();
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // Return sends only an address that may be sent now.
        if (m_isSendable && !m_isSending && onSubmit)
            onSubmit();
    });
    // Typing switches the chrome at once.
    connect(m_field, &QLineEdit::textChanged, this, [this] { easeChrome(0); });
    // The active look's soft purple glow around the pill, 6 points out with no offset (Qt's blur
    // radius is the full extent: twice that); clear while not active.
    m_glow = new QGraphicsDropShadowEffect(this);
    m_glow->setBlurRadius(12);
    m_glow->setOffset(0, 0);
    // The widget takes ownership of the effect. It must exist before showActiveLook(), which uses
    // m_glow without a test.
    setGraphicsEffect(m_glow);
    refresh();
    showActiveLook();
}

void EmailPill::showActiveLook()
{
    // The glow fades with the chrome: alpha 0.05 halfway, 0 at rest.
    m_glow->setColor(signInAlpha(kSignInPurple, 0.10 * m_activeLook));
    update();
}

void EmailPill::setPlaceholder(const QString &placeholder)
{
    m_field->setPlaceholderText(placeholder);
}

// Until this is called both titles are empty and the button shows only its arrow or dots.
void EmailPill::setTitles(const QString &sendTitle, const QString &sendingTitle)
{
    m_sendTitle = sendTitle;
    m_sendingTitle = sendingTitle;
    refresh();
}

void EmailPill::setSending(bool sending)
{
    m_isSending = sending;
    refresh();
}

void EmailPill::setSendable(bool sendable)
{
    m_isSendable = sendable;
    refresh();
}

// Only the space and the tab are skipped: " \t" leaves start and end both at 2 and counts as
// empty, while " a " leaves 1 and 2. Other blanks, such as a no-break space, count as text.
bool EmailPill::hasText() const
{
    QString text = m_field->text();
    qsizetype start = 0, end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return end > start;
}

bool EmailPill::isActive() const
{
    return m_field->hasFocus() || hasText();
}

// Derives the enabled states, the title and the colours from the two flags and the titles, so the
// setters may be called in any order. While sending, the field is disabled too, and a field that
// had the focus loses it.
void EmailPill::refresh()
{
    m_field->setEnabled(!m_isSending);
    m_send->setEnabled(!m_isSending && m_isSendable);
    m_send->setText(m_isSending ? QStringLiteral("… ") + m_sendingTitle : m_sendTitle + QStringLiteral("  →"));
    // Opacity 0.55 (and less colour) only for an address that may not be sent; sending stays full.
    const bool full = m_isSendable || m_isSending;
    const QString top = full ? QStringLiteral("rgba(183,148,255,255)") : QStringLiteral("rgba(170,150,210,140)");
    const QString bottom = full ? QStringLiteral("rgba(139,92,255,255)") : QStringLiteral("rgba(140,110,200,140)");
    // The style has no rule of its own for the disabled state, so a button disabled by sending
    // keeps the full colours. The radius of 16 is half the fixed height of 32, and alpha 140 of
    // 255 is the 0.55.
    m_send->setStyleSheet(QStringLiteral("QPushButton { color: %3; border: none; border-radius: 16px; padding: 0 12px;"
                                         " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2); }")
                                  .arg(top, bottom, full ? QStringLiteral("white") : QStringLiteral("rgba(255,255,255,140)")));
    update();
}

bool EmailPill::eventFilter(QObject *watched, QEvent *event)
{
    // Qt has already moved the focus when it sends these events, so isActive() sees the new state.
    // The event is only observed and still reaches the field.
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        easeChrome(chromeDuration);
    return QWidget::eventFilter(watched, event);
}

void EmailPill::easeChrome(double duration)
{
    // Starts from the look shown now, not from 0 or 1, so a change of focus halfway does not jump.
    // Leaving an empty field at 0.6 runs from 0.6 to 0 and stands at 0.3 when v is 0.5.
    const double from = m_activeLook;
    const double to = isActive() ? 1.0 : 0.0;
    // The callback can run after this call has returned, so it checks that the pill still exists
    // before touching it.
    QPointer<EmailPill> self(this);
    Motion::animate(this, "pillChrome", duration, QEasingCurve::OutQuad, [self, from, to](double v) {
        if (!self)
            return;
        self->m_activeLook = from + (to - from) * v;
        self->showActiveLook();
    });
}

void EmailPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The resting look is tinted with the palette's text colour, so it follows a light or dark
    // scheme; the active look is the same purple in both.
    const QColor primary = palette().color(QPalette::WindowText);
    // Part of the way between the two looks while focus moves.
    const double active = m_activeLook;
    painter.setBrush(Motion::mixed(signInAlpha(primary, 0.04), signInAlpha(kSignInPurple, 0.06), active));
    painter.setPen(QPen(Motion::mixed(signInAlpha(primary, 0.08), signInAlpha(kSignInPurple, 0.40), active), 1));
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
}

ErrorBanner::ErrorBanner(QWidget *parent) : QWidget(parent), m_text(new QLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    // The information mark as a drawn symbol: no font on the desktop may have the "ⓘ" glyph.
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("errorIcon"));
    const qreal scale = devicePixelRatioF();
    QPixmap mark
            = QPixmap::fromImage(Symbols::image(QStringLiteral("info.circle"), int(std::ceil(14 * scale)), kSignInRed));
    mark.setDevicePixelRatio(scale);
    icon->setPixmap(mark);
    icon->setFixedSize(14, 16);
    row->addWidget(icon, 0, Qt::AlignTop);
    // A server's words: plain text, never markup that could load anything.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setObjectName(QStringLiteral("errorMessage"));
    m_text->setFont(signInFont(12));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, signInAlpha(kSignInRed, 0.95));
    m_text->setPalette(palette);
    row->addWidget(m_text, 1);
}

// Only replaces the text. An empty message does not hide the banner; showing and hiding are left
// to its owner.
void ErrorBanner::setMessage(const QString &message)
{
    m_text->setText(message);
}

QString ErrorBanner::message() const
{
    return m_text->text();
}

void ErrorBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fill and outline are the same red at different alphas, so what lies behind the banner tints
    // through.
    painter.setBrush(signInAlpha(kSignInRed, 0.10));
    painter.setPen(QPen(signInAlpha(kSignInRed, 0.22), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace murvane
