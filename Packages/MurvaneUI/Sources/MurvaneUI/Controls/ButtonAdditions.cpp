// Button closures, buttons made with one, shortcuts and their tooltips.
#include "MurvaneUI/Controls/ButtonAdditions.h"

#include "MurvaneUI/Components/Tooltip/Tooltip.h"

#include "MurvaneUI/Controls/KeyCombination.h"
#include "MurvaneUI/Images/ImageAdditions.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include "MurvaneLog/Log.h"

#include <QCheckBox>
#include <QIcon>
#include <QKeySequence>
#include <QPixmap>
#include <QPushButton>

namespace murvane::NSButton {

namespace {

const QString buttonActionName = QStringLiteral("murvane.buttonAction");
// Shortcuts listed in a tooltip are two spaces apart.
const QString shortcutTooltipSeparator = QStringLiteral("  ");

// The closure behind a button, kept by the button as a child; its connection to the button's
// click ends with it.
class ButtonAction final : public QObject
{
public:
    ButtonAction(QAbstractButton *button, ActionHandler handler)
        : QObject(button)
        , handler(std::move(handler))
    {
        setObjectName(buttonActionName);
        QObject::connect(button, &QAbstractButton::clicked, this, [this] {
            // A copy: the closure may replace or remove itself while it runs.
            const ActionHandler run = this->handler;
            run();
        });
    }

    const ActionHandler handler;
};

ButtonAction *attachedAction(const QAbstractButton *button)
{
    if (!button)
        return nullptr;
    return dynamic_cast<ButtonAction *>(button->findChild<QObject *>(buttonActionName, Qt::FindDirectChildrenOnly));
}

} // namespace

ActionHandler actionHandler(const QAbstractButton *button)
{
    if (const ButtonAction *action = attachedAction(button))
        return action->handler;
    return {};
}

void setActionHandler(QAbstractButton *button, ActionHandler handler)
{
    if (!button)
        return;
    delete attachedAction(button);
    if (handler)
        new ButtonAction(button, std::move(handler));
}

QPushButton *makeButton(const QString &title, ActionHandler handler, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    setActionHandler(button, std::move(handler));
    return button;
}

QPushButton *makeButton(const QImage &image, ActionHandler handler, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setIconSize(NSImage::pointSize(image).toSize());
    setActionHandler(button, std::move(handler));
    return button;
}

QCheckBox *makeCheckbox(Qt::CheckState state, std::function<void(Qt::CheckState)> handler, QWidget *parent)
{
    auto *checkbox = new QCheckBox(parent);
    checkbox->setCheckState(state);
    // A mixed state is shown as given (Qt shows it only on a three-state box), but clicks only check
    // and uncheck: the first click moves mixed on to checked and ends the third state, before the
    // handler hears of it.
    if (state == Qt::PartiallyChecked)
        QObject::connect(checkbox, &QAbstractButton::clicked, checkbox, [checkbox] { checkbox->setTristate(false); });
    setActionHandler(checkbox, [weakCheckbox = QPointer<QCheckBox>(checkbox), handler = std::move(handler)] {
        if (weakCheckbox && handler)
            handler(weakCheckbox->checkState());
    });
    return checkbox;
}

void setShortcut(QAbstractButton *button, const KeyCombination &shortcut, bool showsTooltip)
{
    if (!button)
        return;
    if (const auto key = shortcut.keyEquivalent.qtKey()) {
        button->setShortcut(QKeySequence(QKeyCombination(shortcut.modifierKeys.qtModifiers(), *key)));
    } else {
        Log::warning(Log::message("No key for the shortcut ", shortcut.keyEquivalent.rawValue, " of a button"),
                     {.domain = Log::Domain::ui});
        button->setShortcut(QKeySequence());
    }
    if (showsTooltip)
        Tooltip::setTooltip(button, Tooltip(QList<TooltipItem>{shortcut}, TooltipSpacerItem{shortcutTooltipSeparator}));
}

void removeShortcut(QAbstractButton *button, bool clearsTooltip)
{
    if (!button)
        return;
    button->setShortcut(QKeySequence());
    if (clearsTooltip)
        Tooltip::setTooltip(button, std::nullopt);
}

bool isFirstResponder(const QAbstractButton *button)
{
    return button && WindowAdditions::effectiveFirstResponder(button->window()) == button;
}

} // namespace murvane::NSButton
