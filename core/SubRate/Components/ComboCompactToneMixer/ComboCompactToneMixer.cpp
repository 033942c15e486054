/*
 * Fills the audio-rate block with the footages, filter bits, booster settings and busbar gains of
 * the selected tone stop set. The mixer first evaluates the booster amount, then looks up the set;
 * without one it writes zeros. A set lets either its booster or its tone stops write the footages,
 * and only then derives the busbar gains from those footages and the held-key counters. The fields
 * that the inactive half would write keep their old contents. Saving and recalling walk the same
 * tree of objects, with tables that tie each switch index to its protobuf field.
 */
#include "SubRate/Components/ComboCompactToneMixer/ComboCompactToneMixer.h"

#include "Parameter/ParameterBase.h"
#include "SubRate/Components/ComboCompactToneMixer/ComboCompactBusbarCompressionUtil.h"

#include <cmath>

namespace Quorvane
{
namespace ComboCompactToneMixerImpl
{
using StopsMessage = TavuProtocolMessage::ComboCompactToneStopSet_ToneStops;
using BoosterMessage = TavuProtocolMessage::ComboCompactToneStopSet_MultiToneBooster;
using BoolField = TavuProtocolMessage::BoolParameter;

// A stop's index has to mean the same stop in this table, the filter bits, the footages and both
// accessor tables below. A new stop therefore needs an entry at the same position in all five, and
// a higher kNumStops.
constexpr const char* kStopNames[ComboCompactToneStopSet::ToneStops::kNumStops] = {
    "Bass 16",   "Strings 16", "Flute 8",   "Oboe 8",   "Trumpet 8",
    "Strings 8", "Flute 4",    "Piccolo 4", "Strings 4"};
// "Strings 4" shares the filter of "Strings 8".
constexpr uint8_t kStopFilterBits[ComboCompactToneStopSet::ToneStops::kNumStops] = {
    0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x20};
// The footage byte each stop switches on: 0 16', 1 8', 2 4'.
constexpr int kStopFootage[ComboCompactToneStopSet::ToneStops::kNumStops] = {0, 0, 1, 1, 1, 1, 2, 2, 2};

// Plain function pointers: GCC's bounds sanitizer misreads the size of an
// array of pointers to member functions.
using MutableStop = BoolField* (*)(StopsMessage&);
using Stop = const BoolField& (*)(const StopsMessage&);
// The mutable accessors create the field's submessage if it is absent, so a stored stop is present
// in the message even when it is off.
constexpr MutableStop kMutableStops[ComboCompactToneStopSet::ToneStops::kNumStops] = {
    [](StopsMessage& m) { return m.mutable_bass_16(); },
    [](StopsMessage& m) { return m.mutable_strings_16(); },
    [](StopsMessage& m) { return m.mutable_flute_8(); },
    [](StopsMessage& m) { return m.mutable_oboe_8(); },
    [](StopsMessage& m) { return m.mutable_trumpet_8(); },
    [](StopsMessage& m) { return m.mutable_strings_8(); },
    [](StopsMessage& m) { return m.mutable_flute_4(); },
    [](StopsMessage& m) { return m.mutable_piccolo_4(); },
    [](StopsMessage& m) { return m.mutable_strings_4(); },
};
// For an absent field these return protobuf's default instance, so the reference is valid whatever
// the message contains.
constexpr Stop kStops[ComboCompactToneStopSet::ToneStops::kNumStops] = {
    [](const StopsMessage& m) -> const BoolField& { return m.bass_16(); },
    [](const StopsMessage& m) -> const BoolField& { return m.strings_16(); },
    [](const StopsMessage& m) -> const BoolField& { return m.flute_8(); },
    [](const StopsMessage& m) -> const BoolField& { return m.oboe_8(); },
    [](const StopsMessage& m) -> const BoolField& { return m.trumpet_8(); },
    [](const StopsMessage& m) -> const BoolField& { return m.strings_8(); },
    [](const StopsMessage& m) -> const BoolField& { return m.flute_4(); },
    [](const StopsMessage& m) -> const BoolField& { return m.piccolo_4(); },
    [](const StopsMessage& m) -> const BoolField& { return m.strings_4(); },
};

// Ordered like the Switch enum, as are the two accessor tables below; mSwitches is indexed by that
// enum.
constexpr const char* kBoosterNames[ComboCompactToneStopSet::MultiToneBooster::kNumSwitches] = {
    "Enable", "16", "8", "4", "All Booster"};
using MutableSwitch = BoolField* (*)(BoosterMessage&);
using Switch = const BoolField& (*)(const BoosterMessage&);
constexpr MutableSwitch kMutableBooster[ComboCompactToneStopSet::MultiToneBooster::kNumSwitches] = {
    [](BoosterMessage& m) { return m.mutable_enable(); },
    [](BoosterMessage& m) { return m.mutable_sixteen_foot(); },
    [](BoosterMessage& m) { return m.mutable_eight_foot(); },
    [](BoosterMessage& m) { return m.mutable_four_foot(); },
    [](BoosterMessage& m) { return m.mutable_all_booster(); },
};
constexpr Switch kBooster[ComboCompactToneStopSet::MultiToneBooster::kNumSwitches] = {
    [](const BoosterMessage& m) -> const BoolField& { return m.enable(); },
    [](const BoosterMessage& m) -> const BoolField& { return m.sixteen_foot(); },
    [](const BoosterMessage& m) -> const BoolField& { return m.eight_foot(); },
    [](const BoosterMessage& m) -> const BoolField& { return m.four_foot(); },
    [](const BoosterMessage& m) -> const BoolField& { return m.all_booster(); },
};

bool IsSwitchOn(const BoolParameter& parameter, const ModulationSourceData* data)
{
    return parameter.GetValueWithModulations(data) != 0;
}

// The booster amount's curve, y = 2x - x^2, cubed, in Q31.
int32_t ConvertBoosterAmountToQ31(int normalizedQ30)
{
    // 1 << 30 is 1.0 in Q30.
    const float x = static_cast<float>(normalizedQ30) / static_cast<float>(1 << 30);
    // The curve rises fast and flattens towards 1. For x = 0.5, y = 1 - 0.25 = 0.75 and its cube
    // is 0.421875, which becomes 905969664 in Q31.
    const float y = 2.0f * x - x * x;
    // Scaled in double because float cannot represent 2147483647: it would round to 2147483648 and
    // blur the limit tested next.
    const double scaled = static_cast<double>(y * y * y) * 2147483648.0;
    // x = 1 scales to 2147483648, one past the largest int32_t, and converting an out-of-range
    // value to an integer is undefined in C++.
    if (scaled >= 2147483647.0)
        return 2147483647;
    if (scaled <= 0.0)
        return 0;
    return static_cast<int32_t>(scaled);
}
} // namespace ComboCompactToneMixerImpl

ComboCompactToneStopSet::ToneStops::ToneStops(const char* name) : ServerObject(name)
{
    // The index gives the order of the children as well as the table entry. All stops start at 0,
    // so a new set sounds no footage until one is switched on.
    for (int i = 0; i < kNumStops; ++i)
        RegisterParameter(mStops[i], ComboCompactToneMixerImpl::kStopNames[i],
                          &BoolParameterDescriptor::ModulatableInstance, ParameterValue(0), Enabled);
}

ComboCompactToneStopSet::ToneStops::~ToneStops()
{
    // The stops are members and die before the ServerObject base, so they have to leave its child
    // list first.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ComboCompactToneStopSet::ToneStops::Store(
    TavuProtocolMessage::ComboCompactToneStopSet_ToneStops& message) const
{
    for (int i = 0; i < kNumStops; ++i)
        mStops[i].StoreParameter(ComboCompactToneMixerImpl::kMutableStops[i](message));
}

void ComboCompactToneStopSet::ToneStops::Recall(
    const TavuProtocolMessage::ComboCompactToneStopSet_ToneStops& message)
{
    for (int i = 0; i < kNumStops; ++i)
        mStops[i].RecallParameter(ComboCompactToneMixerImpl::kStops[i](message));
}

uint8_t ComboCompactToneStopSet::ToneStops::GetBusbarFilterSelect(const bool (&stops)[kNumStops])
{
    uint8_t bits = 0;
    // Bits are combined with OR because two stops can share one. "Strings 8" and "Strings 4"
    // together still give 0x20, while stops 0, 3 and 7 give 0x01 | 0x08 | 0x80 = 0x89.
    for (int i = 0; i < kNumStops; ++i)
        if (stops[i])
            bits |= ComboCompactToneMixerImpl::kStopFilterBits[i];
    return bits;
}

void ComboCompactToneStopSet::ToneStops::ProcessSubRate(const ModulationSourceData* data,
                                                        ComboCompactToneMixerAudioRateParams* block) const
{
    // Keeps the modulated state of each stop, so that the footages and the filter bits come from
    // the same evaluation.
    bool stops[kNumStops];
    uint8_t footages[3] = {0, 0, 0};
    for (int i = 0; i < kNumStops; ++i)
    {
        stops[i] = ComboCompactToneMixerImpl::IsSwitchOn(mStops[i], data);
        // Several stops of one footage set the same byte to 1; they do not add up.
        if (stops[i])
            footages[ComboCompactToneMixerImpl::kStopFootage[i]] = 1;
    }
    // All three footages are written, zeros included, since the block may still hold those of an
    // earlier pass or of the booster. allBooster is left alone here.
    block->footage16 = footages[0];
    block->footage8 = footages[1];
    block->footage4 = footages[2];
    block->filterSelect = GetBusbarFilterSelect(stops);
}

ComboCompactToneStopSet::MultiToneBooster::MultiToneBooster(const char* name) : ServerObject(name)
{
    for (int i = 0; i < kNumSwitches; ++i)
        RegisterParameter(mSwitches[i], ComboCompactToneMixerImpl::kBoosterNames[i],
                          &BoolParameterDescriptor::ModulatableInstance, ParameterValue(0), Enabled);
}

ComboCompactToneStopSet::MultiToneBooster::~MultiToneBooster()
{
    // Detaches the member switches before they are destroyed, as in ~ToneStops.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ComboCompactToneStopSet::MultiToneBooster::Store(
    TavuProtocolMessage::ComboCompactToneStopSet_MultiToneBooster& message) const
{
    for (int i = 0; i < kNumSwitches; ++i)
        mSwitches[i].StoreParameter(ComboCompactToneMixerImpl::kMutableBooster[i](message));
}

void ComboCompactToneStopSet::MultiToneBooster::Recall(
    const TavuProtocolMessage::ComboCompactToneStopSet_MultiToneBooster& message)
{
    for (int i = 0; i < kNumSwitches; ++i)
        mSwitches[i].RecallParameter(ComboCompactToneMixerImpl::kBooster[i](message));
}

bool ComboCompactToneStopSet::MultiToneBooster::IsEnabled(const ModulationSourceData* data) const
{
    // Read with modulations, so a modulation source can flip a set between booster and tone stops
    // from one pass to the next.
    return ComboCompactToneMixerImpl::IsSwitchOn(mSwitches[Enable], data);
}

void ComboCompactToneStopSet::MultiToneBooster::ProcessSubRate(
    const ModulationSourceData* data, ComboCompactToneMixerAudioRateParams* block) const
{
    using ComboCompactToneMixerImpl::IsSwitchOn;
    // These are the same footage bytes that the tone stops write, so the busbar gains need not
    // know which half was active. filterSelect is left as it was.
    block->footage16 = IsSwitchOn(mSwitches[SixteenFoot], data) ? 1 : 0;
    block->footage8 = IsSwitchOn(mSwitches[EightFoot], data) ? 1 : 0;
    block->footage4 = IsSwitchOn(mSwitches[FourFoot], data) ? 1 : 0;
    block->allBooster = IsSwitchOn(mSwitches[AllBooster], data) ? 1 : 0;
}

ComboCompactToneStopSet::ComboCompactToneStopSet(const char* name)
    : StorableServerObject(name), mBooster("Multi-tone-Booster"), mToneStops("Tone Stops")
{
    // The name becomes the first child, followed by the booster and the tone stops.
    RegisterParameter(mName, "Name", &NameStringParameterDescriptor::Instance, ParameterValue("New Set"),
                      Enabled);
    AddChildObject(&mBooster);
    AddChildObject(&mToneStops);
}

ComboCompactToneStopSet::~ComboCompactToneStopSet()
{
    // Covers the name parameter and both sub-objects, all of them members of this set.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ComboCompactToneStopSet::Store(TavuProtocolMessage::ComboCompactToneStopSet& message) const
{
    message.set_name(mName.GetNativeValue());
    mBooster.Store(*message.mutable_multi_tone_booster());
    mToneStops.Store(*message.mutable_tone_stops());
}

void ComboCompactToneStopSet::Recall(const TavuProtocolMessage::ComboCompactToneStopSet& message)
{
    // An absent name reads as an empty string, so a recalled set does not get "New Set" back.
    mName.SetValue(ParameterValue(message.name()), ChangeTypeInternal, false);
    mBooster.Recall(message.multi_tone_booster());
    mToneStops.Recall(message.tone_stops());
}

void ComboCompactToneStopSet::ProcessSubRate(const ModulationSourceData* data,
                                             const ComboCompactToneMixerSubRateParams* state,
                                             ComboCompactToneMixerAudioRateParams* block) const
{
    // Evaluated once and used for both the flag and the branch, so that boosterOn agrees with the
    // half that wrote the footages.
    const bool boosterOn = mBooster.IsEnabled(data);
    block->boosterOn = boosterOn ? 1 : 0;
    if (boosterOn)
        mBooster.ProcessSubRate(data, block);
    else
        mToneStops.ProcessSubRate(data, block);
    // Has to come after the branch above: it reads the footage bytes back from the block, and run
    // earlier it would use those of the previous pass.
    ProcessBusbarCompression(state, block);
}

void ComboCompactToneStopSet::ProcessBusbarCompression(const ComboCompactToneMixerSubRateParams* state,
                                                       ComboCompactToneMixerAudioRateParams* block) const
{
    using Util = ComboCompactBusbarCompressionUtil;
    // Sums of f from 0 to 2 and g from 0 to 3 cover exactly busbars 0 to 5. With 16' and 8' on and
    // counters {1, 2, 0, 0}, 16' adds 1 and 2 to busbars 0 and 1, and 8' adds 1 and 2 to busbars 1
    // and 2, so the loads are {1, 3, 2, 0, 0, 0}.
    int loads[Util::kNumTrebleBusbars] = {};
    const uint8_t footages[3] = {block->footage16, block->footage8, block->footage4};
    // Without counters the loads stay 0. The table's factor for a busbar's own load of 0 is 0, so
    // all six gains then become 0.
    if (state != nullptr && state->heldKeys != nullptr)
    {
        // Footage f puts busbar group g on busbar f + g.
        for (int f = 0; f < 3; ++f)
        {
            if (footages[f] == 0)
                continue;
            for (int g = 0; g < 4; ++g)
                loads[f + g] += state->heldKeys[g];
        }
    }
    // A separate loop, because every gain depends on all six loads and these are complete only
    // now.
    for (int b = 0; b < Util::kNumTrebleBusbars; ++b)
        block->busbarCompression[b] = Util::CalculateTrebleBusbarCompression(b, loads);
}

ComboCompactToneMixer::ComboCompactToneMixer(const char* name)
    : StorableServerObject(name), mSets("Tone Stop Sets"), mSelect("Tone Stop Set Select", &mSets)
{
    // The group of sets is the first child; the three parameters follow it.
    AddChildObject(&mSets);
    mSelect.EnableModulation();
    RegisterParameter(mSelect);
    RegisterParameter(mBoosterAmount, "Multi-tone-Booster Amount", &ExpressionParameterDescriptor::Instance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mBoosterModulationMode, "Multi-tone-Booster Modulation Mode",
                      &ExpressionModulationModeParameterDescriptor::Instance,
                      ParameterValue(kDefaultModulationMode), Enabled);
}

ComboCompactToneMixer::~ComboCompactToneMixer()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ComboCompactToneMixer::Store(TavuProtocolMessage::ComboCompactToneMixer& message) const
{
    mSets.Store(message.mutable_tone_stop_set());
    mSelect.StoreParameter(message.mutable_tone_stop_set_select());
    mBoosterAmount.StoreParameter(message.mutable_multi_tone_booster_amount());
    mBoosterModulationMode.StoreParameter(message.mutable_multi_tone_booster_modulation_mode());
}

void ComboCompactToneMixer::Recall(const TavuProtocolMessage::ComboCompactToneMixer& message)
{
    // The sets come before the selection because the selection is an index into them.
    mSets.Recall(message.tone_stop_set());
    mSelect.RecallParameter(message.tone_stop_set_select());
    // Without sets (an absent message among them) nothing can be selected.
    if (mSets.GetNumChildObjects() == 0)
        SetWithoutModulations(mSelect, ParameterValue(-1));
    // An absent amount recalls as 0, which is also the constructor's default.
    mBoosterAmount.RecallParameter(message.multi_tone_booster_amount());
    mBoosterModulationMode.RecallParameter(message.multi_tone_booster_modulation_mode());
}

void ComboCompactToneMixer::Initialize(const ModulationSourceData* /*data*/,
                                       ComboCompactToneMixerSubRateParams* /*state*/,
                                       ComboCompactToneMixerAudioRateParams* /*block*/)
{
    // Clears only the modulation state. The block is not touched, so its contents are undefined
    // until the first ProcessSubRate has filled it.
    mBoosterState = ExpressionModulationSubRateParams{};
}

const ComboCompactToneStopSet* ComboCompactToneMixer::GetSelectedSet(const ModulationSourceData* data) const
{
    // The index can be -1 for no selection, and it can also point past the end, so both sides are
    // checked: with two sets, 0 and 1 are valid and 2 gives null.
    const int index = mSelect.GetValueWithModulations(data);
    if (index < 0 || index >= mSets.GetNumChildObjectsUnlocked())
        return nullptr;
    // The cast relies on mSets holding only ComboCompactToneStopSet children. The pointer is meant
    // for the current pass, since Recall replaces the sets.
    return static_cast<const ComboCompactToneStopSet*>(mSets.GetChildObjectUnlocked(index));
}

void ComboCompactToneMixer::ProcessSubRate(const ModulationSourceData* data,
                                           ComboCompactToneMixerSubRateParams* state,
                                           ComboCompactToneMixerAudioRateParams* block)
{
    // Evaluated before the selection is known, so mBoosterState is passed to the modulation on
    // every call, even while no set is selected.
    block->boosterAmount = ComboCompactToneMixerImpl::ConvertBoosterAmountToQ31(
        mBoosterAmount.GetExpressionValueWithModulationsNormalizedQ30(mBoosterModulationMode, data,
                                                                      mBoosterState));
    const ComboCompactToneStopSet* set = GetSelectedSet(data);
    if (set == nullptr)
    {
        // The block keeps its contents between calls, so without these zeros the previously
        // selected set would go on sounding. Every field except the two unused bytes is cleared,
        // including the booster amount just computed.
        block->footage16 = 0;
        block->footage8 = 0;
        block->footage4 = 0;
        for (int16_t& gain : block->busbarCompression)
            gain = 0;
        block->filterSelect = 0;
        block->boosterOn = 0;
        block->allBooster = 0;
        block->boosterAmount = 0;
        return;
    }
    set->ProcessSubRate(data, state, block);
}
} // namespace Quorvane
