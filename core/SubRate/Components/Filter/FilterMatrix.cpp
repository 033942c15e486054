/*
 * Connects a patch's two filter slots and keeps one voice's filter block up to date. TriggerVoice
 * latches the routing, derives the output width, triggers both slots and clears the pan state.
 * ProcessSubRate then refreshes the filters, and the pans in the dual-mono parallel routing, for
 * as long as the patch still has the latched routing. The routing also sets which slot and pans
 * are enabled, and the pan group's enable is what ProcessSubRate tests. Store and Recall translate
 * the routing through its table and pair slots with message entries by position.
 */
#include "SubRate/Components/Filter/FilterMatrix.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/VoiceModels/Voice.h"

#include <cstring>

namespace Quorvane
{
namespace
{
// Values 3 and 4 swap their numbers in storage.
constexpr StringListTable<int, int, kNumFilterMatrixRoutings> kRoutingList{{
    {"Single", 0},
    {"Serial", 1},
    {"Parallel", 2},
    {"Dual-Mono Serial", 4},
    {"Dual-Mono Parallel", 3},
}};

// Tags the write ChangeTypeInternal. The value handlers below look at which child changed and not
// at the change type, so they treat such a write like any other.
void SetMatrixInternal(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

} // namespace

// --- FilterPan ---------------------------------------------------------------------------

RandomGenerator& FilterPan::GetRandomGenerator()
{
    // The fixed seed makes the sequence of draws repeat from run to run. Which pan gets which
    // number depends on the order of the calls, since all pans draw from this one sequence.
    static RandomGenerator generator(kRandomSeed);
    return generator;
}

FilterPan::FilterPan(const char* name) : ServerObject(name)
{
    RegisterParameter(mRandom, "Pan (random)", &*BoolParameterDescriptor::ModulatableInstance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mPan, "Pan", &*PanParameterDescriptor::Instance, ParameterValue(0), Enabled);
    // mActive is still false here, so both parameters end up disabled although they were
    // registered as Enabled. SetActive(true) opens them.
    UpdateParamEnables();
}

FilterPan::~FilterPan() = default;

void FilterPan::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mRandom)
        UpdateParamEnables();
}

void FilterPan::SetPan(int pan)
{
    SetMatrixInternal(mPan, pan);
}

void FilterPan::SetActive(bool active)
{
    mActive = active;
    UpdateParamEnables();
}

void FilterPan::ResetParams()
{
    // Recall uses this for a pan the message lacks, so that pan lands at 0 and not at the -100 or
    // 100 the matrix constructor gives it.
    SetMatrixInternal(mRandom, 0);
    SetMatrixInternal(mPan, 0);
}

void FilterPan::UpdateParamEnables()
{
    mRandom.SetEnabled(mActive);
    // A random pan ignores the Pan value, so Pan is disabled with it. The test reads the
    // unmodulated switch: a route that turns random on for one voice leaves Pan enabled.
    mPan.SetEnabled(mActive && mRandom.GetInt() != 1);
}

void FilterPan::Store(TavuProtocolMessage::Pan& message) const
{
    // Both values are written even while the pan is inactive, so they survive a patch saved in
    // another routing.
    mRandom.StoreParameter(message.mutable_random());
    mPan.StoreParameter(message.mutable_pan_signed_percent());
}

void FilterPan::Recall(const TavuProtocolMessage::Pan& message)
{
    mRandom.RecallParameter(message.random());
    mPan.RecallParameter(message.pan_signed_percent());
}

// The result is meant to come back as alreadyChosen on the next call, which is how a random pan
// holds still between passes.
bool FilterPan::ProcessSubRate(const ModulationSourceData* data, bool alreadyChosen,
                               MonoPanCoeffs* coeffs) const
{
    // Modulated, the flag is on when its value rounds to non-zero.
    if (mRandom.GetValueWithModulations(data) == 0)
    {
        // The fixed pan is recomputed on each pass so that its modulation is followed. Returning
        // false also forgets an earlier draw: if modulation switches random back on, a new
        // position is drawn.
        PanUtil::CalculateMonoPanCoeffs(*coeffs, mPan.GetValueWithModulationsNormalizedQ30(data));
        return false;
    }
    // With a position already drawn, coeffs is left untouched, so the caller must keep the same
    // storage from pass to pass.
    if (!alreadyChosen)
        PanUtil::CalculateMonoPanCoeffs(*coeffs, GetRandomGenerator().GetDataSignedQ30());
    return true;
}

// --- FilterMatrix ------------------------------------------------------------------------

FilterMatrix::RoutingParameterDescriptor::RoutingParameterDescriptor()
    : FixedStringListParameterDescriptor("Filter Routing", kRoutingList.GetNames(), kNumFilterMatrixRoutings,
                                         &kRoutingList)
{
}

const FilterMatrix::RoutingParameterDescriptor& FilterMatrix::GetRoutingDescriptor()
{
    // Built on the first call, so a matrix constructed during static initialisation still gets a
    // finished descriptor.
    static const RoutingParameterDescriptor descriptor;
    return descriptor;
}

FilterMatrix::FilterMatrix(const char* name, ModulationContext* context)
    : StorableServerObject(name), mContext(context), mFilters("Filters"), mPans("Dual-Mono Parallel Pan")
{
    RegisterParameter(mRouting, "Routing", &GetRoutingDescriptor(), ParameterValue(0), Enabled);
    AddChildObject(&mFilters);
    AddChildObject(&mPans);
    // The two outputs start at opposite ends, and only after AddChildObject. Routing is 0 at this
    // point, so the update below disables the second slot and both pans.
    mPans.GetChild(0).SetPan(-100);
    mPans.GetChild(1).SetPan(100);
    UpdateParamEnables();
}

FilterMatrix::~FilterMatrix() = default;

ModulationContext* FilterMatrix::GetModulationContext() const
{
    return mContext != nullptr ? mContext : ServerObject::GetModulationContext();
}

void FilterMatrix::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mRouting)
        UpdateParamEnables();
}

void FilterMatrix::UpdateParamEnables()
{
    const int routing = mRouting.GetInt();
    // Slot 0 takes part in each routing and is not touched here; slot 1 is unused in Single alone.
    mFilters.GetChild(1).SetEnabled(routing != FilterMatrixRoutingSingle);
    const bool pans = routing == FilterMatrixRoutingDualMonoParallel;
    mPans.SetEnabled(pans);
    for (int i = 0; i < 2; ++i)
        mPans.GetChild(i).SetActive(pans);
}

// The caller must have filled sub->inputStereo before this call, since both blocks take their
// width from it.
void FilterMatrix::TriggerVoice(const Voice* voice, FilterMatrixSubRateParams* sub,
                                FilterMatrixAudioRateParams* audio) const
{
    const int routing = mRouting.GetInt();
    audio->routing = static_cast<int8_t>(routing);
    audio->inputStereo = static_cast<uint8_t>(sub->inputStereo);
    // Dual-mono serial ends in one channel whatever came in. Dual-mono parallel is spread by the
    // pans, so a mono input (0) still gives a stereo output (1). The other routings keep the
    // input's width.
    if (routing == FilterMatrixRoutingDualMonoSerial)
        sub->outputStereo = 0;
    else if (routing == FilterMatrixRoutingDualMonoParallel)
        sub->outputStereo = 1;
    else
        sub->outputStereo = sub->inputStereo;
    for (int i = 0; i < 2; ++i)
    {
        mFilters.GetChild(i).TriggerVoice(voice, &sub->filters[i], &audio->filters[i]);
        // Coefficients stay at zero until the first ProcessSubRate fills them, and the cleared
        // flag is what makes that pass draw a new random position for the note.
        audio->pans[i] = {0, 0};
        sub->randomPanChosen[i] = 0;
    }
}

void FilterMatrix::ProcessSubRate(const ModulationSourceData* data, FilterMatrixSubRateParams* sub,
                                  FilterMatrixAudioRateParams* audio) const
{
    // After a routing edit, a sounding voice keeps its last coefficients instead of getting values
    // meant for another connection. Updates resume on a new trigger or when the old routing is
    // chosen again.
    if (audio->routing != static_cast<int8_t>(mRouting.GetInt()))
        return;
    const bool pans = mPans.IsEnabled();
    for (int i = 0; i < 2; ++i)
    {
        mFilters.GetChild(i).ProcessSubRate(data, &sub->filters[i], &audio->filters[i]);
        // The flag makes a round trip: 0 lets the pan draw, the returned true stores 1, and the
        // next pass then keeps the drawn coefficients.
        if (pans)
            sub->randomPanChosen[i] =
                mPans.GetChild(i).ProcessSubRate(data, sub->randomPanChosen[i] != 0, &audio->pans[i]) ? 1 : 0;
    }
}

Cost FilterMatrix::GetVoiceCostEstimate() const
{
    Cost total = Cost::Zero;
    for (int i = 0; i < 2; ++i)
    {
        const DynamicFilter& slot = mFilters.GetChild(i);
        // Inactive and bypassed slots add nothing. The null test comes last but before the object
        // is used, so an empty slot also counts as zero.
        if (slot.IsActive() && slot.GetType() != DynamicFilterTypeBypass && slot.GetObject() != nullptr)
            total = total + slot.GetObject()->GetTotalVoiceCost();
    }
    return total;
}

void FilterMatrix::AddTypeChangedListener(Object::Listener* listener)
{
    // Five parameters are watched: the routing, plus type and enable of both slots.
    // RemoveTypeChangedListener must cover the same five, or a listener stays attached.
    mRouting.AddListener(listener);
    for (int i = 0; i < 2; ++i)
    {
        mFilters.GetChild(i).GetTypeParameter().AddListener(listener);
        mFilters.GetChild(i).GetEnable().AddListener(listener);
    }
}

void FilterMatrix::RemoveTypeChangedListener(Object::Listener* listener)
{
    mRouting.RemoveListener(listener);
    for (int i = 0; i < 2; ++i)
    {
        mFilters.GetChild(i).GetTypeParameter().RemoveListener(listener);
        mFilters.GetChild(i).GetEnable().RemoveListener(listener);
    }
}

void FilterMatrix::Store(TavuProtocolMessage::FilterMatrix& message) const
{
    message.set_routing(
        static_cast<TavuProtocolMessage::FilterMatrix::Routing>(kRoutingList.ToStored(mRouting.GetInt())));
    for (int i = 0; i < 2; ++i)
    {
        // Both slots and both pans are written in any routing, so entry i in the message belongs
        // to slot i when Recall reads it.
        mFilters.GetChild(i).Store(*message.add_filter());
        mPans.GetChild(i).Store(*message.add_dual_mono_parallel_pan());
    }
}

void FilterMatrix::Recall(const TavuProtocolMessage::FilterMatrix& message)
{
    // The stored number is mapped back through the table: a stored 4 becomes 3, dual-mono serial.
    SetMatrixInternal(mRouting, kRoutingList.FromStored(static_cast<int32_t>(message.routing())));
    for (int i = 0; i < 2; ++i)
    {
        DynamicFilter& slot = mFilters.GetChild(i);
        // A message with fewer than two entries resets the remaining slots, so nothing of the
        // previous patch is left in them. Entries past the second are ignored.
        if (i < message.filter_size())
            slot.Recall(message.filter(i));
        else
            slot.ResetToDefaults();
        FilterPan& pan = mPans.GetChild(i);
        if (i < message.dual_mono_parallel_pan_size())
            pan.Recall(message.dual_mono_parallel_pan(i));
        else
            pan.ResetParams();
    }
}
} // namespace Quorvane
