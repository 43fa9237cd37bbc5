// Small pieces the library models share.
#include "Murvane/Library/LibrarySupport.h"

#include <memory>

namespace murvane::Library {

CommonError wrappedError(const char *reason, const CommonError &underlying, std::optional<Log::Domain> domain)
{
    return CommonError(Log::message(reason),
                       {.domain = domain, .underlyingError = std::make_shared<CommonError>(underlying)});
}

} // namespace murvane::Library
