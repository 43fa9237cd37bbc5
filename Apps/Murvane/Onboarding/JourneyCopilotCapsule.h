// The onboarding film's copilot capsule: a white recording pill that slides in with its timer,
// widens for the microphone and stop controls, opens into the assistant panel (header, tabs, pane,
// composer) where a question is typed, sent and answered, shows the live notes and the prep list,
// then closes and fades. Every value is a function of film time; reduce motion changes nothing.
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <array>

class QPainter;

namespace murvane::JourneyFilm {

QString copilotQuestion();
QString copilotAnswer();

struct CapsuleTab
{
    QString labelKey;
    int count = -1; // none when negative
};
const QList<CapsuleTab> &capsuleTabs();

struct CapsuleState
{
    double opacity = 0;
    double arrival = 0;
    double listen = 0; // linear windows: the parts' opacities
    double expand = 0;
    double width = 125;
    double height = 48;
    double cornerRadius = 24;
    double centreX = 700;
    double centreY = 346;
    QString timerText;
    QString typedQuestion;
    double sendPulse = 0;
    double sendScale = 1;
    double sendBrightness = 0;
    double caretOpacity = 0;
    int selectedTab = 0;
    QString hintKey;
    bool showsBody = false; // tab strip, pane area and composer
    bool showsControls = false; // microphone and stop
    bool showsPin = false;
    bool showsSpeechBubble = false; // else the product logo
    double chipOpacity = 1;
    QRectF rect() const { return {centreX - width / 2, centreY - height / 2, width, height}; }
};
CapsuleState copilotCapsule(double t);

enum class CapsulePane { askAI, notes, prep };
CapsulePane capsulePane(double t);

struct AskPaneState
{
    double questionOpacity = 0;
    double questionDrop = 14; // points below its place
    double thinkingOpacity = 0;
    double thinkingHeight = 0;
    double answerOpacity = 0;
    double answerHeight = 0; // of the measured natural height
};
// `measuredAnswerHeight` is the answer row's natural height; 0 while it is not known.
AskPaneState askPane(double t, double measuredAnswerHeight);
std::array<double, 3> thinkingDots(double t);

struct PaneRowState
{
    double opacity = 0;
    double offsetX = -8; // points left of its place
};
PaneRowState noteRow(double t, int index);
PaneRowState prepRow(double t, int index);

// Paints the capsule in stage space.
void paintCopilotCapsule(QPainter &painter, double t);

} // namespace murvane::JourneyFilm
