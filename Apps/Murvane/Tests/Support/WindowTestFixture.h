// A sealed world for the window's and the kit's tests: memory preferences, a fake clock and manual
// scheduler, a fresh theme and palettes on a fake desktop appearance, a fixed test font, analytics
// captured, and rendering into images kept under the build folder for a person to look at.
#pragma once

#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsEnvironment.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneDefaults/CodableUserDefault.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Appearance/AppearanceService.h"
#include "MurvanePlatform/Fakes/FakeAppearanceService.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/FakeWorkspace.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <tuple>

namespace murvane::test {

// Records every event the analytics tracker is given.
class CapturingAnalyticsTool final : public AnalyticsTool
{
public:
    void trackLogin(const QString &) override {}
    void identify(const QString &, const QMap<QString, QString> &) override {}
    void track(const QString &event, const QVariantMap &properties) override { events.append({event, properties}); }
    void reset() override {}
    QList<std::pair<QString, QVariantMap>> events;
};

// While it lives: the tracker's events captured and the microphone chosen named "USB Desk Mic".
class CapturedEventsWithMicrophone
{
public:
    static inline const QString microphoneName = QStringLiteral("USB Desk Mic");
    CapturedEventsWithMicrophone()
    {
        AnalyticsTracker::setShared(
                std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
        AnalyticsEnvironment::setShared(&m_microphone);
    }
    ~CapturedEventsWithMicrophone()
    {
        AnalyticsEnvironment::setShared(nullptr);
        AnalyticsTracker::setShared(nullptr);
    }
    CapturedEventsWithMicrophone(const CapturedEventsWithMicrophone &) = delete;
    CapturedEventsWithMicrophone &operator=(const CapturedEventsWithMicrophone &) = delete;
    // The properties of the events of that name, in order.
    QList<QVariantMap> named(const QString &name) const
    {
        QList<QVariantMap> found;
        for (const auto &[event, properties] : tool->events) {
            if (event == name)
                found.append(properties);
        }
        return found;
    }

    std::shared_ptr<CapturingAnalyticsTool> tool = std::make_shared<CapturingAnalyticsTool>();

private:
    struct Microphone final : AnalyticsEnvironment
    {
        std::optional<QString> selectedMicrophoneName() const override { return microphoneName; }
    } m_microphone;
};

inline void resetWindowThemeWorld()
{
    Theme::resetForTesting();
    TextSizeSetting::testing::reset();
    PaletteStore::resetForTesting();
    PaletteResolver::resetForTesting();
    FontStore::resetForTesting();
    ThemeAppearanceStore::resetForTesting();
    ThemeManager::setEventTracker({});
}

class WindowTest : public testing::Test
{
protected:
    WindowTest()
        : scopedPreferences(preferences)
        , scheduler(&clock)
        , scopedClock(clock)
        , scopedScheduler(scheduler)
        , scopedAppearance(appearance)
        , scopedWorkspace(workspace)
        , analytics(std::make_shared<CapturingAnalyticsTool>())
    {
        resetWindowThemeWorld();
        appearance.setDark(false);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        QApplication::setFont(font);
        AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{analytics}, true));
        // A launch in an earlier test set the application's navigation tracker for the process:
        // its "Screen Navigated" events are not this test's.
        Router::setTracker({});
    }
    ~WindowTest() override
    {
        Router::setTracker({});
        AnalyticsTracker::setShared(nullptr);
        resetWindowThemeWorld();
    }

    void setDark(bool dark)
    {
        appearance.setDark(dark);
        ThemeManager::applyStoredAppearance();
        QCoreApplication::processEvents();
    }

    // Events of one name, in order.
    QList<QVariantMap> eventsNamed(const QString &name) const
    {
        QList<QVariantMap> found;
        for (const auto &[event, properties] : analytics->events) {
            if (event == name)
                found.append(properties);
        }
        return found;
    }

    // Runs the event loop until the condition holds; the hang guard only stops a broken test.
    template<typename Condition>
    bool waitFor(Condition condition)
    {
        return waitUntil(condition);
    }

    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences;
    FakeClock clock;
    ManualScheduler scheduler;
    ScopedClock scopedClock;
    ScopedScheduler scopedScheduler;
    FakeAppearanceService appearance;
    ScopedAppearance scopedAppearance;
    FakeWorkspace workspace;
    ScopedWorkspace scopedWorkspace;
    std::shared_ptr<CapturingAnalyticsTool> analytics;
};

// A plain widget of that size filled with the palette's background, to render views on.
inline void fillWithBackground(QWidget &widget, QSize size)
{
    widget.resize(size);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, paletteColor(ColorToken::bg));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// Renders a widget into an image (scale 1, or the scale given, 1.5 too), on magenta where it paints nothing.
inline QImage renderedImage(QWidget &widget, qreal scale = 1)
{
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

// Renders a widget as renderedImage does and keeps it as rendered/<name>.png under the test
// program's folder.
inline QImage renderWidget(QWidget &widget, const QString &name, qreal scale = 1)
{
    const QImage image = renderedImage(widget, scale);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    image.save(folder + u'/' + name + QStringLiteral(".png"));
    return image;
}

// A change of look while a view shows: the view `make` builds (a widget owner) in the other look,
// switched to `dark` by `setLook`, and one built in that look, both rendered (<name>.png and
// <name>-built.png) with no control focused (the one shown last has the focus): what a person sees
// after the desktop's switch, and what it should be.
template<typename Make>
std::pair<QImage, QImage> renderSwitchedAndBuilt(bool dark, const QString &name, const std::function<void(bool)> &setLook,
                                                 Make make)
{
    setLook(!dark);
    auto switched = make();
    setLook(dark);
    QCoreApplication::processEvents();
    auto built = make();
    for (QWidget *shown : {static_cast<QWidget *>(&*switched), static_cast<QWidget *>(&*built)})
        if (QWidget *focused = shown->focusWidget())
            focused->clearFocus();
    return {renderWidget(*switched, name), renderWidget(*built, name + QStringLiteral("-built"))};
}

// The commonest lightness of a part of a render, leaving out those near `except`.
inline int commonestLightness(const QImage &image, const QRect &area, std::optional<int> except = std::nullopt)
{
    QHash<int, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (const int l = QColor(image.pixel(x, y)).lightness(); !except || std::abs(l - *except) > 8)
                ++counts[l];
    int commonest = except.value_or(-1);
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            std::tie(commonest, most) = std::pair{it.key(), it.value()};
    return commonest;
}

// The lightness of a text's ink in a part of a render: after what lies behind (the commonest),
// the commonest other (the letters' insides; a caret is a line of a few pixels of its own).
inline int inkLightness(const QImage &image, const QRect &area)
{
    return commonestLightness(image, area, commonestLightness(image, area));
}

// A text drawn after a change of look: its ink is nearer the new look's text colour than the old
// one's (`before`, the old look's text lightness).
inline void expectTextInTheNewLook(const QImage &image, const QRect &area, int before, const char *what)
{
    const int ink = inkLightness(image, area);
    const int wanted = paletteColor(ColorToken::text).lightness();
    EXPECT_LT(std::abs(ink - wanted), std::abs(ink - before))
            << what << " is drawn at lightness " << ink << ": the new look's text is " << wanted << ", the old one's "
            << before;
}

// The share of pixels of two renders of one size whose colours are plainly not the same (1 for
// renders of other sizes): a view drawn after a change of theme beside the same view built in it.
inline double differingShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 1;
    const QImage first = a.convertToFormat(QImage::Format_RGB32);
    const QImage second = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) {
            const QRgb p = first.pixel(x, y);
            const QRgb q = second.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 60)
                ++differing;
        }
    return double(differing) / (double(first.width()) * first.height());
}

// WCAG relative luminance and contrast ratio.
inline double relativeLuminance(const QColor &color)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

inline double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace murvane::test
