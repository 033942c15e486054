/*
 * Decides which organ manual and key a voice plays, and lowers each manual's gain as more of its
 * keys are held. InitializePatchSubRate clears the shared patch state and UpdatePatchSubRateParams
 * keeps its split switch current. For a voice, InitializeVoice must come first, since it stores
 * the manual and key; TriggerVoice then counts the voice in and ReleaseVoice counts it out. Each
 * change of a count looks up a new gain for that manual and writes it to the audio-rate slice.
 */
#include "SubRate/Components/TW3Manual/TW3Manual.h"

#include "Parameter/MidiValueParameterDescriptors.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Components/TW3Manual/TW3Folding.h"
#include "SubRate/VoiceModels/Voice.h"

#include <algorithm>

namespace Quorvane
{
namespace TW3ManualImpl
{
using ManualMessage = TavuProtocolMessage::TW3Manual;

constexpr StringListTable<ManualMessage::ManualIndex, int, 2, TW3ManualUpper> kManualIndexList{{
    {"Lower", ManualMessage::MANUAL_LOWER},
    {"Upper", ManualMessage::MANUAL_UPPER},
}};

class OctaveShiftParameterDescriptor : public IntegerParameterDescriptor
{
  public:
    // The shift is in whole octaves, from -2 to 2; InitializeVoice multiplies it by 12.
    OctaveShiftParameterDescriptor() : IntegerParameterDescriptor("TW-3 Octave Shift", -2, 2, true) {}
    static const SharedInstance<OctaveShiftParameterDescriptor> Instance;
};
QUORVANE_SHARED_INSTANCE(OctaveShiftParameterDescriptor, OctaveShiftParameterDescriptor, Instance);

// Q15 gains for 1 (and 0) to 61 or more held keys.
constexpr int16_t kNoteCountCompression[TW3Manual::kNumCompressionGains] = {
    32767, 30611, 28884, 27377, 26201, 24893, 23756, 22659, 21646, 20748, 19873, 19018, 18412,
    17697, 17163, 16577, 16000, 15554, 15050, 14575, 14142, 13834, 13520, 13195, 12763, 12461,
    12179, 11914, 11534, 11265, 11137, 10862, 10757, 10538, 10279, 10187, 9997,  9777,  9699,
    9512,  9414,  9260,  9155,  8998,  8889,  8804,  8706,  8614,  8493,  8378,  8296,  8205,
    8116,  8044,  7979,  7949,  7946,  7939,  7936,  7933,  7929};

// Only the exact lower value selects lower. Any other index counts as upper, which keeps the
// result valid as an array index.
int ManualOf(const TW3ManualVoiceSubRateParams* voiceState)
{
    return voiceState->manualIndex == TW3ManualLower ? TW3ManualLower : TW3ManualUpper;
}
} // namespace TW3ManualImpl

TW3ManualIndexParameterDescriptor::TW3ManualIndexParameterDescriptor()
    : FixedStringListParameterDescriptor("TW-3 Manual", TW3ManualImpl::kManualIndexList.GetNames(), 2,
                                         &TW3ManualImpl::kManualIndexList, true)
{
}
QUORVANE_SHARED_INSTANCE(TW3ManualIndexParameterDescriptor, TW3ManualIndexParameterDescriptor, Instance);

// The split switch is given the address of its modulation mode parameter, which is a member of the
// same object.
TW3Manual::TW3Manual(const char* name) : StorableServerObject(name), mSplitOnOff(&mSplitOnOffModulationMode)
{
    using TW3ManualImpl::OctaveShiftParameterDescriptor;
    RegisterParameter(mManualSelect, "Manual Select", &TW3ManualIndexParameterDescriptor::Instance,
                      ParameterValue(TW3ManualUpper), Enabled);
    RegisterParameter(mSplitOnOff, "Split On/Off", &BoolParameterDescriptor::ModulatableInstance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mSplitOnOffModulationMode, "Split On/Off Modulation Mode",
                      &SwitchModulationModeParameterDescriptor::Instance, ParameterValue(0), Enabled);
    RegisterParameter(mSplitPoint, "Split Point", &MidiKeyParameterDescriptor::StandardRangeInstance,
                      ParameterValue(60), Enabled);
    RegisterParameter(mLowerOctaveShift, "Lower Octave Shift", &OctaveShiftParameterDescriptor::Instance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mUpperOctaveShift, "Upper Octave Shift", &OctaveShiftParameterDescriptor::Instance,
                      ParameterValue(0), Enabled);
}

TW3Manual::~TW3Manual()
{
    // The parameters are members: they leave the child list before they go.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void TW3Manual::Store(TavuProtocolMessage::TW3Manual& message) const
{
    // The modulation mode has no line of its own among these fields.
    mSplitOnOff.StoreCommon(message.mutable_split_enable());
    mSplitPoint.StoreParameter(message.mutable_split_point_key());
    mLowerOctaveShift.StoreParameter(message.mutable_lower_octave_shift());
    mUpperOctaveShift.StoreParameter(message.mutable_upper_octave_shift());
    mManualSelect.StoreParameter(message.mutable_manual_index());
}

void TW3Manual::Recall(const TavuProtocolMessage::TW3Manual& message)
{
    mSplitOnOff.RecallCommon(message.split_enable());
    // A missing protobuf field reads as 0, which would put the split point at key 0. The presence
    // check restores the constructor's 60 instead, and the manual below goes back to upper in the
    // same way. The octave shifts need no check, because 0 is their starting value.
    if (message.has_split_point_key())
        mSplitPoint.RecallParameter(message.split_point_key());
    else
        SetWithoutModulations(mSplitPoint, ParameterValue(60));
    mLowerOctaveShift.RecallParameter(message.lower_octave_shift());
    mUpperOctaveShift.RecallParameter(message.upper_octave_shift());
    if (message.has_manual_index())
        mManualSelect.RecallParameter(message.manual_index());
    else
        SetWithoutModulations(mManualSelect, ParameterValue(TW3ManualUpper));
}

void TW3Manual::InitializePatchSubRate(const ModulationSourceData* data,
                                       TW3ManualPatchSubRateParams* patchState,
                                       TW3ManualPatchAudioRateParams* slice) const
{
    *patchState = TW3ManualPatchSubRateParams{};
    // Must follow the reset above, which would otherwise wipe the split state this call writes.
    UpdateSplitEnableModulation(data, patchState);
    // With no keys held the lookup gives 32767, so both manuals start at full gain.
    slice->noteCountGain[TW3ManualLower] = GetNoteCountCompression(0);
    slice->noteCountGain[TW3ManualUpper] = GetNoteCountCompression(0);
}

void TW3Manual::UpdatePatchSubRateParams(const ModulationSourceData* data,
                                         TW3ManualPatchSubRateParams* patchState) const
{
    // Only the split switch is refreshed here. The held-key counts and gains change when voices
    // start and end.
    UpdateSplitEnableModulation(data, patchState);
}

void TW3Manual::UpdateSplitEnableModulation(const ModulationSourceData* data,
                                            TW3ManualPatchSubRateParams* patchState) const
{
    // The switch's own state lives in patchState and is passed in again on each call, so this
    // const object keeps nothing between steps.
    patchState->splitEnabled = mSplitOnOff.GetSwitchValueWithModulations(data, patchState->splitSwitch) != 0;
}

int TW3Manual::GetManualIndex(const ModulationSourceData* data, bool splitEnabled, int key) const
{
    if (splitEnabled)
        return key >= mSplitPoint.GetValueWithModulations(data) ? TW3ManualUpper : TW3ManualLower;
    return mManualSelect.GetValueWithModulations(data) == TW3ManualLower ? TW3ManualLower : TW3ManualUpper;
}

void TW3Manual::InitializeVoice(const Voice* voice, TW3ManualVoiceSubRateParams* voiceState,
                                TW3ManualPatchSubRateParams* patchState) const
{
    *voiceState = TW3ManualVoiceSubRateParams{TW3ManualUpper, 60, 0};
    // Refreshes the shared split state with the new voice as modulation source, so that the choice
    // below does not use the value of an earlier step.
    UpdateSplitEnableModulation(voice, patchState);

    // The split compares the note as played, before any octave shift.
    const int note = voice->GetNoteNumber();
    int manual = TW3ManualUpper;
    // Channel indices 1 and 2 name their manual outright, whatever the split or the manual
    // selection says. Every other channel goes through GetManualIndex.
    switch (voice->GetChannelIndex())
    {
    case 1:
        manual = TW3ManualLower;
        break;
    case 2:
        manual = TW3ManualUpper;
        break;
    default:
        manual = GetManualIndex(voice, patchState->splitEnabled != 0, note);
        break;
    }
    // The shift depends on the manual, so the manual has to be settled first.
    const IntParameter& shift = manual == TW3ManualLower ? mLowerOctaveShift : mUpperOctaveShift;
    // Folding keeps the note name when a shift leaves the MIDI range. Note 120 shifted up one
    // octave is 132 and folds back to 120; note 5 shifted down two octaves is -19 and folds to 5.
    const int key = TW3Folding::FoldIntoRange(note + 12 * shift.GetValueWithModulations(voice), 127);
    // The narrowing loses nothing: the manual is 0 or 1, and the folded key lies within 0 to 127.
    voiceState->manualIndex = static_cast<int8_t>(manual);
    voiceState->keyNumber = static_cast<uint8_t>(key);
}

void TW3Manual::TriggerVoice(const TW3ManualVoiceSubRateParams* voiceState,
                             TW3ManualPatchSubRateParams* patchState,
                             TW3ManualPatchAudioRateParams* slice) const
{
    // Counts on the manual that InitializeVoice stored, so that call has to come first.
    IncrementNoteCounter(voiceState, patchState, slice);
}

void TW3Manual::IncrementNoteCounter(const TW3ManualVoiceSubRateParams* voiceState,
                                     TW3ManualPatchSubRateParams* patchState,
                                     TW3ManualPatchAudioRateParams* slice) const
{
    const int manual = TW3ManualImpl::ManualOf(voiceState);
    // A reference, so the new count goes straight into the patch state that all voices share.
    uint16_t& count = patchState->heldKeyCounts[manual];
    // Stops at the top value, because wrapping round to 0 would bring the gain back to full with
    // the most keys held.
    if (count < UINT16_MAX)
        ++count;
    // Looked up from the new count: a second key on the manual lowers its gain from 32767 to
    // 30611.
    slice->noteCountGain[manual] = GetNoteCountCompression(count);
}

void TW3Manual::ReleaseVoice(TW3ManualVoiceSubRateParams* voiceState, TW3ManualPatchSubRateParams* patchState,
                             TW3ManualPatchAudioRateParams* slice) const
{
    // A voice may be released more than once, but only the first call counts. With two keys held,
    // releasing one of them twice leaves 1, not 0. InitializeVoice clears the flag for the next
    // note.
    if (voiceState->released != 0)
        return;
    voiceState->released = 1;
    DecrementNoteCounter(voiceState, patchState, slice);
}

void TW3Manual::DecrementNoteCounter(const TW3ManualVoiceSubRateParams* voiceState,
                                     TW3ManualPatchSubRateParams* patchState,
                                     TW3ManualPatchAudioRateParams* slice) const
{
    const int manual = TW3ManualImpl::ManualOf(voiceState);
    uint16_t& count = patchState->heldKeyCounts[manual];
    // An unsigned count would wrap from 0 to 65535 and drop the manual to its lowest gain.
    if (count > 0)
        --count;
    // The gain rises again as keys are let go: from two held keys to one, it returns from 30611 to
    // 32767.
    slice->noteCountGain[manual] = GetNoteCountCompression(count);
}

int16_t TW3Manual::GetNoteCountCompression(int heldKeys)
{
    // The table starts at one key, hence the minus 1. The clamp sends 0 keys to the first entry
    // along with 1 key, and anything above 61 to the last entry, 7929.
    return TW3ManualImpl::kNoteCountCompression[std::clamp(heldKeys - 1, 0, kNumCompressionGains - 1)];
}
} // namespace Quorvane
