/*
 * Works out two things for the DSP: the drawbar levels of both manuals on a patch step, and a
 * key's wheels, levels and gate ramp at its trigger. On the patch path ProcessPatchSubRate gathers
 * its inputs, replays the last words if they still hold, and otherwise has WriteManual work out
 * each manual. On the voice path InitializeVoice fills the record, and ReleaseVoice and StealVoice
 * later change its ramp step alone, scaled by the factor the trigger left there. The percussion is
 * read through pointers with no null check, so InitializeRouting or real routing must come before
 * the first patch step.
 */
#include "SubRate/Components/TW3Osc/TW3Osc.h"

#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Components/TW3Manual/TW3Folding.h"
#include "SubRate/Components/TW3Manual/TW3Manual.h"
#include "SubRate/Components/TW3Osc/TW3OscVoicingTables.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"

#include <algorithm>

namespace Quorvane
{
namespace TW3OscImpl
{
using OscMessage = TavuProtocolMessage::TW3Osc;

// The names stand in the order of TW3Osc::DrawbarLevelCurve, Bright 0 and Mellow 1, which is the
// value InitializeVoice compares with.
constexpr StringListTable<OscMessage::DrawbarLevelCurve, int, 2> kCurveList{{
    {"Bright", OscMessage::DRAWBAR_LEVEL_CURVE_BRIGHT},
    {"Mellow", OscMessage::DRAWBAR_LEVEL_CURVE_MELLOW},
}};

constexpr StringListTable<OscMessage::GateType, int, 2> kGateTypeList{{
    {"Clean", OscMessage::GATE_TYPE_CLEAN},
    {"Dirty", OscMessage::GATE_TYPE_DIRTY},
}};

// Where the percussion's outputs point until the patch routes them.
constexpr int8_t kFallbackManualIndex = TW3ManualUpper;
// Being 0, this makes WriteManual skip the other two fallbacks: both manuals keep their 1' drawbar
// and the four selects are 0.
constexpr uint8_t kFallbackEnable = 0;
constexpr uint8_t kFallbackHarmonic = 0;

// Full scale in Q15, the largest int16_t.
constexpr int16_t kSelected = 32767;
constexpr uint8_t kCleanFactor = 1;
// Multiplies all three ramp steps, so a dirty contact rises in about 19.04 / 6 = 3.2 samples.
constexpr uint8_t kDirtyFactor = 6;

// The factor the trigger wrote; anything else (a slice never triggered)
// counts as clean, so the step cannot overflow.
int32_t GateFactor(const TW3OscVoiceAudioRateParams& slice)
{
    // At factor 6 the largest step is the steal's, 805507746 in magnitude, which fits int32_t. A
    // stray byte of 16 or more would take that product past 2^31.
    return slice.gateTypeFactor == kDirtyFactor ? kDirtyFactor : kCleanFactor;
}
} // namespace TW3OscImpl

// Drawbars run in footage order, as in kWheelOffsets: index 2 is 8', index 3 is 4' and index 8 is
// 1'. The first lower set thus has just 8' and 4' out.
const TW3DrawbarRegistration TW3Osc::kLowerRegistrations[2] = {
    {{0, 0, 8, 8, 0, 0, 0, 0, 0}, "Lower Default 1"},
    {{8, 8, 8, 8, 8, 8, 8, 8, 8}, "Lower Default 2"},
};
const TW3DrawbarRegistration TW3Osc::kUpperRegistrations[2] = {
    {{8, 8, 8, 4, 4, 0, 0, 0, 0}, "Upper Default 1"},
    {{8, 8, 8, 8, 8, 8, 8, 8, 8}, "Upper Default 2"},
};

DrawbarLevelCurveParameterDescriptor::DrawbarLevelCurveParameterDescriptor()
    : FixedStringListParameterDescriptor("TW-3 Drawbar Level Curve", TW3OscImpl::kCurveList.GetNames(), 2,
                                         &TW3OscImpl::kCurveList, true)
{
}

GateTypeParameterDescriptor::GateTypeParameterDescriptor()
    : FixedStringListParameterDescriptor("TW-3 Gate Type", TW3OscImpl::kGateTypeList.GetNames(), 2,
                                         &TW3OscImpl::kGateTypeList, true)
{
}

const DrawbarLevelCurveParameterDescriptor& TW3Osc::GetDrawbarLevelCurveDescriptor()
{
    // Built on the first call and shared by all oscillators, so it exists whenever a constructor
    // asks for it, whatever the order of static initialization.
    static const DrawbarLevelCurveParameterDescriptor instance;
    return instance;
}

const GateTypeParameterDescriptor& TW3Osc::GetGateTypeDescriptor()
{
    static const GateTypeParameterDescriptor instance;
    return instance;
}

void TW3OscPatchSubRateParams::InitializeRouting()
{
    // These point at constants with static storage, so the pointers hold for as long as the
    // program runs.
    percussionManualIndex = &TW3OscImpl::kFallbackManualIndex;
    percussionEnable = &TW3OscImpl::kFallbackEnable;
    percussionHarmonic = &TW3OscImpl::kFallbackHarmonic;
}

TW3Osc::TW3Osc(const char* name) : StorableServerObject(name), mLowerDrawbars(""), mUpperDrawbars("")
{
    mLowerDrawbars.Initialize("Lower Drawbars", kLowerRegistrations, 2);
    mUpperDrawbars.Initialize("Upper Drawbars", kUpperRegistrations, 2);
    // Children are found by position, so this order matters: lower, upper, then the two parameters
    // registered below.
    AddChildObject(&mLowerDrawbars);
    AddChildObject(&mUpperDrawbars);
    RegisterParameter(mDrawbarLevelCurve, "Drawbar Level Curve", &GetDrawbarLevelCurveDescriptor(),
                      ParameterValue(DrawbarLevelCurveBright), Enabled);
    RegisterParameter(mGateType, "Gate Type", &GetGateTypeDescriptor(), ParameterValue(GateTypeClean),
                      Enabled);
}

TW3Osc::~TW3Osc()
{
    // The children are members of this object. They leave the child list while still alive, so the
    // base class, destroyed after them, isn't left with pointers to dead objects.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void TW3Osc::Store(TavuProtocolMessage::TW3Osc& message) const
{
    mLowerDrawbars.Store(*message.mutable_lower_drawbars());
    mUpperDrawbars.Store(*message.mutable_upper_drawbars());
    mDrawbarLevelCurve.StoreParameter(message.mutable_drawbar_level_curve());
    mGateType.StoreParameter(message.mutable_gate_type());
}

// A field missing from the message reads as its protobuf default, so every child is recalled in
// any case and keeps nothing of its former state. An empty message ends with no drawbar sets,
// selection -1 and the clean gate.
void TW3Osc::Recall(const TavuProtocolMessage::TW3Osc& message)
{
    mLowerDrawbars.Recall(message.lower_drawbars());
    mUpperDrawbars.Recall(message.upper_drawbars());
    mDrawbarLevelCurve.RecallParameter(message.drawbar_level_curve());
    mGateType.RecallParameter(message.gate_type());
}

// Nothing to prepare: ProcessPatchSubRate writes the whole slice on either of its paths, and
// InitializeRouting sets the pointers.
void TW3Osc::InitializePatchSubRate(const ModulationSourceData* /*data*/,
                                    TW3OscPatchSubRateParams* /*patchState*/,
                                    TW3OscPatchAudioRateParams* /*slice*/) const
{
}

void TW3Osc::WriteManual(const ModulationSourceData* data, const TW3ManualDrawbars& drawbars, int manual,
                         const TW3OscPatchSubRateParams* patchState, int16_t* levels, int16_t* selects) const
{
    namespace Impl = TW3OscImpl;
    // Null when the selection is "None" or lies past the sets; the manual then gets nine zero
    // levels.
    const TW3DrawbarSet* set = drawbars.GetSelectedSet(data);
    for (int j = 0; j < kTW3NumDrawbars; ++j)
        levels[j] =
            set != nullptr
                ? TW3DrawbarUtil::GetDrawbarSignalLevel(set->GetDrawbar(j).GetValueWithModulations(data))
                : 0;
    // The percussion takes the 1' drawbar of the manual it sounds on.
    if (*patchState->percussionEnable != 0 && *patchState->percussionManualIndex == manual)
    {
        // Must follow the loop, which has just written this level. With harmonic 1 the selects
        // become 0 and 32767; a harmonic other than 0 or 1 would select neither.
        levels[kTW3NumDrawbars - 1] = 0;
        selects[0] = *patchState->percussionHarmonic == 0 ? Impl::kSelected : 0;
        selects[1] = *patchState->percussionHarmonic == 1 ? Impl::kSelected : 0;
    }
    else
    {
        // The caller's array starts uninitialized and serves both manuals in turn, so the zeros
        // have to be written.
        selects[0] = 0;
        selects[1] = 0;
    }
}

namespace
{
// A manual's part of the inputs: whether a set is selected and its drawbars.
int* ReadManualInputs(const ModulationSourceData* data, const TW3ManualDrawbars& drawbars, int* inputs,
                      bool& routed)
{
    // Only the presence of a set is recorded, not its index: two sets with equal drawbars give
    // equal levels, so the saved words hold for both.
    const TW3DrawbarSet* set = drawbars.GetSelectedSet(data);
    routed = routed || drawbars.IsSelectRouted();
    *inputs++ = set != nullptr ? 1 : 0;
    for (int j = 0; j < kTW3NumDrawbars; ++j)
    {
        const IntParameter* drawbar = set != nullptr ? &set->GetDrawbar(j) : nullptr;
        // A drawbar with child objects counts as routed. GetInt below gives the stored value,
        // which stays the same while a modulation moves the level.
        routed = routed || (drawbar != nullptr && drawbar->GetNumChildObjectsUnlocked() != 0);
        *inputs++ = drawbar != nullptr ? drawbar->GetInt() : 0;
    }
    // Ten ints further on, where the next manual's part begins.
    return inputs;
}
} // namespace

void TW3Osc::ProcessPatchSubRate(const ModulationSourceData* data, TW3OscPatchSubRateParams* patchState,
                                 TW3OscPatchAudioRateParams* slice) const
{
    // Unrouted, the levels follow from the selected sets' stored drawbars and
    // the selects from the percussion's outputs alone.
    UnroutedInputs<TW3OscPatchSubRateParams::kNumInputs>::Values inputs;
    // Collects over both manuals: one routed selection or drawbar on either is enough.
    bool routed = false;
    int* next = ReadManualInputs(data, mLowerDrawbars, inputs.data(), routed);
    next = ReadManualInputs(data, mUpperDrawbars, next, routed);
    // Entries 0 to 9 are the lower manual, 10 to 19 the upper, 20 to 22 the percussion, 23 in all
    // as kNumInputs says. Whatever else WriteManual comes to depend on needs an entry here, or a
    // change of it would go unnoticed.
    next[0] = *patchState->percussionEnable;
    next[1] = *patchState->percussionManualIndex;
    next[2] = *patchState->percussionHarmonic;
    if (patchState->inputs.Unchanged(routed, inputs))
    {
        *slice = patchState->words;
        return;
    }

    int16_t selects[2];
    WriteManual(data, mLowerDrawbars, TW3ManualLower, patchState, slice->lowerLevels, selects);
    slice->lowerSecondHarmonicSelect = selects[0];
    slice->lowerThirdHarmonicSelect = selects[1];
    WriteManual(data, mUpperDrawbars, TW3ManualUpper, patchState, slice->upperLevels, selects);
    slice->upperSecondHarmonicSelect = selects[0];
    slice->upperThirdHarmonicSelect = selects[1];
    // Taken once both manuals are complete, since the short path above copies these words out as
    // they are.
    patchState->words = *slice;
}

void TW3Osc::InitializeVoice(const Voice* voice, const TW3OscVoiceSubRateParams* voiceState,
                             TW3OscVoiceAudioRateParams* voiceSlice) const
{
    voiceSlice->manualIndex = *voiceState->manualIndex;
    // Read at the trigger only: a key already sounding keeps its gate type, and its release uses
    // the stored factor.
    const bool dirty = mGateType.GetValueWithModulations(voice) == GateTypeDirty;
    voiceSlice->gateTypeFactor = dirty ? TW3OscImpl::kDirtyFactor : TW3OscImpl::kCleanFactor;
    voiceSlice->gateRampStep = kRiseStep * voiceSlice->gateTypeFactor;

    const int curve = mDrawbarLevelCurve.GetValueWithModulations(voice) == DrawbarLevelCurveMellow ? 1 : 0;
    const int key = *voiceState->keyNumber;
    // Keys outside the table take its nearest end: key 10 gives -14 and so row 0, the row of key
    // 24.
    const int16_t* levels = TW3OscVoicing::kTables[curve][std::clamp(key - TW3OscVoicing::kFirstKey, 0,
                                                                     TW3OscVoicing::kNumRows - 1)];
    const VoiceInitialState* initial = voice->GetInitialState();
    // Q14, so 16384 leaves the levels as the table has them.
    const int32_t zoneQ14 = initial != nullptr ? initial->zoneMultiplierQ14 : 16384;
    for (int j = 0; j < kTW3NumDrawbars; ++j)
    {
        TW3OscHarmonic& harmonic = voiceSlice->harmonics[j];
        // Multiplied in 64 bits before the division, which drops the fraction: 11005 at zone 8192
        // gives 5502.
        harmonic.level = static_cast<uint16_t>((int64_t{levels[j]} * zoneQ14) / 16384);
        // Folds by octaves into 0 to 78. Key 36 with offset -48 gives -12 and moves up to wheel 0;
        // key 96 with offset 0 comes down to 72.
        harmonic.wheel = static_cast<uint8_t>(TW3Folding::FoldIntoRange(key + kWheelOffsets[j], kTopWheel));
    }
}

void TW3Osc::ReleaseVoice(const TW3OscVoiceSubRateParams* /*voiceState*/,
                          TW3OscVoiceAudioRateParams* voiceSlice) const
{
    // Replaces the rising step; wheels, levels and factor stay, so the key fades with the sound it
    // had.
    voiceSlice->gateRampStep = kReleaseStep * TW3OscImpl::GateFactor(*voiceSlice);
}

void TW3Osc::StealVoice(const TW3OscVoiceSubRateParams* /*voiceState*/,
                        TW3OscVoiceAudioRateParams* voiceSlice) const
{
    // Set from the constant and not from the present step, so it's the same whether the key was
    // held or already released.
    voiceSlice->gateRampStep = kStealStep * TW3OscImpl::GateFactor(*voiceSlice);
}
} // namespace Quorvane
