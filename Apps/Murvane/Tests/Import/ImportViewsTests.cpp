// The import's screens: the option tables (languages per engine, Whisper rows, readiness, the
// footnote), the processing stages and clock, the pill's texts, the review's edits through its
// controls, the file selection's refusals, and offscreen renderings of each step in light and dark.
#include "../Support/AccessibleTree.h"
#include "../Support/FileDialogAnswer.h"
#include "../Support/TextContrast.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/Import/ImportFileSelectView.h"
#include "Murvane/Import/ImportOptions.h"
#include "Murvane/Import/ImportPill.h"
#include "Murvane/Import/ImportReviewView.h"
#include "Murvane/Import/ImportStepViews.h"
#include "Murvane/Import/ImportWidgets.h"
#include "Murvane/Import/ImportWindow.h"
#include "Murvane/UIKit/FileDialogFolder.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Controls/AccessibilityRole.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace murvane;
using namespace murvane::test;
using namespace murvane::ImportOptions;

namespace {

// The review's speaker bar as laid out now (the chips of a rebuilt bar wait for their deletion).
QLayout *speakerBarOf(QWidget &review)
{
    // Take the layout anew after an edit that may rebuild the bar, and do not keep it. The look-up
    // needs a review whose bar is built, as its results are used without a check.
    return review.findChild<QScrollArea *>(QStringLiteral("speakerBarArea"))->widget()->layout();
}

// The walk goes through the layout because findChildren would also return chips that are out of
// the bar but not yet deleted. Spacers have no widget and the rename field is no button, so both
// are skipped, and the indices follow the bar from left to right.
QList<QAbstractButton *> speakerChipsOf(QWidget &review)
{
    QList<QAbstractButton *> chips;
    QLayout *bar = speakerBarOf(review);
    for (int i = 0; i < bar->count(); ++i) {
        if (auto *chip = qobject_cast<QAbstractButton *>(bar->itemAt(i)->widget()))
            chips.append(chip);
    }
    return chips;
}

// The field of the speaker being renamed, in the bar's place of its chip.
QLineEdit *nameFieldOf(QWidget &review)
{
    QLayout *bar = speakerBarOf(review);
    for (int i = 0; i < bar->count(); ++i) {
        if (QWidget *part = bar->itemAt(i)->widget()) {
            // findChild looks below the part and not at the part itself, so the field is found
            // inside its container. When no speaker is being renamed nothing matches and the
            // result is null.
            if (auto *field = part->findChild<QLineEdit *>(QStringLiteral("importSpeakerNameField")))
                return field;
        }
    }
    return nullptr;
}

using Variant = WhisperModelManager::ModelVariant;
using Download = WhisperModelManager::DownloadState;
using Status = SpeechAnalyzerModelManager::ModelStatus;
using Provider = TranscriptionProviderOption;
using StateKind = AudioFileImporter::State::Kind;
using Step = ImportViewModel::Step;
using Upload = ImportViewModel::UploadStage;

// Speakers alternate from S1, and where i % 6 is 5 the segment has none: six segments give S1, S2,
// S1, S2, S1 and no speaker. Starts are 12.5 s apart and a segment lasts 9.6 s. The texts repeat
// after the sixth, so any number of segments can be asked for.
ImportResult sampleResult(int segments = 6)
{
    ImportResult r;
    // S2 is listed first, yet the tests find S1 at index 0 of the editor's speakers, since the
    // editor sorts them.
    r.speakers = {QStringLiteral("S2"), QStringLiteral("S1")};
    const QStringList texts{QStringLiteral("Good morning, everyone. Let's go through the launch plan."),
                            QStringLiteral("Sure. The build is ready for the beta testers on Thursday."),
                            QStringLiteral("<b>Not bold</b> & plain text stays plain."),
                            QStringLiteral("We still need the release notes and the store screenshots, which "
                                           "take a while because every language needs its own set."),
                            QStringLiteral("I'll take the screenshots."),
                            QStringLiteral("(laughter)")};
    for (int i = 0; i < segments; ++i)
        r.segments.append({.text = texts[i % texts.size()], .startTime = 5.4 + i * 12.5, .endTime = 15.0 + i * 12.5,
                           .speakerId = i % 6 == 5 ? std::nullopt : std::optional<QString>(i % 2 ? QStringLiteral("S2") : QStringLiteral("S1"))});
    return r;
}

// The helpers differ in how far they bring a widget on screen. showReview waits until the window
// is exposed and may return null, shownReview only runs the pending events, and render hides its
// widget again when the picture is taken. Animations move when a test advances the scheduler, so
// their midpoints can be checked without waiting.
class ImportViews : public WindowTest
{
protected:
    // The dependencies stay at their defaults, so no speech model is installed and a test that
    // needs a ready engine first selects systemSpeech, which is ready without a download.
    std::shared_ptr<ImportViewModel> makeModel() { return ImportViewModel::create(ImportViewModel::Dependencies{}); }

    // The review of the sample transcript on screen, in a sheet-like host (none when it shows not).
    std::unique_ptr<ImportTranscriptReviewView> showReview()
    {
        // The local pointer ends with this function; from then on the review's own share keeps the
        // editor alive.
        auto editor = std::make_shared<ImportTranscriptEditorModel>(sampleResult(), QStringLiteral("Launch plan"));
        auto review = std::make_unique<ImportTranscriptReviewView>(editor, ImportTranscriptReviewView::Actions{});
        paintHost(*review);
        review->resize(780, 560);
        review->show();
        // A caller has to check for null before it uses the review, as the window system may not
        // show it within the wait.
        if (!QTest::qWaitForWindowExposed(review.get()))
            return nullptr;
        return review;
    }

    // Where a segment row's speaker chip (or its bin) is, in the list's viewport.
    static QRectF segmentPart(ImportTranscriptReviewView &review, int row, bool chip)
    {
        // The delegate works out its rectangles from the option, so the option gets the viewport's
        // font and palette and the row's rectangle, as it would for painting. The result is in
        // viewport coordinates, which is what the mouse helpers expect. Rows move when one is
        // deleted, so ask again after a change.
        QStyleOptionViewItem option;
        option.initFrom(review.list()->viewport());
        const QModelIndex index = review.list()->model()->index(row, 0);
        option.rect = review.list()->visualRect(index);
        return chip ? ImportSegmentDelegate::chipRect(option, index) : ImportSegmentDelegate::deleteRect(option);
    }

    // A sheet-like host in the palette's window colours.
    void paintHost(QWidget &widget)
    {
        // The colours are read at the time of the call and do not follow a later switch of theme,
        // so a test that switches calls this again.
        QPalette p = widget.palette();
        p.setColor(QPalette::Window, paletteColor(ColorToken::bg));
        p.setColor(QPalette::WindowText, paletteColor(ColorToken::text));
        widget.setPalette(p);
        widget.setAutoFillBackground(true);
    }
    // The review of the editor's transcript without actions, on screen at 780 by 560.
    std::unique_ptr<ImportTranscriptReviewView> shownReview(std::shared_ptr<ImportTranscriptEditorModel> editor)
    {
        auto review = std::make_unique<ImportTranscriptReviewView>(std::move(editor), ImportTranscriptReviewView::Actions{});
        paintHost(*review);
        review->resize(780, 560);
        review->show();
        QCoreApplication::processEvents();
        return review;
    }

    // The flag dark only ends the picture's name, as in import-review-dark; the look itself must
    // be set with setDark before the call. The widget must be shown and laid out before it is
    // drawn, and it is hidden on return, so a caller that goes on with it shows it again.
    QImage render(QWidget &widget, const QString &name, bool dark, QSize size)
    {
        paintHost(widget);
        widget.resize(size);
        widget.show();
        QCoreApplication::processEvents();
        const QImage image = renderWidget(widget, QStringLiteral("import-") + name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
        widget.hide();
        return image;
    }
};

} // namespace

TEST(ImportOptionTables, TheOpenDialogOffersEverySupportedAudioFormatAtOnceFirst)
{
    const QStringList filters = ImportFileSelectView::nameFilters();
    // Three filters at least leave room for one between the joint filter at the front and the
    // catch-all at the end, which the checks below tell apart.
    ASSERT_GE(filters.size(), 3);
    for (const char *glob : {"*.mp3", "*.wav", "*.m4a", "*.flac", "*.ogg", "*.mov"})
        EXPECT_TRUE(filters.first().contains(QLatin1String(glob))) << glob << " " << filters.first().toStdString();
    EXPECT_FALSE(filters.first().contains(QLatin1String("(*)")));
    EXPECT_EQ(filters.last(), QStringLiteral("All files (*)"));
}

TEST(ImportOptionTables, LanguagesPerEngine)
{
    // The first list belongs to systemSpeech and the second to speechAnalyzer. Whisper ignores
    // both and offers 46 entries, led by unknown for automatic detection. The other two engines
    // leave unknown out, and an empty list means no limit, which gives 45.
    const QList<ApiLang> all = availableLanguages(Provider::auto_, {}, {});
    ASSERT_EQ(all.size(), 46);
    EXPECT_EQ(all.first(), ApiLang::unknown);
    EXPECT_EQ(availableLanguages(Provider::whisper, {QStringLiteral("en")}, {}), all);
    EXPECT_EQ(availableLanguages(Provider::systemSpeech, {}, {}).size(), 45);
    EXPECT_EQ(availableLanguages(Provider::speechAnalyzer, {}, {}).size(), 45);
    EXPECT_FALSE(availableLanguages(Provider::systemSpeech, {}, {}).contains(ApiLang::unknown));
    // The result keeps the order of the full table, not of the installed list: de and en come back
    // as en, de. The fr of the other engine's list has no effect.
    EXPECT_EQ(availableLanguages(Provider::systemSpeech, {QStringLiteral("de"), QStringLiteral("en")}, {QStringLiteral("fr")}),
              (QList<ApiLang>{ApiLang::en, ApiLang::de}));
    EXPECT_EQ(availableLanguages(Provider::speechAnalyzer, {QStringLiteral("de")}, {QStringLiteral("fr")}), QList<ApiLang>{ApiLang::fr});
    // The two speech engines cannot detect a language, so unknown becomes English for them, while
    // Whisper keeps it. A concrete language such as de passes unchanged.
    EXPECT_EQ(normalizedLanguage(Provider::speechAnalyzer, ApiLang::unknown), ApiLang::en);
    EXPECT_EQ(normalizedLanguage(Provider::systemSpeech, ApiLang::unknown), ApiLang::en);
    EXPECT_EQ(normalizedLanguage(Provider::whisper, ApiLang::unknown), ApiLang::unknown);
    EXPECT_EQ(normalizedLanguage(Provider::speechAnalyzer, ApiLang::de), ApiLang::de);
    EXPECT_EQ(capitalizedWords(QStringLiteral("haitian creole")), QStringLiteral("Haitian Creole"));
}

TEST(ImportOptionTables, WhisperDetailsAndTitles)
{
    // The states leave out base on purpose of the checks below: a variant missing from the map
    // counts as not downloaded. The progress 0.427 shows as 42%, cut off and not rounded to 43%.
    const WhisperStates states{{Variant::tiny, Download::downloading(0.427)},
                               {Variant::small, Download::notDownloaded()},
                               {Variant::medium, Download::failed(QStringLiteral("gone"))}};
    const QList<std::pair<Variant, QString>> details{
            {Variant::tiny, QStringLiteral(" \u00B7 42%")},
            {Variant::base, QStringLiteral(" \u2B07")}, // no model ships, so base downloads too
            {Variant::small, QStringLiteral(" \u2B07 (~500 MB)")},
            {Variant::medium, QStringLiteral(" \u00B7 download failed \u2014 tap to retry")}};
    for (const auto &[variant, text] : details)
        EXPECT_EQ(whisperDetail(variant, states), text) << whisperName(variant).toStdString();
    EXPECT_EQ(whisperDetail(Variant::base, {{Variant::base, Download::downloaded()}}), QString());
    // The detail text begins with a space of its own, which is why two spaces stand between the
    // name and the arrow. A downloaded variant has an empty detail, and its title then ends with
    // the name.
    EXPECT_EQ(engineTitle(Provider::whisper, Variant::small, states), QStringLiteral("Whisper Small  \u2B07 (~500 MB)"));
    EXPECT_EQ(engineTitle(Provider::auto_, Variant::base, {{Variant::base, Download::downloaded()}}), QStringLiteral("Whisper Base"));
    // The speech engine's title does not depend on the Whisper variant, although one is passed.
    EXPECT_EQ(engineTitle(Provider::speechAnalyzer, Variant::small, states), QStringLiteral("PocketSphinx"));
    EXPECT_EQ(whisperRowTitle(Variant::tiny, states), QStringLiteral("\U0001F916 Whisper Tiny  \u00B7 42%"));
    EXPECT_EQ(speechEngineRowTitle(Status::installed()), QStringLiteral("\U0001F399 PocketSphinx"));
    EXPECT_EQ(speechEngineRowTitle(Status::notSupported()), QStringLiteral("\U0001F399 PocketSphinx \u2014 Not available for this language"));
    EXPECT_EQ(speakerTitle(std::nullopt), importText(QStringLiteral("import.speakers.auto")));
    EXPECT_TRUE(speakerTitle(7).contains(QLatin1Char('7')));
    // A missing or failed variant needs a download. One that is downloading does not, so tiny
    // gives false here even though it cannot be used yet.
    EXPECT_TRUE(needsWhisperDownload(Variant::base, {}));
    EXPECT_TRUE(needsWhisperDownload(Variant::medium, states));
    EXPECT_FALSE(needsWhisperDownload(Variant::tiny, states));
}

TEST(ImportOptionTables, TheDefaultEngineIsOneThatCanRun)
{
    // The two maps differ only in tiny, so a changed result comes either from that one download or
    // from the selected variant.
    const WhisperStates none{{Variant::base, Download::notDownloaded()}, {Variant::tiny, Download::notDownloaded()}};
    const WhisperStates tiny{{Variant::base, Download::notDownloaded()}, {Variant::tiny, Download::downloaded()}};
    struct Case
    {
        const char *name;
        Provider stored;
        Variant selected;
        WhisperStates states;
        Provider expected;
    };
    const QList<Case> cases{
            {"automatic without a model: the speech engine", Provider::auto_, Variant::base, none, Provider::speechAnalyzer},
            {"Whisper without a model: the speech engine", Provider::whisper, Variant::base, none, Provider::speechAnalyzer},
            {"another variant installed is not the selected one", Provider::auto_, Variant::base, tiny, Provider::speechAnalyzer},
            {"automatic with the selected model", Provider::auto_, Variant::tiny, tiny, Provider::auto_},
            {"Whisper with the selected model", Provider::whisper, Variant::tiny, tiny, Provider::whisper},
            {"the speech engine stays", Provider::speechAnalyzer, Variant::tiny, tiny, Provider::speechAnalyzer},
            {"system speech stays", Provider::systemSpeech, Variant::base, none, Provider::systemSpeech},
    };
    // Only auto_ and whisper depend on a Whisper model, and only the selected variant counts: with
    // tiny installed and base selected the result is still speechAnalyzer. The other two engines
    // come back as stored, whatever the states say.
    for (const Case &c : cases)
        EXPECT_EQ(defaultProvider(c.stored, c.selected, c.states), c.expected) << c.name;
}

TEST(ImportOptionTables, ReadinessOfTheChosenEngine)
{
    // The word for a language is kept under its code. Only English is installed here, so the same
    // map also serves the cases of a language that is missing.
    const QMap<QString, QString> installedEn{{QStringLiteral("en"), QStringLiteral("installed")}};
    struct Case
    {
        const char *name;
        Provider provider;
        ApiLang language;
        Variant variant;
        WhisperStates states;
        Status analyzer;
        QMap<QString, QString> statuses;
        bool ready;
    };
    // Whisper and automatic are ready only when the chosen variant is downloaded; a download under
    // way or failed is not enough. speechAnalyzer needs two things together: the manager's status
    // installed and the word installed under the chosen language. systemSpeech is ready even with
    // an unknown language and an unsupported analyzer.
    const QList<Case> cases{
            {"base without a model is not ready here", Provider::whisper, ApiLang::en, Variant::base, {}, Status::installed(), {}, false},
            {"base downloaded", Provider::auto_, ApiLang::en, Variant::base, {{Variant::base, Download::downloaded()}}, Status{}, {}, true},
            {"small not downloaded", Provider::whisper, ApiLang::en, Variant::small, {{Variant::small, Download::notDownloaded()}}, Status{}, {}, false},
            {"tiny downloading", Provider::whisper, ApiLang::en, Variant::tiny, {{Variant::tiny, Download::downloading(0.5)}}, Status{}, {}, false},
            {"medium failed", Provider::whisper, ApiLang::en, Variant::medium, {{Variant::medium, Download::failed({})}}, Status{}, {}, false},
            {"system speech always", Provider::systemSpeech, ApiLang::unknown, Variant::small, {}, Status::notSupported(), {}, true},
            {"analyzer installed", Provider::speechAnalyzer, ApiLang::en, Variant::base, {}, Status::installed(), installedEn, true},
            {"analyzer word installed, manager not", Provider::speechAnalyzer, ApiLang::en, Variant::base, {}, Status::notInstalled(), installedEn, false},
            {"analyzer other language", Provider::speechAnalyzer, ApiLang::de, Variant::base, {}, Status::installed(), installedEn, false},
            {"analyzer auto-detect", Provider::speechAnalyzer, ApiLang::unknown, Variant::base, {}, Status::installed(), installedEn, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isEngineReady(c.provider, c.language, c.variant, c.states, c.analyzer, c.statuses), c.ready) << c.name;
}

TEST(ImportOptionTables, FootnoteLines)
{
    using Indicator = FootnoteLine::Indicator;
    // The state is filled step by step, and each step changes the line. Nothing known gives the
    // waiting text, the word downloading alone gives the preparing text, and once the language and
    // its percentage are set the line shows the spinner with 42%.
    SpeechAnalyzerUIState state;
    EXPECT_EQ(footnoteLine(Provider::speechAnalyzer, ApiLang::en, state, Variant::base, {}),
              (FootnoteLine{Indicator::downloadArrow, QStringLiteral("Waiting for PocketSphinx English to download\u2026")}));
    state.statuses[QStringLiteral("en")] = QStringLiteral("downloading");
    EXPECT_EQ(footnoteLine(Provider::speechAnalyzer, ApiLang::en, state, Variant::base, {}).text,
              QStringLiteral("Preparing PocketSphinx English\u2026"));
    state.downloadingLangId = QStringLiteral("en");
    state.downloadPct = 42;
    EXPECT_EQ(footnoteLine(Provider::speechAnalyzer, ApiLang::en, state, Variant::base, {}),
              (FootnoteLine{Indicator::spinner, QStringLiteral("Downloading PocketSphinx English \u00B7 42%")}));

    // Whisper lines come from the variant's own state, so the speech engine's state stays empty.
    // As in the menu, a variant missing from the map reads as waiting for its download.
    const FootnoteLine waiting = footnoteLine(Provider::whisper, ApiLang::en, {}, Variant::small, {});
    EXPECT_EQ(waiting.indicator, Indicator::downloadArrow);
    // Name and size go in with one call of arg, which fills both places in a single pass, so a
    // percent sign in the first text cannot be taken for the second place.
    EXPECT_EQ(waiting.text, importText(QStringLiteral("import.model.waiting")).arg(QStringLiteral("Small"), QStringLiteral("~500 MB")));
    const FootnoteLine downloading = footnoteLine(Provider::auto_, ApiLang::en, {}, Variant::medium, {{Variant::medium, Download::downloading(0.427)}});
    EXPECT_EQ(downloading.indicator, Indicator::spinner);
    // The progress 0.427 is cut off to 42 here too, so the footnote and the menu row show the same
    // number.
    EXPECT_EQ(downloading.text, importText(QStringLiteral("import.model.downloading")).arg(QStringLiteral("Medium")).arg(42));
    EXPECT_EQ(footnoteLine(Provider::whisper, ApiLang::en, {}, Variant::tiny, {{Variant::tiny, Download::failed({})}}).indicator, Indicator::warning);
    EXPECT_EQ(footnoteLine(Provider::whisper, ApiLang::en, {}, Variant::base, {}).text,
              importText(QStringLiteral("import.model.waiting")).arg(QStringLiteral("Base"), QStringLiteral("~150 MB")));
}

TEST(ImportOptionTables, ProcessingStagesFollowTheImporter)
{
    using S = StageStatus;
    // Each row gives the four stages from first to last for one importer state. Validating and
    // extracting audio share the first stage, so the card does not change between them. A failed
    // import shows no stage as done or active, just like an idle one.
    const QList<std::pair<StateKind, std::array<S, 4>>> table{
            {StateKind::idle, {S::pending, S::pending, S::pending, S::pending}},
            {StateKind::validating, {S::active, S::pending, S::pending, S::pending}},
            {StateKind::extractingAudio, {S::active, S::pending, S::pending, S::pending}},
            {StateKind::transcribing, {S::done, S::active, S::pending, S::pending}},
            {StateKind::diarizing, {S::done, S::done, S::active, S::pending}},
            {StateKind::merging, {S::done, S::done, S::done, S::active}},
            {StateKind::completed, {S::done, S::done, S::done, S::done}},
            {StateKind::failed, {S::pending, S::pending, S::pending, S::pending}}};
    // The failure message prints the state and the stage as numbers, because one row of the table
    // makes four checks.
    for (const auto &[state, expected] : table)
        for (int stage = 0; stage < 4; ++stage)
            EXPECT_EQ(stageStatus(ImportOptions::Stage(stage), state),
                      expected[stage])
                    << int(state) << " stage " << stage;
    // The value 0.25 has an exact binary form, so the float and the double compare equal; a value
    // such as 0.1 would not. Diarizing counts as a full bar, while extracting and failing have no
    // value at all, which is different from zero.
    EXPECT_EQ(progressValue(AudioFileImporter::State::transcribing(0.25f)), 0.25);
    EXPECT_EQ(progressValue(AudioFileImporter::State::make(StateKind::diarizing)), 1.0);
    EXPECT_EQ(progressValue(AudioFileImporter::State::make(StateKind::extractingAudio)), std::nullopt);
    EXPECT_EQ(progressValue(AudioFileImporter::State::failed(nullptr)), std::nullopt);
    EXPECT_EQ(elapsedText(0), QStringLiteral("0:00 elapsed"));
    EXPECT_EQ(elapsedText(75), QStringLiteral("1:15 elapsed"));
    // Minutes run on past the hour: 3725 s are 62 minutes and 5 seconds.
    EXPECT_EQ(elapsedText(3725), QStringLiteral("62:05 elapsed"));
}

TEST(ImportOptionTables, PillTextsWithClampedPercentages)
{
    const auto transcribing = [](float p) { return AudioFileImporter::State::transcribing(p); };
    const auto idle = AudioFileImporter::State::make(StateKind::idle);
    struct Case
    {
        Step step;
        AudioFileImporter::State state;
        double upload;
        QString text;
        std::optional<int> percent;
    };
    // Percentages are cut off and held between 0 and 100: 0.999 gives 99, 1.2 gives 100, -0.1 and
    // not-a-number give 0. An upload has a number only in the audio stage and above zero, so 0
    // gives none and 1.7 gives 100. Outside processing and uploading the pill falls back to the
    // transcribing text without a number.
    const QList<Case> cases{
            {Step::processing(), transcribing(0.999f), 0, ImportViewModel::stageText(transcribing(0.999f)), 99},
            {Step::processing(), transcribing(1.2f), 0, ImportViewModel::stageText(transcribing(1.2f)), 100},
            {Step::processing(), transcribing(-0.1f), 0, ImportViewModel::stageText(transcribing(-0.1f)), 0},
            {Step::processing(), transcribing(std::nanf("")), 0, ImportViewModel::stageText(transcribing(0)), 0},
            {Step::processing(), AudioFileImporter::State::make(StateKind::diarizing), 0,
             ImportViewModel::stageText(AudioFileImporter::State::make(StateKind::diarizing)), std::nullopt},
            {Step::uploading(Upload::audio), idle, 0, importText(QStringLiteral("import.toast.uploading")), std::nullopt},
            {Step::uploading(Upload::audio), idle, 0.5, importText(QStringLiteral("import.toast.uploading")), 50},
            {Step::uploading(Upload::audio), idle, 1.7, importText(QStringLiteral("import.toast.uploading")), 100},
            {Step::uploading(Upload::creating), idle, 0.5, importText(QStringLiteral("import.toast.uploading")), std::nullopt},
            {Step::uploading(Upload::finalizing), idle, 0.5, importText(QStringLiteral("import.toast.finalizing")), std::nullopt},
            {Step::review(), transcribing(0.5f), 0.5, importText(QStringLiteral("import.toast.transcribing")), std::nullopt},
            {Step::selectFile(), idle, 0, importText(QStringLiteral("import.toast.transcribing")), std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pillStageText(c.step, c.state), c.text);
        // Two cases can share a text, so the message adds the upload value to tell them apart.
        EXPECT_EQ(pillPercent(c.step, c.state, c.upload), c.percent) << c.text.toStdString() << " " << c.upload;
    }
    // The pill's right edge lies 16 from the host's: 1100 - 200 - 16 = 884. At progress 0 the card
    // of 620 by 440 is centred, as (1100 - 620) / 2 = 240 and (720 - 440) / 2 = 140, and at
    // progress 1 it is exactly the target.
    EXPECT_EQ(ImportMinimizeFlight::defaultTarget(QSizeF(1100, 720)), QRectF(884, 12, 200, 32));
    EXPECT_EQ(ImportMinimizeFlight::cardRect(QSizeF(1100, 720), QRectF(884, 12, 200, 32), 0), QRectF(240, 140, 620, 440));
    EXPECT_EQ(ImportMinimizeFlight::cardRect(QSizeF(1100, 720), QRectF(884, 12, 200, 32), 1), QRectF(884, 12, 200, 32));
    // The first argument is the screen's height and the second the main window's. 648 leaves 600
    // after 48 are taken off, and a main window of 900 leads to 804, which is 96 less. The result
    // does not go below 600, even for 500 and 500.
    EXPECT_EQ(ImportView::availableHeight(648, std::nullopt), 600);
    EXPECT_EQ(ImportView::availableHeight(1400, 900), 804);
    EXPECT_EQ(ImportView::availableHeight(std::nullopt, std::nullopt), 752);
    EXPECT_EQ(ImportView::availableHeight(500, 500), 600);
    // The least and largest heights: as computed while the screen holds 600 and its margin; on a
    // shorter one (1280x800 at scale 1.5 shows 533) the screen's, or Upload would lie below it, and
    // half of it at least (its step scrolls), so that it can give room to a card over its top.
    struct Range
    {
        std::optional<int> screen;
        std::optional<int> main;
        std::pair<int, int> expected;
    };
    // On a screen of 533 the largest height is 533 - 48 = 485 and the least is half of that, 242
    // in whole numbers; 600 gives 552 and 276 in the same way. At 648 exactly 600 are left, so the
    // least stays 600 and the range is a single height.
    for (const Range &c : {Range{1400, 900, {600, 804}}, Range{648, std::nullopt, {600, 600}},
                           Range{std::nullopt, std::nullopt, {600, 752}}, Range{533, 533, {242, 485}},
                           Range{600, std::nullopt, {276, 552}}}) {
        EXPECT_EQ(ImportView::heightRange(c.screen, c.main), c.expected) << c.screen.value_or(-1);
    }
}

TEST_F(ImportViews, TheMinimizeFlightSpringsIntoThePillAndLandsAtOnceWithReducedMotion)
{
    for (const bool reduced : {false, true}) {
        // The provider is set for the whole program and outlives the loop, so it is taken back
        // after it. The loop uses only checks that go on after a failure; one that returned early
        // would leave the setting to the tests that follow.
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        QWidget host;
        host.resize(1100, 720);
        int finished = 0;
        const QRectF pill = ImportMinimizeFlight::defaultTarget(QSizeF(1100, 720));
        // The flight is a child of host and stands on the stack after it, so it is destroyed
        // first. In the other order the host would try to delete a child that it did not allocate.
        ImportMinimizeFlight flight(pill, [&] { ++finished; }, &host);
        // The card as drawn: its opaque pixels (the shadow under it is translucent).
        const auto drawnCard = [&] {
            // Only the children are drawn, onto a transparent image, because the flight's own
            // background could make pixels outside the card opaque. The box around the pixels with
            // full alpha is the card.
            QImage image(flight.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            flight.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            int left = image.width(), top = image.height(), right = -1, bottom = -1;
            for (int y = 0; y < image.height(); ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    if (qAlpha(line[x]) == 255) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
                }
            }
            // With no opaque pixel right is still -1, and an empty rectangle is returned in place
            // of one turned inside out.
            return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
        };
        const QSize start = ImportMinimizeFlight::startSize;
        const QRect first = drawnCard();
        // Under reduced motion the card has the pill's size before any time has passed. Partly
        // covered edge pixels do not count as opaque, so the sizes are compared with a tolerance.
        EXPECT_NEAR(first.width(), reduced ? pill.width() : start.width(), 2);
        EXPECT_NEAR(first.height(), reduced ? pill.height() : start.height(), 2);
        if (!reduced) {
            scheduler.advance(0.1);
            const QRect flying = drawnCard();
            EXPECT_GT(flying.width(), pill.width() + 2) << "on its way";
            EXPECT_LT(flying.width(), start.width() - 2) << "on its way";
        }
        scheduler.advance(1.0);
        const QRect landed = drawnCard();
        EXPECT_NEAR(landed.x(), pill.x(), 1);
        EXPECT_NEAR(landed.y(), pill.y(), 1);
        EXPECT_NEAR(landed.width(), pill.width(), 2);
        EXPECT_NEAR(landed.height(), pill.height(), 2);
        // The callback must run exactly once in both passes: after the flight, or at once when
        // there is none.
        EXPECT_EQ(finished, 1);
    }
    WindowAdditions::setReducedMotionProvider(nullptr);
}

TEST_F(ImportViews, TheReviewEditsTheModelThroughItsControls)
{
    auto editor = std::make_shared<ImportTranscriptEditorModel>(sampleResult(), QStringLiteral("Launch plan"));
    int uploads = 0, cancels = 0, copies = 0;
    // The three actions are, in this order, upload, cancel and copied. The counters are captured
    // by reference and are declared before the review, so they outlive it.
    ImportTranscriptReviewView review(editor, {[&] { ++uploads; }, [&] { ++cancels; }, [&] { ++copies; }});
    paintHost(review);
    review.resize(780, 560);
    review.show();
    QSignalSpy reset(review.list()->model(), &QAbstractItemModel::modelReset);

    // Rename: Return commits the typed text; an empty field keeps the old name. The bar keeps its
    // height while the review is on screen, with the field and after it.
    ASSERT_EQ(speakerChipsOf(review).size(), 2);
    // The height is remembered before the first rename, so that the check after it can tell
    // whether the bar returned to it.
    const int barHeight = review.findChild<QWidget *>(QStringLiteral("speakerBarArea"))->height();
    EXPECT_GT(barHeight, 20);
    // A click on the chip starts the rename, and the field takes the chip's place in the bar. The
    // field is looked up again for each step below, since a commit rebuilds the bar and a kept
    // pointer could be out of date.
    speakerChipsOf(review)[0]->click();
    ASSERT_TRUE(nameFieldOf(review));
    EXPECT_GE(review.findChild<QWidget *>(QStringLiteral("speakerBarArea"))->maximumHeight(), nameFieldOf(review)->sizeHint().height());
    EXPECT_EQ(nameFieldOf(review)->text(), QStringLiteral("Speaker S1"));
    // The field starts with the current name, so it has to be emptied or the keys would add to it.
    // The typed spaces reach the model untouched.
    nameFieldOf(review)->clear();
    QTest::keyClicks(nameFieldOf(review), QStringLiteral(" Ada  "));
    QTest::keyClick(nameFieldOf(review), Qt::Key_Return);
    EXPECT_EQ(editor->speakers()[0].displayName, QStringLiteral(" Ada  "));
    EXPECT_FALSE(review.renamingSpeakerId());
    EXPECT_EQ(review.findChild<QWidget *>(QStringLiteral("speakerBarArea"))->maximumHeight(), barHeight);
    review.startRenaming(QStringLiteral("S2"));
    nameFieldOf(review)->clear();
    QTest::keyClick(nameFieldOf(review), Qt::Key_Return);
    EXPECT_EQ(editor->speakers()[1].displayName, QStringLiteral("Speaker S2"));

    // The add item makes a speaker and moves the row to it.
    auto menu = review.speakerMenu(2);
    ASSERT_FALSE(menu->actions().isEmpty());
    // The add item is the last in the menu. Two speakers exist, so the new one becomes speaker_3,
    // and the segment whose menu was opened is given to it in the same step.
    menu->actions().last()->trigger();
    EXPECT_EQ(editor->speakers().size(), 3);
    EXPECT_EQ(editor->segments()[2].speakerId, QStringLiteral("speaker_3"));
    EXPECT_EQ(speakerChipsOf(review).size(), 3);

    // Reassign from the context menu, delete from it; neither resets the list.
    auto context = review.contextMenu(0);
    // The first entry of the context menu holds the submenu of speakers in the editor's order, so
    // its index 1 is S2. The last entry deletes the row for which the menu was made.
    ASSERT_TRUE(context->actions().first()->menu());
    context->actions().first()->menu()->actions()[1]->trigger();
    EXPECT_EQ(editor->segments()[0].speakerId, QStringLiteral("S2"));
    review.contextMenu(1)->actions().last()->trigger();
    EXPECT_EQ(editor->segments().size(), 5);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(review.list()->model()->rowCount(), 5);

    // Title field writes the title on every keystroke.
    review.findChild<QLineEdit *>(QStringLiteral("importReviewTitle"))->clear();
    QTest::keyClicks(review.findChild<QLineEdit *>(QStringLiteral("importReviewTitle")), QStringLiteral("Launch"));
    EXPECT_EQ(editor->title(), QStringLiteral("Launch"));

    // The copied notice hides 1.5 s after the first of two copies a second apart.
    review.copy();
    // The copies are at 0 s and 1 s, so after another 0.5 s the first one's 1.5 s are over. If the
    // second copy started the time again, the notice would stay until 2.5 s and the check for
    // hidden below would fail.
    scheduler.advance(1);
    review.copy();
    EXPECT_FALSE(review.findChild<QWidget *>(QStringLiteral("importCopiedNotice"))->isHidden());
    scheduler.advance(0.5);
    EXPECT_TRUE(review.findChild<QWidget *>(QStringLiteral("importCopiedNotice"))->isVisible()) << "it goes with a fade";
    // The extra sixtieth of a second carries the clock past the end of the fade, so that the last
    // step, which hides the notice, has surely run.
    scheduler.advance(ImportTranscriptReviewView::noticeSeconds + 1.0 / 60);
    EXPECT_TRUE(review.findChild<QWidget *>(QStringLiteral("importCopiedNotice"))->isHidden());
    EXPECT_EQ(copies, 2);

    review.findChild<QAbstractButton *>(QStringLiteral("importUpload"))->click();
    // While uploading, the second click on the upload button does nothing, so the count stays at
    // 1. Cancel keeps working in that state.
    review.setUploading(true);
    review.findChild<QAbstractButton *>(QStringLiteral("importUpload"))->click();
    EXPECT_EQ(uploads, 1);
    review.findChild<QAbstractButton *>(QStringLiteral("importReviewCancel"))->click();
    EXPECT_EQ(cancels, 1);
}

// A speaker's chip on a segment shows the name whole where the chip's column holds it: the
// numbered names a transcript starts with, a short one and the longest the column takes; a name
// longer than the column ends in an ellipsis.
TEST_F(ImportViews, TheSegmentsSpeakerChipShowsTheNameWholeWhereItFits)
{
    auto editor = std::make_shared<ImportTranscriptEditorModel>(sampleResult(), QStringLiteral("Launch plan"));
    ImportTranscriptReviewView review(editor, {});
    paintHost(review);
    review.resize(780, 560);
    review.show();
    // The delegate cuts the name to the room that the option gives it, so the font has to be the
    // viewport's and the width the row's.
    QStyleOptionViewItem option;
    option.initFrom(review.list()->viewport());
    for (const QString &name : {QStringLiteral("Speaker S1"), QStringLiteral("Speaker S2"), QStringLiteral("Speaker 12"),
                                QStringLiteral("Ada"), QStringLiteral("Margaret")}) {
        // Row 0 belongs to S1, so renaming that speaker changes the text of its chip. The index
        // and the rectangle are taken again after each rename, since the list may lay its rows out
        // anew.
        editor->renameSpeaker(QStringLiteral("S1"), name);
        const QModelIndex first = review.list()->model()->index(0, 0);
        option.rect = review.list()->visualRect(first);
        EXPECT_EQ(ImportSegmentDelegate::chipText(option, first), name) << "the chip cut " << name.toStdString();
    }
    editor->renameSpeaker(QStringLiteral("S1"), QStringLiteral("Bartholomew Featherstonehaugh-Smythe"));
    const QModelIndex first = review.list()->model()->index(0, 0);
    option.rect = review.list()->visualRect(first);
    EXPECT_TRUE(ImportSegmentDelegate::chipText(option, first).endsWith(QChar(0x2026)))
            << ImportSegmentDelegate::chipText(option, first).toStdString();
    // The long name is replaced before the picture is taken, so the rendering shows a name of
    // ordinary length.
    editor->renameSpeaker(QStringLiteral("S1"), QStringLiteral("Speaker 1"));
    render(review, QStringLiteral("review-speaker-chips"), false, QSize(780, 560));
}

// A click on the chip and on the bin of the row under the pointer, as a person makes it (the pointer
// comes to the row first, which makes its text selectable): the chip opens the speaker menu, the bin
// deletes the segment (both did nothing while the row's text could be selected).
TEST_F(ImportViews, TheChipAndTheBinOfTheRowUnderThePointerTakeTheirClicks)
{
    const auto shown = showReview();
    ASSERT_TRUE(shown);
    ImportTranscriptReviewView &review = *shown;
    QWidget *viewport = review.list()->viewport();
    const int rows = review.list()->model()->rowCount();
    ASSERT_GE(rows, 2);
    // The point is worked out at the time of the click, from the row's place in the list as it is
    // then. True stands for the chip and false for the bin.
    const auto pointAt = [&](int row, bool chip) { return segmentPart(review, row, chip).center().toPoint(); };
    const auto clickAt = [&](QPoint at) {
        // The events are run between the move and the click, so that the row has taken its hover
        // state, with the selectable text over it, before the button goes down.
        QTest::mouseMove(viewport, at);
        QCoreApplication::processEvents();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    };

    // The menu shows (and is closed from inside its own loop).
    bool menuShown = false;
    // A menu that runs its own loop does not return from the click until it is closed, so the
    // timer must be running before the click. It looks for an open menu every 20 ms, notes it and
    // closes it.
    QTimer closeMenu;
    closeMenu.setInterval(20);
    QObject::connect(&closeMenu, &QTimer::timeout, [&] {
        if (QWidget *popup = QApplication::activePopupWidget(); qobject_cast<QMenu *>(popup)) {
            menuShown = true;
            popup->close();
        }
    });
    closeMenu.start();
    clickAt(pointAt(0, true));
    EXPECT_TRUE(waitFor([&] { return menuShown; })) << "the chip's click opened no speaker menu";
    // The timer is stopped before the bin is tried, so it cannot close anything in the second
    // half.
    closeMenu.stop();

    // Row 1 is used here, so the pointer also has to move to a row that was not hovered before.
    clickAt(pointAt(1, false));
    EXPECT_TRUE(waitFor([&] { return review.list()->model()->rowCount() == rows - 1; }))
            << "the bin's click deleted nothing (" << review.list()->model()->rowCount() << " rows)";
}

// The bin of the row under the pointer fades in, and the one of the row left fades out.
TEST_F(ImportViews, TheBinsFadeWithThePointer)
{
    const auto shown = showReview();
    ASSERT_TRUE(shown);
    ImportTranscriptReviewView &review = *shown;
    QWidget *viewport = review.list()->viewport();
    const auto binOf = [&](int row) { return segmentPart(review, row, false).toRect(); };
    // How red the bin's square is drawn: the danger colour over the row.
    const auto redness = [&](int row) {
        // The measure is the largest surplus of red over green in the square. Grey pixels have
        // next to none, so it rises as the bin appears, and the checks compare it with the value
        // before hovering and not with a fixed number.
        const QImage image = viewport->grab().toImage();
        const QRect square = binOf(row);
        int most = 0;
        for (int y = square.top(); y <= square.bottom(); ++y)
            for (int x = square.left(); x <= square.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                most = std::max(most, c.red() - c.green());
            }
        return most;
    };
    const int none = redness(0);
    QTest::mouseMove(viewport, binOf(0).center());
    QCoreApplication::processEvents();
    ASSERT_EQ(review.hoveredSegmentIndex(), std::optional<int>(0));
    EXPECT_LE(redness(0), none) << "the bin comes in over its fade, not at once";
    // The two steps make 0.155 s: the first reaches the middle of the fade and the second goes
    // just past its end.
    scheduler.advance(0.075);
    const int half = redness(0);
    scheduler.advance(0.08);
    const int full = redness(0);
    EXPECT_GT(half, none);
    EXPECT_LT(half, full) << "half way through the 0.15 s fade";

    // From here two fades run at once, row 0 going out and row 1 coming in, so one advance of the
    // clock is checked on both rows.
    QTest::mouseMove(viewport, binOf(1).center());
    QCoreApplication::processEvents();
    ASSERT_EQ(review.hoveredSegmentIndex(), std::optional<int>(1));
    EXPECT_EQ(redness(0), full) << "the row left keeps its bin as its fade out begins";
    scheduler.advance(0.075);
    EXPECT_LT(redness(0), full);
    EXPECT_GT(redness(1), none);
    scheduler.advance(0.08);
    EXPECT_LE(redness(0), none) << "gone from the row left";
    // The full value measured on row 0 serves as the measure for row 1, as both bins end in the
    // same look.
    EXPECT_EQ(redness(1), full);
}

// The review's title and the speaker's name field take the new theme's text colour with the rest of
// the review.
TEST_F(ImportViews, TheReviewsFieldsFollowASwitchOfTheme)
{
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        // The review is built in the opposite look, so that the switch below is a real change in
        // both passes.
        setDark(!dark);
        auto editor = std::make_shared<ImportTranscriptEditorModel>(sampleResult(), QStringLiteral("Launch plan"));
        ImportTranscriptReviewView review(editor, {});
        paintHost(review);
        review.resize(780, 560);
        review.show();
        // The rename is started before the switch, so that the name field exists and has to follow
        // it, like the title field.
        review.startRenaming(QStringLiteral("S1"));
        ASSERT_TRUE(nameFieldOf(review));
        const QColor before = review.findChild<QLineEdit *>(QStringLiteral("importReviewTitle"))->palette().color(QPalette::Text);
        setDark(dark);
        paintHost(review);
        QCoreApplication::processEvents();
        // processEvents leaves deferred deletions waiting, so they are sent by hand. Without this,
        // the replaced widgets would still be children of the review when it is drawn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the chips the rename replaced
        const QColor text = paletteColor(ColorToken::text);
        // This makes sure that the two looks have different text colours. With equal ones the
        // checks below would pass without any switch.
        ASSERT_NE(before, text);
        EXPECT_EQ(review.findChild<QLineEdit *>(QStringLiteral("importReviewTitle"))->palette().color(QPalette::Text), text);
        EXPECT_EQ(nameFieldOf(review)->palette().color(QPalette::Text), text);
        EXPECT_EQ(review.findChild<QLineEdit *>(QStringLiteral("importReviewTitle"))->palette().color(QPalette::PlaceholderText), paletteColor(ColorToken::textTertiary));
        renderWidget(review, QStringLiteral("import-review-switched-to-") + QLatin1String(dark ? "dark" : "light"));
    }
}

// The import window open while the desktop switches between light and dark: the window itself, its
// page and every step's parts take the new look, as a window built in it has (it kept the old
// look's background behind the new look's text: light grey on white).
TEST_F(ImportViews, TheOpenImportWindowTakesTheDesktopsSwitchAsOneBuiltInTheNewLook)
{
    // The function builds a whole window from nothing, so the same code yields both the window
    // that lives through the switch and the one built afterwards. The factory captures the model
    // as a shared pointer, which keeps it alive as long as the dialog holds the factory.
    const auto openWindow = [this] {
        auto model = makeModel();
        model->setSelectedProvider(Provider::systemSpeech);
        auto dialog = std::make_unique<ImportSheetDialog>(
                [model](std::function<void()> dismiss) -> ImportSheetContent * { return new ImportView(model, std::move(dismiss)); },
                [] {}, nullptr);
        dialog->resize(780, 640);
        dialog->show();
        QCoreApplication::processEvents();
        return dialog;
    };
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        const QString name = QStringLiteral("import-window-desktop-switched-") + (dark ? u"dark" : u"light");
        // The first picture is of the window that was open during the switch and the second of one
        // built in the new look. Fewer than one pixel in a thousand may differ, so a part that
        // kept its old background would show.
        const auto [after, fresh] = renderSwitchedAndBuilt(dark, name, [this](bool look) { setDark(look); }, openWindow);
        EXPECT_EQ(after.pixelColor(20, after.height() / 2), paletteColor(ColorToken::bg)) << "the page's background";
        EXPECT_LT(differingShare(after, fresh), 0.001) << name.toStdString();
    }
}

// An error message comes and goes with a fade of 0.2 s; under reduced motion it is there and gone
// at once.
TEST_F(ImportViews, TheErrorMessageFadesInAndOut)
{
    auto model = makeModel();
    model->setSelectedProvider(Provider::systemSpeech);
    // The dialog makes its content through the factory and hands it the function that dismisses
    // the dialog; the import view passes that on.
    ImportSheetDialog dialog([model](std::function<void()> dismiss) -> ImportSheetContent * { return new ImportView(model, std::move(dismiss)); },
                             [] {}, nullptr);
    dialog.resize(780, 640);
    dialog.show();
    QCoreApplication::processEvents();
    auto *banner = dialog.findChild<QWidget *>(QStringLiteral("importErrorBanner"));
    ASSERT_TRUE(banner);
    // The banner exists from the start and is only hidden, so one pointer serves the whole test.
    ASSERT_TRUE(banner->isHidden());
    constexpr double frame = 1.0 / 60;
    const double d = ImportSheetContent::errorDuration;
    auto *steps = dialog.findChild<QWidget *>(QStringLiteral("importStepArea"));
    ASSERT_TRUE(steps);
    // Events are run first because the layout moves the steps only when its pending requests are
    // handled. The position is taken in the dialog's coordinates, so it does not depend on the
    // parents between them.
    const auto stepsTop = [&] {
        QCoreApplication::processEvents();
        return steps->mapTo(&dialog, QPoint(0, 0)).y();
    };
    const int restingTop = stepsTop();
    model->setErrorMessage(QStringLiteral("The file could not be read."));
    // Visible with opacity 0 is the first moment of the fade in: the widget must be shown before
    // it can be drawn at any strength.
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(Motion::opacity(banner), 0.0);
    scheduler.advance(d / 2);
    EXPECT_GT(Motion::opacity(banner), 0.2);
    EXPECT_LT(Motion::opacity(banner), 0.8);
    EXPECT_LT(banner->y(), 0) << "half-way down from the top edge, part of it is above it";
    const int halfwayTop = stepsTop();
    // One frame more than the second half brings the fade past its end, where opacity and place
    // must be exact and not merely near.
    scheduler.advance(d / 2 + frame);
    EXPECT_EQ(Motion::opacity(banner), 1.0);
    EXPECT_EQ(banner->y(), 0);
    EXPECT_GT(halfwayTop, restingTop) << "the step moves down with the message";
    EXPECT_LT(halfwayTop, stepsTop());
    // Taking the message away starts the way back. The banner stays visible during it and is
    // hidden only after the last step.
    model->setErrorMessage(std::nullopt);
    scheduler.advance(d / 2);
    EXPECT_TRUE(banner->isVisible()) << "the message left without its fade";
    scheduler.advance(d / 2 + frame);
    EXPECT_TRUE(banner->isHidden());

    // No time is advanced from here on, so the checks see only what the calls themselves do.
    appearance.setReducedMotion(true);
    model->setErrorMessage(QStringLiteral("Again."));
    EXPECT_EQ(Motion::opacity(banner), 1.0) << "reduced motion shows the message at once";
    model->setErrorMessage(std::nullopt);
    EXPECT_TRUE(banner->isHidden());
}

// The copied notice comes down from the top edge as it fades in and goes back up fading out, over
// 0.2 s each way; under reduced motion it is there and gone at once.
TEST_F(ImportViews, TheCopiedNoticeSlidesFromTheTopEdgeWithAFade)
{
    const auto shown = shownReview(std::make_shared<ImportTranscriptEditorModel>(sampleResult(), QStringLiteral("Launch plan")));
    ImportTranscriptReviewView &review = *shown;
    auto *notice = review.findChild<QWidget *>(QStringLiteral("importCopiedNotice"));
    ASSERT_TRUE(notice);
    constexpr double frame = 1.0 / 60;
    // The fade's length is read from the view, so the halfway points below move with it when it is
    // changed.
    const double d = ImportTranscriptReviewView::noticeSeconds;
    review.copy();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(Motion::opacity(notice), 0.0) << "it starts transparent";
    EXPECT_LE(notice->geometry().bottom(), 12) << "it starts above the top edge (its shadow's room hangs below)";
    scheduler.advance(d / 2);
    EXPECT_GT(Motion::opacity(notice), 0.2);
    EXPECT_LT(Motion::opacity(notice), 0.8);
    // The drop goes from 0 above the edge to 1 at rest, and it is checked beside the opacity
    // because the two could run apart.
    EXPECT_GT(review.noticeDrop(), 0.2);
    EXPECT_LT(review.noticeDrop(), 0.8);
    const int halfway = notice->y();
    scheduler.advance(d / 2 + frame);
    EXPECT_EQ(Motion::opacity(notice), 1.0);
    EXPECT_EQ(review.noticeDrop(), 1.0);
    EXPECT_GT(notice->y(), halfway) << "it kept coming down";
    renderWidget(review, QStringLiteral("import-review-copied-notice"));
    const int rest = notice->y();
    // So far d and one frame have passed, so this step leads to 1.5 s plus half a fade: with d at
    // 0.2 s that is 1.6 s, the middle of the way out. The next step covers the other half and a
    // frame more.
    scheduler.advance(1.5 - d - frame + d / 2);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_LT(notice->y(), rest) << "half-way out it has gone part of the way up";
    scheduler.advance(d / 2 + frame);
    EXPECT_TRUE(notice->isHidden());

    appearance.setReducedMotion(true);
    review.copy();
    EXPECT_EQ(Motion::opacity(notice), 1.0) << "reduced motion shows the notice at once";
    // The resting place from the animated pass is the measure here, so reduced motion must end at
    // the same spot.
    EXPECT_EQ(notice->y(), rest);
    // Exactly 1.5 s is enough under reduced motion, as no fade follows the wait.
    scheduler.advance(1.5);
    EXPECT_TRUE(notice->isHidden()) << "and takes it away at once";
}

// A deleted segment leaves the transcript at once; its row closes up over 0.2 s, its picture fading
// in a gap that shrinks above the row that took its place (below the one before when it was last).
// Under reduced motion the rows close up at once.
TEST_F(ImportViews, ADeletedSegmentsRowClosesUpOnTheClock)
{
    constexpr double frame = 1.0 / 60;
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "animated");
        appearance.setReducedMotion(reduced);
        // Each pass starts from a new transcript of six segments, since the deletions below
        // shorten it by two.
        auto editor = std::make_shared<ImportTranscriptEditorModel>(sampleResult(), QStringLiteral("Launch plan"));
        const auto shown = shownReview(editor);
        ImportTranscriptReviewView &review = *shown;
        QListView *list = review.list();
        const auto rectOf = [&](int row) {
            QCoreApplication::processEvents(); // the list lays its rows out again when asked
            return list->visualRect(list->model()->index(row, 0));
        };
        const qsizetype before = editor->segments().size();
        ASSERT_GE(before, 3);
        // The rectangles and the text are taken before the deletion, because afterwards index 1
        // means the segment that used to be at index 2.
        const QRect deleted = rectOf(1);
        const QString nextText = editor->segments()[2].text;
        const int nextHeight = rectOf(2).height();
        review.deleteSegment(1);
        ASSERT_EQ(editor->segments().size(), before - 1) << "the segment left the transcript at once";
        EXPECT_EQ(editor->segments()[1].text, nextText);
        if (!reduced) {
            EXPECT_EQ(rectOf(1).top(), deleted.top());
            // At the start the rows below must not jump: the row that takes the place is as high
            // as both together, and its top is that of the deleted row. The extra room then
            // shrinks to nothing.
            EXPECT_EQ(rectOf(1).height(), nextHeight + deleted.height()) << "the next row carries the deleted row's room";
            scheduler.advance(ImportSegmentDelegate::deleteSeconds / 2);
            // The bounds of one fifth and four fifths show that the row is on its way, without
            // fixing the curve of the motion.
            EXPECT_GT(rectOf(1).height(), nextHeight + deleted.height() / 5);
            EXPECT_LT(rectOf(1).height(), nextHeight + deleted.height() * 4 / 5);
            renderWidget(review, QStringLiteral("import-review-row-closing"));
            scheduler.advance(ImportSegmentDelegate::deleteSeconds / 2 + frame);
        }
        EXPECT_EQ(rectOf(1).top(), deleted.top());
        EXPECT_EQ(rectOf(1).height(), nextHeight) << "the rows closed up";

        // The last row closes up below the row before it.
        const int last = int(editor->segments().size()) - 1;
        const int previousHeight = rectOf(last - 1).height();
        const int lastHeight = rectOf(last).height();
        // No row follows the last one, so the room goes to the row before it, which is still at
        // last - 1 after the deletion.
        review.deleteSegment(last);
        if (!reduced) {
            EXPECT_EQ(rectOf(last - 1).height(), previousHeight + lastHeight);
            scheduler.advance(ImportSegmentDelegate::deleteSeconds + frame);
        }
        EXPECT_EQ(rectOf(last - 1).height(), previousHeight);
    }
    // The setting goes back to normal, as the second pass left reduced motion on.
    appearance.setReducedMotion(false);
}

// The text of the segment under the pointer can be selected with the mouse and copied; the row left
// shows its text drawn again.
TEST_F(ImportViews, TheSegmentTextUnderThePointerCanBeSelected)
{
    auto editor = std::make_shared<ImportTranscriptEditorModel>(sampleResult(), QStringLiteral("Launch plan"));
    ImportTranscriptReviewView review(editor, {});
    paintHost(review);
    review.resize(780, 560);
    review.show();
    QCoreApplication::processEvents();
    QWidget *viewport = review.list()->viewport();
    // The move is sent straight to the viewport with no button held, so the hover does not depend
    // on where the real pointer is.
    const auto hover = [&](int row) {
        QMouseEvent move(QEvent::MouseMove,
                         QPointF(review.list()->visualRect(review.list()->model()->index(row, 0)).center()), QPointF(),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QCoreApplication::processEvents();
    };
    // Hidden labels are left out, so the count says how many rows show selectable text now and not
    // how many labels were ever made.
    const auto labels = [&] {
        QList<QLabel *> shown;
        for (QLabel *label : viewport->findChildren<QLabel *>(QStringLiteral("importSegmentText")))
            if (label->isVisible())
                shown.append(label);
        return shown;
    };
    EXPECT_TRUE(labels().isEmpty());
    hover(0);
    ASSERT_EQ(labels().size(), 1);
    QLabel *text = labels().first();
    EXPECT_EQ(text->text(), editor->segments()[0].text);
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Half a line's height puts the drag on the first line of the text, also when the text wraps.
    const int y = text->fontMetrics().height() / 2;
    QTest::mousePress(text, Qt::LeftButton, {}, QPoint(1, y));
    QTest::mouseMove(text, QPoint(text->width() - 1, y));
    QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(text->width() - 1, y));
    EXPECT_FALSE(text->selectedText().isEmpty()) << "a drag over the text selects nothing";
    // The check for an empty selection stands before this one because any text starts with an
    // empty string. The drag begins at the left edge, so what is selected has to be the beginning
    // of the text.
    EXPECT_TRUE(editor->segments()[0].text.startsWith(text->selectedText()));
    renderWidget(review, QStringLiteral("import-review-selected-text"));

    // Moving on to row 2 must leave one label only, now with that row's text.
    hover(2);
    ASSERT_EQ(labels().size(), 1);
    EXPECT_EQ(labels().first()->text(), editor->segments()[2].text);
    // Deleting a row above gives the label up, so no row shows its text twice.
    editor->deleteSegment(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(labels().isEmpty());
}

TEST_F(ImportViews, AReviewWithoutSegmentsOrSpeakersCannotUpload)
{
    ImportResult empty;
    auto editor = std::make_shared<ImportTranscriptEditorModel>(empty, QString());
    int uploads = 0;
    // Only the upload action is given; the other two stay empty functions and are not called in
    // this test.
    ImportTranscriptReviewView review(editor, {[&] { ++uploads; }, {}, {}});
    review.show();
    EXPECT_TRUE(speakerChipsOf(review).isEmpty());
    EXPECT_FALSE(review.findChild<QAbstractButton *>(QStringLiteral("importUpload"))->isEnabled());
    // A click on a disabled button has no effect in Qt, so the count shows that the button itself
    // stops the upload.
    review.findChild<QAbstractButton *>(QStringLiteral("importUpload"))->click();
    EXPECT_EQ(uploads, 0);
    EXPECT_TRUE(review.findChild<QLabel *>(QStringLiteral("importSegmentCount"))->text().contains(QLatin1Char('0')));
    // The menu is also built for a row that does not exist. Without speakers the entry for
    // reassigning is missing, which leaves two of the usual entries.
    auto context = review.contextMenu(0);
    ASSERT_EQ(context->actions().size(), 2); // the divider and delete
}

TEST_F(ImportViews, FileSelectionRefusesFoldersNamedLikeAudioAndNeedsAReadyEngine)
{
    QTemporaryDir dir;
    // The folder has an ending that passes for audio, so only a look at what the path really is
    // can refuse it. The capital letters in Meeting.MP3 show below that the ending is compared
    // without regard to case.
    QDir(dir.path()).mkdir(QStringLiteral("x.mp3"));
    QFile audio(dir.filePath(QStringLiteral("Meeting.MP3")));
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write("ID3");
    audio.close();
    QFile text(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();

    auto model = makeModel();
    QStringList handed;
    ImportFileSelectView view(*model, [&](const QString &path) { handed.append(path); });
    // Whisper without its model: refused, the footnote shows.
    model->setSelectedProvider(Provider::whisper);
    EXPECT_FALSE(view.isEngineReady());
    EXPECT_FALSE(view.handleDrop({QUrl::fromLocalFile(audio.fileName())}));
    EXPECT_FALSE(view.findChild<QAbstractButton *>(QStringLiteral("importBrowse"))->isEnabled());
    // The view is never shown in this test, so isVisible would be false; isVisibleTo asks whether
    // the footnote would show if its view did.
    EXPECT_TRUE(view.findChild<ImportModelStatusFootnote *>(QStringLiteral("footnote"))->isVisibleTo(&view));

    model->setSelectedProvider(Provider::systemSpeech);
    ASSERT_TRUE(view.isEngineReady());
    EXPECT_EQ(model->selectedLanguage(), ApiLang::en) << "a speech engine does not detect the language";
    // The result says that the drop was taken, not that its file was accepted: the folder, the
    // text file and the web address give true and still hand nothing over. Before the engine was
    // ready the result was false.
    EXPECT_TRUE(view.handleDrop({QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.mp3")))}));
    EXPECT_TRUE(view.handleDrop({QUrl::fromLocalFile(text.fileName()), QUrl::fromLocalFile(audio.fileName())}));
    EXPECT_TRUE(view.handleDrop({QUrl(QStringLiteral("https://example.com/a.mp3"))}));
    EXPECT_TRUE(handed.isEmpty()) << handed.join(u',').toStdString();
    // Only the first address of a drop counts. Text before audio handed nothing over above, and
    // audio before text hands over the audio here.
    EXPECT_TRUE(view.handleDrop({QUrl::fromLocalFile(audio.fileName()), QUrl::fromLocalFile(text.fileName())}));
    EXPECT_EQ(handed, QStringList{audio.fileName()});

    // The browse dialog offers the formats as MIME types and hands over one file.
    QStringList offered;
    // The replacement stands in for the real dialog: it records the offered types and answers with
    // the folder at once, so nothing waits for a user.
    view.runOpenDialog = [&](QWidget *, const QStringList &types) {
        offered = types;
        return dir.filePath(QStringLiteral("x.mp3"));
    };
    view.browseForFile();
    EXPECT_TRUE(offered.contains(QStringLiteral("audio/mpeg")));
    EXPECT_TRUE(offered.contains(QStringLiteral("video/quicktime")));
    EXPECT_EQ(handed.size(), 1) << "a folder chosen in the dialog is not handed over";
}

// The import's file dialog opens in the home folder, not in the program's working directory; once a
// file was chosen it opens where that file was, until that folder is gone.
TEST_F(ImportViews, TheFileDialogOpensAtHomeThenWhereTheLastFileWasChosen)
{
    QTemporaryDir dir;
    const QString meetings = dir.filePath(QStringLiteral("Meetings"));
    ASSERT_TRUE(QDir().mkpath(meetings));
    QFile audio(meetings + QStringLiteral("/Team sync.m4a"));
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write("m4a");
    audio.close();
    // If the program ran in the home folder, the test could not tell the two starting places
    // apart, so it stops here.
    ASSERT_NE(QDir::currentPath(), QDir::homePath());

    auto model = makeModel();
    model->setSelectedProvider(Provider::systemSpeech);
    QStringList handed;
    ImportFileSelectView view(*model, [&](const QString &path) { handed.append(path); });
    ASSERT_TRUE(view.isEngineReady());
    const auto browse = [&] { view.browseForFile(); };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        // The remembered folder is removed at the start of each pass. Otherwise the dark pass
        // would open where the light one chose its file and not at home.
        preferences.removeValue(FileDialogFolder::preferenceKey);
        handed.clear();
        const auto look = [&](QFileDialog &dialog) {
            dialog.resize(720, 440);
            QCoreApplication::processEvents();
            renderWidget(dialog, QStringLiteral("import-file-dialog-%1").arg(dark ? "dark" : "light"));
        };
        // The helper runs the browse action, lets look draw the open dialog and then answers it
        // with the file. It also reports the folder in which the dialog opened.
        FileDialogAnswer first = answerFileDialog(browse, audio.fileName(), look);
        ASSERT_TRUE(first.answered);
        EXPECT_EQ(first.openedIn, QDir(QDir::homePath()).absolutePath());
        EXPECT_EQ(handed, QStringList{audio.fileName()});

        // An empty answer stands for cancelling. It must leave both the list of files handed over
        // and the remembered folder as they were.
        FileDialogAnswer second = answerFileDialog(browse, {});
        EXPECT_EQ(second.openedIn, QDir(meetings).absolutePath()) << "where the last file was chosen";
        EXPECT_EQ(handed.size(), 1) << "a cancelled dialog hands nothing over";

        // The folder is gone: home again.
        ASSERT_TRUE(QDir(meetings).removeRecursively());
        EXPECT_EQ(answerFileDialog(browse, {}).openedIn, QDir(QDir::homePath()).absolutePath());
        // The folder and the file are made again for the next pass, which has to choose the same
        // path. The file may be empty, as only its name and its being a file matter here.
        ASSERT_TRUE(QDir().mkpath(meetings));
        ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
        audio.close();
    }
}

// A file dragged over the drop zone eases its icon, fill and border to the accent and back.
TEST_F(ImportViews, TheDropZoneEasesToItsDragLook)
{
    auto model = makeModel();
    model->setSelectedProvider(Provider::systemSpeech);
    ImportFileSelectView view(*model, {});
    paintHost(view);
    view.resize(780, 640);
    view.show();
    ASSERT_TRUE(view.isEngineReady());
    auto *zone = view.findChild<QWidget *>(QStringLiteral("importDropZone"));
    ASSERT_NE(zone, nullptr);
    // The zone's fill a little inside its border, away from its icon and texts.
    const auto fill = [&] { return renderedImage(*zone).pixelColor(6, zone->height() / 2); };
    const QColor rest = fill();
    QMimeData data;
    // The file does not exist; the drag's look depends on the address and its ending alone at this
    // point.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/Team sync.m4a"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The event goes to the whole view and not to the zone, so it is the view that takes the drag
    // and passes the look on.
    QCoreApplication::sendEvent(&view, &enter);
    ASSERT_TRUE(view.isDragOver());
    EXPECT_EQ(fill(), rest) << "the look changes over 0.15 s, not at once";
    scheduler.advance(0.075);
    // The colours at rest, halfway and at the end are compared with one another, so the test holds
    // for any accent colour.
    const QColor half = fill();
    scheduler.advance(0.08);
    const QColor over = fill();
    EXPECT_NE(half, rest) << "half way";
    EXPECT_NE(half, over) << "half way";
    EXPECT_NE(over, rest);
    renderWidget(*zone, QStringLiteral("import-drop-zone-drag-over"));

    QDragLeaveEvent leave;
    // Leaving starts the way back from the full look. 0.16 s later the 0.15 s are over and the
    // fill must equal the resting colour exactly.
    QCoreApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.isDragOver());
    EXPECT_EQ(fill(), over) << "going back eases too";
    scheduler.advance(0.16);
    EXPECT_EQ(fill(), rest);
}

// The transcribing percentage rolls to each new value: the new number comes up from below as the
// old one goes up and out, both fading, over 0.3 s; under reduced motion, and for the first
// number, it is there at once.
TEST_F(ImportViews, ThePercentageRollsToItsNewValue)
{
    // The guard gives the provider back however the test ends, so the reduced setting does not
    // reach other tests.
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    // A new label that has not rolled draws the reference. It has the same font, colour and size
    // as the label under test, so the pictures can be compared pixel by pixel.
    const auto still = [](const QString &text) {
        ImportUI::RollingText label(text, appFont(10, QFont::Medium), ImportUI::token(ColorToken::accent));
        label.resize(40, 16);
        return renderedImage(label);
    };
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        // The label starts with no text, so the first number has nothing to roll away and stands
        // at once, even with motion on.
        ImportUI::RollingText percent(QString(), appFont(10, QFont::Medium), ImportUI::token(ColorToken::accent));
        percent.resize(40, 16);
        percent.show();
        percent.setRolledText(QStringLiteral("41%"));
        EXPECT_EQ(percent.roll(), 1.0) << "the first number is there at once";
        percent.setRolledText(QStringLiteral("42%"));
        // The text is the new one from the first moment, while the picture still shows the old
        // one. Code that reads the label must not wait for the roll.
        EXPECT_EQ(percent.text(), QStringLiteral("42%"));
        if (!reduced) {
            EXPECT_EQ(percent.roll(), 0.0) << "the roll starts from the old number";
            EXPECT_EQ(renderedImage(percent), still(QStringLiteral("41%"))) << "at its start the old number stands";
            scheduler.advance(ImportUI::RollingText::rollSeconds / 2);
            EXPECT_GT(percent.roll(), 0.0);
            EXPECT_LT(percent.roll(), 1.0);
            const QImage partWay = renderWidget(percent, QStringLiteral("import-percent-rolling"));
            EXPECT_NE(partWay, still(QStringLiteral("41%"))) << "half-way the old number is going";
            EXPECT_NE(partWay, still(QStringLiteral("42%"))) << "half-way the new number is not in yet";
            // Half the roll is already over, so a whole further length carries it well past its
            // end.
            scheduler.advance(ImportUI::RollingText::rollSeconds);
        }
        EXPECT_EQ(percent.roll(), 1.0);
        EXPECT_EQ(renderedImage(percent), still(QStringLiteral("42%"))) << "at the end the new number stands";
    }
}

TEST_F(ImportViews, ProcessingCardClockAndCancel)
{
    AudioFileImporter importer;
    int cancels = 0;
    ImportProcessingView view(QStringLiteral("Weekly sync"), [&] { ++cancels; }, importer);
    view.resize(600, 600);
    view.show();
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("importElapsed"))->text(), QStringLiteral("0:00 elapsed"));
    // Moving the clock alone does not change the label. The view reads the clock in tick, and 75.4
    // s are then written as 1:15 with the fraction cut off.
    clock.advance(75.4);
    scheduler.advance(0);
    view.tick();
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("importElapsed"))->text(), QStringLiteral("1:15 elapsed"));
    // The importer has not been started, so its state gives the first stage as pending and no
    // progress value, and the bar stays away.
    EXPECT_EQ(view.status(ImportOptions::Stage::preparing), StageStatus::pending);
    EXPECT_FALSE(view.findChild<QWidget *>(QStringLiteral("importProcessingBar"))->isVisibleTo(&view));
    // Hiding and showing the view itself counts as a new appearance, so the time starts again from
    // zero.
    view.hide();
    view.show();
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("importElapsed"))->text(), QStringLiteral("0:00 elapsed"));
    // The view reports each click and does not disable the button after the first, so the receiver
    // has to cope with a second cancel.
    view.findChild<QAbstractButton *>(QStringLiteral("importProcessingCancel"))->click();
    view.findChild<QAbstractButton *>(QStringLiteral("importProcessingCancel"))->click();
    EXPECT_EQ(cancels, 2);
}

// The elapsed time of a processing counts on while its window is minimised and restored: only a
// new appearance of the card starts it again.
TEST_F(ImportViews, ProcessingClockGoesOnAcrossAMinimisedWindow)
{
    AudioFileImporter importer;
    QWidget window;
    // Layout and view belong to the window and go with it. The importer is declared before the
    // window, so it is still there when the view is destroyed.
    auto *layout = new QVBoxLayout(&window);
    auto *view = new ImportProcessingView(QStringLiteral("Weekly sync"), [] {}, importer, &window);
    layout->addWidget(view);
    window.resize(600, 600);
    window.show();
    const auto elapsed = [&] { return view->findChild<QLabel *>(QStringLiteral("importElapsed"))->text(); };
    clock.advance(75.4);
    scheduler.advance(0);
    view->tick();
    ASSERT_EQ(elapsed(), QStringLiteral("1:15 elapsed"));

    window.setWindowState(Qt::WindowMinimized);
    clock.advance(10);
    window.setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(view->isVisible()) << "the restored window shows the card again";
    // 75.4 s and 10 s make 85.4 s, shown as 1:25. No tick is called after the restore, so the
    // label has to be brought up to date by the window's return.
    EXPECT_EQ(elapsed(), QStringLiteral("1:25 elapsed")) << "the minimised time counts; the clock does not start again";
}

TEST_F(ImportViews, RenderingsOfEachStepThePillAndTheBanners)
{
    for (bool dark : {false, true}) {
        setDark(dark);
        auto model = makeModel();
        // Whisper has no model here, so the first pictures show the step with its download
        // footnote and a browse button that cannot be used.
        model->setSelectedProvider(Provider::whisper);
        {
            ImportView window(model, {});
            render(window, QStringLiteral("select-file-model-missing"), dark, QSize(780, 640));
            // The message contains markup characters, so the picture shows whether they are drawn
            // as plain text.
            model->setErrorMessage(QStringLiteral("The file could not be read. <b>Choose</b> another & try again."));
            EXPECT_TRUE(window.findChild<QWidget *>(QStringLiteral("importErrorBanner"))->isVisibleTo(&window));
            render(window, QStringLiteral("select-file-error"), dark, QSize(780, 640));
            model->setErrorMessage(std::nullopt);
            // In the first step the window can be closed but not minimised, as no import is
            // running that could go on in the background.
            EXPECT_TRUE(window.findChild<QWidget *>(QStringLiteral("importClose"))->isVisibleTo(&window));
            EXPECT_FALSE(window.findChild<QWidget *>(QStringLiteral("importMinimize"))->isVisibleTo(&window));
        }
        model->setSelectedProvider(Provider::systemSpeech);
        {
            ImportFileSelectView select(*model, {});
            render(select, QStringLiteral("select-file-ready"), dark, QSize(780, 600));
        }
        {
            AudioFileImporter importer;
            ImportProcessingView processing(QStringLiteral("Weekly sync"), {}, importer);
            render(processing, QStringLiteral("processing"), dark, QSize(780, 600));
        }
        {
            auto editor = std::make_shared<ImportTranscriptEditorModel>(sampleResult(12), QStringLiteral("Launch plan"));
            // An identifier that no speaker has puts a chip in the colour for unlisted speakers
            // into the picture.
            editor->reassignSegment(3, QStringLiteral("ghost"));
            ImportTranscriptReviewView review(editor, {});
            paintHost(review);
            review.resize(780, 600);
            review.show();
            QCoreApplication::processEvents();
            // The rename and the copied notice are both started before the picture, so that one
            // rendering covers the name field and the notice as well.
            review.startRenaming(QStringLiteral("S2"));
            review.copy();
            const QImage image = render(review, QStringLiteral("review"), dark, QSize(780, 600));
            EXPECT_NE(image.pixelColor(390, 300), QColor(Qt::magenta));
            // The speakers' chips, each in its speaker's colour on a tint of it, read in both looks.
            review.show();
            QCoreApplication::processEvents();
            const QImage shown = renderedImage(review);
            EXPECT_TRUE(unreadableTexts(review, shown).empty())
                    << "import-review" << (dark ? "-dark" : "-light") << ".png:" << describe(unreadableTexts(review, shown));
        }
        {
            // The model has no upload progress yet, so the bar stays hidden even in the audio
            // stage. The pill keeps to the same rule and shows no number at zero.
            ImportUploadingView uploading([] { return Upload::audio; }, *model);
            render(uploading, QStringLiteral("uploading"), dark, QSize(780, 600));
            EXPECT_FALSE(uploading.findChild<QWidget *>(QStringLiteral("importUploadProgress"))->isVisibleTo(&uploading));
        }
        {
            ImportDropSheet sheet(QStringLiteral("/tmp/A very long file name of a meeting recording that goes on.m4a"), model, {});
            // The sheet sets its own height from its content, and only the width is fixed, so the
            // long file name has to fit into 520.
            render(sheet, QStringLiteral("drop-sheet"), dark, QSize(520, sheet.sizeHint().height()));
        }
        {
            QWidget host;
            host.resize(300, 60);
            ImportBackgroundPill pill(model, {}, &host);
            auto *content = pill.findChild<ImportPillContent *>();
            ASSERT_NE(content, nullptr);
            // The text and the number are set directly, since the model is still at its first step
            // and would give no percentage. The size is adjusted afterwards, because it depends on
            // them.
            content->set(importText(QStringLiteral("import.toast.transcribing")), 42);
            pill.adjustSize();
            pill.move(16, 14);
            render(host, QStringLiteral("pill"), dark, QSize(300, 60));
            auto *percent = content->findChild<QLabel *>(QStringLiteral("importPillPercent"));
            ASSERT_NE(percent, nullptr);
            EXPECT_TRUE(percent->isVisibleTo(content));
            EXPECT_EQ(percent->text(), QStringLiteral("42%"));
        }
        {
            QWidget host;
            paintHost(host);
            host.resize(1100, 720);
            // The scheduler is not advanced, so the picture shows the card at the start of its
            // flight.
            ImportMinimizeFlight flight(ImportMinimizeFlight::defaultTarget(QSizeF(1100, 720)), {}, &host);
            render(host, QStringLiteral("flight-start"), dark, QSize(1100, 720));
        }
    }
}

// Each step of the import as a screen reader reads it: every control named by what it does (the
// pickers by what they choose, the speakers' chips by their speakers), none by a symbol's name.
TEST_F(ImportViews, EveryControlOfEachStepHasAName)
{
    // This comes before any step is built, so that the controls made below can take their names
    // from their help texts.
    NSAccessibility::nameControlsByTheirHelp();
    auto model = makeModel();
    model->setSelectedProvider(Provider::systemSpeech);
    // The step must be shown and its events run before the search, as controls may be built or
    // shown only then. The found ones are listed one to a line in the failure message.
    const auto check = [](QWidget &step, const char *name) {
        step.resize(780, 600);
        step.show();
        QCoreApplication::processEvents();
        const QStringList found = unnamedOrFalseControls(step);
        EXPECT_TRUE(found.isEmpty()) << name << ":\n" << found.join(u'\n').toStdString();
    };
    {
        ImportView window(model, {});
        check(window, "the file's choice");
    }
    {
        AudioFileImporter importer;
        ImportProcessingView processing(QStringLiteral("Weekly sync"), {}, importer);
        check(processing, "the processing");
    }
    {
        auto editor = std::make_shared<ImportTranscriptEditorModel>(sampleResult(), QStringLiteral("Launch plan"));
        ImportTranscriptReviewView review(editor, {[] {}, [] {}, [] {}});
        check(review, "the review");
        // The same review is checked a second time because the rename puts a field where a chip
        // was, and that field needs a name too.
        review.startRenaming(QStringLiteral("S2"));
        check(review, "the review, a speaker being renamed");
    }
    {
        // The model still uses systemSpeech, so the sheet is checked with an engine that is ready.
        // The file does not have to exist for that.
        ImportDropSheet sheet(QStringLiteral("/tmp/Team sync.m4a"), model, {});
        check(sheet, "the dropped file's sheet");
    }
}
