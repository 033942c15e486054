#include "SubRate/VoiceModels/RQ1/VoiceModelRQ1.h"

namespace Quorvane
{
VoiceModelRQ1::~VoiceModelRQ1() = default;

// The model makes no patch and stays unregistered until its patch class
// joins; both answers then come from that class.
std::size_t VoiceModelRQ1::GetProgramPatchSize() const
{
    return 0;
}

ProgramPatchBase* VoiceModelRQ1::CreateProgramPatch(Program* /*program*/) const
{
    return nullptr;
}
} // namespace Quorvane
