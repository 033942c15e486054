/*
 * Supplies the silent voice model as one shared object and makes the patches that belong to it.
 */
#include "SubRate/VoiceModels/VoiceModelOff.h"

namespace Quorvane
{
ProgramPatchOff::ProgramPatchOff(Program* program, bool randomPanAvailable)
    : ProgramPatchBase(program, randomPanAvailable)
{
    ConstructorCommon();
}

ProgramPatchOff::~ProgramPatchOff() = default;

VoiceModelBase* ProgramPatchOff::GetVoiceModel() const
{
    return VoiceModelOff::GetInstance();
}

VoiceModelOff* VoiceModelOff::GetInstance()
{
    // Initialised once even when threads race, and never deleted, so no static destructor can find
    // it gone.
    static VoiceModelOff* instance = new VoiceModelOff();
    return instance;
}

ProgramPatchBase* VoiceModelOff::CreateProgramPatch(Program* program) const
{
    return new ProgramPatchOff(program, true);
}
} // namespace Quorvane
