#include "SubRate/Components/EQ/ThreeBandEQ.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"

#include <cmath>

namespace Quorvane
{
namespace
{
struct MidFrequencyDescriptors
{
    LinearFrequencyParameterDescriptor<1> modulatable{"3 Band EQ Mid Freq", 100.0f, 10000.0f, true};
    LinearFrequencyParameterDescriptor<1> fixed{"3 Band EQ Mid Freq", 100.0f, 10000.0f, false};

    static const MidFrequencyDescriptors& Get()
    {
        static const MidFrequencyDescriptors descriptors;
        return descriptors;
    }
};

void ResetParameter(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal);
}
} // namespace

ThreeBandEQ::ThreeBandEQ(const char* name, bool /*ownedByTrack*/, Track* /*track*/, bool modulatable,
                         bool registerMidFrequency, float /*lowShelfHz*/, float midFrequencyHz,
                         float /*highShelfHz*/, float gainRangeDb)
    : StorableServerObject(name), mGainDescriptor("3 Band EQ Gain", -gainRangeDb, gainRangeDb, modulatable),
      mDefaultMidFrequency(static_cast<int>(std::lround(midFrequencyHz))),
      mRegisterMidFrequency(registerMidFrequency)
{
    const ParameterDescriptor* trim = modulatable ? &*EQMajorParameterDescriptors::TrimInstance
                                                  : &*EQMajorParameterDescriptors::NonModulatableTrimInstance;
    const MidFrequencyDescriptors& mid = MidFrequencyDescriptors::Get();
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
    RegisterParameter(mMidGain, "Mid Gain", &mGainDescriptor, ParameterValue(0), Enabled);
    RegisterParameter(mHighGain, "High Gain", &mGainDescriptor, ParameterValue(0), Enabled);
    UpdateParameterEnables();
}

ThreeBandEQ::~ThreeBandEQ()
{
    Deactivate();
    RemoveChildObject(0, GetNumChildObjects(), false);
}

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
    if (child == &mEnable)
        UpdateParameterEnables();
}

void ThreeBandEQ::Activate()
{
    mActive = true;
}

void ThreeBandEQ::Deactivate()
{
    mActive = false;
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

void ThreeBandEQ::ProcessSubRate(const ModulationSourceData* /*data*/, ThreeBandEQAudioRateParams* params,
                                 const ThreeBandEQAudioRateStatus* /*status*/)
{
    if (params != nullptr)
        params->processingOn = mActive && IsEnabledOn() ? 1 : 0;
}

void ThreeBandEQ::Store(TavuProtocolMessage::ThreeBandEQ& message) const
{
    mEnable.StoreParameter(message.mutable_enable());
    mTrim.StoreParameter(message.mutable_trim_db());
    mLowGain.StoreParameter(message.mutable_low_gain_db());
    if (mRegisterMidFrequency)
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
    {
        if (message.has_mid_frequency_hz())
            mMidFrequency.RecallParameter(message.mid_frequency_hz());
        else
            ResetParameter(mMidFrequency, mDefaultMidFrequency);
    }
    mMidGain.RecallParameter(message.mid_gain_db());
    mHighGain.RecallParameter(message.high_gain_db());
}
} // namespace Quorvane
