#include "SubRate/VoiceModels/VLD1/VoiceModelVLD1.h"

#include "SubRate/VoiceModels/VLD1/ProgramPatchVLD1.h"

namespace Quorvane
{
VoiceModelVLD1::~VoiceModelVLD1() = default;

std::size_t VoiceModelVLD1::GetProgramPatchSize() const
{
    return sizeof(ProgramPatchVLD1);
}

// A server object's new takes its block from the system dynamic heap.
ProgramPatchBase* VoiceModelVLD1::CreateProgramPatch(Program* program) const
{
    return new ProgramPatchVLD1(program);
}
} // namespace Quorvane
