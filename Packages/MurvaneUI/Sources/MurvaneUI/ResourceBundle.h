// Where the toolkit's own resources (the island's logo) are: the folder
// "MurvaneUI_MurvaneUI.bundle", compiled into the toolkit as Qt resources, so both programs carry it.
#pragma once

#include <QDir>
#include <QStringList>

#include <optional>

namespace murvane::ResourceBundle {

inline constexpr auto bundleName = "MurvaneUI_MurvaneUI.bundle";

// The folders searched, in order: the toolkit's compiled-in resources (":"), the program's
// resource folder (<program folder>/../share/murvane) and the program's own folder.
QStringList candidateDirectories();
// The first candidate that holds the bundle folder.
std::optional<QDir> find(const QStringList &candidates);

// The module's bundle, found once per process. A missing bundle is an installation fault: the
// program stops with "unable to find bundle named MurvaneUI_MurvaneUI".
const QDir &module();

} // namespace murvane::ResourceBundle
