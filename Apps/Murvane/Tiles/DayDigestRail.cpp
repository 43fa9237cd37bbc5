/*
 * Shows the day's digest as a narrow scrolling column that is thrown away and built anew whenever
 * something it depends on changes. Signals from the model, the completion store, the theme, the
 * palette and the fonts all lead to one queued rebuild, which reads the current state and swaps in
 * a fresh widget tree. A click on a tick box doesn't alter its row directly: it notes which action
 * was pressed and toggles it in the store, and the rebuild that follows animates that row from its
 * old look to its new one.
 */
#include "Murvane/Tiles/DayDigestRail.h"

#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Tiles/DayDigestModel.h"
#include "Murvane/Tiles/DigestFlowLayout.h"
#include "Murvane/Tiles/RecordingCards.h"
#include "Murvane/Tiles/TilesTexts.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneKit/ColorPalette.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/Motion.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace murvane::Tiles {

namespace day_digest_rail {

// The opacity multiplies the colour's own alpha, so 0.5 on a half-transparent colour gives 0.25.
// The name is written as #AARRGGBB, the form in which Qt style sheets read an alpha.
QString css(ColorToken token, double opacity = 1)
{
    QColor c = PaletteResolver::resolve(token, Theme::isDark());
    c.setAlphaF(c.alphaF() * opacity);
    return c.name(QColor::HexArgb);
}

// The accent as a text's colour: readable on the rail in both looks.
QString accentTextCss()
{
    return PaletteResolver::accentText(Theme::isDark()).name(QColor::HexArgb);
}

// Accent text takes its readable variant instead of the raw token, and `opacity` has no effect on
// it.
QLabel *label(const QString &text, int size, QFont::Weight weight, ColorToken color, QWidget *parent, double opacity = 1)
{
    auto *l = new QLabel(parent);
    // Action and person names come from recordings: as plain text, any markup in them is shown
    // literally and not interpreted.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(appFont(size, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(color == ColorToken::accent ? accentTextCss() : css(color, opacity)));
    return l;
}

// Hands back two things: the widget to add to the column and, through `layout`, the box that the
// caller fills. The margins are zero because the column sets the outer spacing.
QWidget *section(QWidget *parent, QVBoxLayout *&layout, int spacing)
{
    auto *w = new QWidget(parent);
    layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return w;
}

// A plain-text chip of a theme.
// One line of text that shrinks down to 0.7 of its size where its room is short, and only then is
// cut with an ellipsis.
class FittingText : public QWidget
{
public:
    FittingText(const QString &text, int size, QFont::Weight weight, ColorToken color, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
        , m_color(color)
    {
        setFont(appFont(size, weight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // Rounded up: a text 40.2 wide asks for 41, as 40 would already count as short of room and
        // shrink it.
        const QFontMetricsF metrics(font());
        return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height())));
    }
    // A minimum width of zero lets the layout make the widget narrower than its text; otherwise a
    // long value would widen its card beyond the fixed rail.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double natural = QFontMetricsF(font()).horizontalAdvance(m_text);
        // For a text 100 wide, a width of 80 gives 0.8, while a width of 50 gives 0.5, which is
        // raised to 0.7 and leaves the rest to the ellipsis. Text that fits keeps its full size.
        const double scale = natural > width() && natural > 0 ? std::max(minimumScale, width() / natural) : 1.0;
        QFont f = font();
        // Works from the pixel size, so the font set in the constructor has to be given in pixels.
        // At a scale of 0.8, 15 pixels become 12.
        f.setPixelSize(std::max(1, int(std::lround(font().pixelSize() * scale))));
        p.setFont(f);
        p.setPen(PaletteResolver::resolve(m_color, Theme::isDark()));
        // Measured with the reduced font, since rounding to whole pixels can leave the text
        // slightly too wide even above the minimum scale. Text that fits comes back unchanged.
        const QString shown = QFontMetricsF(f).elidedText(m_text, Qt::ElideRight, width());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    static constexpr double minimumScale = 0.7;
    QString m_text;
    ColorToken m_color;
};

class ThemeChip : public QWidget
{
public:
    ThemeChip(QString text, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text))
    {
        setFont(appFont(10, QFont::Medium));
    }
    // The extra 12 pixels leave room around the text. The width is measured in the font set by the
    // constructor, so the two have to change together.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_text) + 12, 18}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintTag(p, 0, height() / 2.0, m_text, Theme::isDark());
    }

private:
    QString m_text;
};

} // namespace day_digest_rail

using namespace day_digest_rail;

// The amount starts at its end value, so a box that is never animated is painted right from the
// first time.
DigestTickBox::DigestTickBox(bool completed, QWidget *parent)
    : QAbstractButton(parent)
    , m_completed(completed)
    , m_amount(completed ? 1 : 0)
{
    setCursor(Qt::PointingHandCursor);
    // The painted box is only 14 pixels wide, in the top left corner; the whole 28 pixel square
    // takes the click.
    setFixedSize(28, 28);
}

// Sets the state at once and only eases the look. It starts from the amount shown at the moment,
// so a change during a running animation goes on from there without a jump: from 0.4 to 1, half
// the progress shows 0.7.
void DigestTickBox::animateTo(bool completed)
{
    m_completed = completed;
    const double from = m_amount;
    const double to = completed ? 1 : 0;
    // A rebuild can delete the box while its animation runs, so each step checks that it still
    // exists.
    QPointer<DigestTickBox> self(this);
    Motion::animate(this, "tick", toggleSeconds, QEasingCurve::InOutQuad, [self, from, to](double progress) {
        if (!self)
            return;
        self->m_amount = from + (to - from) * progress;
        self->update();
    });
}

void DigestTickBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Theme::isDark();
    const QRectF box(1, 1, 14, 14);
    const QColor accent = PaletteResolver::resolve(ColorToken::accent, dark);
    // Ticked by m_amount: the fill comes in and the edge turns from the border's colour to the
    // accent, the check mark with the fill.
    QColor fill = accent;
    fill.setAlphaF(float(accent.alphaF() * m_amount));
    p.setBrush(m_amount > 0 ? fill : QColor(Qt::transparent));
    p.setPen(QPen(Motion::mixed(PaletteResolver::resolve(ColorToken::border, dark), accent, m_amount), 2));
    // The pen is 2 wide and centred on the outline, so insetting by 1 puts the outer edge of the
    // stroke exactly on the box.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
    if (m_amount > 0) {
        p.setOpacity(m_amount);
        Symbols::draw(p, QStringLiteral("checkmark"), box.adjusted(3, 3, -3, -3),
                      PaletteResolver::resolve(ColorToken::textInverse, dark));
    }
}

// Both the model and the store may be null: the rail then shows empty texts without a model and
// counts no action as completed without a store.
DayDigestRail::DayDigestRail(DayDigestModel *model, Recordings::CompletedActionStore *store, QWidget *parent)
    : QScrollArea(parent)
    , m_model(model)
    , m_store(store)
{
    setObjectName(QStringLiteral("dayDigestRail"));
    setFixedWidth(railWidth);
    setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, and with no horizontal scrolling its texts have
    // to wrap, shrink or be cut to fit.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (m_model)
        connect(m_model, &DayDigestModel::changed, this, &DayDigestRail::scheduleRebuild);
    if (m_store)
        connect(m_store, &Recordings::CompletedActionStore::willChange, this, &DayDigestRail::scheduleRebuild);
    // Its styles are made in the look of the moment: made again at a change of look (the desktop's
    // switch while the rail shows).
    onThemeChange(this, [this] { scheduleRebuild(); });
    // Its colours and fonts are the palette's and the interface font's of the moment too.
    connect(&PaletteStore::shared(), &PaletteStore::versionChanged, this, &DayDigestRail::scheduleRebuild);
    connect(&FontStore::shared(), &FontStore::familyChanged, this, &DayDigestRail::scheduleRebuild);
    connect(&FontStore::shared(), &FontStore::textSizeChanged, this, &DayDigestRail::scheduleRebuild);
    // The first content is built directly, so the rail is filled before any signal arrives.
    rebuild();
}

// Takes the first letters of the first two words, in capitals: "project lead team" gives "PL" and
// "host" gives "H". A missing, empty or blank name gives nothing, and callers choose what to show
// then.
std::optional<QString> DayDigestRail::initials(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    // Skipping empty parts also guarantees that each piece has a first character for at(0) below.
    const QStringList pieces = name->split(u' ', Qt::SkipEmptyParts).mid(0, 2);
    QString result;
    for (const QString &piece : pieces)
        result += piece.at(0);
    if (result.isEmpty())
        return std::nullopt;
    return result.toUpper();
}

// The total comes from the model's previews and the completed ones from the store, so the number
// is ready before the action items themselves have loaded.
int DayDigestRail::openActionCount() const
{
    if (!m_model)
        return 0;
    qint64 completed = 0;
    for (const QString &id : m_model->recordingIds())
        completed += m_store ? m_store->completedActionIds(id).size() : 0;
    // The two sources can disagree: with 3 tasks and 4 stored completions the result is 0, not -1.
    return int(std::max<qint64>(0, m_model->taskCount() - completed));
}

// Several signals in one turn lead to a single rebuild. Queueing also matters for clicks: a
// rebuild deletes the tick boxes, which must not happen while one of them is still inside its own
// clicked signal.
void DayDigestRail::scheduleRebuild()
{
    // The completion store tells before it changes: rebuild on the next turn.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QPointer<DayDigestRail> self(this);
    QMetaObject::invokeMethod(
            this, [self] {
                if (self) {
                    // Cleared before the rebuild, so a request made while it runs queues another
                    // one and isn't lost.
                    self->m_rebuildPending = false;
                    self->rebuild();
                }
            },
            Qt::QueuedConnection);
}

// Builds the whole tree off screen, section by section, and puts it in place only at the end. It
// reads the model and the store afresh and must run after the store has changed for the ticks to
// be right.
void DayDigestRail::rebuild()
{
    // Has no parent yet; setWidget() at the end gives it to the scroll area.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("dayDigestContent"));
    // The selector names this one widget, so the background and the border aren't passed on to its
    // children. It depends on the object name set above.
    content->setStyleSheet(QStringLiteral("#dayDigestContent { background: %1; border-left: 1px solid %2; }")
                                   .arg(css(ColorToken::bg), css(ColorToken::border)));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(18, 14, 18, 24);
    column->setSpacing(18);
    DayDigestModel *model = m_model;

    // Header.
    QVBoxLayout *header = nullptr;
    column->addWidget(section(content, header, 3));
    header->addWidget(label(text(QStringLiteral("notes.digest.focus")).toUpper(), 10, QFont::DemiBold, ColorToken::accent, content));
    header->addWidget(label(model ? model->dayLabel() : QString(), 13, QFont::DemiBold, ColorToken::text, content));
    header->addWidget(label(model ? model->dayMeta() : QString(), 10, QFont::Medium, ColorToken::textMuted, content));

    // Summary: two columns of statistics cards, then the themes.
    QVBoxLayout *summary = nullptr;
    column->addWidget(section(content, summary, 8));
    summary->addWidget(label(text(QStringLiteral("notes.digest.summary")).toUpper(), 10, QFont::DemiBold,
                             ColorToken::textTertiary, content));
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    const QList<DayDigestModel::Stat> stats = model ? model->stats() : QList<DayDigestModel::Stat>();
    for (int i = 0; i < stats.size(); ++i) {
        auto *card = new QWidget(content);
        card->setObjectName(QStringLiteral("digestStat"));
        card->setStyleSheet(QStringLiteral("#digestStat { background: %1; border-radius: 8px; }").arg(css(ColorToken::surfaceSecondary)));
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(10, 8, 10, 8);
        cardLayout->setSpacing(1);
        auto *value = new FittingText(stats.at(i).value, 15, QFont::DemiBold, ColorToken::text, card);
        value->setObjectName(QStringLiteral("digestStatValue"));
        cardLayout->addWidget(value);
        cardLayout->addWidget(label(stats.at(i).label, 10, QFont::Normal, ColorToken::textMuted, card));
        // Fills row by row: indexes 0 and 1 form the first row, 2 and 3 the second.
        grid->addWidget(card, i / 2, i % 2);
    }
    summary->addLayout(grid);
    if (model && !model->themes().isEmpty()) {
        auto *chips = new QWidget(content);
        auto *flow = new DigestFlowLayout(4, chips);
        for (const QString &theme : model->themes())
            flow->addWidget(new ThemeChip(theme, chips));
        summary->addWidget(chips);
    }

    // Action items.
    QVBoxLayout *actions = nullptr;
    column->addWidget(section(content, actions, 8));
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(label(text(QStringLiteral("notes.digest.actions")).toUpper(), 10, QFont::DemiBold,
                              ColorToken::textTertiary, content));
    m_actionCount = label(QString::number(openActionCount()), 10, QFont::DemiBold, ColorToken::accent, content);
    m_actionCount->setObjectName(QStringLiteral("digestOpenActions"));
    titleRow->addWidget(m_actionCount);
    titleRow->addStretch();
    actions->addLayout(titleRow);
    // Taken and cleared in one step, so the press is animated by this rebuild only; a later one,
    // say for a change of palette, shows the row at rest.
    const std::optional<std::pair<QString, QString>> pressed = std::exchange(m_pressed, std::nullopt);
    if (model && !model->actions().isEmpty()) {
        for (const DayDigestModel::Action &action : model->actions()) {
            const bool done = m_store && m_store->isCompleted(action.id, action.recordingId);
            // The row whose tick was pressed eases from its old look to its new one.
            const bool eased = pressed == std::pair(action.recordingId, action.id);
            auto *row = new QWidget(content);
            row->setObjectName(QStringLiteral("digestAction"));
            row->setStyleSheet(QStringLiteral("#digestAction { border-bottom: 1px solid %1; }").arg(css(ColorToken::borderSubtle)));
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 7, 0, 7);
            rowLayout->setSpacing(8);
            // A pressed box is created in the opposite state, which is the look it had before the
            // click, and then eases to the stored one.
            auto *tick = new DigestTickBox(eased ? !done : done, row);
            tick->setObjectName(QStringLiteral("digestTick_") + action.id);
            if (eased)
                tick->animateTo(done);
            QPointer<Recordings::CompletedActionStore> store(m_store);
            const QString actionId = action.id;
            const QString recordingId = action.recordingId;
            // The store is held weakly because it may be gone by the time of the click. The ids
            // are copied, as `action` belongs to the model's list, which the next update replaces.
            connect(tick, &QAbstractButton::clicked, this, [this, store, actionId, recordingId] {
                if (!store)
                    return;
                // Noted before the toggle, so it is in place whatever the store signals. The pair
                // is recording first, action second, as in the comparison above, while the store's
                // calls take the action first.
                m_pressed = std::pair(recordingId, actionId);
                store->toggle(actionId, recordingId);
            });
            rowLayout->addWidget(tick, 0, Qt::AlignTop);
            QLabel *name = label(action.name, 12, QFont::Normal, done ? ColorToken::textTertiary : ColorToken::text, row);
            name->setObjectName(QStringLiteral("digestActionName_") + action.id);
            name->setWordWrap(true);
            // A completed action's text is dimmed; a pressed one fades to its new opacity.
            if (eased) {
                // A fade of zero length sets the starting opacity, and the next one runs from
                // there in the time the tick takes. For an action just completed that is from 1.0
                // down to completedOpacity.
                Motion::fade(name, done ? 1.0 : completedOpacity, 0);
                Motion::fade(name, done ? completedOpacity : 1.0, DigestTickBox::toggleSeconds);
            } else if (done) {
                Motion::fade(name, completedOpacity, 0);
            }
            if (done) {
                QFont f = name->font();
                f.setStrikeOut(true);
                name->setFont(f);
            }
            rowLayout->addWidget(name, 1);
            if (const auto owner = initials(action.owner)) {
                QLabel *badge = label(*owner, 9, QFont::DemiBold, ColorToken::textMuted, row);
                // setStyleSheet() replaces the whole sheet, so the label's own is kept in front
                // for its text colour. The later background overrides the transparent one in it.
                badge->setStyleSheet(badge->styleSheet()
                                     + QStringLiteral("background: %1; border-radius: 4px; padding: 2px 5px;")
                                               .arg(css(ColorToken::surfaceSecondary)));
                rowLayout->addWidget(badge, 0, Qt::AlignTop);
            }
            actions->addWidget(row);
        }
    } else {
        actions->addWidget(label(text(QStringLiteral("notes.digest.actions.empty")), 10, QFont::Medium,
                                 ColorToken::textTertiary, content));
    }

    // People.
    QVBoxLayout *people = nullptr;
    column->addWidget(section(content, people, 8));
    people->addWidget(label(text(QStringLiteral("notes.digest.people")).toUpper(), 10, QFont::DemiBold,
                            ColorToken::textTertiary, content));
    // Three cases: named people with their counts, otherwise the number of speakers when it is at
    // least 1, otherwise the empty text. The last also covers the time before the load has
    // finished.
    if (model && !model->people().isEmpty()) {
        for (const DayDigestModel::Person &person : model->people()) {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(0, 5, 0, 5);
            row->setSpacing(8);
            QLabel *avatar = label(initials(person.name).value_or(QStringLiteral("?")), 9, QFont::DemiBold, ColorToken::accent, content);
            avatar->setFixedSize(22, 22);
            avatar->setAlignment(Qt::AlignCenter);
            // A radius of 11 on a 22 pixel square makes a circle, so the two sizes have to change
            // together.
            avatar->setStyleSheet(avatar->styleSheet()
                                  + QStringLiteral("background: %1; border-radius: 11px;").arg(css(ColorToken::surfaceSecondary)));
            row->addWidget(avatar);
            row->addWidget(label(person.name, 12, QFont::Normal, ColorToken::text, content), 1);
            row->addWidget(label(QString::number(person.count), 10, QFont::Normal, ColorToken::textMuted, content));
            people->addLayout(row);
        }
    } else if (!model || !model->speakerCount() || *model->speakerCount() < 1) {
        people->addWidget(label(text(QStringLiteral("notes.digest.people.empty")), 10, QFont::Medium,
                                ColorToken::textTertiary, content));
    } else {
        people->addWidget(label(text(QStringLiteral("notes.digest.people.speakers"), {QString::number(*model->speakerCount())}),
                                10, QFont::Medium, ColorToken::textMuted, content));
    }
    column->addStretch();
    m_content = content;
    setWidget(content); // deletes the previous content
}

} // namespace murvane::Tiles
