// Contact support: the choice and the two routes.
#include "Murvane/Support/ContactSupport.h"

#include "Murvane/Support/SupportTexts.h"

#include "MurvaneCore/AppURLs.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace murvane {

// Asks how the user wants to reach support and carries out the answer. present() builds a modeless
// message box and returns at once; the clicked button is turned into a Choice and passed to
// choose(), which hides the box and then opens the support page or calls onEmail. The caller's
// options decide both routes, with the desktop's default browser standing in when openURL is
// unset.
ContactSupportChoice::ContactSupportChoice(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
}

ContactSupportChoice::~ContactSupportChoice()
{
    delete m_dialog;
}

QUrl ContactSupportChoice::supportPageURL()
{
    return AppURLs::supportURL();
}

bool ContactSupportChoice::isPresented() const
{
    return m_dialog && m_dialog->isVisible();
}

void ContactSupportChoice::present(QWidget *window)
{
    delete m_dialog;
    m_dialog = new QMessageBox(window);
    m_dialog->setObjectName(QStringLiteral("contactSupportChoice"));
    m_dialog->setTextFormat(Qt::PlainText);
    m_dialog->setText(supportLocalized(QStringLiteral("settings.support.choice.title")));
    // Web and e-mail share the accept role, so the role cannot tell them apart; the click handler
    // compares the button pointers instead.
    QPushButton *web = m_dialog->addButton(supportLocalized(QStringLiteral("settings.support.choice.web")), QMessageBox::AcceptRole);
    web->setObjectName(QStringLiteral("supportWeb"));
    QPushButton *email = m_dialog->addButton(supportLocalized(QStringLiteral("settings.support.choice.email")), QMessageBox::AcceptRole);
    email->setObjectName(QStringLiteral("supportEmail"));
    QPushButton *cancel = m_dialog->addButton(supportLocalized(QStringLiteral("app.action.cancel")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("supportCancel"));
    // Names the button that the Escape key stands for, so Escape gives the cancel answer.
    m_dialog->setEscapeButton(cancel);
    connect(m_dialog, &QMessageBox::buttonClicked, this, [this, web, email](QAbstractButton *button) {
        // A button that is neither web nor email counts as cancel.
        choose(button == web ? Choice::web : button == email ? Choice::email : Choice::cancel);
    });
    // Dismissing the dialog any other way is a cancel.
    connect(m_dialog, &QDialog::rejected, this, [this] {
        if (m_dialog)
            m_dialog->hide();
    });
    m_dialog->setModal(false);
    m_dialog->show();
}

void ContactSupportChoice::choose(Choice choice)
{
    // Hidden before the route runs, so the box is not left over the window while the browser or
    // the caller's e-mail route opens.
    if (m_dialog)
        m_dialog->hide();
    switch (choice) {
    case Choice::web: {
        const QUrl url = supportPageURL();
        if (m_options.openURL)
            m_options.openURL(url);
        else
            QDesktopServices::openUrl(url);
        break;
    }
    case Choice::email:
        // Without an e-mail route the choice just closes.
        if (m_options.onEmail)
            m_options.onEmail();
        break;
    case Choice::cancel:
        break;
    }
}

} // namespace murvane
