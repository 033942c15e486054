/*
 * Runs a three-band equaliser from the control side: it turns stored and modulated parameter
 * values into fixed-point coefficients, and writes them to the parameter block on each tick that
 * it processes. A nested activation object holds the processing cost, and the block is switched on
 * only while that activation is active and Enable is set. Switching Enable on takes effect at a
 * later tick, which reserves the cost, while switching it off starts a delayed release.
 * Coefficients are cached at two levels, first by a stamp over the stored values and then by the
 * modulated inputs themselves. An EQ owned by a track also asks installed callbacks whether it may
 * start and whom to disable when the cost is refused.
 */
#include "SubRate/Components/EQ/ThreeBandEQ.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"

#include <atomic>
#include <cmath>

namespace Quorvane
{
namespace ThreeBandEQImpl
{
// The two descriptors share one range, 100 to 10000 Hz, and differ only in whether modulation is
// allowed.
struct MidFrequencyDescriptors
{
    LinearFrequencyParameterDescriptor<1> modulatable{"3 Band EQ Mid Freq", 100.0f, 10000.0f, true};
    LinearFrequencyParameterDescriptor<1> fixed{"3 Band EQ Mid Freq", 100.0f, 10000.0f, false};

    static const MidFrequencyDescriptors& Get()
    {
        // A function-local static is built on first use, so an EQ constructed during another
        // file's static initialisation still finds it ready.
        static const MidFrequencyDescriptors descriptors;
        return descriptors;
    }
};
// Built at program start, as every descriptor of the EQ.
[[maybe_unused]] const MidFrequencyDescriptors& gMidFrequencyDescriptors = MidFrequencyDescriptors::Get();

// Only the pointer is kept, so the installed struct must outlive every EQ that may still read it.
std::atomic<const ThreeBandEQ::TrackQueries*> gTrackQueries{nullptr};

void ResetParameter(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    // The child objects are the modulation routes that IsRouted counts; left in place, they would
    // keep moving the value away from its default.
    parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal);
}

} // namespace ThreeBandEQImpl

using namespace ThreeBandEQImpl;

void ThreeBandEQ::InstallTrackQueries(const TrackQueries* queries)
{
    // Release pairs with the acquire loads below, so a reader that sees the pointer also sees the
    // callbacks filled in before it was installed.
    gTrackQueries.store(queries, std::memory_order_release);
}

// --- the activation -------------------------------------------------------------

ThreeBandEQ::ThreeBandEQDelayedActivation::ThreeBandEQDelayedActivation(ThreeBandEQ* eq,
                                                                        SystemCost* systemCost)
    : mEQ(eq), mCostTracker("ThreeBandEQ", systemCost)
{
}

ThreeBandEQ::ThreeBandEQDelayedActivation::~ThreeBandEQDelayedActivation()
{
    // ThreeBandEQ's destructor has already freed the cost through Deactivate, so this call must
    // cope with a tracker that holds nothing.
    mCostTracker.FreeFixedCost();
}

void ThreeBandEQ::ThreeBandEQDelayedActivation::Activate()
{
    // A second start would reserve the cost twice.
    if (GetActivationState() != Inactive)
        return;
    bool mustWait = false;
    if (!mCostTracker.ReserveFixedCost(kCost, &mustWait))
    {
        // The state stays Inactive here, and the EQ decides whether itself or its track is
        // switched off.
        mEQ->HandleCostAllocationFailure();
        return;
    }
    HandleActivationCompletion(mustWait);
}

void ThreeBandEQ::ThreeBandEQDelayedActivation::CompleteActivation()
{
    // Turns the reservation made in Activate into an allocation, so it must not run without one.
    mCostTracker.AllocateFixedCost();
}

// Ends at once from any state, without the wait of RequestDeactivation, and clears a pending
// request so that it cannot end the next activation.
void ThreeBandEQ::ThreeBandEQDelayedActivation::Deactivate()
{
    mCostTracker.FreeFixedCost();
    SetActivationState(Inactive);
    SetDeactivationRequested(false);
}

void ThreeBandEQ::ThreeBandEQDelayedActivation::RequestDeactivation()
{
    // An activation under way is only marked. An active one keeps its cost for 18 more ticks in
    // Deactivating, and the other states need nothing.
    if (GetActivationState() == Activating)
        SetDeactivationRequested(true);
    else if (GetActivationState() == Active)
        StartWaiting(Deactivating, kDeactivationTicks);
}

// --- the EQ ---------------------------------------------------------------------

ThreeBandEQ::ThreeBandEQ(const char* name, bool ownedByTrack, Track* track, bool modulatable,
                         bool registerMidFrequency, float lowShelfHz, float midFrequencyHz, float highShelfHz,
                         float gainRangeDb, SystemCost* systemCost)
    : StorableServerObject(name), mOwnedByTrack(ownedByTrack), mTrack(track),
      mGainDescriptor("3 Band EQ Gain", -gainRangeDb, gainRangeDb, modulatable),
      mLowShelfInfo(EQUtil::OrfanidisLowShelvingEQ::CalculateFrequencyInfo(lowShelfHz)),
      mHighShelfInfo(EQUtil::OrfanidisHighShelvingEQ::CalculateFrequencyInfo(highShelfHz)),
      mDefaultMidFrequency(static_cast<int>(std::lround(midFrequencyHz))),
      mRegisterMidFrequency(registerMidFrequency), mActivation(this, systemCost)
{
    const ParameterDescriptor* trim = modulatable ? &*EQMajorParameterDescriptors::TrimInstance
                                                  : &*EQMajorParameterDescriptors::NonModulatableTrimInstance;
    const MidFrequencyDescriptors& mid = MidFrequencyDescriptors::Get();
    AddChildObject(&mMeter);
    RegisterParameter(mEnable, "Enable", &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mTrim, "Trim", trim, ParameterValue(0), Enabled);
    RegisterParameter(mLowGain, "Low Gain", &mGainDescriptor, ParameterValue(0), Enabled);
    if (registerMidFrequency)
        RegisterParameter(mMidFrequency, "Mid Freq", modulatable ? &mid.modulatable : &mid.fixed,
                          ParameterValue(mDefaultMidFrequency), Enabled);
    else
        mMidFrequency.InitializeValue("Mid Freq", modulatable ? &mid.modulatable : &mid.fixed,
                                      ParameterValue(mDefaultMidFrequency), Enabled);
    // An unregistered mid frequency still gets its value above, because UpdateSections reads it
    // either way.
    RegisterParameter(mMidGain, "Mid Gain", &mGainDescriptor, ParameterValue(0), Enabled);
    RegisterParameter(mHighGain, "High Gain", &mGainDescriptor, ParameterValue(0), Enabled);
    // Enable starts at 0, so this disables the other parameters that were just registered as
    // Enabled.
    UpdateParameterEnables();
}

ThreeBandEQ::~ThreeBandEQ()
{
    Deactivate();
    // The children are members of this object, so they are detached before their own destructors
    // run.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Enable itself is left out, since it must stay usable to switch the EQ back on.
void ThreeBandEQ::UpdateParameterEnables()
{
    const bool on = IsEnabledOn();
    mTrim.SetEnabled(on);
    mLowGain.SetEnabled(on);
    if (mRegisterMidFrequency)
        mMidFrequency.SetEnabled(on);
    mMidGain.SetEnabled(on);
    mHighGain.SetEnabled(on);
}

void ThreeBandEQ::HandleChildValueChanged(Object* child, ChangeType)
{
    // Changes of gain, trim and frequency need nothing here: the tick notices them through the
    // shared stamp. Switching on is also left to the tick, which finds the EQ on but Inactive.
    if (child != &mEnable)
        return;
    UpdateParameterEnables();
    if (!IsEnabledOn())
        mActivation.RequestDeactivation();
}

void ThreeBandEQ::SetDisabledForCost(bool disabled)
{
    if (disabled)
        mEnable.SetValue(ParameterValue(0), ChangeTypeInternal, false);
}

void ThreeBandEQ::HandleCostAllocationFailure()
{
    if (!mOwnedByTrack)
    {
        // Clearing Enable also keeps the next tick from trying the refused reservation again.
        SetDisabledForCost(true);
        return;
    }
    const TrackQueries* queries = gTrackQueries.load(std::memory_order_acquire);
    if (mTrack != nullptr && queries != nullptr)
        queries->disableForResources(*mTrack, kTrackCostFailureReason);
}

bool ThreeBandEQ::CanStartAtTick() const
{
    if (!mOwnedByTrack)
        return true;
    const TrackQueries* queries = gTrackQueries.load(std::memory_order_acquire);
    return mTrack != nullptr && queries != nullptr && queries->canStart(*mTrack);
}

void ThreeBandEQ::Activate()
{
    if (IsEnabledOn())
        mActivation.Activate();
    // The meter runs whether the EQ is on or off.
    mMeter.Activate();
}

void ThreeBandEQ::Deactivate()
{
    mMeter.Deactivate();
    mActivation.Deactivate();
}

void ThreeBandEQ::ResetToDefaults()
{
    ResetParameter(mEnable, 0);
    ResetParameter(mTrim, 0);
    ResetParameter(mLowGain, 0);
    if (mRegisterMidFrequency)
        ResetParameter(mMidFrequency, mDefaultMidFrequency);
    ResetParameter(mMidGain, 0);
    ResetParameter(mHighGain, 0);
}

void ThreeBandEQ::ProcessChangingSubRate(const ModulationSourceData* data, ThreeBandEQAudioRateParams* params,
                                         const ThreeBandEQAudioRateStatus* status)
{
    // Goes first, so that a wait ending on this tick already counts in the state checks below.
    mActivation.ProcessActivationState();
    if (GetActivationState() == DelayedActivationBase::Inactive && IsEnabledOn() && CanStartAtTick())
        mActivation.Activate();
    // Without a block the activation has still advanced, but the meter is not processed and no
    // coefficients are worked out.
    if (params == nullptr)
        return;
    mMeter.ProcessSubRate(&params->meter, status != nullptr ? &status->meter : nullptr);
    if (!IsActive() || !IsEnabledOn())
    {
        // Also covers an EQ waiting for its cost and one that is Deactivating after being switched
        // off. The old coefficients stay in the block.
        params->processingOn = 0;
        return;
    }
    params->processingOn = 1;
    // The common case, unchanged stored values without routes, takes no call.
    if (!SectionsHold())
        UpdateSections(data);
    WriteCachedSections(params);
}

bool ThreeBandEQ::IsRouted() const
{
    // Enable is not counted because it does not enter the coefficients.
    return mTrim.GetNumChildObjectsUnlocked() != 0 || mLowGain.GetNumChildObjectsUnlocked() != 0 ||
           mHighGain.GetNumChildObjectsUnlocked() != 0 || mMidFrequency.GetNumChildObjectsUnlocked() != 0 ||
           mMidGain.GetNumChildObjectsUnlocked() != 0;
}

void ThreeBandEQ::UpdateSections(const ModulationSourceData* data)
{
    // Read before the values: a value stored meanwhile renews it again.
    mStored = mStamp.load(std::memory_order_acquire);
    // A route can move the inputs without a new stored value, so a routed EQ comes back here every
    // tick and relies on the comparison below.
    mStoredValid = !IsRouted();

    // The sections are functions of these alone: unchanged, the words of the
    // last tick are written again.
    const SectionInputs inputs{mTrim.GetInt(),
                               mTrim.GetModulationsSumNormalizedQ30(data),
                               mLowGain.GetValueWithModulationsQ14(data),
                               mHighGain.GetValueWithModulationsQ14(data),
                               mMidFrequency.GetValueWithModulationsQ14(data),
                               mMidGain.GetValueWithModulationsQ14(data)};
    // Storing an equal value, or a modulation that stands still, ends here without new
    // coefficients.
    if (!mSectionsValid || !(inputs == mSectionInputs))
    {
        mSectionInputs = inputs;
        mSectionsValid = true;
        ++mSectionsCount;
        const auto* trim =
            static_cast<const MinusInfinityGainDecibelParameterDescriptor*>(mTrim.GetParameterDescriptor());
        mSections.trim = EffectFixedPoint::FloatToFixed(
            trim->GetLevelWithModulationsFloat(inputs.trim, inputs.trimSum), 31);
        // The shelf frequencies are fixed at construction, so only the gains vary here.
        mSections.lowShelf = EQUtil::OrfanidisLowShelvingEQ::CalculateCoeffs(
            mLowShelfInfo, GainDecibelParameterDescriptor::CalculateLinearGain(inputs.lowGainQ14));
        mSections.highShelf = EQUtil::OrfanidisHighShelvingEQ::CalculateCoeffs(
            mHighShelfInfo, GainDecibelParameterDescriptor::CalculateLinearGain(inputs.highGainQ14));
        // A change of gain alone reuses the frequency terms.
        if (!mMidInfoValid || inputs.midFrequencyQ14 != mMidFrequencyQ14)
        {
            mMidFrequencyQ14 = inputs.midFrequencyQ14;
            mMidInfoValid = true;
            // Q14 to Hz: 16384000 / 16384 gives 1000 Hz.
            mMidInfo = EQUtil::PeakingEQ::CalculateFrequencyInfo(
                static_cast<float>(inputs.midFrequencyQ14) / 16384.0f, 1.0f);
            ++mMidInfoCount;
        }
        mSections.midBand = EQUtil::PeakingEQ::CalculateCoeffs(
            mMidInfo, GainDecibelParameterDescriptor::CalculateLinearGain(inputs.midGainQ14));
    }
}

void ThreeBandEQ::Store(TavuProtocolMessage::ThreeBandEQ& message) const
{
    mEnable.StoreParameter(message.mutable_enable());
    mTrim.StoreParameter(message.mutable_trim_db());
    mLowGain.StoreParameter(message.mutable_low_gain_db());
    // Stored even when the mid frequency is unregistered, although Recall then ignores it and
    // keeps the constructor's value.
    mMidFrequency.StoreParameter(message.mutable_mid_frequency_hz());
    mMidGain.StoreParameter(message.mutable_mid_gain_db());
    mHighGain.StoreParameter(message.mutable_high_gain_db());
}

void ThreeBandEQ::Recall(const TavuProtocolMessage::ThreeBandEQ& message)
{
    mEnable.RecallParameter(message.enable());
    mTrim.RecallParameter(message.trim_db());
    mLowGain.RecallParameter(message.low_gain_db());
    if (mRegisterMidFrequency)
        mMidFrequency.RecallParameter(message.mid_frequency_hz());
    mMidGain.RecallParameter(message.mid_gain_db());
    mHighGain.RecallParameter(message.high_gain_db());
}
} // namespace Quorvane
