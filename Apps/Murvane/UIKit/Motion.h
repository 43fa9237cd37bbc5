// The views' motion helper lives in the toolkit, where its panels and the walkthrough reach it too.
#pragma once

#include "MurvaneUI/Views/Motion.h"
