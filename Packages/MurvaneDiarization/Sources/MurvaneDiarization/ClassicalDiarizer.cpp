// Our classical diarizer behind the toolkit interface.
#include "MurvaneDiarization/OfflineDiarizer.h"

#include "MurvaneLog/MurvaneError.h"

namespace murvane {

std::vector<RawDiarizationSegment> ClassicalDiarizerToolkit::run(const OfflineDiarizerConfig &config,
                                                                 const OfflineDiarizerModels &models,
                                                                 const QString &audioFilePath,
                                                                 const CancellationFlag &cancellation)
{
    Q_UNUSED(config)
    Q_UNUSED(models)
    Q_UNUSED(audioFilePath)
    Q_UNUSED(cancellation)
    throw CommonError("The diarizer is not built yet", {.domain = Log::Domain::recording});
}

} // namespace murvane
