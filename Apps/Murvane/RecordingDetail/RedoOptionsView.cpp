/*
 * Builds the form for running a recording's summary again and turns its choices into a submission.
 * redoInitialValues() fills m_selection from the recording's last analysis, build() shows those
 * values in combo boxes, and each box writes the user's picks back into m_selection. Submitting
 * reads m_selection rather than the boxes, so the two have to be kept in step by the handlers. The
 * template is the one choice that affects another: selectTemplate() can also change the engine.
 * redoOptionsRequest() wraps the form for a sheet and delays building it until the sheet asks for
 * its content.
 */
#include "Murvane/RecordingDetail/RedoOptionsView.h"

#include "Murvane/Library/TemplateKindDisplay.h"
#include "Murvane/RecordingDetail/DetailTexts.h"
#include "Murvane/Recordings/AnalysisUIModel.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneUI/FontStore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace murvane::RecordingDetail {

namespace RedoOptionsViewFile {

// Upper-cases the first character of each space-separated word and lower-cases the rest:
// "brazilian PORTUGUESE" becomes "Brazilian Portuguese". Only spaces separate words, so
// "serbo-CROATIAN" becomes "Serbo-croatian".
QString capitalisedWords(const QString &text)
{
    QStringList words = text.split(u' ');
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(u' ');
}

// The switch has no default, so a compiler that checks enum switches can point out a length added
// later; until it gets a case, such a length shows as an empty label.
QString lengthText(Authorized::SummaryLength length)
{
    switch (length) {
    case Authorized::SummaryLength::short_: return QStringLiteral("🌱 Only highlights");
    case Authorized::SummaryLength::medium: return QStringLiteral("🌿 Detailed Summary");
    case Authorized::SummaryLength::long_: return QStringLiteral("🌳 Full Breakdown");
    }
    return {};
}

QString engineText(Authorized::AIEngine engine)
{
    switch (engine) {
    case Authorized::AIEngine::openai: return QStringLiteral("OpenAI");
    case Authorized::AIEngine::gemini: return QStringLiteral("Gemini");
    case Authorized::AIEngine::claude: return QStringLiteral("Claude");
    case Authorized::AIEngine::perplexity: return QStringLiteral("Perplexity");
    }
    return {};
}

// A one-pixel line that looks up its colour on each paint instead of storing it.
class Divider final : public QWidget
{
public:
    explicit Divider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), paletteColor(ColorToken::border, 0.5));
    }
};

// Draws a 12-pixel symbol in a 16-pixel square, leaving 2 pixels on each side, so the row labels
// line up whatever the symbol's shape.
class RowSymbol final : public QWidget
{
public:
    RowSymbol(QString symbol, QWidget *parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
    {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::draw(painter, m_symbol, QRectF(2, 2, 12, 12), paletteColor(ColorToken::textMuted));
    }

private:
    QString m_symbol;
};

} // namespace RedoOptionsViewFile

// Both the language box and the starting language use this list, so the unknown case is neither
// offered nor preselected.
QList<ApiLang> redoLanguages()
{
    QList<ApiLang> languages = allCases<ApiLang>();
    languages.removeAll(ApiLang::unknown);
    return languages;
}

// Each field falls back on its own when there is no analysis or the analysis lacks that value, so
// a partly filled analysis still contributes what it has.
RedoSelection redoInitialValues(const MurvaneModelsUI::Recording &recording, const QList<Authorized::AIEngine> &engines)
{
    const QList<ApiLang> languages = redoLanguages();
    RedoSelection selection;
    selection.language = languages.isEmpty() ? QStringLiteral("en") : murvane::rawValue(languages.first());
    MurvaneModelsUI::Analysis *analysis = recording.analysis();
    if (analysis && analysis->language()) {
        // The analysis language is taken only if it is among the offered ones; otherwise the first
        // offered language set above stays.
        for (ApiLang lang : languages) {
            if (murvane::rawValue(lang) == *analysis->language())
                selection.language = *analysis->language();
        }
    }
    selection.length = analysis && analysis->length() ? *analysis->length() : Authorized::SummaryLength::medium;
    selection.meetingType
            = analysis && analysis->summaryKind() ? *analysis->summaryKind() : Authorized::TemplateKind::default_;
    selection.templateId = recording.templateId().value_or(kNoTemplateId);
    // The engine used last time wins over the offered list. Only without one does the first
    // offered engine apply, and OpenAI when the list is empty.
    if (analysis && analysis->engine())
        selection.engine = *analysis->engine();
    else
        selection.engine = engines.isEmpty() ? Authorized::AIEngine(Authorized::AIEngine::openai) : engines.first();
    return selection;
}

// An empty result means either that no template has this identifier or that the matching one names
// no engine; callers treat both alike. Templates without an identifier are never matched.
std::optional<Authorized::AIEngine> engineOfTemplate(const QList<Authorized::Template> &templates,
                                                     const QString &templateId)
{
    for (const Authorized::Template &candidate : templates) {
        if (candidate.id && *candidate.id == templateId)
            return candidate.engine;
    }
    return std::nullopt;
}

// Converts the typed length and meeting type to their raw values; the language is already held as
// one. With kNoTemplateId selected, submission.templateId is left as it was default-constructed.
RedoSubmission redoSubmission(const RedoSelection &selection)
{
    RedoSubmission submission;
    submission.language = selection.language;
    submission.summaryLength = murvane::rawValue(selection.length);
    submission.summaryType = murvane::rawValue(selection.meetingType);
    // A template listed without an identifier would send an empty "templateId": it counts as none.
    if (selection.templateId != kNoTemplateId && !selection.templateId.isEmpty())
        submission.templateId = selection.templateId;
    submission.engine = selection.engine;
    return submission;
}

// Offers the engines the client settings list as supported; the other constructor takes the list
// from the caller.
RedoOptionsView::RedoOptionsView(const MurvaneModelsUI::Recording &recording, QList<Authorized::Template> templates,
                                 std::function<void(const RedoSubmission &)> onSubmit, QWidget *parent)
    : RedoOptionsView(recording, std::move(templates), ClientSettings::supportedAIProviders(), std::move(onSubmit),
                      parent)
{
}

// The engines parameter has been moved from by the time m_selection is set, so the member
// m_engines is read instead. That requires m_engines to be declared before m_selection in the
// class. The recording is read only here, so later changes to it do not reach an open form.
RedoOptionsView::RedoOptionsView(const MurvaneModelsUI::Recording &recording, QList<Authorized::Template> templates,
                                 QList<Authorized::AIEngine> engines,
                                 std::function<void(const RedoSubmission &)> onSubmit, QWidget *parent)
    : QWidget(parent)
    , m_templates(std::move(templates))
    , m_engines(std::move(engines))
    , m_onSubmit(std::move(onSubmit))
    , m_selection(redoInitialValues(recording, m_engines))
{
    setObjectName(QStringLiteral("redoOptions"));
    build();
}

void RedoOptionsView::build()
{
    using namespace RedoOptionsViewFile;
    setFixedWidth(340);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *heading = new QWidget(this);
    auto *headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(16, 16, 16, 12);
    headingLayout->setSpacing(4);
    headingLayout->addWidget(new TokenLabel(detailText(QStringLiteral("recording.redo.title")), ColorToken::text,
                                            appFont(13, QFont::DemiBold), heading));
    auto *subtitle = new TokenLabel(detailText(QStringLiteral("recording.redo.subtitle")), ColorToken::textMuted,
                                    appFont(11, QFont::Normal), heading);
    subtitle->setWordWrap(true);
    headingLayout->addWidget(subtitle);
    layout->addWidget(heading);
    layout->addWidget(new Divider(this));

    auto *rows = new QWidget(this);
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 8, 0, 8);
    rowsLayout->setSpacing(2);
    // Adds a row with symbol, label and an empty combo box, and returns the box. The caller fills
    // it, selects the current value and only then connects it, and that order matters: adding the
    // first item to an empty QComboBox makes it current and emits currentIndexChanged. Connected
    // earlier, the handler would overwrite the starting value in m_selection with the first item.
    const auto addRow = [rows, rowsLayout](const QString &labelKey, const QString &symbol, const QString &name) {
        auto *row = new QWidget(rows);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(16, 6, 16, 6);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(new RowSymbol(symbol, row));
        rowLayout->addWidget(new TokenLabel(detailText(labelKey), ColorToken::text, appFont(12, QFont::Normal), row));
        rowLayout->addStretch(1);
        auto *box = new QComboBox(row);
        box->setObjectName(name);
        box->setFont(appFont(12, QFont::Normal));
        rowLayout->addWidget(box);
        rowsLayout->addWidget(row);
        return box;
    };

    QComboBox *language = addRow(QStringLiteral("recording.redo.language"), QStringLiteral("globe"),
                                 QStringLiteral("redoLanguage"));
    for (ApiLang lang : redoLanguages())
        language->addItem(emoji(lang) + u' ' + capitalisedWords(title(lang)), murvane::rawValue(lang));
    // findData() gives -1 when nothing matches, and index -1 would leave the box blank; the max
    // turns it into the first entry.
    language->setCurrentIndex(std::max(0, language->findData(m_selection.language)));
    connect(language, &QComboBox::currentIndexChanged, this,
            [this, language] { m_selection.language = language->currentData().toString(); });

    QComboBox *length = addRow(QStringLiteral("recording.redo.length"), QStringLiteral("text.alignleft"),
                               QStringLiteral("redoLength"));
    // The enum is stored as an int in the item data, so findData() compares plain numbers and the
    // handler casts back to the same enum. The meeting type row works the same way.
    for (Authorized::SummaryLength value : allCases<Authorized::SummaryLength>())
        length->addItem(lengthText(value), int(value));
    length->setCurrentIndex(std::max(0, length->findData(int(m_selection.length))));
    connect(length, &QComboBox::currentIndexChanged, this,
            [this, length] { m_selection.length = Authorized::SummaryLength(length->currentData().toInt()); });

    QComboBox *kind = addRow(QStringLiteral("recording.redo.meeting_type"), QStringLiteral("person.2"),
                             QStringLiteral("redoMeetingType"));
    for (Authorized::TemplateKind value : allCases<Authorized::TemplateKind>())
        kind->addItem(TemplateKindDisplay::emoji(value) + u' ' + TemplateKindDisplay::title(value), int(value));
    kind->setCurrentIndex(std::max(0, kind->findData(int(m_selection.meetingType))));
    connect(kind, &QComboBox::currentIndexChanged, this,
            [this, kind] { m_selection.meetingType = Authorized::TemplateKind(kind->currentData().toInt()); });

    m_templateBox = addRow(QStringLiteral("recording.redo.template"), QStringLiteral("doc.text"),
                           QStringLiteral("redoTemplate"));
    // The entry for no template comes first, so index 0, the fallback used below, means the
    // default.
    m_templateBox->addItem(detailText(QStringLiteral("recording.redo.template.default")), kNoTemplateId);
    for (const Authorized::Template &entry : m_templates)
        m_templateBox->addItem(entry.name, entry.id.value_or(QString()));
    m_templateBox->setCurrentIndex(std::max(0, m_templateBox->findData(m_selection.templateId)));
    // Goes through selectTemplate() instead of writing m_selection directly, because a template
    // may bring its own engine.
    connect(m_templateBox, &QComboBox::currentIndexChanged, this,
            [this] { selectTemplate(m_templateBox->currentData().toString()); });

    // Without this row the engine in m_selection is still submitted, and a template can still
    // change it; selectTemplate() therefore checks m_engineBox before using it.
    if (hasEngineRow()) {
        m_engineBox = addRow(QStringLiteral("recording.redo.ai_model"), QStringLiteral("cpu"),
                             QStringLiteral("redoEngine"));
        for (Authorized::AIEngine engine : m_engines)
            m_engineBox->addItem(engineText(engine), engine.rawValue());
        m_engineBox->setCurrentIndex(std::max(0, m_engineBox->findData(m_selection.engine.rawValue())));
        // The item data holds the engine's raw string. If it does not convert back to an engine,
        // the previous choice is kept.
        connect(m_engineBox, &QComboBox::currentIndexChanged, this, [this] {
            if (const auto engine = Authorized::AIEngine::fromRaw(m_engineBox->currentData().toString()))
                m_selection.engine = *engine;
        });
    }
    layout->addWidget(rows);
    layout->addWidget(new Divider(this));

    auto *footer = new QWidget(this);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(16, 12, 16, 12);
    footerLayout->addStretch(1);
    // QPushButton reads a single & as a shortcut marker and hides it, so each one is doubled:
    // "Q&A" has to be passed as "Q&&A" to show as written.
    auto *submitButton = new QPushButton(
            detailText(QStringLiteral("recording.redo.submit")).replace(u'&', QStringLiteral("&&")), footer);
    submitButton->setObjectName(QStringLiteral("redoSubmit"));
    submitButton->setFont(appFont(13, QFont::Medium));
    submitButton->setCursor(Qt::PointingHandCursor);
    // HexArgb writes the colour as #AARRGGBB, so a translucent palette colour keeps its alpha in
    // the style sheet.
    submitButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                                               " border-radius: 15px; padding: 7px 16px; }")
                                        .arg(paletteColor(ColorToken::text).name(QColor::HexArgb),
                                             paletteColor(ColorToken::surface).name(QColor::HexArgb)));
    connect(submitButton, &QPushButton::clicked, this, &RedoOptionsView::submit);
    footerLayout->addWidget(submitButton);
    layout->addWidget(footer);
}

// Serves both a pick in the box and a direct call. After a pick the box already shows the
// identifier, so the first block is skipped; after a direct call the box is moved to match.
void RedoOptionsView::selectTemplate(const QString &templateId)
{
    m_selection.templateId = templateId;
    if (m_templateBox && m_templateBox->currentData().toString() != templateId) {
        // Without the blocker, moving the box would emit currentIndexChanged and enter this method
        // a second time.
        const QSignalBlocker blocker(m_templateBox);
        m_templateBox->setCurrentIndex(std::max(0, m_templateBox->findData(templateId)));
    }
    // A template that names an engine moves the engine along, even one that is not offered.
    if (const std::optional<Authorized::AIEngine> engine = engineOfTemplate(m_templates, templateId)) {
        m_selection.engine = *engine;
        if (m_engineBox) {
            // The engine is already stored in m_selection, so the box only has to show it and its
            // handler need not run.
            const QSignalBlocker blocker(m_engineBox);
            const int index = m_engineBox->findData(engine->rawValue());
            if (index >= 0)
                m_engineBox->setCurrentIndex(index);
        }
    }
}

// Sends a submission built from the choices at this moment. The form does not close itself; that
// is left to the receiver.
void RedoOptionsView::submit()
{
    if (m_onSubmit)
        m_onSubmit(redoSubmission(m_selection));
}

// The content function may run long after this call, so it holds the recording through a QPointer
// and returns nullptr if the recording is gone by then, or was null from the start. The callbacks
// are captured by copy and not moved out, so the function can run more than once.
DetailSheetRequest redoOptionsRequest(const MurvaneModelsUI::Recording *recording,
                                      std::function<QList<Authorized::Template>()> templates,
                                      std::function<void(const RedoSubmission &)> onSubmit,
                                      std::function<void()> dismiss)
{
    QPointer<const MurvaneModelsUI::Recording> guard(recording);
    return {QStringLiteral("redoNote"),
            [guard, templates, onSubmit](QWidget *parent) -> QWidget * {
                if (!guard)
                    return nullptr;
                // The templates are fetched when the form is built, not when the request is made,
                // so the list is the one current at opening. With no provider the box offers only
                // the default entry.
                return new RedoOptionsView(*guard, templates ? templates() : QList<Authorized::Template>{}, onSubmit,
                                           parent);
            },
            std::move(dismiss)};
}

} // namespace murvane::RecordingDetail
