// Permission rows.
#include "Murvane/Permissions/PermissionsView.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneKit/ColorPalette.h"
#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <tuple>

namespace murvane {

namespace {

// Draws a card of permission rows, each with an icon tile, two texts and either a button that asks
// or a mark that says it is granted. The constructor asks the model which rows to show, builds
// them once and keeps their changing widgets in a map. After that, control runs in a loop: a click
// goes to the model, the model emits changed, and sync() switches the widgets. Onboarding uses
// fixed light colours, while the settings style resolves palette tokens and repaints them when the
// theme changes.
struct PermissionRowLook
{
    QString symbol;
    QColor colour;
    // Forms the row's object name, and for the rows other than speaker names also the middle of
    // its translation keys.
    QString keyStem;
};

// The switch has no default label, so a compiler can warn when a new row is added without a look.
// A value outside the enumeration gets an empty look.
PermissionRowLook permissionRowLook(PermissionRow row)
{
    switch (row) {
    case PermissionRow::microphone: return {QStringLiteral("mic.fill"), Color::Murvane::blue(), QStringLiteral("mic")};
    case PermissionRow::systemAudio:
        return {QStringLiteral("waveform"), QColor::fromRgbF(0.6f, 0.4f, 1.0f), QStringLiteral("system_audio")};
    case PermissionRow::calendar:
        return {QStringLiteral("calendar"), Color::Murvane::red(), QStringLiteral("calendar")};
    case PermissionRow::notifications: return {QStringLiteral("bell.badge.fill"), QColor(255, 159, 10), QStringLiteral("notifications")};
    case PermissionRow::speakerNames:
        return {QStringLiteral("person.2"), QColor(48, 176, 199), QStringLiteral("speaker_names")};
    }
    return {};
}

// Judges by the window colour the widget really has, not by an application-wide setting. Lightness
// runs from 0 to 255, so white at 255 is light and a grey of 32 is dark.
bool permissionRowsDark(const QWidget &widget) { return widget.palette().color(QPalette::Window).lightness() < 128; }

// The rounded tile with the row's symbol.
class PermissionIconTile : public QWidget
{
public:
    PermissionIconTile(PermissionRowLook look, bool onboarding, QWidget *parent)
        : QWidget(parent)
        , m_look(std::move(look))
        , m_onboarding(onboarding)
    {
        // The tile has a fixed size because the paint code uses fixed coordinates: an 18-pixel
        // symbol with 9 pixels on either side makes 36.
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Onboarding ignores the row's own colour and uses white with an alpha of 15, since
        // int(0.06 * 255) cuts 15.3 down.
        QColor fill = m_onboarding ? QColor(255, 255, 255, int(0.06 * 255)) : withOpacity(m_look.colour, 0.12);
        painter.setBrush(fill);
        // A radius of 18 is half the tile's side and makes it a circle; 8 gives a rounded square.
        const double radius = m_onboarding ? 18 : 8;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        // The symbol in its colour as far as it stands out of its tint (3:1).
        const QColor symbol
                = m_onboarding ? QColor(255, 255, 255, int(0.85 * 255)) : readableOnPage(m_look.colour, 3.0, fill);
        Symbols::draw(painter, m_look.symbol, QRectF(9, 9, 18, 18), symbol);
    }

private:
    PermissionRowLook m_look;
    bool m_onboarding;
};

} // namespace

// The order of the two conditions matters: the availability of speaker names is asked for only in
// the settings style, and onboarding passes false without asking.
PermissionsView::PermissionsView(analytics::Placement placement, Style style, QWidget *parent)
    : PermissionsView(placement, style, style == Style::settings && PermissionRowsModel::speakerNamesAvailable(), parent)
{
}

PermissionsView::PermissionsView(analytics::Placement placement, Style style, bool speakerNamesAvailable, QWidget *parent)
    : QWidget(parent)
    , m_model(placement)
    , m_style(style)
{
    setObjectName(QStringLiteral("permissionsView"));
    const bool onboarding = style == Style::onboarding;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(onboarding ? 24 : 0, 0, onboarding ? 24 : 0, 0);
    outer->setSpacing(0);
    // Has to exist before the loop below, because makeRow() parents each row to it.
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("permissionsCard"));
    auto *card = new QVBoxLayout(m_card);
    const int padding = onboarding ? 20 : 16;
    card->setContentsMargins(padding, padding, padding, padding);
    card->setSpacing(0);
    for (PermissionRow row : PermissionRowsModel::visibleRows(style, speakerNamesAvailable)) {
        card->addWidget(makeRow(row));
        auto *separator = new QWidget(m_card);
        separator->setObjectName(QStringLiteral("permissionSeparator"));
        separator->setFixedHeight(1);
        separator->setAutoFillBackground(true);
        if (onboarding) {
            QPalette palette = separator->palette();
            // The alpha works out as int(0.15 * 0.5 * 255), which is 19. It is fixed, as the
            // onboarding background does not follow the theme.
            palette.setColor(QPalette::Window, QColor(255, 255, 255, int(0.15 * 0.5 * 255)));
            separator->setPalette(palette);
        } else {
            paintInLook(separator, QPalette::Window, ColorToken::borderSubtle);
        }
        card->addWidget(separator);
    }
    outer->addWidget(m_card);
    // In onboarding the spare height goes below the card. In the settings style there is no
    // stretch, so the card itself fills the view.
    if (onboarding)
        outer->addStretch(1);
    connect(&m_model, &PermissionRowsModel::changed, this, &PermissionsView::sync);
    // Both the button and the granted mark were created for each row, and this first call hides
    // one of them. Without it both would show until the model's first change.
    sync();
}

void PermissionsView::paintInLook(QWidget *widget, QPalette::ColorRole role, ColorToken token)
{
    // Again at a change of look while the rows show (the desktop's switch).
    const auto paint = [this, widget, role, token] {
        // Starts from the widget's current palette so that the other roles keep their colours.
        QPalette palette = widget->palette();
        // Dark or light is read from this view and not from the widget being painted. A
        // separator's Window colour is the very role replaced here, so after the first pass it
        // would report its own border colour instead of the background.
        palette.setColor(role, PaletteResolver::resolve(token, permissionRowsDark(*this)));
        widget->setPalette(palette);
    };
    paint();
    onThemeChange(widget, paint);
}

// Builds one row and records it in m_rows, but leaves adding it to the layout to the caller. Call
// it once per row: a second call would replace the map entry, and the earlier widgets would no
// longer be updated by sync().
QWidget *PermissionsView::makeRow(PermissionRow row)
{
    const bool onboarding = m_style == Style::onboarding;
    const PermissionRowLook look = permissionRowLook(row);
    auto *widget = new QWidget(m_card);
    widget->setObjectName(QStringLiteral("permissionRow_") + look.keyStem);
    auto *layout = new QHBoxLayout(widget);
    const int vertical = onboarding ? 12 : 10;
    layout->setContentsMargins(0, vertical, 0, vertical);
    layout->setSpacing(onboarding ? 14 : 12);
    layout->addWidget(new PermissionIconTile(look, onboarding, widget), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const bool speakerNames = row == PermissionRow::speakerNames;
    // The microphone row, for instance, reads its title from
    // "onboarding.macos.permissions.mic.title" in both styles. Speaker names has its texts under
    // the settings keys instead.
    const QString stem = speakerNames ? QStringLiteral("settings.recording.speaker_names")
                                      : QStringLiteral("onboarding.macos.permissions.") + look.keyStem;
    auto *title = new QLabel(localized(stem + QStringLiteral(".title")), widget);
    auto *subtitle = new QLabel(localized(stem + QStringLiteral(".subtitle")), widget);
    title->setFont(appFont(15, onboarding ? QFont::Medium : QFont::Normal));
    subtitle->setFont(appFont(12, QFont::Normal));
    const QColor titleColour(Qt::white);
    const QColor subtitleColour(255, 255, 255, int(0.6 * 255));
    // Each label carries two colours, a fixed one for onboarding and a token for the settings; the
    // branch inside picks one and ignores the other.
    for (auto [label, colour, token] : {std::tuple{title, titleColour, ColorToken::text},
                                        std::tuple{subtitle, subtitleColour, ColorToken::textTertiary}}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        if (onboarding) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, colour);
            label->setPalette(palette);
        } else {
            paintInLook(label, QPalette::WindowText, token);
        }
        texts->addWidget(label);
    }
    layout->addLayout(texts, 1);

    RowWidgets widgets{.row = widget};
    // Speaker names uses the general "allow" text, while the others have a key of their own ending
    // in ".action".
    widgets.grant = new QPushButton(localized(speakerNames ? QStringLiteral("app.action.allow") : stem + QStringLiteral(".action")), widget);
    widgets.grant->setObjectName(QStringLiteral("permissionGrant"));
    widgets.grant->setFont(appFont(12, QFont::Medium));
    widgets.grant->setCursor(Qt::PointingHandCursor);
    if (onboarding) {
        widgets.grant->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,40); border: 1px solid "
                                                    "rgba(255,255,255,60); border-radius: 6px; padding: 5px 12px; }"));
    } else {
        widgets.grant->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; "
                                                    "border-radius: 12px; padding: 6px 14px; }")
                                             .arg(Color::Murvane::blue().name()));
    }
    // The row is captured by value because the parameter is gone when the click arrives. Speaker
    // names takes the detour through its explanatory alert; the others go straight to the model.
    connect(widgets.grant, &QPushButton::clicked, this, [this, row] {
        if (row == PermissionRow::speakerNames)
            requestAccessibility();
        else
            m_model.request(row);
    });
    const QString enabled = localized(QStringLiteral("app.action.enabled"));
    if (onboarding) {
        auto *granted = new QLabel(QStringLiteral("✓ ") + enabled, widget);
        granted->setTextFormat(Qt::PlainText);
        granted->setFont(appFont(12, QFont::Medium));
        granted->setStyleSheet(
                QStringLiteral("QLabel { color: %1; background: rgba(255,255,255,25); border-radius: 14px; "
                               "padding: 8px 12px; }")
                        .arg(QColor(139, 225, 74).name()));
        widgets.granted = granted;
    } else {
        // The filled check mark and the word, side by side in the green.
        widgets.granted = new QWidget(widget);
        auto *mark = new QHBoxLayout(widgets.granted);
        mark->setContentsMargins(0, 0, 0, 0);
        mark->setSpacing(4);
        auto *check = new QLabel(widgets.granted);
        check->setFixedSize(14, 14);
        // Drawn at 42 pixels and marked with a ratio of 3, the symbol comes out at 14 logical
        // pixels, the fixed size of its label.
        QPixmap symbol = QPixmap::fromImage(
                Symbols::image(QStringLiteral("checkmark.circle.fill"), 14 * 3, Color::Murvane::green()));
        symbol.setDevicePixelRatio(3);
        check->setPixmap(symbol);
        auto *text = new QLabel(enabled, widgets.granted);
        text->setObjectName(QStringLiteral("permissionGrantedText"));
        text->setTextFormat(Qt::PlainText);
        text->setFont(appFont(12, QFont::Medium));
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, Color::Murvane::green());
        text->setPalette(palette);
        mark->addWidget(check, 0, Qt::AlignVCenter);
        mark->addWidget(text, 0, Qt::AlignVCenter);
    }
    // Set after the branches so that the mark has the same object name in both styles, although
    // one is a label and the other a container.
    widgets.granted->setObjectName(QStringLiteral("permissionGranted"));
    layout->addWidget(widgets.grant, 0, Qt::AlignVCenter);
    layout->addWidget(widgets.granted, 0, Qt::AlignVCenter);
    // The map stores plain pointers and owns nothing; the widgets belong to their Qt parents. It
    // has to be filled before sync() can reach the row.
    m_rows[row] = widgets;
    return widget;
}

// Derives the whole display from the model, so it can run at any time and as often as needed.
// While a request is running the button stays visible but disabled, which stops a second click
// from starting another; once granted, the mark takes its place.
void PermissionsView::sync()
{
    for (auto &[row, widgets] : m_rows) {
        const bool granted = m_model.isGranted(row);
        widgets.grant->setVisible(!granted);
        widgets.grant->setEnabled(!m_model.isRequesting(row));
        widgets.granted->setVisible(granted);
    }
}

void PermissionsView::requestAccessibility()
{
    // A true result means the model has taken care of the click. On false the alert comes first,
    // and the model continues from confirmPrePrompt().
    if (m_model.requestAccessibility())
        return;
    // The alert can stay open longer than this view exists, so the continuation checks a guarded
    // pointer instead of relying on this.
    QPointer<PermissionsView> self(this);
    accessibilityPrePrompt([self] {
        if (self)
            self->m_model.confirmPrePrompt();
    })->show(window());
}

// Uses no instance state, so other screens can show the same alert with their own continuation.
// The cancel action is empty: dismissing the alert leaves onContinue uncalled.
std::shared_ptr<Alert> PermissionsView::accessibilityPrePrompt(std::function<void()> onContinue)
{
    return std::make_shared<Alert>(Alert::Options{
            .title = localized(QStringLiteral("speaker_names.preprompt.title")),
            .message = localized(QStringLiteral("speaker_names.preprompt.body")),
            .primaryAction = Alert::Action::defaultAction(localized(QStringLiteral("speaker_names.preprompt.continue")),
                                                          KeyCombination::commandReturn(), std::move(onContinue)),
            .dismissAction = Alert::Action::cancel(localized(QStringLiteral("speaker_names.preprompt.cancel")), {})});
}

void PermissionsView::showEvent(QShowEvent *event)
{
    // The states are read again when the view itself is shown, which picks up changes made while
    // it was hidden. A spontaneous event, such as restoring a minimised window, is passed over.
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_model.refreshStates();
}

// The card is a direct child, so its geometry is already in this view's coordinates and paintEvent
// can use it without mapping.
QRect PermissionsView::cardRect() const { return m_card->geometry(); }

// The view paints the card's background itself, beneath m_card, which serves only as a container
// for the rows and has no fill of its own.
void PermissionsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool onboarding = m_style == Style::onboarding;
    const bool dark = permissionRowsDark(*this);
    const double radius = onboarding ? 20 : 12;
    // Moves the outline in by half a pixel so that the 1-pixel pen fills whole pixels. A card
    // starting at x 24 gets its line centred on 24.5, covering 24 to 25.
    const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(onboarding ? QColor(0, 0, 0, int(0.12 * 255)) : PaletteResolver::resolve(ColorToken::surface, dark));
    painter.setPen(QPen(onboarding ? QColor(255, 255, 255, int(0.08 * 255)) : PaletteResolver::resolve(ColorToken::borderSubtle, dark), 1));
    painter.drawRoundedRect(card, radius, radius);
}

} // namespace murvane
