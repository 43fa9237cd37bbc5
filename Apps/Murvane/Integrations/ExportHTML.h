// A recording's AI notes as a self-contained HTML document for an e-mail body. Every text from the
// backend is escaped, links are written only when they are http(s) and colours only when they are
// a colour name or "#RRGGBB", so no backend text can add markup or make the mail load anything.
#pragma once

#include "Murvane/Recordings/RecordingUIModel.h"

#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"

#include <QString>

namespace murvane::MurvaneModelsUI {

QString htmlDocument(const Recording &recording);
QString html(const Authorized::MurvaneAnalysis::Block &block, const Analysis::Speakers &speakers, int depth);

} // namespace murvane::MurvaneModelsUI

namespace murvane::Authorized {
QString segmentHTML(const MurvaneAnalysis::RichTextSegment &segment);
QString joinedHTML(const QList<MurvaneAnalysis::RichTextSegment> &segments);
// The colour as a style value: "red", "blue" or "green" (any case) lower-cased, or "#rrggbb";
// nothing for any other value.
std::optional<QString> cssAnnotationColor(const QString &value);
} // namespace murvane::Authorized

namespace murvane::String {
// "&", "<", ">" and the double quote as character references (single quotes stay).
QString htmlEscaped(const QString &text);
} // namespace murvane::String
