#include "SubRate/VoiceModels/OrganProgramPatch.h"

#include "Engine/AudioRateParams.h"
#include "Engine/SubRateEngine.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"

namespace Quorvane
{
namespace OrganProgramPatchSupport
{
bool IsVoiceReleaseComplete(const Voice* voice)
{
    const VoiceAudioRateStatus* status = voice->GetAudioRateStatus();
    return status != nullptr && status->modelStatus[0] != 0;
}

void AppendOneVoiceInitialState(ProgramPatchBase* patch, const MidiMessage& noteMessage,
                                std::vector<VoiceInitialState*>& states)
{
    if (VoiceInitialState* state = VoiceInitialStatePool::mInstance.Acquire(patch, noteMessage))
        states.push_back(state);
}

bool RecallMayTouchSoundingPatch()
{
    SubRateEngine* engine = SubRateEngine::GetCurrent();
    if (engine == nullptr || !engine->IsSubRateRunning() || engine->GetBlockCount() > 0)
        return true;
    return engine->IsCurrentlyInTaskThread(engine->GetSubRateTaskQueue());
}
} // namespace OrganProgramPatchSupport
} // namespace Quorvane
