// The welcome checklist of the Home page and its step rows.
#include "Murvane/Home/HomeWelcomeChecklist.h"

#include "Murvane/Home/HomeLabels.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/ImageViews.h"
#include "Murvane/UIKit/LayoutClearing.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneUI/FontStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace murvane::Home {

namespace HomeWelcomeChecklistFile {

// An image drawn into a square of that side (in points, at three pixels a point so it stays sharp
// at every scale factor), clipped to a rounded rectangle of that corner radius.
QPixmap roundedIcon(const QImage &image, int side, double radius)
{
    // A side of 52 gives a pixmap of 156 by 156 pixels, and a corner radius of 13 becomes 39 in
    // the same pixels. Everything painted below is therefore measured in pixels, not points.
    const int scale = 3;
    QPixmap pixmap(side * scale, side * scale);
    // A new pixmap has undefined contents, and the clip keeps the image out of the corners, so
    // they must be cleared here to come out transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side * scale, side * scale), radius * scale, radius * scale);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(0, 0, side * scale, side * scale), image);
    // The painter has to be finished before its pixmap is altered. The ratio is set only
    // afterwards: set before painting, it would make the painter scale the already tripled
    // coordinates once more.
    painter.end();
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

// A text button without chrome.
class TextButton : public QAbstractButton
{
public:
    TextButton(const QString &text, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setFont(appFont(12, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
    }
    // The text is drawn centred, so the extra 4 by 8 leaves 2 at each side and 4 above and below
    // it, all of which also takes the click.
    QSize sizeHint() const override { return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(4, 8); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(paletteColor(ColorToken::textMuted));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The thin bar of the setup's progress: a track and an accent fill.
class ProgressBar : public QWidget
{
public:
    // The bar stores no progress of its own. Each paint asks the checklist for it, so a change
    // needs only an update() of the bar, and the checklist has to outlive it.
    ProgressBar(const WelcomeChecklist *checklist, QWidget *parent)
        : QWidget(parent)
        , m_checklist(checklist)
    {
        setFixedHeight(3);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track = rect();
        painter.setBrush(paletteColor(ColorToken::surfaceHover));
        painter.drawRoundedRect(track, 1.5, 1.5);
        // With a track 400 wide and two of four steps done, progress is 0.5 and the fill 200 wide.
        // At zero only the track is painted.
        const double width = track.width() * m_checklist->progress();
        if (width <= 0)
            return;
        // The gradient runs over the filled part, not over the whole track, so the fill ends at
        // the same 0.65 opacity however long it is.
        QLinearGradient fill(0, 0, width, 0);
        fill.setColorAt(0, paletteColor(ColorToken::accent));
        fill.setColorAt(1, paletteColor(ColorToken::accent, 0.65));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(0, 0, width, track.height()), 1.5, 1.5);
    }

private:
    const WelcomeChecklist *m_checklist;
};

// A wrapped text narrower than its column, in a row of its own: the height asked for is that of its
// own width, not the column's, and the column stays as wide as its row.
void addWrapped(QBoxLayout *layout, QLabel *label)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label, 1);
    row->addStretch(0);
    layout->addLayout(row);
}

} // namespace HomeWelcomeChecklistFile

using namespace HomeWelcomeChecklistFile;

// Gives localisation keys, not texts: title, subtitle, action button and done label, in that
// order, which the row passes through localized(). The switch has no default, so a compiler that
// checks enumerations can point out a step added without its keys.
StepTexts stepTexts(HomeSetupStep step)
{
    switch (step) {
    case HomeSetupStep::permissions:
        return {"home.setup.step.permissions.title", "home.setup.step.permissions.subtitle", "app.action.allow",
                "home.setup.granted"};
    case HomeSetupStep::calendar:
        return {"home.setup.step.calendar.title", "home.setup.step.calendar.subtitle", "home.setup.connect",
                "home.setup.done"};
    case HomeSetupStep::firstRecording:
        return {"home.setup.step.recording.title", "home.setup.step.recording.subtitle", "calendar.meetings.record",
                "home.setup.done"};
    case HomeSetupStep::integration:
        return {"home.setup.step.integration.title", "home.setup.step.integration.subtitle", "home.setup.connect",
                "home.setup.done"};
    }
    return {"", "", "", ""};
}

// Follows the enumerator's value: a step of value 2 is shown as 3. Rows are laid out in the order
// of allHomeSetupSteps, so that list and the enumeration must agree for the badges to count
// upwards.
int stepNumber(HomeSetupStep step)
{
    return int(step) + 1;
}

AccentButton::AccentButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setFont(appFont(12, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    // With a fixed policy the layout gives the button exactly the width of its size hint, so the
    // button never stretches over the row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(32);
}

QSize AccentButton::sizeHint() const
{
    // The 28 leaves 14 at each side of the text: a text 60 wide makes a button of 88 by 32. The
    // height repeats the fixed one of the constructor.
    return {fontMetrics().horizontalAdvance(text()) + 28, 32};
}

void AccentButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity is set before anything is drawn, so a disabled button fades its fill and its
    // text together.
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(paletteColor(ColorToken::accent));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    painter.setPen(paletteColor(ColorToken::textInverse));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// The child widgets are chosen once from the state: a done row has its title and the done label,
// the next one a title, subtitle and button, a pending one a title and subtitle. A step that
// changes state therefore needs a new row, which WelcomeChecklist::rebuild makes.
SetupStepRow::SetupStepRow(HomeSetupStep step, State state, std::function<void()> onAction, QWidget *parent)
    : QWidget(parent)
    , m_step(step)
    , m_state(state)
{
    setObjectName(QStringLiteral("homeSetupStep_") + rawValue(step));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    const StepTexts texts = stepTexts(step);
    auto *row = new QHBoxLayout(this);
    // The badge is painted, not laid out, so the left margin keeps its place free: 16 before it,
    // 22 for it and 14 after it, 52 in all. It has to change together with the badge rectangle in
    // paintEvent.
    row->setContentsMargins(16 + 22 + 14, 16, 16, 16);
    row->setSpacing(14);
    auto *column = new QVBoxLayout;
    column->setSpacing(state == State::next ? 6 : 3);
    QLabel *title = homeLabel(localized(QString::fromUtf8(texts.title)), 14, QFont::DemiBold,
                              state == State::pending ? ColorToken::textMuted : ColorToken::text, this);
    title->setObjectName(QStringLiteral("setupStepTitle"));
    column->addWidget(title, 0, Qt::AlignLeft);
    if (state != State::done) {
        // Wrapped at 420 at most: in a narrow row (a larger scale factor) the row grows by its lines.
        QLabel *subtitle
                = homeWrappedLabel(localized(QString::fromUtf8(texts.subtitle)), 12, QFont::Normal,
                                   state == State::next ? ColorToken::textMuted : ColorToken::textTertiary, 420, this);
        subtitle->setObjectName(QStringLiteral("setupStepSubtitle"));
        addWrapped(column, subtitle);
    }
    if (state == State::next) {
        m_actionButton = new AccentButton(localized(QString::fromUtf8(texts.action)), this);
        m_actionButton->setObjectName(QStringLiteral("setupStepAction"));
        // The handler keeps the callback for as long as the connection lasts, which ends with the
        // row. The test matters because calling an empty std::function throws.
        connect(m_actionButton, &QAbstractButton::clicked, this, [onAction = std::move(onAction)] {
            if (onAction)
                onAction();
        });
        column->addSpacing(8);
        column->addWidget(m_actionButton, 0, Qt::AlignLeft);
    }
    row->addLayout(column, 1);
    if (state == State::done)
        row->addWidget(homeLabel(localized(QString::fromUtf8(texts.done)), 12, QFont::Normal, ColorToken::success, this),
                       0, Qt::AlignTop);
}

void SetupStepRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on the middle of the edge pixels; on the
    // bare rectangle half of it would fall outside the widget and be cut off.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor background = paletteColor(ColorToken::bg);
    QColor stroke = paletteColor(ColorToken::borderSubtle);
    if (m_state == State::done) {
        background = paletteColor(ColorToken::success, 0.05);
        stroke = paletteColor(ColorToken::success, 0.28);
    } else if (m_state == State::next) {
        background = paletteColor(ColorToken::surface);
        stroke = paletteColor(ColorToken::accent, 0.45);
    }
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(background);
    painter.drawRoundedRect(frame, 10, 10);

    // The badge: a tick when done, else the step's number.
    const QRectF badge(16, 16, 22, 22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_state == State::done   ? paletteColor(ColorToken::success)
                     : m_state == State::next ? paletteColor(ColorToken::accent, 0.16)
                                              : paletteColor(ColorToken::surfaceSecondary));
    painter.drawRoundedRect(badge, 6, 6);
    if (m_state == State::next) {
        painter.setPen(QPen(paletteColor(ColorToken::accent, 0.4), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    if (m_state == State::done) {
        QPainterPath tick;
        // The badge spans 16 to 38 with its centre at 27, so the tick goes from (22.5, 27) down to
        // (25.5, 30) and up to (32, 23.5).
        tick.moveTo(badge.left() + 6.5, badge.center().y());
        tick.lineTo(badge.left() + 9.5, badge.center().y() + 3);
        tick.lineTo(badge.right() - 6, badge.center().y() - 3.5);
        painter.setPen(QPen(paletteColor(ColorToken::textInverse), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        painter.setPen(m_state == State::next ? paletteColor(ColorToken::accent) : paletteColor(ColorToken::textTertiary));
        painter.setFont(appFont(11, QFont::DemiBold));
        // The number is written by the default locale, so it appears in that locale's digits.
        painter.drawText(badge, Qt::AlignCenter, QLocale().toString(stepNumber(m_step)));
    }
}

// Builds the parts that stay, with the progress text and the rows left empty. rebuild() fills
// those in, here once and then whenever the model's completed steps change.
WelcomeChecklist::WelcomeChecklist(HomeSetupModel *model, std::function<void(HomeSetupStep)> onStep, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_onStep(std::move(onStep))
{
    setObjectName(QStringLiteral("homeWelcomeChecklist"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The program's own icon (the desktop's window icon is not set on Linux), its corners rounded.
    auto *icon = new QLabel(this);
    // The logo is asked for at 156, the pixel side that roundedIcon paints 52 points into.
    icon->setPixmap(roundedIcon(AppImages::appLogo(52 * 3), 52, 13));
    icon->setFixedSize(52, 52);
    layout->addWidget(icon);
    layout->addSpacing(22);
    layout->addWidget(homeLabel(localized(QStringLiteral("home.welcome.title")), 30, QFont::Bold, ColorToken::text, this));
    layout->addSpacing(10);
    addWrapped(layout, homeWrappedLabel(localized(QStringLiteral("home.welcome.subtitle")), 13, QFont::Normal,
                                        ColorToken::textMuted, 520, this));
    layout->addSpacing(26);

    auto *progressLine = new QHBoxLayout;
    progressLine->setSpacing(14);
    m_progressBar = new ProgressBar(this, this);
    progressLine->addWidget(m_progressBar, 1);
    m_progressText = homeLabel(QString(), 11, QFont::Normal, ColorToken::textTertiary, this);
    progressLine->addWidget(m_progressText);
    layout->addLayout(progressLine);
    layout->addSpacing(26);

    m_rows = new QVBoxLayout;
    m_rows->setSpacing(10);
    layout->addLayout(m_rows);

    auto *skipLine = new QHBoxLayout;
    skipLine->setSpacing(14);
    auto *skip = new TextButton(localized(QStringLiteral("home.welcome.skip")), this);
    skip->setObjectName(QStringLiteral("homeWelcomeSkip"));
    m_skip = skip;
    connect(m_skip, &QAbstractButton::clicked, this, &WelcomeChecklist::skip);
    skipLine->addWidget(m_skip);
    skipLine->addWidget(homeLabel(localized(QStringLiteral("home.welcome.skip_hint")), 11, QFont::Normal,
                                   ColorToken::textTertiary, this));
    skipLine->addStretch(1);
    layout->addSpacing(22);
    layout->addLayout(skipLine);

    connect(m_model, &HomeSetupModel::completedChanged, this, &WelcomeChecklist::rebuild);
    // This has to stay last, as it writes to the progress text, the bar and the row layout made
    // above.
    rebuild();
}

// Each completed step counts for a quarter, so three give 0.75. The total of four is also written
// out in rebuild() and skip(), and all of these have to change with the number of steps.
double WelcomeChecklist::progress() const
{
    return m_model ? m_model->completed().size() * 0.25 : 0;
}

void WelcomeChecklist::rebuild()
{
    if (!m_model)
        return;
    const int done = int(m_model->completed().size());
    m_progressText->setText(localized(QStringLiteral("home.welcome.progress")).arg(done).arg(4));
    // The bar paints no text, so the count is given to assistive technology as its name.
    m_progressBar->setAccessibleName(localized(QStringLiteral("home.setup.count")).arg(done).arg(4));
    m_progressBar->update();
    const std::optional<HomeSetupStep> next = m_model->nextStep();
    QList<int> states;
    for (HomeSetupStep step : allHomeSetupSteps)
        states << (m_model->completed().contains(step) ? 0 : next == step ? 1 : 2);
    // Rows whose states are unchanged stay as they are, with their buttons and any keyboard focus;
    // the count and the bar were already brought up to date above.
    if (states == m_shownStates)
        return;
    m_shownStates = states;
    // A row's own button may be what started this change: the old rows go in a later turn.
    clearLayoutLater(m_rows);
    for (HomeSetupStep step : allHomeSetupSteps) {
        // This choice must follow the same order of tests as the list above, or the rows shown
        // would differ from the states remembered for them.
        const SetupStepRow::State state = m_model->completed().contains(step) ? SetupStepRow::State::done
                                          : next == step                    ? SetupStepRow::State::next
                                                                            : SetupStepRow::State::pending;
        auto *row = new SetupStepRow(step, state, [this, step] {
            if (m_onStep)
                m_onStep(step);
        }, this);
        m_rows->addWidget(row);
        // A child added to a parent already on screen starts hidden, and the layout would show it
        // only in a later turn. During the constructor the parent is not shown yet, so the row
        // appears along with it.
        row->setVisible(true);
    }
}

void WelcomeChecklist::skip()
{
    if (!m_model)
        return;
    const int done = int(m_model->completed().size());
    analytics::AppNavigation input{.meta = analytics::Meta{QStringLiteral("Skip Home Welcome"), Version(3, 5, 0)}};
    input.feature = analytics::AppFeature::home_setup;
    input.placement = analytics::Placement::home;
    input.tab = analytics::AppTab::home;
    input.action = analytics::UserAction::dismiss;
    // The count of completed steps at the moment of skipping, such as "2/4".
    input.metadata = QString::number(done) + QStringLiteral("/4");
    AnalyticsTracker::trackEvent(AnalyticsEvent::appNavigation(input));
    // Dismissing comes after the event is sent, and nothing here touches the checklist afterwards,
    // since the page shows it only while the welcome lasts.
    m_model->dismissWelcome();
}

} // namespace murvane::Home
