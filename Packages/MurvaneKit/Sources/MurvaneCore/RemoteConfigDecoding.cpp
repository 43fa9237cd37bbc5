// Collecting the problems that fallbacks covered.
#include "MurvaneCore/RemoteConfigDecoding.h"

namespace murvane::RemoteConfig {

namespace remoteconfig_detail {
// Head of this thread's chain of live collectors, linked through m_outer. While it is null, note()
// drops the problem.
thread_local IssueCollector *innermost = nullptr;
} // namespace remoteconfig_detail

IssueCollector::IssueCollector()
    : m_outer(remoteconfig_detail::innermost)
{
    remoteconfig_detail::innermost = this;
}

IssueCollector::~IssueCollector()
{
    // Collectors must end in the reverse order of their creation and on the thread that created
    // them, otherwise this pointer would name a collector that is already gone.
    remoteconfig_detail::innermost = m_outer;
}

void IssueCollector::note(const json::DecodingError &error)
{
    if (IssueCollector *collector = remoteconfig_detail::innermost)
        collector->m_issues.append(error.description());
}

void IssueCollector::noteTypeMismatch(const json::Decoder &decoder, const QString &expected)
{
    note(json::DecodingError(json::DecodingError::Kind::typeMismatch, decoder.codingPath(),
                             QStringLiteral("Expected to decode %1 but found another value instead.").arg(expected)));
}

} // namespace murvane::RemoteConfig
