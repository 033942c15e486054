/*
 * Passes debug-setting changes on to the parts they act on: the keybed driver, the voice pool, the
 * performances, the piano patch and the smooth-transition manager. The object keeps no values of
 * its own, so a getter asks the same part that its setter writes to. One function-local static
 * instance is handed out by reference.
 */
#include "AppDebugSettingsTargets.h"

#include "Bank/Performance.h"
#include "Engine/SstManager.h"
#include "SubRate/VoiceModels/VLD1/ProgramPatchVLD1.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "UI/PanelDriver/TavuHbxDriver.h"

namespace Quorvane
{
void AppDebugSettingsTargets::SetKeyboardType(int type)
{
    static const TavuHbxDriver::KeyboardType* const kTypes[] = {
        &TavuHbxDriver::KeyboardTypeDefault, &TavuHbxDriver::KeyboardTypeBA_Mini_61,
        &TavuHbxDriver::KeyboardTypeLS_RC_61, &TavuHbxDriver::KeyboardTypeLS_RC_73_88};
    // The range test guards the table read: 2 picks KeyboardTypeLS_RC_61, while -1 or 4 passes
    // null.
    TavuHbxDriver::SetKeyboardType(type >= 0 && type <= 3 ? kTypes[type] : nullptr);
}

int AppDebugSettingsTargets::GetMaxNumberOfVoicesToStart() const
{
    return VoicePool::mInstance.GetStaggerStartsPerTick();
}

void AppDebugSettingsTargets::SetMaxNumberOfVoicesToStart(int count)
{
    VoicePool::mInstance.SetStaggerStartsPerTick(count);
}

void AppDebugSettingsTargets::SetVoiceStealingEnabled(bool enabled)
{
    VoicePool::mInstance.SetLimitByCost(enabled);
}

void AppDebugSettingsTargets::SetForceInTrackMidiChannel(int channel)
{
    // Relaxed order makes the value itself atomic but orders no other data around it.
    Performance::mForceInTrackMidiChannelIndex.store(channel, std::memory_order_relaxed);
}

bool AppDebugSettingsTargets::GetEnablePianoTypeEdit() const
{
    return ProgramPatchVLD1::GetEnablePianoTypeEdit();
}

void AppDebugSettingsTargets::SetEnablePianoTypeEdit(bool enabled)
{
    ProgramPatchVLD1::SetEnablePianoTypeEdit(enabled);
}

void AppDebugSettingsTargets::Panic()
{
    SstManager::GetInstance()->Panic();
}

AppDebugSettingsTargets& AppDebugSettingsTargets::GetInstance()
{
    static AppDebugSettingsTargets targets;
    return targets;
}
} // namespace Quorvane
