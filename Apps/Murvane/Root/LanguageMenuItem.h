// The menu entry of one transcript language: its flag and name, and what choosing it does.
#pragma once

#include "MurvaneAPI/ApiLang.h"
#include "MurvaneUI/Menus/MenuItem.h"

#include <functional>
#include <memory>

namespace murvane {

// Identifier: the language's code. Title: its flag, two spaces and its name with each word
// capitalised; no image. Choosing it runs `onTrigger` (when given), then `onSelect` with the
// language.
std::shared_ptr<MenuItem> languageMenuItem(ApiLang language, std::function<void()> onTrigger,
                                           std::function<void(ApiLang)> onSelect);

} // namespace murvane
