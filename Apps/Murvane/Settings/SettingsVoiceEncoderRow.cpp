// The voice encoder's row.
#include "Murvane/Settings/SettingsVoiceEncoderRow.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/FileDialogFolder.h"

#include "MurvaneDiarization/DiarizationModelManager.h"
#include "MurvaneDiarization/VoiceEncoderDiarizer.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

namespace murvane::Settings {

// Builds the settings row and keeps its label in step with the encoder location held by
// DiarizationModelManager. The choose buttons pass a dialog's answer through take() and the clear
// button stores nullopt; a choice or a clear ends in refresh(), which reads the stored location
// back. refresh() shows a provisional text, has a pool thread examine the location and writes the
// result on the GUI thread. The running number m_readings lets only the latest request write its
// answer.
VoiceEncoderRow::VoiceEncoderRow(Environment environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
{
    // A chooser handed in by the caller is kept; the desktop dialog stands in only for an empty
    // one, so chooseFile() and chooseFolder() can call choose without testing it.
    if (!m_environment.choose) {
        // The two-argument arg() in the filter fills both places in one pass, so a translated
        // label that itself holds %2 is not filled again.
        m_environment.choose = [this](bool folder) -> std::optional<QString> {
            const QString title = localized(QStringLiteral("settings.recording.voice_encoder.choose_title"));
            // In the folder last chosen or the home folder, not the program's working directory.
            const QString path = folder ? QFileDialog::getExistingDirectory(this, title, FileDialogFolder::start())
                                        : QFileDialog::getOpenFileName(
                                                  this, title, FileDialogFolder::start(),
                                                  QStringLiteral("%1 (pretrained.pt *.pt *.whl);;%2 (*)")
                                                          .arg(localized(QStringLiteral("settings.recording.voice_encoder.files")),
                                                               localized(QStringLiteral("settings.recording.voice_encoder.all_files"))));
            if (path.isEmpty())
                return std::nullopt;
            FileDialogFolder::remember(path);
            return path;
        };
    }
    setObjectName(QStringLiteral("settingsVoiceEncoder"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *buttons = new QWidget;
    auto *line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    // The program's own small buttons, as on the other pages (the system's push buttons ignored the
    // look and read dark on dark).
    const auto button = [](const char *key, const char *name, std::function<void()> action, BoolBinding disabled = {}) {
        auto *made = new SecondaryButton({.title = localized(QLatin1String(key)),
                                          .disabled = std::move(disabled),
                                          .onAction = std::move(action),
                                          .style = SecondaryButton::Style::small});
        made->setObjectName(QLatin1String(name));
        return made;
    };
    line->addWidget(button("settings.recording.voice_encoder.choose_file", "settingsVoiceEncoderFile", [this] { chooseFile(); }));
    line->addWidget(button("settings.recording.voice_encoder.choose_folder", "settingsVoiceEncoderFolder", [this] { chooseFolder(); }));
    // The binding hands back the state refresh() last set with setEnabled(), so it never
    // contradicts it. Asked while the button is still being made, it finds m_clear null and
    // answers false, meaning not disabled.
    m_clear = button("settings.recording.voice_encoder.clear", "settingsVoiceEncoderClear", [this] { clear(); },
                     [this] { return m_clear && !m_clear->isEnabled(); });
    line->addWidget(m_clear);
    column->addWidget(new SettingRow(localized(QStringLiteral("settings.recording.voice_encoder.title")),
                                     localized(QStringLiteral("settings.recording.voice_encoder.subtitle")), buttons));
    m_inUse = settingsLabel(QString(), 12, QFont::Normal);
    m_inUse->setObjectName(QStringLiteral("settingsVoiceEncoderInUse"));
    // The text can carry the chosen file's name; a name with markup characters in it is shown
    // letter for letter instead of being taken for rich text.
    m_inUse->setTextFormat(Qt::PlainText);
    m_inUse->setWordWrap(true);
    m_inUse->setContentsMargins(highlightBleed, 4, highlightBleed, 10);
    column->addWidget(m_inUse);
    // Comes last because refresh() writes to both m_clear and m_inUse.
    refresh();
}

void VoiceEncoderRow::chooseFile()
{
    take(m_environment.choose(false));
}

void VoiceEncoderRow::chooseFolder()
{
    take(m_environment.choose(true));
}

void VoiceEncoderRow::clear()
{
    DiarizationModelManager::setVoiceEncoderLocation(std::nullopt);
    refresh();
}

void VoiceEncoderRow::take(const std::optional<QString> &location)
{
    // Nothing means the dialog was cancelled: storing it would clear the current choice.
    if (!location)
        return;
    DiarizationModelManager::setVoiceEncoderLocation(location);
    refresh();
}

void VoiceEncoderRow::refresh()
{
    const std::optional<QString> location = DiarizationModelManager::voiceEncoderLocation();
    m_clear->setEnabled(location.has_value());
    // An answer still on its way is for an earlier choice.
    const quint64 reading = ++m_readings;
    m_reading = location.has_value();
    if (!location) {
        m_inUse->setText(speakerRecognitionInUse(std::nullopt).description);
        return;
    }
    m_inUse->setText(localized(QStringLiteral("settings.recording.voice_encoder.reading"))
                             .arg(QFileInfo(*location).fileName()));
    // The checkpoint is read to tell whether it can be used, and freed again: it is loaded for
    // each diarization run only. Reading it (tens of megabytes) stays off the GUI thread.
    QPointer<VoiceEncoderRow> self(this);
    // The worker gets its own copies of the location and the number and only carries self along.
    // The pointer is tested back on the GUI thread, where the row is also destroyed, so the row
    // cannot vanish between the test and its use.
    QThreadPool::globalInstance()->start([self, reading, location] {
        SpeakerRecognitionInUse inUse = speakerRecognitionInUse(location);
        DispatchQueue::runOnMain([self, reading, inUse = std::move(inUse)] {
            if (!self || self->m_readings != reading)
                return;
            self->m_reading = false;
            self->m_inUse->setText(inUse.description);
        });
    });
}

} // namespace murvane::Settings
