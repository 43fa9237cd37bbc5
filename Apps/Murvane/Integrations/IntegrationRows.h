// The rows of the Integrations settings page: one integration's row (logo, name, status line and
// the control of its state), the accounts list of a multi-account row, the automatic-export pill,
// the configuration line of Craft and Obsidian, and the category chip. The views only present and
// report: the caller acts through the closures and builds the views again with the new state.
#pragma once

#include "MurvaneAPI/Authorized/ConnectorRow.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace murvane::Integrations {

// The fixed colours of the rows.
QColor murvaneBlue();
QColor murvaneRed();
QColor murvaneGreen();
QColor murvaneOrange();

// A small turning arc standing for a request in flight, turned on the shared scheduler while it is
// shown; under reduced motion it stands at its start and asks for no frames.
class SmallSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit SmallSpinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void turn();

    Scheduler::WorkId m_frames = 0;
    int m_angle = 0;
};

// A plain text button: a pill (text on its colour at 10 %, capsule) or a bare link.
class PillButton : public QAbstractButton
{
    Q_OBJECT
public:
    PillButton(const QString &title, QColor color, int horizontalPadding, bool filled, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    int m_padding;
    bool m_filled;
};

class IntegrationRow : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        Authorized::IntegrationProvider service = Authorized::IntegrationProvider::notion;
        bool isConnected = false;
        bool isProcessing = false;
        std::function<void()> onConnect;
        std::function<void()> onDisconnect;
        std::function<void()> configAction;
        bool showDivider = true;
        std::optional<QString> statusNote;
        std::function<void()> onAddAccount;
        bool addAccountDisabled = false;
    };
    enum class Control { spinner, connect, addAccount, connected };
    // Under the pointer a connected row's status dot gives way to Disconnect, each fading over this.
    static constexpr double hoverFadeSeconds = 0.15;

    explicit IntegrationRow(Options options, QWidget *parent = nullptr);

    Control control() const;
    void setHovering(bool hovering);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Options m_options;
    QLabel *m_status = nullptr;
    QAbstractButton *m_connect = nullptr;
    QAbstractButton *m_configure = nullptr;
    QAbstractButton *m_disconnect = nullptr;
    QAbstractButton *m_addAccount = nullptr;
    QWidget *m_dot = nullptr;
    bool m_hovering = false;
};

// The automatic-export switch with its label. A click asks for the opposite of the shown value;
// the shown value changes only when the caller shows a new one.
class AutoExportPill : public QAbstractButton
{
    Q_OBJECT
public:
    // How long the switch slides to a new value (ease-in-out).
    static constexpr double switchSlideSeconds = 0.15;

    AutoExportPill(bool isOn, std::function<void(bool)> onChanged, QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // Where the switch's circle is: 0 at the leading end (off), 1 at the trailing end (on).
    double switchPosition() const { return m_position; }
    // The pill that stood in this place before the rows were made again showed its switch at
    // `position`: a shown pill slides from there to its own value.
    void continueFrom(double position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // A click leaves the shown value (its checked state) as it is: the caller shows the new one.
    void nextCheckState() override {}

private:
    bool m_on;
    double m_position;
    bool m_hovering = false;
    std::function<void(bool)> m_onChanged;
};

// The line under a connected Craft or Obsidian row: its configuration, copied on click, and the
// automatic-export pill.
class IntegrationConfigRow : public QWidget
{
    Q_OBJECT
public:
    IntegrationConfigRow(const QString &configText, const QString &fullConfigText, bool autoExport,
                         std::function<void(bool)> onAutoExportChanged, std::function<void(const QString &)> copy,
                         QWidget *parent = nullptr);
    AutoExportPill *pill() const { return m_pill; }

private:
    QAbstractButton *m_copy;
    AutoExportPill *m_pill;
};

// The accounts of a multi-account row, one line each.
class ConnectorAccountsList : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        Authorized::ConnectorRow row;
        bool exports = false;
        bool isProcessing = false;
        std::function<void(const Authorized::Connector &)> onConnect;
        // Asks for confirmation of the removal first (the caller's alert).
        std::function<void(const Authorized::ConnectorRowAccount &)> onRemove;
        std::function<void(const Authorized::Connector &, bool)> onAutoExport;
    };
    explicit ConnectorAccountsList(Options options, QWidget *parent = nullptr);
    // The label of an account: its e-mail, else its name, else the fallback text.
    static QString accountLabel(const Authorized::Connector &connector);
};

// A category chip of the page.
class CategoryChip : public QAbstractButton
{
    Q_OBJECT
public:
    // How long a chip takes to turn selected or back (ease-in-out).
    static constexpr double selectionSeconds = 0.35;

    CategoryChip(const QString &title, bool selected, QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // How selected the chip is drawn: 0 not, 1 fully; between while it changes.
    double selection() const { return m_selection; }
    // The chip of the same category before the chips were made again was drawn `selection`
    // selected: a shown chip changes from there to its own state.
    void continueFrom(double selection);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
    double m_selection;
};

// A full-width line 1 point high in the subtle border colour.
QWidget *integrationDivider(QWidget *parent = nullptr);

} // namespace murvane::Integrations
