#include "Murvane/Import/ImportViewModel.h"

namespace murvane {

namespace {
// GUI thread only, as every import flow.
std::weak_ptr<ImportViewModel> &importCurrentUploadSlot()
{
    static std::weak_ptr<ImportViewModel> slot;
    return slot;
}
} // namespace

std::shared_ptr<ImportViewModel> ImportViewModel::currentUpload()
{
    return importCurrentUploadSlot().lock();
}

void ImportViewModel::setCurrentUpload(const std::shared_ptr<ImportViewModel> &flow)
{
    importCurrentUploadSlot() = flow;
}

} // namespace murvane
