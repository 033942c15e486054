#include "SubRate/VoiceModels/QN1/VoiceModelQN1.h"

#include "SubRate/VoiceModels/QN1/ProgramPatchQN1.h"

namespace Quorvane
{
VoiceModelQN1::~VoiceModelQN1() = default;

std::size_t VoiceModelQN1::GetProgramPatchSize() const
{
    return sizeof(ProgramPatchQN1);
}

ProgramPatchBase* VoiceModelQN1::CreateProgramPatch(Program* program) const
{
    // The patch's operator new takes the system heap; a throwing constructor
    // hands the memory back there before the failure propagates.
    return new ProgramPatchQN1(program);
}
} // namespace Quorvane
