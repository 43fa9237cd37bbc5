// The row that chooses the voice encoder the speakers are told apart by: the Resemblyzer package's
// pretrained.pt, the package's wheel, or a folder holding either. It says which speaker
// recognition is in use and why (the trained encoder, or the classical method and what keeps the
// encoder out), and clears the choice. The chosen file is read on a worker thread: until it is
// known, the row says it is being read, and the choice can be cleared all the while.
#pragma once

#include "Murvane/Settings/SettingsRows.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QAbstractButton;

namespace murvane::Settings {

class VoiceEncoderRow : public QWidget
{
    Q_OBJECT

public:
    struct Environment
    {
        // Asks the person for a file or a folder (default: the desktop's file dialog); nothing when
        // the dialog was cancelled.
        std::function<std::optional<QString>(bool folder)> choose;
    };

    explicit VoiceEncoderRow(Environment environment = {}, QWidget *parent = nullptr);

    void chooseFile();
    void chooseFolder();
    void clear();

private:
    void take(const std::optional<QString> &location);
    void refresh();

    Environment m_environment;
    QLabel *m_inUse;
    QAbstractButton *m_clear = nullptr;
    quint64 m_readings = 0; // the reading whose answer the row waits for
    bool m_reading = false;
};

} // namespace murvane::Settings
