/*
 * Forwards the slice's MIDI steps to the sync manager and the external group, fetching each anew
 * per call, so a step does nothing, or answers false, while its object is absent.
 */
#include "Engine/SubRateMidiSteps.h"

#include "MIDI/MidiDeviceGroup.h"
#include "MIDI/MidiEngineServices.h"
#include "MIDI/MidiSyncManager.h"

namespace Quorvane
{
void SubRateMidiSteps::ProcessSync()
{
    // Not created here: the engine sets MIDI sync up during its initialisation.
    if (MidiSyncManager* sync = MidiSyncManager::GetInstanceWithoutCreating())
        sync->ProcessSubRate();
}

void SubRateMidiSteps::ProcessActiveSensing()
{
    if (MidiDeviceGroup* external = MidiEngineServices::GetExternalGroup())
        external->ProcessActiveSensing();
}

bool SubRateMidiSteps::IsExternalDevice(const MidiInputDevice* device)
{
    MidiDeviceGroup* external = MidiEngineServices::GetExternalGroup();
    return external != nullptr && external->HasInput(device);
}

bool SubRateMidiSteps::IsVirtualInputPort(const MidiInputDevice* device)
{
    // mVirtualPort is null until a port is set, so without the first test a null device would
    // match.
    return device != nullptr && device == mVirtualPort.load();
}
} // namespace Quorvane
