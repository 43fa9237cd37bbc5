// Settings sections and search-jump highlights.
#include "Murvane/Settings/SettingsSection.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/AppFonts.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneKit/ColorPalette.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/FontStore.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace murvane::Settings {

// Provides the anchor keys, the jump notification and the highlight that settings pages share. A
// posted key reaches each `JumpHighlight`, which compares it with its owner's key and, on a match,
// switches on and schedules a delayed fade-in and a turn-off. The fades change only a strength
// value and ask the owner to repaint; `Section` reads that value when painting.
QString trimmedBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString trimmedLowered(const QString &text)
{
    return trimmedBlanks(text).toLower();
}

// Search entries and page widgets must both build keys here, or they will not compare equal. "
// Cloud " becomes "section:cloud".
QString sectionAnchorId(const QString &title)
{
    return QStringLiteral("section:") + trimmedLowered(title);
}

QString rowAnchorId(const QString &title)
{
    return QStringLiteral("row:") + trimmedLowered(title);
}

void postScrollToSection(const QString &key)
{
    NotificationCenter::defaultCenter().post(scrollToSectionNotification, nullptr, {{jumpKeyInfo, key}});
}

std::optional<QString> jumpKey(const Notification &notification)
{
    // A missing entry gives an invalid variant, and the type test rejects it along with numbers,
    // which `toString` would convert. An empty string still counts as a key.
    const QVariant value = notification.userInfo.value(jumpKeyInfo);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// The owner is also the parent, so the highlight is deleted with it and `m_owner` stays valid
// throughout.
JumpHighlight::JumpHighlight(QWidget *owner, std::function<QString()> key)
    : QObject(owner)
    , m_owner(owner)
    , m_key(std::move(key))
{
    m_observation = NotificationCenter::defaultCenter().addObserver(
        scrollToSectionNotification, nullptr, this, [this](const Notification &notification) {
            // Only a target on screen reacts; one shown later does not light up for an old jump.
            if (!m_owner->isVisible())
                return;
            const std::optional<QString> key = jumpKey(notification);
            if (!key || *key != m_key())
                return;
            // Read before the switch is set, since it tells a fresh jump from a repeated one. A
            // jump at 1.0 s during a highlight begun at 0 starts no second fade-in; the turn-off
            // at 1.8 s ends the highlight, and the one at 2.8 s finds it off and does nothing.
            const bool turnedOn = !m_highlighted;
            setHighlighted(true);
            QPointer<JumpHighlight> self(this);
            if (turnedOn) {
                Scheduler::shared().schedule(
                        appearDelay,
                        [self] {
                            // Only while still on: a turn-off in the meantime has its own fade.
                            if (self && self->m_highlighted)
                                self->easeStrength(1, appearDuration, QEasingCurve::InQuad);
                        },
                        this);
            }
            Scheduler::shared().schedule(duration, [self] {
                if (self)
                    self->setHighlighted(false);
            }, this);
        });
}

void JumpHighlight::setHighlighted(bool highlighted)
{
    // Lets surplus turn-offs pass without another fade or signal.
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    if (!highlighted)
        easeStrength(0, disappearDuration, QEasingCurve::OutQuad);
    // Sent after the state is stored, so a slot that calls `isHighlighted` sees the new value.
    Q_EMIT highlightedChanged(highlighted);
}

void JumpHighlight::easeStrength(double target, double seconds, const QEasingCurve &easing)
{
    // Starting from the current strength avoids a visible jump when a fade is cut short: from 0.5
    // towards 0, half way gives 0.25.
    const double from = m_strength;
    QPointer<JumpHighlight> self(this);
    Motion::animate(this, "strength", seconds, easing, [self, from, target](double progress) {
        if (!self)
            return;
        self->m_strength = from + (target - from) * progress;
        self->m_owner->update();
    });
}

QString localizedKey(const char *key)
{
    return localized(QString::fromLatin1(key));
}

QLabel *settingsLabel(const QString &text, double size, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Stops Qt from detecting and rendering markup in the text.
    label->setTextFormat(Qt::PlainText);
    setAppFont(label, size, weight);
    return label;
}

Section::Section(const QString &title, const std::optional<QString> &description, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    // Set once, from the title as given; the upper-casing below affects only the label.
    setProperty(anchorProperty, anchorId());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(8);
    m_titleLabel = settingsLabel(title.toUpper(), 10, QFont::Bold, this);
    QFont titleFont = m_titleLabel->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setContentsMargins(highlightBleed, 0, highlightBleed, 0);
    QPalette titlePalette = m_titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, paletteColor(ColorToken::textTertiary));
    m_titleLabel->setPalette(titlePalette);
    layout->addWidget(m_titleLabel);
    if (description) {
        QLabel *text = settingsLabel(*description, 12, QFont::Normal, this);
        text->setWordWrap(true);
        text->setContentsMargins(highlightBleed, 0, highlightBleed, 0);
        text->setPalette(titlePalette);
        layout->addWidget(text);
    }
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    layout->addLayout(m_content);
    // Created as a child of this section, so the captured `this` outlives the callback.
    m_highlight = new JumpHighlight(this, [this] { return anchorId(); });
}

void Section::addRow(QWidget *row)
{
    // The layout makes the row a child of this section, which then owns it.
    m_content->addWidget(row);
}

void Section::paintEvent(QPaintEvent *)
{
    const double strength = m_highlight->strength();
    if (strength <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Full strength gives an opacity of 0.1, half strength 0.05. Child widgets paint afterwards,
    // so the fill lies behind the rows.
    painter.setBrush(paletteColor(ColorToken::accent, 0.1 * strength));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace murvane::Settings
