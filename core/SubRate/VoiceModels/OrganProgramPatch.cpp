#include "SubRate/VoiceModels/OrganProgramPatch.h"

#include "Engine/AudioRateParams.h"
#include "Engine/SubRateEngine.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"

#include <atomic>
#include <cstdio>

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

namespace
{
std::atomic<uint64_t> gUnsafeRecalls{0};
}

void CheckRecall(const char* modelName, bool sounding)
{
    if (!sounding || RecallMayTouchSoundingPatch())
        return;
    if (gUnsafeRecalls.fetch_add(1, std::memory_order_relaxed) == 0)
        std::fprintf(stderr, "%s: a recall into a sounding patch ran beside the sub-rate thread\n",
                     modelName);
}

uint64_t GetNumberOfUnsafeRecalls()
{
    return gUnsafeRecalls.load(std::memory_order_relaxed);
}
} // namespace OrganProgramPatchSupport
} // namespace Quorvane
