// The page of each settings category, built from the root's state and models.
#pragma once

#include "Murvane/Settings/SettingsRootView.h"

#include "MurvaneAPI/Authorized/User/MurvaneUser.h"

namespace murvane::Settings {

// A column of sections for a page (no margins, 0 spacing between sections).
QWidget *pageColumn();

QWidget *generalPage(RootView &root);
QWidget *notificationsPage(RootView &root);
QWidget *recordingPage(RootView &root);
QWidget *storagePage(RootView &root);
QWidget *eventsPage(RootView &root);
QWidget *connectionsPage(RootView &root);
QWidget *accountPage(RootView &root);

RootView::PageFactory defaultPages();

// The account page's name change: the alert with its field, then the checked name sent. A name is
// trimmed and holds 1 to 90 characters (grapheme clusters).
std::optional<QString> validatedName(const QString &typed);
void showNameChangeAlert(Profile::Model *model);
void changeName(Profile::Model *model, const QString &typed);
// The e-mail change: the new address, then the code sent to it.
void showEmailChangeAlert(Profile::Model *model);
void requestEmailChangeCode(Profile::Model *model, const QString &typed);
// The occupations in the order of the account page, with their labels.
const QList<std::pair<Authorized::Occupation, QString>> &occupationLabels();

} // namespace murvane::Settings
