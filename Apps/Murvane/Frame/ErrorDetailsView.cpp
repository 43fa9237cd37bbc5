// The error details window.
#include "Murvane/Frame/ErrorDetailsView.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ApplicationManager.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneLog/MurvaneError.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace murvane {

namespace {
QPointer<ErrorDetailsView> g_openErrorDetails;

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

ErrorDetailsView::ErrorDetailsView(const QString &title, const std::optional<QString> &message,
                                   const std::optional<QString> &log, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_title(title), m_message(message), m_log(log)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setObjectName(QStringLiteral("errorDetails"));
    resize(560, 440);
    auto *layout = new QVBoxLayout(this);
    auto *headline = plainLabel(title, this);
    headline->setObjectName(QStringLiteral("errorTitle"));
    QFont font = headline->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    headline->setFont(font);
    layout->addWidget(headline);
    if (message && !message->isEmpty()) {
        auto *explanation = plainLabel(*message, this);
        explanation->setObjectName(QStringLiteral("errorMessage"));
        layout->addWidget(explanation);
    }
    auto *logView = new QPlainTextEdit(this);
    logView->setObjectName(QStringLiteral("errorLog"));
    logView->setReadOnly(true);
    if (log && !log->isEmpty())
        logView->setPlainText(*log);
    else
        logView->setPlaceholderText(tr("No details were recorded for this error."));
    layout->addWidget(logView, 1);
    auto *footer = new QHBoxLayout;
    auto *copy = new QPushButton(tr("Copy log"), this);
    auto *close = new QPushButton(tr("Close"), this);
    connect(copy, &QPushButton::clicked, this, &ErrorDetailsView::copyLog);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    footer->addStretch();
    footer->addWidget(copy);
    footer->addWidget(close);
    layout->addLayout(footer);
}

ErrorDetailsView *ErrorDetailsView::current()
{
    return g_openErrorDetails.data();
}

QString ErrorDetailsView::logText(const std::exception &error)
{
    if (const auto *generator = dynamic_cast<const Log::LogMetadataGenerator *>(&error)) {
        Log::Metadata metadata = generator->metadata();
        metadata.remove(QStringLiteral("Code location"));
        if (auto text = metadata.rendered(0, true))
            return *text;
    }
    const PlatformError platform = asPlatformError(error);
    return platform.localizedDescription() + QStringLiteral("\n\ndomain: ") + platform.domain()
            + QStringLiteral("\ncode: ") + QString::number(platform.code());
}

ErrorDetailsView *ErrorDetailsView::showWindow(const QString &title, const std::optional<QString> &message,
                                               const std::exception *error)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAnnouncement(analytics::AppAnnouncement{
            .meta = {QStringLiteral("Open Error Details"), Version(3, 5, 0)},
            .banner = analytics::BannerKind::system,
            .action = analytics::UserAction::open,
            .metadata = title,
    }));
    const std::optional<QString> log = error ? std::optional(logText(*error)) : std::nullopt;
    auto *window = new ErrorDetailsView(title, message, log);
    if (ErrorDetailsView *previous = g_openErrorDetails.data())
        previous->close();
    g_openErrorDetails = window;
    if (QWidget *anchor = ApplicationManager::shared().findMainWindow())
        window->move(anchor->geometry().center() - QPoint(window->width() / 2, window->height() / 2));
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QString ErrorDetailsView::copiedText() const
{
    if (m_log)
        return *m_log;
    if (m_message)
        return *m_message;
    return m_title;
}

void ErrorDetailsView::copyLog()
{
    copyToClipboard(copiedText());
    ApplicationManager::shared().showToast(Toast::Style::success, localized(QStringLiteral("app.action.copied")));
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
