#include "SubRate/VoiceModels/PCM/VoiceModelPM1.h"

#include "SubRate/VoiceModels/PCM/ProgramPatchPM1.h"

namespace Quorvane
{
static_assert(sizeof(PM1VoiceAudioRateParams) == 204);

VoiceModelPM1::VoiceModelPM1() : VoiceModelBase(ProgramPatchPM1::kNumModuloLists) {}

VoiceModelPM1::~VoiceModelPM1() = default;

std::size_t VoiceModelPM1::GetProgramPatchSize() const
{
    return sizeof(ProgramPatchPM1);
}

// Server objects live in the system heap (their operator new).
ProgramPatchBase* VoiceModelPM1::CreateProgramPatch(Program* program) const
{
    return new ProgramPatchPM1(program);
}
} // namespace Quorvane
