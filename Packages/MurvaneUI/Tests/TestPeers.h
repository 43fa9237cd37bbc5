// Reads, for the tests, states that show nowhere outside the views: whether a timer or a frame
// ticker runs, and where an animation stands in the frame painted now.
#pragma once

#include "MurvaneUI/Components/Toast/ToastView.h"
#include "MurvaneUI/Components/Tooltip/Tooltip.h"
#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/Controls/Checkbox.h"
#include "MurvaneUI/Controls/InternalTableRowView.h"
#include "MurvaneUI/Controls/Switch.h"
#include "MurvaneUI/Controls/LinearProgressIndicator.h"
#include "MurvaneUI/Controls/SpinningIndicator.h"
#include "MurvaneUI/Notch/NotchControls.h"
#include "MurvaneUI/Notch/NotchExpandedPanel.h"
#include "MurvaneUI/Notch/NotchRootView.h"
#include "MurvaneUI/Views/ScrollView.h"
#include "MurvaneUI/Windows/Windows.h"

#include <QTimer>

namespace murvane {

struct AlertViewControllerTestPeer
{
    // Times Return found no taker: the system beep, which no test can hear.
    static int beepCount(const AlertViewController &card) { return card.m_beeps; }
};

struct FloatingPanelTestPeer
{
    // Presses handed to the window manager as a move of the parent window.
    static int parentDragCount(const FloatingPanel &panel) { return panel.m_parentDragCount; }
};

struct ScrollViewTestPeer
{
    // Times the scrollers were flashed (shown briefly after a programmatic scroll).
    static int flashCount(const ScrollView &scroll) { return scroll.m_flashCount; }
};

struct NotchThinkingDotsTestPeer
{
    static bool isTicking(const NotchThinkingDots &dots) { return dots.m_frames != 0; }
};

struct NotchChevronButtonTestPeer
{
    // The chevron's angle in the frame painted now, degrees (0 down, 180 up).
    static double chevronAngle(const NotchChevronButton &button) { return button.m_angle; }
};

struct NotchRootViewTestPeer
{
    static bool isMeterRunning(const NotchRootView &view) { return bool(view.m_meterTicker); }
    static bool isCarouselTurning(const NotchRootView &view) { return bool(view.m_carouselTicker); }
    static int framesPainted(const NotchRootView &view) { return view.m_framesPainted; }
    // The top bar's wave meter in the frame painted now (its level eases towards the input's).
    static const NotchWaveMeter &topMeter(const NotchRootView &view) { return view.m_topMeter; }
    // The top bar's five bar heights as fractions of their resting heights, as last drawn.
    static std::array<double, 5> topLevels(const NotchRootView &view) { return view.m_topLevels; }
    // How far the top row's leading attention icon (against the logo), its timer and its meter have
    // come in now, 0 to 1 (a spring may pass 1 on its way).
    static double attentionShown(const NotchRootView &view) { return view.topRowShown(NotchRootView::TopPiece::attention, view.now()); }
    static double timerShown(const NotchRootView &view) { return view.topRowShown(NotchRootView::TopPiece::timer, view.now()); }
    // How far the short-stop question has come in now (0 to 1).
    static double confirmationShown(const NotchRootView &view) { return view.confirmationShown(view.now()); }
    static double meterShown(const NotchRootView &view) { return view.topRowShown(NotchRootView::TopPiece::meter, view.now()); }
};

struct NotchExpandedPanelTestPeer
{
    // How ticked a prep item looks now (0 to 1; it eases when the item is ticked or unticked).
    static double prepItemTick(const NotchExpandedPanel &panel, const QString &id)
    {
        const auto tick = panel.m_prepTicks.value(id);
        return tick ? tick->fade.value() : 0;
    }
};

struct CheckboxTestPeer
{
    static double tickOpacity(const Checkbox &box) { return box.m_tickOpacity; }
    static double backgroundAlpha(const Checkbox &box) { return box.m_backgroundAlpha; }
};

struct SwitchTestPeer
{
    // Where the knob is drawn now, 0 at the off end to 1 at the on end, and the track's colour.
    static double knobPosition(const Switch &control) { return control.m_knobPosition; }
    static QColor trackColor(const Switch &control) { return control.m_trackColor; }
};

struct InternalTableRowViewTestPeer
{
    // The hover highlight's opacity in the frame painted now (it fades out on request).
    static double highlightOpacity(const InternalTableRowView &row) { return row.m_highlightOpacity; }
};

struct SpinningIndicatorTestPeer
{
    // The spoke drawn brightest now (0 at the top, clockwise).
    static int leadingSpoke(const SpinningIndicator &spinner) { return spinner.m_leadingSpoke; }
};

struct TooltipViewTestPeer
{
    // How many times the card took new content (the same content again is left alone).
    static int contentUpdates(const TooltipView &view) { return view.m_contentUpdates; }
};

struct LineLoadingIndicatorTestPeer
{
    static double bandOpacity(const LineLoadingIndicator &line) { return line.m_opacity; }
    static bool isSweeping(const LineLoadingIndicator &line) { return line.m_sweepId.has_value(); }
};

namespace ui {

struct ToastViewControllerTestPeer
{
    // How many times the toast's widgets were built anew.
    static int renderCount(const ToastViewController &view) { return view.m_renderCount; }
};

} // namespace ui

} // namespace murvane
