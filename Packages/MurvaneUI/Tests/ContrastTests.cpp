// The contrast of the themed controls as rendered, in light and dark at scale 1 and 2, with the
// built-in colours and with every palette: text and placeholders at least 4.5:1 against their
// ground, control frames, focus rings and selections at least 3:1 (the WCAG 2.1 AA levels).
// The images are kept under the build folder ("rendered/contrast-*.png").
#include "ViewsTestFixture.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "MurvaneKit/ColorPalette.h"
#include "MurvaneTestSupport/Contrast.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>

using namespace murvane;
using namespace murvane::test;

namespace {

// A settings-like panel: a label, an empty field with its placeholder, a field with a selection,
// a focused field, a checkbox and a disabled button.
struct FormPanel
{
    explicit FormPanel(const QFont &font)
    {
        root.setFont(font);
        root.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(10);
        label = new QLabel(QStringLiteral("Recordings folder"));
        placeholder = new QLineEdit;
        placeholder->setPlaceholderText(QStringLiteral("Search meetings"));
        selected = new QLineEdit(QStringLiteral("Weekly review"));
        focused = new QLineEdit;
        checkbox = new QCheckBox(QStringLiteral("Launch at login"));
        disabled = new QPushButton(QStringLiteral("Export"));
        disabled->setEnabled(false);
        for (QWidget *widget : std::initializer_list<QWidget *>{label, placeholder, selected, focused, checkbox, disabled})
            layout->addWidget(widget);
        root.resize(240, 250);
        root.show();
        QApplication::setActiveWindow(&root);
        focused->setFocus(Qt::TabFocusReason);
        selected->setSelection(0, 6);
    }

    // A widget's rectangle in the panel's coordinates.
    QRect rectOf(const QWidget *widget) const { return QRect(widget->mapTo(&root, QPoint(0, 0)), widget->size()); }

    QWidget root;
    QLabel *label = nullptr;
    QLineEdit *placeholder = nullptr;
    QLineEdit *selected = nullptr;
    QLineEdit *focused = nullptr;
    QCheckBox *checkbox = nullptr;
    QPushButton *disabled = nullptr;
};

// Where the checkbox draws its box, in the panel's coordinates.
QRect indicatorRect(const FormPanel &form)
{
    QStyleOptionButton option;
    option.initFrom(form.checkbox);
    const QRect box = form.checkbox->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, form.checkbox);
    return box.translated(form.rectOf(form.checkbox).topLeft());
}

// The band across a rectangle's left edge, two pixels either side, in its middle third.
QRect leftEdge(const QRect &rect)
{
    return QRect(rect.left() - 2, rect.top() + rect.height() / 3, 5, rect.height() / 3);
}

} // namespace

using Contrast = ViewsTest;

TEST_F(Contrast, FormControlsMeetTheAaLevels)
{
    struct Look
    {
        const char *name;
        bool dark;
        const char *palette; // none: the built-in colours
    };
    const Look looks[] = {
        {"light", false, nullptr}, {"dark", true, nullptr},         {"paper", false, "paper"},
        {"vellum", false, "vellum"}, {"graphite", true, "graphite"}, {"umber", true, "umber"},
    };
    for (const Look &look : looks) {
        resetThemeWorld();
        appearance.setDark(look.dark);
        if (look.palette) {
            PaletteStore::shared().select(*PaletteRegistry::palette(QString::fromLatin1(look.palette)));
            ThemeManager::syncPaletteColors();
        }
        Theme::current();
        FormPanel form(testFont(13));
        for (qreal scale : {1.0, 2.0}) {
            const QString name = QStringLiteral("contrast-form-%1@%2x").arg(look.name).arg(int(scale));
            SCOPED_TRACE(name.toStdString());
            const QImage image = render(form.root, name, scale);
            const QColor panel = contrast::dominantColor(image, QRect(0, 0, 10, 10));

            const auto text = contrast::measure(image, form.rectOf(form.label));
            EXPECT_GE(text.ratio, contrast::bodyText) << "label: " << text.describe();
            const QRect field = form.rectOf(form.placeholder).adjusted(4, 4, -4, -4);
            const auto placeholder = contrast::measure(image, field);
            EXPECT_GE(placeholder.ratio, contrast::bodyText) << "placeholder: " << placeholder.describe();
            const auto frame = contrast::measureAgainst(image, leftEdge(form.rectOf(form.placeholder)), panel);
            EXPECT_GE(frame.ratio, contrast::nonText) << "field frame: " << frame.describe();
            const auto focus = contrast::measureAgainst(image, leftEdge(form.rectOf(form.focused)), panel);
            EXPECT_GE(focus.ratio, contrast::nonText) << "focus ring: " << focus.describe();
            const auto box = contrast::measureAgainst(image, leftEdge(indicatorRect(form)), panel);
            EXPECT_GE(box.ratio, contrast::nonText) << "checkbox frame: " << box.describe();

            // Disabled text is a muted grey, never the accent (a palette's accent would read as a link).
            const auto disabled = contrast::measure(image, form.rectOf(form.disabled).adjusted(6, 4, -6, -4));
            EXPECT_LT(disabled.foreground.hsvSaturation(), 40) << "disabled: " << disabled.describe();
            EXPECT_GE(disabled.ratio, 1.8) << "disabled: " << disabled.describe();

            // The selection against the field, and the selected text against the selection.
            const QColor base = form.selected->palette().color(QPalette::Base);
            const QColor highlight = form.selected->palette().color(QPalette::Highlight);
            EXPECT_GE(contrast::ratio(highlight, base), contrast::nonText)
                    << "selection " << hexOf(highlight) << " on " << hexOf(base);
            const auto selectedText = contrast::measureAgainst(
                    image, form.rectOf(form.selected).adjusted(4, 4, -form.selected->width() / 2, -4), highlight);
            EXPECT_GE(selectedText.ratio, contrast::bodyText) << "selected text: " << selectedText.describe();
        }
    }
}

// A disabled menu entry (a menu's title, "No templates") is drawn once in its grey: the desktop
// style's etched copy in the light colour beneath it blurred the words, worst in the dark look. The
// entry's strongest pixel is its ink, not a lighter copy.
TEST_F(Contrast, ADisabledMenuEntryIsDrawnOnceWithoutALightCopyBeneathIt)
{
    for (const bool dark : {false, true}) {
        resetThemeWorld();
        appearance.setDark(dark);
        Theme::current();
        QMenu menu;
        menu.setFont(testFont(13));
        QAction *title = menu.addAction(QStringLiteral("Select a template"));
        title->setEnabled(false);
        menu.addAction(QStringLiteral("Meeting notes"));
        menu.resize(menu.sizeHint());
        const QString name = QStringLiteral("contrast-disabled-menu-entry-%1").arg(dark ? "dark" : "light");
        SCOPED_TRACE(name.toStdString());
        const QImage image = render(menu, name);
        // Inside the menu's frame.
        const QRect entry = menu.actionGeometry(title).adjusted(2, 2, -2, 0);
        const contrast::Measurement drawn = contrast::measure(image, entry);
        const QColor ink = menu.palette().color(QPalette::Disabled, QPalette::Text);
        EXPECT_LE(std::abs(drawn.foreground.lightness() - ink.lightness()), 12)
                << "the entry's strongest pixel is " << drawn.describe() << ", its ink " << hexOf(ink) << " ("
                << name.toStdString() << ".png)";
    }
}

TEST_F(Contrast, AKeyboardFocusedCheckboxShowsItsFocus)
{
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        Theme::current();
        FormPanel form(testFont(13));
        // Tab from the focused field to the checkbox, as a person would.
        QTest::keyClick(form.focused, Qt::Key_Tab);
        ASSERT_TRUE(form.checkbox->hasFocus());
        for (qreal scale : {1.0, 2.0}) {
            const QString name = QStringLiteral("contrast-checkbox-focus-%1@%2x").arg(dark ? "dark" : "light").arg(int(scale));
            SCOPED_TRACE(name.toStdString());
            const QImage image = render(form.root, name, scale);
            const QColor panel = contrast::dominantColor(image, QRect(0, 0, 10, 10));
            const QColor focus = Theme::current().color(Theme::ColorName::fieldBorderFocus).wrappedColor();
            const auto box = contrast::measureAgainst(image, leftEdge(indicatorRect(form)), panel);
            EXPECT_GE(box.ratio, contrast::nonText) << "checkbox: " << box.describe();
            // The box's frame changes colour with the focus: it is not the resting field border.
            const QColor border = Theme::current().color(Theme::ColorName::fieldBorder).wrappedColor();
            const double a = border.alphaF();
            const QColor resting = QColor::fromRgbF(float(border.redF() * a + panel.redF() * (1 - a)),
                                                    float(border.greenF() * a + panel.greenF() * (1 - a)),
                                                    float(border.blueF() * a + panel.blueF() * (1 - a)));
            EXPECT_GT(contrast::ratio(box.foreground, panel), contrast::ratio(resting, panel) + 0.5)
                    << box.describe() << " resting " << hexOf(resting) << " focus " << hexOf(focus);
            // The focus rectangle around the label.
            QStyleOptionButton option;
            option.initFrom(form.checkbox);
            const QRect label = form.checkbox->style()
                                        ->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, form.checkbox)
                                        .translated(form.rectOf(form.checkbox).topLeft());
            const auto ring = contrast::measureAgainst(image, QRect(label.left() - 1, label.top() + 2, 3, label.height() - 4), panel);
            EXPECT_GE(ring.ratio, contrast::nonText) << "focus rectangle: " << ring.describe();
        }
    }
}

// The same panel shown on a real X server with a window manager and read back from the server's
// screen, dark and light (the MurvaneUI.X11 entry runs it under Xvfb and openbox).
class X11Contrast : public ViewsTest
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X server (run by the MurvaneUI.X11 test entry)";
    }
};

TEST_F(X11Contrast, FramesAndTextOnTheServersScreen)
{
    for (const bool dark : {true, false}) {
        appearance.setDark(dark);
        Theme::current();
        FormPanel form(testFont(13));
        form.root.move(40, 40);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.root, kHangGuardMs));
        QScreen *screen = form.root.screen();
        // The window manager maps and the server paints in their own time: wait for the panel's
        // own colour on the screen.
        const QColor window = form.root.palette().color(QPalette::Window);
        QImage image;
        form.root.raise();
        form.root.activateWindow();
        QRect frame;
        const bool painted = waitUntil([&] {
            frame = QRect(form.root.mapToGlobal(QPoint(0, 0)), form.root.size());
            image = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
            return !image.isNull() && contrast::dominantColor(image, QRect(0, 0, 10, 10)).rgb() == window.rgb();
        }, 10000);
        const QString name = QStringLiteral("x11-contrast-form-%1").arg(dark ? "dark" : "light");
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
        QDir().mkpath(folder);
        image.save(folder + u'/' + name + QStringLiteral(".png"));
        ASSERT_TRUE(painted) << name.toStdString() << ": the corner is " << hexOf(contrast::dominantColor(image, QRect(0, 0, 10, 10)))
                             << ", the window " << hexOf(window);
        const auto text = contrast::measure(image, form.rectOf(form.label));
        EXPECT_GE(text.ratio, contrast::bodyText) << name.toStdString() << " label: " << text.describe();
        const auto placeholder = contrast::measure(image, form.rectOf(form.placeholder).adjusted(4, 4, -4, -4));
        EXPECT_GE(placeholder.ratio, contrast::bodyText) << name.toStdString() << " placeholder: " << placeholder.describe();
        const auto field = contrast::measureAgainst(image, leftEdge(form.rectOf(form.placeholder)), window);
        EXPECT_GE(field.ratio, contrast::nonText) << name.toStdString() << " field frame: " << field.describe();
        const auto box = contrast::measureAgainst(image, leftEdge(indicatorRect(form)), window);
        EXPECT_GE(box.ratio, contrast::nonText) << name.toStdString() << " checkbox: " << box.describe();
    }
}
