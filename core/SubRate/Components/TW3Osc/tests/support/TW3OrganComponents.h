#pragma once

// The five organ components wired and called in the order the organ patch
// calls them, over patch slot 0's block and the voices' blocks of a
// TW3OrganTestRig, with each voice's host records laid out in its sub-rate
// component area.

#include "Engine/Engine.h"
#include "SubRate/Components/TW3KeyClick/TW3KeyClick.h"
#include "SubRate/Components/TW3Manual/TW3Manual.h"
#include "SubRate/Components/TW3Manual/tests/support/TW3OrganTestRig.h"
#include "SubRate/Components/TW3Osc/TW3Osc.h"
#include "SubRate/Components/TW3Percussion/TW3Percussion.h"
#include "SubRate/Components/TW3Tonewheels/TW3Tonewheels.h"

#include <new>

namespace Quorvane::Testing
{
// A voice's host records, in the patch's order. Sized by sizeof: the
// pointers make it larger on a 64-bit host than on the board.
struct TW3VoiceSubRateRecords
{
    TW3ManualVoiceSubRateParams manual;
    TW3OscVoiceSubRateParams osc;
    TW3KeyClickVoiceSubRateParams keyClick;
};
static_assert(sizeof(TW3VoiceSubRateRecords) <= Voice::kComponentAreaSize);

class TW3OrganComponents
{
  public:
    TW3OrganComponents()
    {
        // The engine (and its master tune) exists before the sub-rate thread runs.
        Engine::GetInstance();
        manualSlice = rig.PatchSlice<TW3ManualPatchAudioRateParams>(kTW3ManualSliceOffset);
        tonewheelsSlice = rig.PatchSlice<TW3TonewheelsAudioRateParams>(kTW3TonewheelsSliceOffset);
        percussionSlice = rig.PatchSlice<TW3PercussionAudioRateParams>(kTW3PercussionSliceOffset);
        oscSlice = rig.PatchSlice<TW3OscPatchAudioRateParams>(kTW3OscPatchSliceOffset);
        keyClickSlice = rig.PatchSlice<TW3KeyClickPatchAudioRateParams>(kTW3KeyClickSliceOffset);
    }

    // The patch's first processing step: routing, then each component.
    void Initialize()
    {
        percussionState.heldKeyCounts = nullptr;
        oscState.InitializeRouting();
        tonewheelsState.heldKeyCounts = manualState.heldKeyCounts;
        percussionState.heldKeyCounts = manualState.heldKeyCounts;
        oscState = TW3OscPatchSubRateParams{&percussionState.manualIndex, &percussionState.enable,
                                            &percussionState.harmonic};
        keyClickState.percussionManualIndex = &percussionState.manualIndex;
        manual.InitializePatchSubRate(nullptr, &manualState, manualSlice);
        tonewheels.Initialize(nullptr, &tonewheelsState, tonewheelsSlice);
        percussion.InitializePatchSubRate(nullptr, &percussionState, percussionSlice);
        osc.InitializePatchSubRate(nullptr, &oscState, oscSlice);
        keyClick.InitializePatchSubRate(nullptr, &keyClickState, keyClickSlice);
    }
    void ProcessStep()
    {
        manual.UpdatePatchSubRateParams(nullptr, &manualState);
        tonewheels.ProcessSubRate(nullptr, &tonewheelsState, tonewheelsSlice);
        percussion.ProcessPatchSubRate(nullptr, &percussionState, percussionSlice);
        osc.ProcessPatchSubRate(nullptr, &oscState, oscSlice);
        keyClick.ProcessPatchSubRate(nullptr, &keyClickState, keyClickSlice);
    }

    TW3VoiceSubRateRecords& Records(int v)
    {
        return *std::launder(
            reinterpret_cast<TW3VoiceSubRateRecords*>(rig.GetVoice(v).GetSubRateBlock().components));
    }
    TW3OscVoiceAudioRateParams* VoiceSlice(int v) { return rig.VoiceSlice<TW3OscVoiceAudioRateParams>(v); }

    // A note-on handed to voice v, then the trigger.
    void Trigger(int v, int channelIndex, int note, int32_t zoneQ14 = 16384)
    {
        rig.StartVoice(v, channelIndex, note, zoneQ14);
        TriggerStarted(v);
    }
    // The patch's trigger of a voice the framework has started.
    void TriggerStarted(int v)
    {
        Voice& voice = rig.GetVoice(v);
        auto* records = new (voice.GetSubRateBlock().components) TW3VoiceSubRateRecords{};
        records->osc = TW3OscVoiceSubRateParams{&records->manual.manualIndex, &records->manual.keyNumber};
        records->keyClick =
            TW3KeyClickVoiceSubRateParams{&records->manual.manualIndex, &records->manual.keyNumber};
        manual.InitializeVoice(&voice, &records->manual, &manualState);
        osc.InitializeVoice(&voice, &records->osc, VoiceSlice(v));
        manual.TriggerVoice(&records->manual, &manualState, manualSlice);
        percussion.UpdateGate(&percussionState, percussionSlice);
        keyClick.TriggerVoice(&voice, &records->keyClick, keyClickSlice);
    }
    void Release(int v)
    {
        TW3VoiceSubRateRecords& records = Records(v);
        manual.ReleaseVoice(&records.manual, &manualState, manualSlice);
        percussion.UpdateGate(&percussionState, percussionSlice);
        osc.ReleaseVoice(&records.osc, VoiceSlice(v));
        keyClick.ReleaseVoice(&rig.GetVoice(v), &records.keyClick, keyClickSlice);
    }
    // A stolen voice makes no key-off click.
    void Steal(int v)
    {
        TW3VoiceSubRateRecords& records = Records(v);
        manual.ReleaseVoice(&records.manual, &manualState, manualSlice);
        percussion.UpdateGate(&percussionState, percussionSlice);
        osc.StealVoice(&records.osc, VoiceSlice(v));
    }

    TW3OrganTestRig rig;
    TW3Manual manual;
    TW3Tonewheels tonewheels;
    TW3Percussion percussion;
    TW3Osc osc;
    TW3KeyClick keyClick;

    TW3ManualPatchSubRateParams manualState{};
    TW3TonewheelsSubRateParams tonewheelsState{};
    TW3PercussionSubRateParams percussionState{};
    TW3OscPatchSubRateParams oscState{};
    TW3KeyClickPatchSubRateParams keyClickState{};

    TW3ManualPatchAudioRateParams* manualSlice = nullptr;
    TW3TonewheelsAudioRateParams* tonewheelsSlice = nullptr;
    TW3PercussionAudioRateParams* percussionSlice = nullptr;
    TW3OscPatchAudioRateParams* oscSlice = nullptr;
    TW3KeyClickPatchAudioRateParams* keyClickSlice = nullptr;
};
} // namespace Quorvane::Testing
