// The card in which the user sets the options of a new summary: language, length, meeting type,
// template and, when several are offered, the AI engine. Its submit hands the choices on; it calls
// nothing itself.
#pragma once

#include "Murvane/RecordingDetail/DetailSheet.h"

#include "MurvaneAPI/ApiLang.h"
#include "MurvaneAPI/Authorized/AuthorizedTemplates.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;

namespace murvane::MurvaneModelsUI {
class Recording;
}
namespace murvane::Recordings {
class Model;
}

namespace murvane::RecordingDetail {

// "default" in `templateId` is the no-template entry.
struct RedoSelection
{
    QString language;
    Authorized::SummaryLength length = Authorized::SummaryLength::medium;
    Authorized::TemplateKind meetingType = Authorized::TemplateKind::default_;
    QString templateId;
    Authorized::AIEngine engine = Authorized::AIEngine::openai;
    friend bool operator==(const RedoSelection &, const RedoSelection &) = default;
};

struct RedoSubmission
{
    QString language;
    QString summaryLength;
    QString summaryType;
    // Absent for the no-template entry and for a template listed without an identifier.
    std::optional<QString> templateId;
    Authorized::AIEngine engine = Authorized::AIEngine::openai;
    friend bool operator==(const RedoSubmission &, const RedoSubmission &) = default;
};

inline const QString kNoTemplateId = QStringLiteral("default");

QList<ApiLang> redoLanguages();
RedoSelection redoInitialValues(const MurvaneModelsUI::Recording &recording,
                                const QList<Authorized::AIEngine> &engines);
// The engine a newly chosen template brings; none keeps the current engine.
std::optional<Authorized::AIEngine> engineOfTemplate(const QList<Authorized::Template> &templates,
                                                     const QString &templateId);
RedoSubmission redoSubmission(const RedoSelection &selection);

class RedoOptionsView : public QWidget
{
    Q_OBJECT
public:
    RedoOptionsView(const MurvaneModelsUI::Recording &recording, QList<Authorized::Template> templates,
                    std::function<void(const RedoSubmission &)> onSubmit, QWidget *parent = nullptr);
    // The engines offered are the supported providers; tests give their own.
    RedoOptionsView(const MurvaneModelsUI::Recording &recording, QList<Authorized::Template> templates,
                    QList<Authorized::AIEngine> engines, std::function<void(const RedoSubmission &)> onSubmit,
                    QWidget *parent = nullptr);

    const RedoSelection &selection() const { return m_selection; }
    bool hasEngineRow() const { return m_engines.size() >= 2; }
    void selectTemplate(const QString &templateId);
    void submit();

private:
    void build();

    QList<Authorized::Template> m_templates;
    QList<Authorized::AIEngine> m_engines;
    std::function<void(const RedoSubmission &)> m_onSubmit;
    RedoSelection m_selection;
    QComboBox *m_templateBox = nullptr;
    QComboBox *m_engineBox = nullptr;
};

// The card as the summary tab asks for it ("redoNote").
DetailSheetRequest redoOptionsRequest(const MurvaneModelsUI::Recording *recording,
                                      std::function<QList<Authorized::Template>()> templates,
                                      std::function<void(const RedoSubmission &)> onSubmit,
                                      std::function<void()> dismiss);

} // namespace murvane::RecordingDetail
