// The error details window.
#include "Murvane/Frame/ErrorDetailsView.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvaneUI/Extensions/ScreenAdditions.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/ElidedLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace murvane {

namespace {
// The window deletes itself on close, and QPointer then turns null by itself, so nothing has to
// reset this variable.
QPointer<ErrorDetailsView> g_openErrorDetails;

// Points of the design at the chosen text size, rounded half away from zero.
int errorDetailsScaled(double points)
{
    return int(std::lround(points * FontStore::textScale()));
}

QLabel *errorDetailsLabel(const QString &text, const QFont &font, ColorToken ink, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps a "<" or a tag inside an error message visible as typed; QLabel would
    // otherwise guess the format and might render it as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTokenColor(label, QPalette::WindowText, ink);
    return label;
}

// A selectable paragraph that wraps and is never cut.
QLabel *errorDetailsParagraph(const QString &text, const QFont &font, ColorToken ink, QWidget *parent)
{
    QLabel *label = errorDetailsLabel(text, font, ink, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // With the Minimum policy the height hint is also the lower limit, so the layout cannot
    // squeeze the paragraph and the scroll area scrolls instead.
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return label;
}

QFrame *errorDetailsDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    setTokenColor(line, QPalette::Window, ColorToken::borderSubtle);
    return line;
}

// The red dot in front of the title.
class ErrorDetailsDot final : public QWidget
{
public:
    explicit ErrorDetailsDot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colour is looked up at each paint instead of being kept, so a repaint after a theme
        // change shows the new one.
        painter.setBrush(paletteColor(ColorToken::danger));
        painter.drawEllipse(rect());
    }
};

// The header's close button: a cross, the whole square clickable.
class ErrorDetailsCloseButton final : public QAbstractButton
{
public:
    explicit ErrorDetailsCloseButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(errorDetailsScaled(26), errorDetailsScaled(26));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(localized(QStringLiteral("home.ask.close")));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The cross keeps its 11 points at any text size while the square around it grows. At a
        // width of 26 it starts at 13 - 5.5 = 7.5, which centres it.
        Symbols::draw(painter, QStringLiteral("xmark"), QRectF(width() / 2.0 - 5.5, height() / 2.0 - 5.5, 11, 11),
                      paletteColor(ColorToken::textTertiary));
    }
};

// The log's box: the text's colour faintly behind it, rounded.
class ErrorDetailsLogBox final : public QWidget
{
public:
    explicit ErrorDetailsLogBox(QWidget *parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // An opacity of 0.04 on the text's own colour gives a slight tint in a light theme as well
        // as in a dark one.
        painter.setBrush(paletteColor(ColorToken::text, 0.04));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// A footer button: its text only.
QPushButton *errorDetailsTextButton(const QString &text, const QFont &font, ColorToken ink, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    // The sheet removes frame and padding but names no text colour; that comes from the ButtonText
    // role set on the next line.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
    setTokenColor(button, QPalette::ButtonText, ink);
    return button;
}
} // namespace

// Builds the whole window from top to bottom: a header, a divider, a scrolling body, a divider and
// a footer. Header and footer have fixed heights, so the body gets the rest: at text scale 1 that
// is 440 - 2 * 52 - 2 * 1 = 334. The texts are stored as well as shown, because copiedText() reads
// the members and not the labels.
ErrorDetailsView::ErrorDetailsView(const QString &title, const std::optional<QString> &message,
                                   const std::optional<QString> &log, QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                      | Qt::WindowCloseButtonHint)
    , m_title(title)
    , m_message(message)
    , m_log(log)
{
    // The window has to live on the heap, as in showWindow(), since close() leads to its deletion.
    // Code that keeps a pointer to it needs a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setObjectName(QStringLiteral("errorDetails"));
    setFixedSize(errorDetailsScaled(560), errorDetailsScaled(440));
    setAutoFillBackground(true);
    setTokenColor(this, QPalette::Window, ColorToken::bg);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(errorDetailsScaled(52));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 0, 12, 0);
    headerRow->setSpacing(10);
    headerRow->addWidget(new ErrorDetailsDot(header), 0, Qt::AlignVCenter);
    auto *headline = new ElidedLabel(title, header);
    headline->setObjectName(QStringLiteral("errorTitle"));
    headline->setFont(appFont(14, QFont::DemiBold));
    headline->setTextColor(paletteColor(ColorToken::text));
    headline->setMaximumNumberOfLines(1);
    headline->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // setTextColor() is given a finished colour and not a token, so it has to be called again with
    // the new theme's colour.
    onThemeChange(headline, [headline] { headline->setTextColor(paletteColor(ColorToken::text)); });
    headerRow->addWidget(headline, 0, Qt::AlignVCenter);
    // The expanding spacer takes the free width and pushes the close button to the right edge; its
    // 8 points remain as a gap when the title is long.
    headerRow->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *closeButton = new ErrorDetailsCloseButton(header);
    closeButton->setObjectName(QStringLiteral("errorClose"));
    // The cross, the footer's button and Escape all end in QWidget::close(), so each of them also
    // triggers the deletion on close.
    connect(closeButton, &QAbstractButton::clicked, this, &QWidget::close);
    headerRow->addWidget(closeButton, 0, Qt::AlignVCenter);
    layout->addWidget(header);
    layout->addWidget(errorDetailsDivider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("errorBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport, which makes the paragraphs wrap there. That is
    // also why no horizontal scroll bar is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(20, 20, 20, 20);
    bodyColumn->setSpacing(14);
    // An empty message is treated like an absent one, so no blank paragraph with its spacing
    // appears above the log.
    if (message && !message->isEmpty()) {
        QLabel *explanation = errorDetailsParagraph(*message, appFont(13, QFont::Normal), ColorToken::textMuted, body);
        explanation->setObjectName(QStringLiteral("errorMessage"));
        bodyColumn->addWidget(explanation);
    }
    // Created without a parent; bodyColumn takes ownership when the column is added to it further
    // down.
    auto *logColumn = new QVBoxLayout;
    logColumn->setSpacing(8);
    QFont captionFont = appFont(10, QFont::Medium);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    QLabel *caption = errorDetailsLabel(localized(QStringLiteral("error.details.log_label")), captionFont,
                                        ColorToken::textTertiary, body);
    caption->setObjectName(QStringLiteral("errorLogLabel"));
    logColumn->addWidget(caption);
    // The caption above stands in both cases. An absent log and an empty one look the same here,
    // as one line of text without a box, although copiedText() does tell them apart.
    if (log && !log->isEmpty()) {
        auto *box = new ErrorDetailsLogBox(body);
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(12, 12, 12, 12);
        // The system's fixed-pitch font keeps columns and indents of the log aligned. Its size is
        // set in pixels and scaled here, because it does not come from appFont().
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(errorDetailsScaled(11));
        QLabel *logText = errorDetailsParagraph(*log, mono, ColorToken::textMuted, box);
        logText->setObjectName(QStringLiteral("errorLog"));
        boxColumn->addWidget(logText);
        logColumn->addWidget(box);
    } else {
        QLabel *empty = errorDetailsLabel(localized(QStringLiteral("error.details.empty_log")),
                                          appFont(12, QFont::Normal), ColorToken::textTertiary, body);
        empty->setObjectName(QStringLiteral("errorLogEmpty"));
        logColumn->addWidget(empty);
    }
    bodyColumn->addLayout(logColumn);
    // The stretch takes the height left over by a short text, so message and log stay at the top.
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    layout->addWidget(errorDetailsDivider(this));

    auto *footer = new QWidget(this);
    footer->setFixedHeight(errorDetailsScaled(52));
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 0, 20, 0);
    footerRow->setSpacing(14);
    footerRow->addStretch(1);
    QPushButton *copy = errorDetailsTextButton(localized(QStringLiteral("toast.action.error_log.copy")),
                                               appFont(12, QFont::DemiBold), ColorToken::accent, footer);
    copy->setObjectName(QStringLiteral("errorCopy"));
    QPushButton *close = errorDetailsTextButton(localized(QStringLiteral("home.ask.close")), appFont(12, QFont::Normal),
                                                ColorToken::textMuted, footer);
    close->setObjectName(QStringLiteral("errorFooterClose"));
    connect(copy, &QPushButton::clicked, this, &ErrorDetailsView::copyLog);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    footerRow->addWidget(copy);
    footerRow->addWidget(close);
    layout->addWidget(footer);
}

// Returns null when no window was opened or the last one has been deleted. Qt deletes a closed
// window through the event loop, so right after close() the pointer can still be set for a moment.
ErrorDetailsView *ErrorDetailsView::current()
{
    return g_openErrorDetails.data();
}

// Chooses between two sources. An error that carries log metadata is rendered from it; another
// error, or one whose metadata renders to nothing, falls through to the description, domain and
// code of its platform form.
QString ErrorDetailsView::logText(const std::exception &error)
{
    if (const auto *generator = dynamic_cast<const Log::LogMetadataGenerator *>(&error)) {
        Log::Metadata metadata = generator->metadata();
        // Taken out of the local variable only, before rendering, so the place in the code does
        // not appear in the text shown and copied.
        metadata.remove(QStringLiteral("Code location"));
        if (auto text = metadata.rendered(0, true))
            return *text;
    }
    const PlatformError platform = asPlatformError(error);
    return platform.localizedDescription() + QStringLiteral("\n\ndomain: ") + platform.domain()
            + QStringLiteral("\ncode: ") + QString::number(platform.code());
}

// Counts the opening, turns the error into text, replaces the window open before, then places and
// shows the new one. The returned window belongs to itself and is gone after it closes, so the
// caller must not delete it.
ErrorDetailsView *ErrorDetailsView::showWindow(const QString &title, const std::optional<QString> &message,
                                               const std::exception *error)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAnnouncement(analytics::AppAnnouncement{
            .meta = {QStringLiteral("Open Error Details"), Version(3, 5, 0)},
            .banner = analytics::BannerKind::system,
            .action = analytics::UserAction::open,
            .metadata = title,
    }));
    // The text is made right here, so the exception need not outlive this call. Without an error
    // the log is absent, and copying then falls back to the message or the title.
    const std::optional<QString> log = error ? std::optional(logText(*error)) : std::nullopt;
    auto *window = new ErrorDetailsView(title, message, log);
    // The old window is reached through the global pointer, so it has to be closed before the new
    // one is stored there.
    if (ErrorDetailsView *previous = g_openErrorDetails.data())
        previous->close();
    g_openErrorDetails = window;
    // On the main window's centre, else the key window's, else the screen's; then kept inside the
    // screen's free area.
    QWidget *anchor = ApplicationManager::shared().findMainWindow();
    // The new window is ruled out as its own anchor; with no other active window the anchor stays
    // null and the screen's centre is used.
    if (!anchor)
        anchor = QApplication::activeWindow() != window ? QApplication::activeWindow() : nullptr;
    // Without an anchor this may be null too, when no screen is connected; both uses of the screen
    // below are therefore guarded, and the window keeps its default position.
    QScreen *screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    // Half the window's size is taken off the anchor's centre to get the top left corner: a centre
    // of (800, 500) and a size of 560 x 440 give (520, 280). The fixed size set in the constructor
    // makes this right even before the window is shown.
    if (anchor)
        window->move(anchor->geometry().center() - QPoint(window->width() / 2, window->height() / 2));
    else if (screen)
        window->move(screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
    if (screen)
        window->move(ScreenAdditions::keptInside(QRect(window->pos(), window->size()), screen->availableGeometry()));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QString ErrorDetailsView::copiedText() const
{
    // Tests presence and not content: a log that is present but empty is copied as an empty text,
    // without going on to the message.
    if (m_log)
        return *m_log;
    if (m_message)
        return *m_message;
    return m_title;
}

void ErrorDetailsView::copyLog()
{
    // The toast is shown by the application manager and not by this window, so it does not depend
    // on the window staying open.
    copyToClipboard(copiedText());
    ApplicationManager::shared().showToast(Toast::Style::success, localized(QStringLiteral("app.action.copied")));
}

void ErrorDetailsView::mousePressEvent(QMouseEvent *event)
{
    // The window moves by its background.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ErrorDetailsView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace murvane
