/*
 * Reports the size of the RQ-1 program patch and creates it, so the header need not include the
 * patch class.
 */
#include "SubRate/VoiceModels/RQ1/VoiceModelRQ1.h"

#include "SubRate/VoiceModels/RQ1/ProgramPatchRQ1.h"

namespace Quorvane
{
VoiceModelRQ1::~VoiceModelRQ1() = default;

std::size_t VoiceModelRQ1::GetProgramPatchSize() const
{
    return sizeof(ProgramPatchRQ1);
}

ProgramPatchBase* VoiceModelRQ1::CreateProgramPatch(Program* program) const
{
    return new ProgramPatchRQ1(program);
}
} // namespace Quorvane
