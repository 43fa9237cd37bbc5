// The page of each settings category, built from the root's state and models.
#pragma once

#include "Murvane/Settings/SettingsRootView.h"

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

} // namespace murvane::Settings
