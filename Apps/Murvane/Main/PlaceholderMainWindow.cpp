// The placeholder main window.
#include "Murvane/Main/PlaceholderMainWindow.h"

#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"

#include "MurvaneNavigation/Router.h"

#include <QLabel>
#include <QVBoxLayout>

namespace murvane {

PlaceholderMainWindow::PlaceholderMainWindow(GlobalViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setWindowTitle(QStringLiteral("Murvane"));
    setObjectName(QStringLiteral("murvaneMainWindow"));
    resize(1200, 760);
    setMinimumSize(900, 680);
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    QFont font = m_title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    m_title->setFont(font);
    m_detail = new QLabel(this);
    m_detail->setTextFormat(Qt::PlainText);
    layout->addStretch();
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addWidget(m_detail, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(&m_model, &GlobalViewModel::authorizedViewModelChanged, this, &PlaceholderMainWindow::refresh);
    Router &router = m_model.router();
    for (auto signal : {&Router::selectedSidebarSectionChanged, &Router::selectedRecordingIdChanged,
                        &Router::selectedRecapIdChanged, &Router::presentingSheetChanged})
        connect(&router, signal, this, &PlaceholderMainWindow::refresh);
    refresh();
}

void PlaceholderMainWindow::refresh()
{
    const AuthorizedViewModel *signedIn = m_model.authorizedViewModel();
    m_title->setText(signedIn ? tr("Signed in as %1").arg(signedIn->user().name) : tr("Not signed in"));
    const Router &router = m_model.router();
    QString detail = tr("Section: %1").arg(rawValue(router.selectedSidebarSection()));
    if (router.selectedRecordingId())
        detail += tr(" — recording %1").arg(*router.selectedRecordingId());
    if (router.selectedRecapId())
        detail += tr(" — recap %1").arg(*router.selectedRecapId());
    if (router.presentingSheet())
        detail += tr(" — sheet %1").arg(router.presentingSheet()->id());
    m_detail->setText(detail);
    m_detail->setObjectName(QStringLiteral("navigationState"));
}

} // namespace murvane
