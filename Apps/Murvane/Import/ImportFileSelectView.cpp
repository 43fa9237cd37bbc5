// The import's option menus and the file selection screen.
#include "Murvane/Import/ImportFileSelectView.h"

#include "Murvane/AppServices/AuthorizedViewState.h"
#include "Murvane/UIKit/FileDialogFolder.h"
#include "Murvane/UIKit/MenuItemText.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/LogSentry.h"
#include "MurvanePlatform/Speech/SpeechAssetInventory.h"
#include "MurvaneUI/FontStore.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainterPath>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace murvane {

using namespace ImportUI;

namespace importFileSelectView {

// Adds a checkable entry to one of the option menus and returns it, so the caller can still give
// it an icon. The action hangs on triggered, which fires on a person's choice and not on
// setChecked, so building a menu with a checked entry runs nothing. Choosing the entry that is
// already checked still runs its action. The menu is the connection's context, so the connection
// ends with the menu.
QAction *addChoice(QMenu &menu, const QString &text, bool checked, std::function<void()> action)
{
    QAction *item = menu.addAction(menuItemText(text));
    item->setCheckable(true);
    item->setChecked(checked);
    QObject::connect(item, &QAction::triggered, &menu, [action = std::move(action)] { action(); });
    return item;
}

// A caption above a compact menu button.
RowButton *pickerColumn(QHBoxLayout *row, const QString &caption, QWidget *parent)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(new Text(caption, appFont(10, QFont::Medium), token(ColorToken::textTertiary)), 0, Qt::AlignHCenter);
    auto *button = new RowButton(QMargins(12, 8, 12, 8), 6, parent);
    button->setCaption(caption);
    button->setBackground(roundedFill(8, token(ColorToken::surface, 0.6), token(ColorToken::border), 0.5));
    column->addWidget(button);
    row->addLayout(column, 1);
    return button;
}

// Must come after the caller has added the button's own content, since the stretch and the chevron
// go at the end: the stretch takes up the spare width and pushes the chevron to the right edge.
void finishLabel(RowButton *button)
{
    button->content()->addStretch(1);
    button->add(new Symbol(QStringLiteral("chevron.up.chevron.down"), 8, token(ColorToken::textTertiary)));
}

} // namespace importFileSelectView

using namespace importFileSelectView;

// Reduces the locales the system's speech inventory supports to a set of language codes. Locales
// that give the same code count once, and a locale without a code is left out. The language menu
// passes the set to availableLanguages.
QSet<QString> systemSpeechLanguageCodes()
{
    QSet<QString> codes;
    for (const QString &locale : Speech::SpeechAssetInventory::shared().supportedLocales()) {
        const QString code = Speech::languageCode(locale);
        if (!code.isEmpty())
            codes.insert(code);
    }
    return codes;
}

// Joins the choices in the view model with the live state of both model managers and the speech
// state held by the caller. Nothing is cached, so the answer holds only for the moment of the call
// and has to be asked again after a change.
bool isImportEngineReady(const ImportViewModel &viewModel, const ImportOptions::SpeechAnalyzerUIState &state)
{
    auto &whisper = WhisperModelManager::shared();
    return ImportOptions::isEngineReady(viewModel.selectedProvider(), viewModel.selectedLanguage(), whisper.selectedVariant(),
                                        whisper.downloadStates(), SpeechAnalyzerModelManager::shared().status(),
                                        state.statuses);
}

// Draws on the same choices and model states as isImportEngineReady, so the line shown under the
// drop zone explains the same situation that made the engine not ready.
ImportOptions::FootnoteLine importFootnoteLine(const ImportViewModel &viewModel, const ImportOptions::SpeechAnalyzerUIState &state)
{
    auto &whisper = WhisperModelManager::shared();
    return ImportOptions::footnoteLine(viewModel.selectedProvider(), viewModel.selectedLanguage(), state,
                                       whisper.selectedVariant(), whisper.downloadStates());
}

// Builds the three pickers with empty labels, wires them, and lets refresh fill in the texts at
// the end. The speech state comes in by non-const reference because the pickers write what they
// load into it through writeState.
ImportOptionsPickers::ImportOptionsPickers(ImportViewModel &viewModel, ImportOptions::SpeechAnalyzerUIState &state,
                                           QWidget *parent)
    : QWidget(parent)
    , m_viewModel(&viewModel)
    , m_state(state)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_language = pickerColumn(row, importText(QStringLiteral("import.language")), this);
    m_language->setObjectName(QStringLiteral("importLanguagePicker"));
    m_languageFlag = m_language->add(new Text(QString(), appFont(13, QFont::Normal), token(ColorToken::text)));
    m_languageText = m_language->add(new Text(QString(), appFont(11, QFont::Normal), token(ColorToken::text)));
    finishLabel(m_language);
    m_engine = pickerColumn(row, importText(QStringLiteral("import.model")), this);
    m_engine->setObjectName(QStringLiteral("importEnginePicker"));
    m_engine->add(new Symbol(QStringLiteral("cpu"), 11, token(ColorToken::textMuted)));
    m_engineText = m_engine->add(new Text(QString(), appFont(11, QFont::Normal), token(ColorToken::text)));
    finishLabel(m_engine);
    m_speakers = pickerColumn(row, importText(QStringLiteral("import.speakers")), this);
    m_speakers->setObjectName(QStringLiteral("importSpeakerPicker"));
    m_speakers->add(new Symbol(QStringLiteral("person.2.fill"), 11, token(ColorToken::textMuted)));
    m_speakerText = m_speakers->add(new Text(QString(), appFont(11, QFont::Normal), token(ColorToken::text)));
    finishLabel(m_speakers);

    // The menu is built anew on each click, so its entries and check marks match the current
    // state. The returned unique_ptr lives until exec returns, which keeps the menu alive while it
    // is open and deletes it afterwards. The point (0, height) is the button's lower left corner,
    // so the menu opens right below it.
    connect(m_language, &QAbstractButton::clicked, this,
            [this] { languageMenu()->exec(m_language->mapToGlobal(QPoint(0, m_language->height()))); });
    connect(m_engine, &QAbstractButton::clicked, this,
            [this] { engineMenu()->exec(m_engine->mapToGlobal(QPoint(0, m_engine->height()))); });
    connect(m_speakers, &QAbstractButton::clicked, this,
            [this] { speakerMenu()->exec(m_speakers->mapToGlobal(QPoint(0, m_speakers->height()))); });

    // The menu actions only change the view model or the managers; the labels follow through these
    // signals. A change made elsewhere therefore shows up here in the same way.
    connect(&viewModel, &ImportViewModel::selectedLanguageChanged, this, &ImportOptionsPickers::refresh);
    connect(&viewModel, &ImportViewModel::selectedSpeakerCountChanged, this, &ImportOptionsPickers::refresh);
    connect(&viewModel, &ImportViewModel::selectedProviderChanged, this, [this] {
        // A speech engine cannot detect the language itself.
        if (m_viewModel)
            m_viewModel->setSelectedLanguage(
                    ImportOptions::normalizedLanguage(m_viewModel->selectedProvider(), m_viewModel->selectedLanguage()));
        // Called even though setting the language may refresh too: when the normalized language
        // equals the old one, the engine's label still has to change.
        refresh();
    });
    // Both managers are shared across the application, so a download that was started or finished
    // elsewhere also updates these labels.
    auto &whisper = WhisperModelManager::shared();
    connect(&whisper, &WhisperModelManager::downloadStatesChanged, this, &ImportOptionsPickers::refresh);
    connect(&whisper, &WhisperModelManager::selectedVariantChanged, this, &ImportOptionsPickers::refresh);
    connect(&SpeechAnalyzerModelManager::shared(), &SpeechAnalyzerModelManager::statusChanged, this,
            &ImportOptionsPickers::refresh);
    refresh();
}

// The way to change the speech state: the change is applied first and refresh then redraws the
// labels and emits stateChanged. A write that went around it would leave the labels and the view's
// readiness showing the old state.
void ImportOptionsPickers::writeState(const std::function<void(ImportOptions::SpeechAnalyzerUIState &)> &change)
{
    change(m_state);
    refresh();
}

// Recomputes each label from the view model, the speech state and the Whisper manager, so it can
// be called at any time and in any order. Without a view model it leaves the labels as they are
// and emits nothing.
void ImportOptionsPickers::refresh()
{
    if (!m_viewModel)
        return;
    const ApiLang language = m_viewModel->selectedLanguage();
    const auto provider = m_viewModel->selectedProvider();
    // While the chosen language is the one being downloaded, the percentage takes the place of its
    // name and flag. A download of another language leaves the label alone.
    if (m_state.downloadingLangId == rawValue(language)) {
        m_languageFlag->setText(QString());
        m_languageFlag->hide();
        m_languageText->setText(percentText(m_state.downloadPct));
    } else {
        // Needed in both directions: it hides the flag for the unknown language, which has none to
        // show, and brings it back after the download branch has hidden it.
        m_languageFlag->setVisible(language != ApiLang::unknown);
        m_languageFlag->setText(emoji(language));
        m_languageText->setText(ImportOptions::languageTitle(language));
    }
    auto &whisper = WhisperModelManager::shared();
    m_engineText->setText(ImportOptions::engineTitle(provider, whisper.selectedVariant(), whisper.downloadStates()));
    m_speakerText->setText(ImportOptions::speakerTitle(m_viewModel->selectedSpeakerCount()));
    // Comes after all the texts are set, because each picker takes its name from the content it
    // has at that moment.
    for (RowButton *picker : {m_language, m_engine, m_speakers})
        picker->nameByContent();
    // Emitted on each refresh, not just when the speech state changed. This is how the file
    // selection view also learns of Whisper downloads and of a new engine or language.
    Q_EMIT stateChanged();
}

// Lists the languages the chosen engine can take. The menu has this widget as its parent and a
// unique_ptr as its owner; deleting a child takes it off its parent, so it is not deleted twice.
std::unique_ptr<QMenu> ImportOptionsPickers::languageMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    if (!m_viewModel)
        return menu;
    const auto provider = m_viewModel->selectedProvider();
    for (ApiLang language : ImportOptions::availableLanguages(provider, systemSpeechLanguageCodes(), m_state.languageCodes)) {
        QString text = language == ApiLang::unknown
                               ? importText(QStringLiteral("import.language.auto_detect"))
                               : emoji(language) + QStringLiteral("  ") + ImportOptions::capitalizedWords(title(language));
        QAction *item = addChoice(*menu, text, language == m_viewModel->selectedLanguage(), [this, language] { selectLanguage(language); });
        // Only the speech engine has a model state for each language, so the other engines' rows
        // carry no icon. A language whose status has not been loaded yet has no entry in the map,
        // matches neither case and stays without an icon as well.
        if (provider == TranscriptionProviderOption::speechAnalyzer) {
            const QString word = m_state.statuses.value(rawValue(language));
            if (word == QStringLiteral("installed"))
                item->setIcon(QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("checkmark.circle.fill"), 16, Color::Murvane::green()))));
            else if (word == QStringLiteral("not_installed") || word == QStringLiteral("downloading"))
                item->setIcon(QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("arrow.down.circle"), 16, paletteColor(ColorToken::textMuted)))));
        }
    }
    return menu;
}

// One row for each Whisper variant, then the speech engine below a separator.
std::unique_ptr<QMenu> ImportOptionsPickers::engineMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    if (!m_viewModel)
        return menu;
    auto &whisper = WhisperModelManager::shared();
    const auto states = whisper.downloadStates();
    // The automatic provider counts as Whisper here, so the menu still checks the selected variant
    // when no engine was picked by hand.
    const bool whisperChosen = m_viewModel->selectedProvider() == TranscriptionProviderOption::whisper
            || m_viewModel->selectedProvider() == TranscriptionProviderOption::auto_;
    for (auto variant : WhisperModelManager::allCases())
        addChoice(*menu, ImportOptions::whisperRowTitle(variant, states), whisperChosen && whisper.selectedVariant() == variant,
                  [this, variant] { selectWhisperVariant(variant); });
    menu->addSeparator();
    addChoice(*menu, ImportOptions::speechEngineRowTitle(SpeechAnalyzerModelManager::shared().status()),
              m_viewModel->selectedProvider() == TranscriptionProviderOption::speechAnalyzer, [this] { selectSpeechAnalyzer(); });
    return menu;
}

// Offers automatic detection and then fixed counts from 2 to 10.
std::unique_ptr<QMenu> ImportOptionsPickers::speakerMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    if (!m_viewModel)
        return menu;
    const auto count = m_viewModel->selectedSpeakerCount();
    // An empty optional stands for automatic. It is also unequal to each n in the loop below, so
    // exactly one row is checked for an empty count or one from 2 to 10: with a count of 3, only
    // the row for 3.
    addChoice(*menu, importText(QStringLiteral("import.speakers.auto")), !count, [this] {
        if (m_viewModel)
            m_viewModel->setSelectedSpeakerCount(std::nullopt);
    });
    menu->addSeparator();
    for (int n = 2; n <= 10; ++n)
        addChoice(*menu, ImportOptions::speakerTitle(n), count == n, [this, n] {
            if (m_viewModel)
                m_viewModel->setSelectedSpeakerCount(n);
        });
    return menu;
}

// The speech engine's models come with packages and are never downloaded here: choosing a language
// points the engine at it and reads its state again.
void ImportOptionsPickers::selectLanguage(ApiLang language)
{
    if (!m_viewModel)
        return;
    // Set before the engine is looked at, because the language applies to each provider. The steps
    // after it concern only the speech engine.
    m_viewModel->setSelectedLanguage(language);
    if (m_viewModel->selectedProvider() != TranscriptionProviderOption::speechAnalyzer)
        return;
    if (m_state.statuses.value(rawValue(language)) == QStringLiteral("installed") && SpeechAnalyzerModelManager::shared().status().kind
                                                                                          == SpeechAnalyzerModelManager::ModelStatus::Kind::installed)
        return;
    SpeechAnalyzerModelManager::shared().setCurrentLocale(rawValue(language));
    loadSpeechAnalyzerState();
}

// Choosing a variant also chooses Whisper as the provider, whichever engine was selected before.
void ImportOptionsPickers::selectWhisperVariant(WhisperModelManager::ModelVariant variant)
{
    if (!m_viewModel)
        return;
    m_viewModel->setSelectedProvider(TranscriptionProviderOption::whisper);
    auto &whisper = WhisperModelManager::shared();
    whisper.setSelectedVariant(variant);
    // No model ships with this build, so every variant (base too) downloads on first choice.
    if (ImportOptions::needsWhisperDownload(variant, whisper.downloadStates()))
        runDetached([variant]() -> QCoro::Task<void> { co_await WhisperModelManager::shared().downloadModel(variant); });
}

// The order matters: the language is normalized for the new provider first, and only then handed
// to the manager as its locale. Otherwise automatic detection, which this engine cannot do, could
// end up as the locale.
void ImportOptionsPickers::selectSpeechAnalyzer()
{
    if (!m_viewModel)
        return;
    m_viewModel->setSelectedProvider(TranscriptionProviderOption::speechAnalyzer);
    m_viewModel->setSelectedLanguage(ImportOptions::normalizedLanguage(m_viewModel->selectedProvider(), m_viewModel->selectedLanguage()));
    SpeechAnalyzerModelManager::shared().setCurrentLocale(rawValue(m_viewModel->selectedLanguage()));
    loadSpeechAnalyzerState();
}

// Loads the speech engine's state in two steps, the languages first and their statuses second, so
// the language menu can list the languages while the statuses are still on their way.
void ImportOptionsPickers::loadSpeechAnalyzerState()
{
    // The widget may be destroyed while the coroutine waits. The weak pointer expires with it, so
    // it is checked after a wait and before this is touched. The first wait needs no check of its
    // own, since only the manager is used until the next one.
    std::weak_ptr<bool> alive = m_alive;
    runDetached([this, alive]() -> QCoro::Task<void> {
        auto &manager = SpeechAnalyzerModelManager::shared();
        co_await manager.refreshStatus();
        const auto languages = co_await manager.supportedLanguages();
        if (alive.expired())
            co_return;
        QSet<QString> codes;
        for (const auto &language : languages)
            codes.insert(language.id);
        // The codes are captured by reference, which is fine because writeState runs the change
        // before it returns.
        writeState([&](auto &state) { state.languageCodes = codes; });
        const auto statuses = co_await manager.languageStatuses();
        if (alive.expired())
            co_return;
        QMap<QString, QString> words;
        for (auto it = statuses.cbegin(); it != statuses.cend(); ++it)
            words.insert(it.key(), ImportOptions::statusWord(it.value()));
        writeState([&](auto &state) { state.statuses = words; });
        // The provider and the language are read again here rather than kept from the start, since
        // the person may have changed either during the waits.
        if (m_viewModel)
            m_viewModel->setSelectedLanguage(
                    ImportOptions::normalizedLanguage(m_viewModel->selectedProvider(), m_viewModel->selectedLanguage()));
    });
}

// Loads on each show, so models installed or removed while the screen was hidden are noticed.
// Until the first load is done, the pickers work with the state they were given.
void ImportOptionsPickers::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadSpeechAnalyzerState();
}

// Lays out the header, the pickers and the drop zone between two stretches that keep them
// vertically centred. The callback gets the local path of an accepted file, whether it was browsed
// for or dropped.
ImportFileSelectView::ImportFileSelectView(ImportViewModel &viewModel, std::function<void(const QString &)> onFileSelected,
                                           QWidget *parent)
    : QWidget(parent)
    , m_viewModel(&viewModel)
    , m_onFileSelected(std::move(onFileSelected))
{
    // The whole view takes drops, not only the dashed zone, which just shows the drag.
    setAcceptDrops(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(48, 0, 48, 0);
    outer->setSpacing(24);
    outer->addStretch(1);

    auto *header = new QVBoxLayout;
    header->setSpacing(8);
    header->addWidget(new Symbol(QStringLiteral("waveform.badge.plus"), 36, token(ColorToken::accent)), 0, Qt::AlignHCenter);
    header->addWidget(new Text(importText(QStringLiteral("import.title")), appFont(18, QFont::Medium), token(ColorToken::text)), 0,
                      Qt::AlignHCenter);
    auto *description = new Text(importText(QStringLiteral("import.description")), appFont(11, QFont::Normal), token(ColorToken::textMuted));
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignHCenter);
    description->setFixedWidth(400);
    // An aligned item gets no height-for-width from its layout: the wrapped height is set here.
    description->setMinimumHeight(description->heightForWidth(400));
    header->addWidget(description, 0, Qt::AlignHCenter);
    outer->addLayout(header);

    // The pickers get this view's own speech state to fill, and isEngineReady reads it from there.
    m_pickers = new ImportOptionsPickers(viewModel, m_state, this);
    m_pickers->setMaximumWidth(560);
    outer->addWidget(m_pickers, 0, Qt::AlignHCenter);
    auto *help = new Text(importText(QStringLiteral("import.speakers.helper")), appFont(10, QFont::Medium), token(ColorToken::textTertiary));
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignHCenter);
    help->setFixedWidth(480);
    help->setMinimumHeight(help->heightForWidth(480));
    outer->addWidget(help, 0, Qt::AlignHCenter);

    // The painter reads m_dragLook each time it runs, so a repaint is enough to show a new value:
    // 0 is the resting look, 1 the look under a drag, and values between are a blend.
    m_dropZone = new Surface([this](QPainter &p, const QRectF &r, const QWidget &) {
        QPainterPath path;
        // The inset is half the 1.5 wide pen, so the border's outer edge meets the widget's edge
        // instead of being cut off.
        path.addRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
        p.fillPath(path,
                   Motion::mixed(paletteColor(ColorToken::surface, 0.3), paletteColor(ColorToken::accent, 0.04),
                                 m_dragLook));
        QPen pen(Motion::mixed(paletteColor(ColorToken::border), paletteColor(ColorToken::accent, 0.5), m_dragLook),
                 1.5);
        // Qt counts dash lengths in pen widths, hence the division: 6 / 1.5 = 4 widths draws a
        // dash of 6, and 4 / 1.5 leaves a gap of 4. The flat cap keeps those lengths exact, as a
        // square or round cap would extend each dash into the gap.
        pen.setDashPattern({6 / 1.5, 4 / 1.5});
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.drawPath(path);
    });
    m_dropZone->setObjectName(QStringLiteral("importDropZone"));
    auto *zone = new QVBoxLayout(m_dropZone);
    zone->setContentsMargins(16, 28, 16, 28);
    zone->setSpacing(16);
    m_dropIcon = new Symbol(QStringLiteral("arrow.down.doc"), 28, [this] {
        return Motion::mixed(paletteColor(ColorToken::textTertiary), paletteColor(ColorToken::accent), m_dragLook);
    });
    zone->addWidget(m_dropIcon, 0, Qt::AlignHCenter);
    zone->addWidget(new Text(importText(QStringLiteral("import.drop_zone.hint")), appFont(13, QFont::Normal), token(ColorToken::textMuted)),
                    0, Qt::AlignHCenter);
    m_browse = new RowButton(QMargins(20, 10, 20, 10), 6);
    m_browse->setObjectName(QStringLiteral("importBrowse"));
    m_browse->add(new Symbol(QStringLiteral("folder"), 12, token(ColorToken::text)));
    m_browse->add(new Text(importText(QStringLiteral("import.browse_files")), appFont(12, QFont::Medium), token(ColorToken::text)));
    m_browse->setBackground(glass(100));
    connect(m_browse, &QAbstractButton::clicked, this, &ImportFileSelectView::browseForFile);
    zone->addWidget(m_browse, 0, Qt::AlignHCenter);
    m_formats = new Text(importText(QStringLiteral("import.supported_formats")), appFont(10, QFont::Medium), token(ColorToken::textTertiary));
    zone->addWidget(m_formats, 0, Qt::AlignHCenter);
    m_footnote = new ImportModelStatusFootnote;
    m_footnote->setObjectName(QStringLiteral("footnote"));
    zone->addWidget(m_footnote, 0, Qt::AlignHCenter);
    outer->addWidget(m_dropZone);
    outer->addStretch(1);

    // Connected only now that the formats line, the footnote and the browse button exist, because
    // refresh uses them all. The pickers already emitted stateChanged in their constructor, before
    // anyone listened, so the call below makes up for it.
    connect(m_pickers, &ImportOptionsPickers::stateChanged, this, &ImportFileSelectView::refresh);
    refresh();
}

bool ImportFileSelectView::isEngineReady() const
{
    return m_viewModel && isImportEngineReady(*m_viewModel, m_state);
}

// Switches the drop zone between its two looks: the supported formats when the engine can run, or
// a footnote saying how things stand and a dimmed browse button when it cannot.
void ImportFileSelectView::refresh()
{
    const bool ready = isEngineReady();
    m_formats->setVisible(ready);
    m_footnote->setVisible(!ready);
    if (!ready && m_viewModel)
        m_footnote->show(importFootnoteLine(*m_viewModel, m_state));
    m_browse->setEnabled(ready);
    m_browse->setDrawOpacity(ready ? 1 : 0.5);
    // Makes the zone and its children ignore the mouse. Drops do not pass through here: they reach
    // the view itself, so the drag and drop handlers ask isEngineReady on their own.
    m_dropZone->setAttribute(Qt::WA_TransparentForMouseEvents, !ready);
}

QStringList ImportFileSelectView::acceptedMimeTypes()
{
    return {QStringLiteral("audio/mpeg"),      QStringLiteral("audio/x-wav"),  QStringLiteral("audio/x-aiff"),
            QStringLiteral("audio/mp4"),       QStringLiteral("video/mp4"),    QStringLiteral("video/quicktime"),
            QStringLiteral("audio/flac"),      QStringLiteral("audio/aac"),    QStringLiteral("audio/ogg"),
            QStringLiteral("application/octet-stream")};
}

// Builds the dialog's filters from the patterns the system's MIME database knows, so a type it
// lacks or has no patterns for is left out. The generic binary type gets no filter of its own; the
// last entry, for all files, covers it.
QStringList ImportFileSelectView::nameFilters()
{
    // Every accepted audio format at once comes first (and is chosen), then each on its own.
    const QMimeDatabase database;
    QStringList all;
    QStringList each;
    for (const QString &name : acceptedMimeTypes()) {
        const QMimeType type = database.mimeTypeForName(name);
        if (!type.isValid() || type.globPatterns().isEmpty() || name == u"application/octet-stream")
            continue;
        // Types can share patterns, so each is added once: if two types both list the same
        // extension, it appears one time in the joined filter. The types' own filters keep it in
        // both.
        for (const QString &glob : type.globPatterns())
            if (!all.contains(glob))
                all.append(glob);
        each.append(type.filterString());
    }
    return QStringList{QStringLiteral("All supported audio (%1)").arg(all.join(u' '))} + each
            + QStringList{QStringLiteral("All files (*)")};
}

void ImportFileSelectView::browseForFile()
{
    // Asked again although the button is disabled when the engine is not ready, so a call from
    // elsewhere opens no dialog either.
    if (!isEngineReady())
        return;
    QString path;
    // A person choosing a file is no hang of the application.
    Log::pauseAppHangTracking();
    // The guard resumes tracking on each way out of the function, including an exception from the
    // dialog or the callback. Tracking is therefore also paused while the callback runs.
    const auto resume = qScopeGuard([] { Log::resumeAppHangTracking(); });
    // When set, this function replaces the built-in dialog. It gets the MIME types rather than the
    // name filters and returns a path, where an empty one means nothing was chosen.
    if (runOpenDialog) {
        path = runOpenDialog(this, acceptedMimeTypes());
    } else {
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(nameFilters());
        FileDialogFolder::follow(dialog);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    }
    // The chosen path is checked because the filter for all files lets a person pick anything. A
    // cancelled dialog leaves the path empty and ends here without a message.
    if (!path.isEmpty() && AuthorizedViewState::isAcceptedImportFile(QUrl::fromLocalFile(path)) && m_onFileSelected)
        m_onFileSelected(path);
}

// The result says whether the drop was taken, not whether a file was imported: a file that is not
// accepted still gives true. False means there were no files or the engine was not ready.
bool ImportFileSelectView::handleDrop(const QList<QUrl> &urls)
{
    if (urls.isEmpty() || !isEngineReady())
        return false;
    // Only the first file counts; folders named like audio files, unreadable and remote files
    // are taken as a drop and ignored.
    const QUrl url = urls.first();
    if (AuthorizedViewState::isAcceptedImportFile(url) && m_onFileSelected)
        m_onFileSelected(url.toLocalFile());
    return true;
}

void ImportFileSelectView::setDragOver(bool over)
{
    // Without this, a repeated call with the same value would start the animation again.
    if (m_isDragOver == over)
        return;
    m_isDragOver = over;
    // The zone's icon, fill and border ease to the new look.
    const double from = m_dragLook;
    // The move starts from the current look, not from the opposite end, so a drag that leaves
    // halfway does not jump. Turning back at 0.4, half the way gives 0.4 + (0 - 0.4) * 0.5 = 0.2.
    const double target = over ? 1 : 0;
    QPointer<ImportFileSelectView> self(this);
    Motion::animate(this, "dragLook", dragLookSeconds, QEasingCurve::InOutQuad, [self, from, target](double progress) {
        if (!self)
            return;
        self->m_dragLook = from + (target - from) * progress;
        self->m_dropZone->update();
        self->m_dropIcon->update();
    });
}

void ImportFileSelectView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only the presence of URLs is checked at this point; what the first one is gets decided in
    // handleDrop. Qt sends no drop for a drag that was not accepted here.
    if (event->mimeData()->hasUrls() && isEngineReady()) {
        setDragOver(true);
        event->acceptProposedAction();
    }
}

void ImportFileSelectView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDragOver(false);
    QWidget::dragLeaveEvent(event);
}

void ImportFileSelectView::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight has to be taken back here, whether or
    // not the drop is then accepted.
    setDragOver(false);
    if (handleDrop(event->mimeData()->urls()))
        event->acceptProposedAction();
}

} // namespace murvane
