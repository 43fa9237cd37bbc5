// An import whose upload may wait for a recording's finalize step, as the recordings model sees it:
// the model tells the waiting imports when a recording has ended, without knowing the import flow.
#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace murvane {

class ImportFinalizeWaiter
{
public:
    virtual ~ImportFinalizeWaiter() = default;

    // Completes the import when its upload waits for this recording's finalize step.
    virtual void resolveIfWaitingOnFinalize(const QString &recordingId, const std::optional<QString> &title) = 0;

    // The imports that may wait, in this order: the one going on in the background, then the one
    // whose upload waits for its finalize step (one flow may be both, and is then told twice).
    static QList<std::shared_ptr<ImportFinalizeWaiter>> waiting();
};

} // namespace murvane
