// What the recordings model needs of an audio-file import flow: being told that a recording reached
// an end state on the server. The import flow itself implements it; the shared global view model
// keeps the one running in the background, and the flow whose upload runs names itself here.
#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace murvane {

class ImportViewModel
{
public:
    virtual ~ImportViewModel() = default;

    // The recording's processing ended (finished, failed or its transcript skipped). The flow
    // completes its import only when it was waiting for this recording's finalize step.
    virtual void resolveIfWaitingOnFinalize(const QString &recordingId, const std::optional<QString> &title) = 0;

    // The import flow whose upload is running, held weakly: empty once that flow is released.
    static std::shared_ptr<ImportViewModel> currentUpload();
    static void setCurrentUpload(const std::shared_ptr<ImportViewModel> &flow);
};

} // namespace murvane
