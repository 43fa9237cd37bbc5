// The AI engines that summaries and templates name.
#pragma once

#include "MurvaneAPI/Coding.h"

namespace murvane {
namespace Authorized {
enum class AIEngine { openai, gemini, claude, perplexity };
} // namespace Authorized

MURVANE_ENUM_TABLE(Authorized::AIEngine, {Authorized::AIEngine::openai, "openai"},
                   {Authorized::AIEngine::gemini, "gemini"}, {Authorized::AIEngine::claude, "claude"},
                   {Authorized::AIEngine::perplexity, "perplexity"})
} // namespace murvane
