// Whether speaker names can be read here.
#include "Murvane/AppServices/SpeakerNamesConfiguration.h"

#include "MurvaneFeatureFlags/ClientSettingsValues.h"

namespace murvane {

std::optional<std::pair<SpeakerNamesConfigModel, SpeakerTimelineRecorder::AppReaders>> speakerNamesConfiguration()
{
    const std::optional<SpeakerNamesConfigModel> config = ClientSettings::speakerNamesConfig();
    if (!config || qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID"))
        return std::nullopt;
    SpeakerTimelineRecorder::AppReaders readers = SpeakerTimelineRecorder::appReaders(*config);
    if (readers.empty())
        return std::nullopt;
    return std::pair(*config, std::move(readers));
}

} // namespace murvane
