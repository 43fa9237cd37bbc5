// The header's share and export buttons: a bordered button that opens the toolkit's popover below
// itself with a list of entries, and the pieces of those lists (rows, captions, separators).
#pragma once

#include "Murvane/UIKit/Buttons.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace murvane {
class Popover;
}

namespace murvane::RecordingDetail::DetailHeaderActions {

struct Item
{
    enum class Accessory { none, connected, addable };

    QString id;
    QString title;
    // A symbol name or an image asset name.
    QString icon;
    bool isEnabled = true;
    Accessory accessory = Accessory::none;
    std::function<void()> action;
    // Drawn in the danger colour (the more menu's delete row).
    bool isDestructive = false;
};

// Shows `content` in a transient popover below `anchor` (the toolkit's popover); `onClosed` runs
// when it closes by a click outside or Escape.
std::shared_ptr<Popover> showAnchoredPopover(QWidget *content, QWidget *anchor, std::function<void()> onClosed);

// The rows of one list; a pick of an enabled row runs `onPick`, then the entry's action.
class MenuList : public QWidget
{
    Q_OBJECT
public:
    MenuList(QList<Item> items, std::function<void()> onPick, QWidget *parent = nullptr);
    // Picks the row with that id as a click would; false when there is none or it is disabled.
    bool pick(const QString &id);

private:
    QList<Item> m_items;
    std::function<void()> m_onPick;
};

QWidget *makeMenuCaption(const QString &text, QWidget *parent);
QWidget *makeMenuSeparator(QWidget *parent);

// The popover content of the export button: connected section, add section, extras, each only
// when it has entries.
QWidget *makeExportMenu(const QList<Item> &connected, const QList<Item> &available, const QList<Item> &extras,
                        std::function<void()> onPick, QWidget *parent);

// A bordered button with a symbol, a title and an optional chevron; a click toggles its popover.
class MenuButton : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString title;
        QString systemImage;
        // Whether the tint is the success colour (the share button), which also tints the border.
        bool successTint = false;
        bool showsChevron = false;
        // Builds the popover's content; `close` closes the popover.
        std::function<QWidget *(std::function<void()> close)> content;
    };
    explicit MenuButton(Options options, QWidget *parent = nullptr);
    ~MenuButton() override;

    bool isPresented() const;
    void setPresented(bool presented);
    void toggle();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Options m_options;
    std::shared_ptr<Popover> m_popover;
    QPointer<QWidget> m_content;
    bool m_isHovered = false;
    // Counts the clicks; each one bounces the symbol once.
    qint64 m_tapTick = 0;
    TapEffectPlayer m_tap{SymbolTapEffect::TapEffect::bounce};
};

MenuButton *makeShareButton(QList<Item> items, QWidget *parent);
// The export menu's rows are asked for each time it opens: a service connected or removed in the
// settings meanwhile shows where it belongs.
MenuButton *makeExportButton(std::function<QList<Item>()> connected, std::function<QList<Item>()> available,
                             QList<Item> extras, QWidget *parent);

} // namespace murvane::RecordingDetail::DetailHeaderActions
