// The AI data-sharing consent sheet.
#include "Murvane/Root/AIConsentView.h"

#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/Support/GlassModifier.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace murvane {

namespace {

// Builds the consent dialog: AIConsentSheet is the window, and AIDataSharingDisclosureView fills
// it with a title, three facts, a policy link and the close and accept buttons. Both buttons
// record an analytics event and then run the view's callback, which leads to the sheet's
// closeOnce; rejecting the dialog leads there too. closeOnce empties the stored callback as it
// uses it, so the sheet's owner is told at most once. Colours given as tokens follow the theme,
// while the blues, green and violet here are fixed.
const QColor consentBlue(20, 142, 255);
// The blue a step darker where a text meets it: white labels on it and the link on the light page
// read at 4.5:1 (the blue itself gives 3.3:1 with white).
const QColor consentBlueForText(16, 116, 209);
const QColor consentGreen(50, 215, 75);
const QColor consentViolet = QColor::fromRgbF(0.6f, 0.4f, 1.0f);

// Plain text format keeps characters such as "<" in a localized text from being read as markup.
// The colour is passed as a token rather than a fixed value.
QLabel *consentLabel(const QString &text, double size, QFont::Weight weight, ColorToken color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(appFont(size, weight));
    setTokenColor(label, QPalette::WindowText, color);
    return label;
}

// A rounded tile of a colour at low opacity with a symbol on it (the fact rows and the title icon).
class ConsentIconTile : public QWidget
{
public:
    // The gradient flag picks one of two ways to paint. With it set, the tile uses its own blue
    // and violet and the colour argument has no effect.
    ConsentIconTile(QString symbol, QColor color, int side, int radius, int symbolSize, bool gradient, QWidget *parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
        , m_color(color)
        , m_radius(radius)
        , m_symbolSize(symbolSize)
        , m_gradient(gradient)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        // Centres the symbol in the tile: a side of 56 with a symbol of 24 leaves 16 on each edge,
        // and 32 with 14 leaves 9.
        const QRectF symbol((width() - m_symbolSize) / 2.0, (height() - m_symbolSize) / 2.0, m_symbolSize,
                            m_symbolSize);
        if (!m_gradient) {
            // The opacity is lowered on a copy, because the symbol below needs the colour at full
            // strength.
            QColor fill = m_color;
            fill.setAlphaF(0.12f);
            painter.fillPath(tile, fill);
            // The symbol in its colour as far as it stands out of its tint (3:1).
            Symbols::draw(painter, m_symbol, symbol, readableOnPage(m_color, 3.0, fill));
            return;
        }
        QLinearGradient background(0, 0, 1, 1);
        // In this mode the coordinates are fractions of the filled shape, so (0, 0) to (1, 1) runs
        // from its top left to its bottom right corner at any size.
        background.setCoordinateMode(QGradient::ObjectBoundingMode);
        background.setColorAt(0, QColor::fromRgbF(0.4f, 0.3f, 1.0f, 0.15f));
        QColor blue = consentBlue;
        blue.setAlphaF(0.1f);
        background.setColorAt(1, blue);
        painter.fillPath(tile, background);
        // The symbol is rendered in device pixels to stay sharp on scaled screens: 24 at a ratio
        // of 1.5 gives 36. Rounding up avoids an image smaller than the area it fills.
        const int pixels = int(std::ceil(m_symbolSize * devicePixelRatioF()));
        QImage shape = Symbols::image(m_symbol, pixels, Qt::white);
        {
            // SourceIn keeps the image's alpha and replaces its colour, so the white symbol serves
            // as a mask for the gradient. The inner scope ends this painter before the image is
            // drawn.
            QPainter fill(&shape);
            fill.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QLinearGradient foreground(0, 0, shape.width(), shape.height());
            foreground.setColorAt(0, consentBlue);
            foreground.setColorAt(1, consentViolet);
            fill.fillRect(shape.rect(), foreground);
        }
        // Drawing into the logical rectangle scales the device-pixel image back to the symbol's
        // intended size.
        painter.drawImage(symbol, shape);
    }

private:
    QString m_symbol;
    QColor m_color;
    int m_radius;
    int m_symbolSize;
    bool m_gradient;
};

// The facts box: a surface-filled rounded rectangle with a subtle border.
class ConsentFactsBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The colours are looked up at each paint, so a repaint after a theme change picks up the new
    // ones.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintOutlinedRoundedRect(painter, rect(), 12, paletteColor(ColorToken::surface),
                                 paletteColor(ColorToken::borderSubtle));
    }
};

} // namespace

// The entry is created on the first call, and every caller gets a reference to that same object.
// Its default is false, meaning not shown yet.
UserDefaultsValue<bool> &aiConsentShown()
{
    static UserDefaultsValue<bool> entry(UserDefaultsKey(QStringLiteral("ai_consent_shown_v1")),
                                         UserDefaultsRealm(QStringLiteral("consent")), false);
    return entry;
}

// Builds the whole layout once; the callback may be empty, which the click handlers check for.
AIDataSharingDisclosureView::AIDataSharingDisclosureView(std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("aiConsent"));
    auto *outer = new QVBoxLayout(this);
    // The right margin here adds to the one of the content column: 16 + 16 on the right equals the
    // 0 + 32 on the left. In a sheet 480 wide the content is thus centred and 416 wide.
    outer->setContentsMargins(0, 16, 16, 0);
    outer->setSpacing(0);

    auto *header = new QHBoxLayout();
    header->addStretch(1);
    auto *close = new ButtonStyleNone(
            [](QPainter &painter, const QRect &rect) {
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(paletteColor(ColorToken::borderSubtle));
                painter.drawEllipse(QRectF(rect));
                // An inset of 6 on each side leaves a cross of 10 in the circle of 22.
                Symbols::draw(painter, QStringLiteral("xmark"), QRectF(rect).adjusted(6, 6, -6, -6),
                              paletteColor(ColorToken::textMuted));
            },
            this);
    close->setObjectName(QStringLiteral("aiConsentClose"));
    close->setFixedSize(22, 22);
    close->setToolTip(WindowTexts::text("app.action.close"));
    header->addWidget(close);
    outer->addLayout(header);
    // This stretch and the equal one after the content share the spare height, which centres the
    // content below the close button.
    outer->addStretch(1);

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 0, 16, 0);
    column->setSpacing(0);
    column->addSpacing(8);
    column->addWidget(
            new ConsentIconTile(QStringLiteral("brain.head.profile.fill"), consentBlue, 56, 16, 24, true, content), 0,
            Qt::AlignHCenter);
    column->addSpacing(12);
    QLabel *title = consentLabel(WindowTexts::text("consent.ai.title"), 26, QFont::DemiBold, ColorToken::text, content);
    title->setObjectName(QStringLiteral("aiConsentTitle"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(24);

    auto *facts = new ConsentFactsBox(content);
    auto *factsLayout = new QVBoxLayout(facts);
    factsLayout->setContentsMargins(16, 16, 16, 16);
    factsLayout->setSpacing(0);
    const struct
    {
        const char *symbol;
        QColor color;
        const char *key;
    } rows[] = {{"waveform.badge.mic", consentBlue, "consent.ai.data_description"},
                {"server.rack", consentViolet, "consent.ai.provider_description"},
                {"doc.text.magnifyingglass", consentGreen, "consent.ai.purpose"}};
    bool first = true;
    for (const auto &row : rows) {
        // The divider is added ahead of each row but the first, so three rows get two dividers and
        // none lies against the box's edge.
        if (!first) {
            auto *divider = new QWidget(facts);
            divider->setFixedHeight(1);
            divider->setAutoFillBackground(true);
            setTokenColor(divider, QPalette::Window, ColorToken::borderSubtle);
            factsLayout->addWidget(divider);
        }
        first = false;
        auto *line = new QHBoxLayout();
        line->setContentsMargins(0, 10, 0, 10);
        line->setSpacing(12);
        line->addWidget(new ConsentIconTile(QString::fromLatin1(row.symbol), row.color, 32, 8, 14, false, facts));
        QLabel *text = consentLabel(WindowTexts::text(row.key), 15, QFont::Normal, ColorToken::text, facts);
        text->setObjectName(QStringLiteral("aiConsentFact"));
        // The stretch factor gives the text all the width the fixed tile leaves, so long
        // translations wrap beside the tile.
        line->addWidget(text, 1);
        factsLayout->addLayout(line);
    }
    column->addWidget(facts);
    column->addSpacing(12);

    auto *learnMore = new QPushButton(WindowTexts::actionText(WindowTexts::text("consent.ai.learn_more")), content);
    learnMore->setObjectName(QStringLiteral("aiConsentLearnMore"));
    learnMore->setFlat(true);
    learnMore->setCursor(Qt::PointingHandCursor);
    learnMore->setFont(appFont(12, QFont::Medium));
    // The style sheet holds the colour as literal text, so it does not follow the theme by itself.
    // It is set once now and written again on each theme change: the brighter blue in dark mode,
    // the darker one in light mode.
    const auto styleLink = [learnMore] {
        learnMore->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                                         .arg((Theme::isDark() ? consentBlue : consentBlueForText).name()));
    };
    styleLink();
    onThemeChange(learnMore, styleLink);
    column->addWidget(learnMore, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    const QString acceptText = WindowTexts::text("consent.ai.accept");
    // The button starts without a painter because its painter captures the button's own pointer,
    // which exists only after construction.
    auto *accept = new ButtonStyleNone({}, content);
    accept->setObjectName(QStringLiteral("aiConsentAccept"));
    accept->setText(acceptText);
    accept->setAccessibleName(acceptText);
    accept->setFixedHeight(48);
    accept->setFont(appFont(15, QFont::Medium));
    accept->setPainter([accept](QPainter &painter, const QRect &rect) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect), 10, 10);
        painter.fillPath(shape, consentBlueForText);
        painter.setPen(Qt::white);
        painter.setFont(accept->font());
        // The painter draws the label itself, taking the text and font from the button, so those
        // must be set on the button to show up here.
        painter.drawText(rect, Qt::AlignCenter, accept->text());
    });
    column->addWidget(accept);
    outer->addWidget(content);
    outer->addStretch(1);
    m_close = close;
    m_accept = accept;
    m_learnMore = learnMore;

    // The event is recorded before the callback runs, so it does not depend on what the callback
    // does to the sheet. Calling an empty std::function would throw, hence the check.
    connect(close, &QAbstractButton::clicked, this, [this] {
        track(QStringLiteral("Dismiss AI Consent"), QStringLiteral("dismiss"), QStringLiteral("ai_consent"));
        if (m_onClose)
            m_onClose();
    });
    // Accepting runs the same callback as closing; in this view the two differ only in the event
    // they record.
    connect(accept, &QAbstractButton::clicked, this, [this] {
        track(QStringLiteral("Accept AI Consent"), QStringLiteral("grant"), QStringLiteral("ai_consent"));
        if (m_onClose)
            m_onClose();
    });
    connect(learnMore, &QAbstractButton::clicked, this, [this] {
        track(QStringLiteral("Open AI Policy Link"), QStringLiteral("open"), QStringLiteral("ai_consent_learn_more"));
        // In the web browser; the sheet stays.
        (void)Workspace::shared().openUrl(AppURLs::webURL(QStringLiteral("ai-usage-policy")));
    });
}

// The shared fields stay the same for all events of this view; callers supply just the info,
// action and metadata.
void AIDataSharingDisclosureView::track(const QString &info, const QString &action, const QString &metadata)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_configuration"),
                                                {{QStringLiteral("meta.info"), info},
                                                 {QStringLiteral("meta.introduced_in"), QStringLiteral("3.1.0")},
                                                 {QStringLiteral("screen"), QStringLiteral("permissions")},
                                                 {QStringLiteral("placement"), QStringLiteral("permissions")},
                                                 {QStringLiteral("action"), action},
                                                 {QStringLiteral("metadata"), metadata}}));
}

void AIDataSharingDisclosureView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Leaving them out counts only the times the application itself shows the view.
    if (!event->spontaneous())
        track(QStringLiteral("Show AI Consent"), QStringLiteral("show"), QStringLiteral("ai_consent"));
}

// The order matters: background first, then the glass effect, then the background again one pixel
// further in, which leaves the glass visible only along the edge.
void AIDataSharingDisclosureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, paletteColor(ColorToken::bg));
    GlassModifier{12}.paint(painter, QRectF(rect()), GlassModifier::isDark(*this));
    // The card's surface would hide the bg colour the sheet asks for: bg again, inside the border.
    QPainterPath inner;
    // The radius shrinks with the inset, 12 - 1 = 11, so the inner corners run parallel to the
    // outer ones.
    inner.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
    painter.fillPath(inner, paletteColor(ColorToken::bg));
}

AIConsentSheet::AIConsentSheet(std::function<void()> onClose, QWidget *parent)
    : QDialog(parent)
    , m_onClose(std::move(onClose))
{
    // Window modality blocks input to the parent window while the sheet is open, but not to
    // unrelated windows.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(WindowTexts::text("consent.ai.title"));
    setFixedSize(480, 600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The lambda's use of this is valid because the view is a child of the sheet and is destroyed
    // with it. A button click only reaches closeOnce; taking the dialog off the screen is left to
    // the callback.
    m_view = new AIDataSharingDisclosureView([this] { closeOnce(); }, this);
    layout->addWidget(m_view);
}

// The member is emptied before the callback runs. If the callback itself rejects the dialog, the
// nested call finds nothing left and returns.
void AIConsentSheet::closeOnce()
{
    if (auto onClose = std::exchange(m_onClose, nullptr))
        onClose();
}

// QDialog comes here for the Escape key and for closing the visible window, so these ways out also
// notify the owner. After a button click the callback is already used up and only the dialog's own
// rejection remains.
void AIConsentSheet::reject()
{
    closeOnce();
    QDialog::reject();
}

} // namespace murvane
