/*
 * Runs a nine-band equaliser's switch-on and switch-off and turns its trim and band gains into
 * filter coefficients. ProcessSubRate is called each tick: it starts the activation when the
 * switch is on, holds processing off until that completes, and recomputes only after the dirty
 * flag was raised. Activation has to reserve a fixed cost first, and if that fails the switch is
 * turned off again. Because unchanged ticks write nothing, the caller must keep the same parameter
 * block from tick to tick.
 */
#include "SubRate/Components/EQ/NineBandGraphicEQ.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"

#include <cstring>

namespace Quorvane
{
namespace NineBandGraphicEQImpl
{
const GainDecibelParameterDescriptor& BandGainDescriptor()
{
    static const GainDecibelParameterDescriptor descriptor("9 Band EQ Gain", -12.0f, 12.0f, false);
    return descriptor;
}

// The nine tangent and cosine terms, once for the whole program.
const EQUtil::PeakingEQ::FrequencyInfo* BandInfos()
{
    // Filled by its constructor as a function-local static, so the table is computed once, on the
    // first call, and shared by every instance.
    struct Infos
    {
        EQUtil::PeakingEQ::FrequencyInfo info[NineBandGraphicEQ::kNumBands];
        Infos()
        {
            for (int band = 0; band < NineBandGraphicEQ::kNumBands; ++band)
                info[band] = EQUtil::PeakingEQ::CalculateFrequencyInfo(
                    NineBandGraphicEQ::kBandFrequencies[band], 1.0f);
        }
    };
    static const Infos infos;
    return infos.info;
}

// Returns a band to 0 and deletes its child objects too, so nothing attached to it outlives the
// reset.
void ResetBand(IntParameter& band)
{
    band.SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    band.DeleteChildObjects(0, band.GetNumChildObjects(), Object::ChangeTypeInternal);
}
} // namespace NineBandGraphicEQImpl

using namespace NineBandGraphicEQImpl;

const char* const NineBandGraphicEQ::kBandNames[kNumBands] = {"63", "125", "250", "500", "1K",
                                                              "2K", "4K",  "8K",  "16K"};
const float NineBandGraphicEQ::kBandFrequencies[kNumBands] = {63.0f,   125.0f,  250.0f,  500.0f,  1000.0f,
                                                              2000.0f, 4000.0f, 8000.0f, 16000.0f};

NineBandGraphicEQ::NineBandGraphicEQ(const char* name, SystemCost* systemCost)
    : StorableServerObject(name), mCostTracker("NineBandGraphicEQ", systemCost)
{
    // The result is dropped on purpose: the call builds the shared table now, so that no
    // processing tick has to.
    BandInfos();
    RegisterParameter(mEnable, "Enable", &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mTrim, "Trim", &*EQMajorParameterDescriptors::NonModulatableTrimInstance,
                      ParameterValue(0), Enabled);
    for (int band = 0; band < kNumBands; ++band)
        RegisterParameter(mBands[band], kBandNames[band], &BandGainDescriptor(), ParameterValue(0), Enabled);
    mDirty.RegisterAllParameters(this);
    // Raised by hand so that the first active tick writes a full set of coefficients even if no
    // parameter was touched.
    mDirty.dirty = true;
}

// The parameters are members and are destroyed before the base class, so they are taken out of the
// child list here first.
NineBandGraphicEQ::~NineBandGraphicEQ()
{
    Deactivate();
    mDirty.DeregisterAllParameters(this);
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Fills the block with a neutral setting: processing off, trim at full scale and each band passing
// its input through. 0x40000000 is 0.5 in Q31, and the shift of 1 doubles it to 1.0.
void NineBandGraphicEQ::InitializeAudioRateParams(NineBandGraphicEQAudioRateParams* params)
{
    std::memset(params, 0, sizeof *params);
    params->trim = kQ31Max;
    for (BiquadFilterCoeffs& band : params->bands)
    {
        band.shift = 1;
        band.b0 = 0x40000000;
    }
}

void NineBandGraphicEQ::Activate()
{
    // A second start would reserve the cost twice.
    if (!IsEnabledOn() || GetActivationState() != Inactive)
        return;
    bool mustWait = false;
    // On failure the switch goes back to off. Otherwise ProcessSubRate, finding the EQ inactive
    // but switched on, would try the reservation again at every tick.
    if (!mCostTracker.ReserveFixedCost(kCost, &mustWait))
    {
        SetDisabledForCost(true);
        return;
    }
    HandleActivationCompletion(mustWait);
}

// Turns the reservation into an allocation and forces a full recompute for the first active tick.
void NineBandGraphicEQ::CompleteActivation()
{
    mCostTracker.AllocateFixedCost();
    mDirty.dirty = true;
}

void NineBandGraphicEQ::Deactivate()
{
    mCostTracker.FreeFixedCost();
    SetActivationState(Inactive);
    SetDeactivationRequested(false);
}

// Works in one direction only: true turns the switch off, while false does not turn it back on.
void NineBandGraphicEQ::SetDisabledForCost(bool disabled)
{
    if (disabled)
        mEnable.SetValue(ParameterValue(0), ChangeTypeInternal, false);
}

// Handles switching off only, since switching on is picked up by ProcessSubRate. An active EQ
// waits kDeactivationTicks before it goes inactive, and one still activating just notes the
// request for later.
void NineBandGraphicEQ::HandleChildValueChanged(Object* child, ChangeType)
{
    if (child != &mEnable || IsEnabledOn())
        return;
    if (GetActivationState() == Active)
        StartWaiting(Deactivating, kDeactivationTicks);
    else if (GetActivationState() == Activating)
        SetDeactivationRequested(true);
}

void NineBandGraphicEQ::ProcessSubRate(NineBandGraphicEQAudioRateParams* params)
{
    ProcessActivationState();
    if (GetActivationState() == Inactive)
    {
        if (!IsEnabledOn())
        {
            params->processingOn = 0;
            return;
        }
        Activate();
    }
    // Read again because Activate() may have changed it, or may have failed and left it inactive.
    const State state = GetActivationState();
    if (state != Active && state != Deactivating)
    {
        params->processingOn = 0;
        return;
    }
    // The flag is cleared before the parameters are read. A change that arrives during the
    // calculation raises it again and is picked up at the next tick.
    if (!mDirty.dirty.exchange(false))
        return;
    params->processingOn = IsEnabledOn() ? 1 : 0;
    if (params->processingOn == 0)
        return;
    params->trim = EffectFixedPoint::FloatToFixed(
        MinusInfinityGainDecibelParameterDescriptor::GetUnmodulatedLevelFloat(mTrim.GetInt()), 31);
    const EQUtil::PeakingEQ::FrequencyInfo* infos = BandInfos();
    for (int band = 0; band < kNumBands; ++band)
    {
        // The gain is passed on with 14 fractional bits, so 12 becomes 196608. The product is
        // formed in 64 bits and saturated, so it can't wrap.
        const float gain = GainDecibelParameterDescriptor::CalculateLinearGain(
            SaturateToInt32(static_cast<int64_t>(mBands[band].GetInt()) * 16384));
        params->bands[band] = EQUtil::PeakingEQ::CalculateCoeffs(infos[band], gain);
    }
}

void NineBandGraphicEQ::Store(TavuProtocolMessage::NineBandGraphicEQ& message) const
{
    mEnable.StoreParameter(message.mutable_enable());
    mTrim.StoreParameter(message.mutable_trim_db());
    // The gains are appended without their frequencies, so their position alone identifies the
    // band, and the message should hold none beforehand.
    for (const IntParameter& band : mBands)
        band.StoreParameter(message.add_band_gain_db());
}

void NineBandGraphicEQ::Recall(const TavuProtocolMessage::NineBandGraphicEQ& message)
{
    mEnable.RecallParameter(message.enable());
    mTrim.RecallParameter(message.trim_db());
    // Accepts a message with fewer or more gains than there are bands. With five stored, the bands
    // from 2K to 16K are reset below, and anything past the ninth is ignored.
    const int stored = message.band_gain_db_size() < kNumBands ? message.band_gain_db_size() : kNumBands;
    for (int band = 0; band < stored; ++band)
        mBands[band].RecallParameter(message.band_gain_db(band));
    for (int band = stored; band < kNumBands; ++band)
        ResetBand(mBands[band]);
}
} // namespace Quorvane
