/*
 * Turns the vibrato parameters of two combo organ models into what the DSP and the tone generator
 * use. Initialize clears the switch states and writes where the vibrato wave lies; ProcessSubRate
 * then refreshes the on flag, the speed and the depth, so Initialize has to come first. The depth
 * goes to the sub-rate state for the tone generator, the rest to the audio-rate block. The compact
 * model switches between two set speeds and two set intensities, while the JexBelvontaine model
 * has one of each and derives rise and decay timing from its speed. Store and Recall carry the
 * parameters through protobuf messages, with defaults for absent values.
 */
#include "SubRate/Components/ComboOrganVibrato/ComboOrganVibrato.h"

#include "Engine/PcmPoolOffset.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "Util/FixedPoint.h"

#include <cmath>

namespace Quorvane
{
namespace ComboOrganVibratoImpl
{
using CompactMessage = TavuProtocolMessage::ComboCompactVibrato;

// The order has to agree with UpdateSpeed, which takes a switch value of 0 as slow and anything
// else as fast. The intensity list below stands in the same relation to UpdateIntensity.
constexpr StringListTable<CompactMessage::Speed, int, 2> kSpeedList{{
    {"Slow", CompactMessage::SPEED_SLOW},
    {"Fast", CompactMessage::SPEED_FAST},
}};
constexpr StringListTable<CompactMessage::Intensity, int, 2> kIntensityList{{
    {"Light", CompactMessage::INTENSITY_LIGHT},
    {"Heavy", CompactMessage::INTENSITY_HEAVY},
}};

// 4096 / 750000: Hz x 1000 in Q14 to a phase increment per 48 kHz sample.
constexpr double kSpeedQ14ToPhaseIncrement = 0.005461333333333334;

// Built on first use and alive until the program ends, so the address given to RegisterParameter
// stays good for each vibrato made. The other descriptor functions here work the same way.
const ComboCompactVibrato::SpeedSwitchParameterDescriptor& SpeedSwitchDescriptor()
{
    static const ComboCompactVibrato::SpeedSwitchParameterDescriptor instance;
    return instance;
}
const ComboCompactVibrato::IntensitySwitchParameterDescriptor& IntensitySwitchDescriptor()
{
    static const ComboCompactVibrato::IntensitySwitchParameterDescriptor instance;
    return instance;
}
// Values count thousandths of a hertz: the range is 4000 to 9000, and the slow default of 5340 is
// 5.34 Hz.
const LinearFrequencyParameterDescriptor<1000>& CompactSpeedDescriptor()
{
    static const LinearFrequencyParameterDescriptor<1000> instance("Vibrato Speed", 4.0f, 9.0f, true);
    return instance;
}
// The range goes to 200 %, twice the nominal depth, which makes 0.4 semitone the upper end.
const PercentParameterDescriptor& CompactIntensityDescriptor()
{
    static const PercentParameterDescriptor instance("Vibrato Intensity", 0.0f, 200.0f, true);
    return instance;
}

// An absent field sets the default instead of leaving the parameter as it was, so a recall doesn't
// mix in settings from before. Field is a template parameter because speeds and percentages may
// use different wrapper messages.
template <class Field> void RecallOrDefault(IntParameter& parameter, bool has, const Field& field, int value)
{
    if (has)
        parameter.RecallParameter(field);
    else
        SetWithoutModulations(parameter, ParameterValue(value));
}

int32_t PhaseIncrementOfSpeed(const IntParameter& speed, const ModulationSourceData* data)
{
    // 5.34 Hz is 5340 x 16384 = 87490560 in Q14; times the factor this gives 477815, which is 5.34
    // / 48000 of 2^32. The product is formed in double and its fraction dropped.
    const float v = static_cast<float>(speed.GetValueWithModulationsQ14(data));
    return static_cast<int32_t>(static_cast<double>(v) * kSpeedQ14ToPhaseIncrement);
}

// Percent Q14 to 0.2 semitone (Q16) per 100 %.
int32_t DepthOfIntensity(const IntParameter& intensity, const ModulationSourceData* data)
{
    // Dividing by 100 first makes 100 % equal to 16384, which yields exactly 13107. 50 % gives
    // 8192 x 13107 >> 14 = 6553, the half being cut off.
    return static_cast<int32_t>((int64_t{intensity.GetValueWithModulationsQ14(data) / 100} * 13107) >> 14);
}

// d and e of the JexBelvontaine timing words, from the speed's offset from 6.8 Hz.
float SpeedDependentTime(float b, float scale, double low, double high)
{
    // With this c the time is about scale x (1 - b / 1.8): scale itself at 6.8 Hz, twice scale at
    // 5.0 Hz, and shorter as the speed rises. The limits below keep it from reaching zero or going
    // negative near 8.6 Hz and above.
    constexpr float c = -1.8000001907348633f;
    const float t = b * scale / c + scale;
    if (static_cast<double>(t) < low)
        return static_cast<float>(low);
    if (static_cast<double>(t) > high)
        return static_cast<float>(high);
    return t;
}
} // namespace ComboOrganVibratoImpl

// Reads the model's data at the moment of the call. Both Initialize methods call it and
// ProcessSubRate doesn't, so a wave published later shows up only after another Initialize.
void DescribeComboOrganVibratoWave(ComboOrganModel model, int32_t& offset, uint16_t& frames)
{
    const ComboOrganSample<short>* wave = ComboOrganModelData::Get(model).vibratoWave;
    offset = wave != nullptr ? GetPcmPoolOffset(wave->GetData()) : -1;
    frames = wave != nullptr ? static_cast<uint16_t>(wave->GetFrameCount()) : 0;
}

// The table is constexpr and so exists before any constructor runs, which makes its address fit to
// pass here. The count of 2 has to follow the table's size.
ComboCompactVibrato::SpeedSwitchParameterDescriptor::SpeedSwitchParameterDescriptor()
    : FixedStringListParameterDescriptor("Combo Compact Vibrato Speed",
                                         ComboOrganVibratoImpl::kSpeedList.GetNames(), 2,
                                         &ComboOrganVibratoImpl::kSpeedList, true)
{
}

ComboCompactVibrato::IntensitySwitchParameterDescriptor::IntensitySwitchParameterDescriptor()
    : FixedStringListParameterDescriptor("Combo Compact Vibrato Intensity",
                                         ComboOrganVibratoImpl::kIntensityList.GetNames(), 2,
                                         &ComboOrganVibratoImpl::kIntensityList, true)
{
}

// Each switch is given the address of its own modulation mode parameter, and both are registered
// as parameters of their own. The switches start at 0: off, slow and light.
ComboCompactVibrato::ComboCompactVibrato(const char* name)
    : StorableServerObject(name), mEnable(&mEnableMode), mSpeed(&mSpeedMode), mIntensity(&mIntensityMode)
{
    namespace Impl = ComboOrganVibratoImpl;
    const ParameterDescriptor* mode = &SwitchModulationModeParameterDescriptor::Instance;
    RegisterParameter(mEnable, "On/Off", &BoolParameterDescriptor::ModulatableInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mEnableMode, "On/Off Modulation Mode", mode, ParameterValue(0), Enabled);
    RegisterParameter(mSpeed, "Speed", &Impl::SpeedSwitchDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mSpeedMode, "Speed Modulation Mode", mode, ParameterValue(0), Enabled);
    RegisterParameter(mIntensity, "Intensity", &Impl::IntensitySwitchDescriptor(), ParameterValue(0),
                      Enabled);
    RegisterParameter(mIntensityMode, "Intensity Modulation Mode", mode, ParameterValue(0), Enabled);
    // All four set values are registered whichever way the switches stand, so the pair not
    // selected can be edited and stored too.
    RegisterParameter(mSlowSpeed, "Slow Speed", &Impl::CompactSpeedDescriptor(),
                      ParameterValue(kDefaultSlowSpeed), Enabled);
    RegisterParameter(mFastSpeed, "Fast Speed", &Impl::CompactSpeedDescriptor(),
                      ParameterValue(kDefaultFastSpeed), Enabled);
    RegisterParameter(mLightIntensity, "Light Intensity", &Impl::CompactIntensityDescriptor(),
                      ParameterValue(kDefaultLightIntensity), Enabled);
    RegisterParameter(mHeavyIntensity, "Heavy Intensity", &Impl::CompactIntensityDescriptor(),
                      ParameterValue(kDefaultHeavyIntensity), Enabled);
}

ComboCompactVibrato::~ComboCompactVibrato()
{
    // The parameters are members and are destroyed before the base class. Taking them off the
    // child list here keeps the base destructor from meeting children that no longer exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ComboCompactVibrato::Store(TavuProtocolMessage::ComboCompactVibrato& message) const
{
    mEnable.StoreCommon(message.mutable_enable());
    mSpeed.StoreCommon(message.mutable_speed_select());
    mIntensity.StoreCommon(message.mutable_intensity_select());
    // The mutable_ accessors mark a field as present even when it holds the default, so Recall
    // reads the stored value back instead of falling to its own default.
    mSlowSpeed.StoreParameter(message.mutable_slow_speed_hz());
    mFastSpeed.StoreParameter(message.mutable_fast_speed_hz());
    mLightIntensity.StoreParameter(message.mutable_light_intensity_percent());
    mHeavyIntensity.StoreParameter(message.mutable_heavy_intensity_percent());
}

void ComboCompactVibrato::Recall(const TavuProtocolMessage::ComboCompactVibrato& message)
{
    namespace Impl = ComboOrganVibratoImpl;
    mEnable.RecallCommon(message.enable());
    mSpeed.RecallCommon(message.speed_select());
    mIntensity.RecallCommon(message.intensity_select());
    // Compared by address: a parent message without this part returns the one shared default
    // instance. In that case the four values below take their defaults.
    const bool full = &message != &TavuProtocolMessage::ComboCompactVibrato::default_instance();
    Impl::RecallOrDefault(mSlowSpeed, full && message.has_slow_speed_hz(), message.slow_speed_hz(),
                          kDefaultSlowSpeed);
    Impl::RecallOrDefault(mFastSpeed, full && message.has_fast_speed_hz(), message.fast_speed_hz(),
                          kDefaultFastSpeed);
    Impl::RecallOrDefault(mLightIntensity, full && message.has_light_intensity_percent(),
                          message.light_intensity_percent(), kDefaultLightIntensity);
    Impl::RecallOrDefault(mHeavyIntensity, full && message.has_heavy_intensity_percent(),
                          message.heavy_intensity_percent(), kDefaultHeavyIntensity);
}

void ComboCompactVibrato::Initialize(const ModulationSourceData* data,
                                     ComboCompactVibratoSubRateParams* state,
                                     ComboCompactVibratoAudioRateParams* block)
{
    // The intensity switch state has to be cleared before UpdateIntensity evaluates it. That call
    // then replaces the 0 with the real depth, so the tone generator has one before the first
    // ProcessSubRate; on and rate are first written there.
    state->depth = 0;
    mEnableState = SwitchModulationSubRateParams{};
    mSpeedState = SwitchModulationSubRateParams{};
    mIntensityState = SwitchModulationSubRateParams{};
    DescribeComboOrganVibratoWave(ComboOrganModel::ComboCompact, block->waveOffset, block->waveFrames);
    UpdateIntensity(data, state);
}

void ComboCompactVibrato::ProcessSubRate(const ModulationSourceData* data,
                                         ComboCompactVibratoSubRateParams* state,
                                         ComboCompactVibratoAudioRateParams* block)
{
    // Reduced to 0 or 1 for the one-byte flag. The depth below is updated even when the vibrato is
    // off, so off shows in this flag and not as a depth of 0.
    block->on = mEnable.GetSwitchValueWithModulations(data, mEnableState) != 0 ? 1 : 0;
    UpdateSpeed(data, block);
    UpdateIntensity(data, state);
}

void ComboCompactVibrato::UpdateSpeed(const ModulationSourceData* data,
                                      ComboCompactVibratoAudioRateParams* block)
{
    const bool fast = mSpeed.GetSwitchValueWithModulations(data, mSpeedState) != 0;
    // Modulation is evaluated for the chosen speed alone; the other set speed has no influence
    // until the switch changes.
    block->rate = ComboOrganVibratoImpl::PhaseIncrementOfSpeed(fast ? mFastSpeed : mSlowSpeed, data);
}

void ComboCompactVibrato::UpdateIntensity(const ModulationSourceData* data,
                                          ComboCompactVibratoSubRateParams* state)
{
    const bool heavy = mIntensity.GetSwitchValueWithModulations(data, mIntensityState) != 0;
    // The same choice as for the speed, but the result goes to the sub-rate state, where the tone
    // generator reads it.
    state->depth = ComboOrganVibratoImpl::DepthOfIntensity(heavy ? mHeavyIntensity : mLightIntensity, data);
}

const ParameterDescriptor& JexBelvontaineVibrato::GetSpeedDescriptor()
{
    static const LinearLfoFrequencyParameterDescriptor instance("Jex Belvontaine Vibrato Speed", 4.0f, 9.0f,
                                                                true);
    return instance;
}

const ParameterDescriptor& JexBelvontaineVibrato::GetIntensityDescriptor()
{
    static const PercentParameterDescriptor instance("Jex Belvontaine Vibrato Intensity", 0.0f, 200.0f, true);
    return instance;
}

JexBelvontaineVibrato::JexBelvontaineVibrato(const char* name)
    : StorableServerObject(name), mEnable(&mEnableMode)
{
    RegisterParameter(mEnable, "On/Off", &BoolParameterDescriptor::ModulatableInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mEnableMode, "On/Off Modulation Mode",
                      &SwitchModulationModeParameterDescriptor::Instance, ParameterValue(0), Enabled);
    RegisterParameter(mSpeed, "Speed", &GetSpeedDescriptor(), ParameterValue(kDefaultSpeed), Enabled);
    RegisterParameter(mIntensity, "Intensity", &GetIntensityDescriptor(), ParameterValue(kDefaultIntensity),
                      Enabled);
}

JexBelvontaineVibrato::~JexBelvontaineVibrato()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void JexBelvontaineVibrato::Store(TavuProtocolMessage::JexBelvontaineVibrato& message) const
{
    mEnable.StoreCommon(message.mutable_enable());
    mSpeed.StoreParameter(message.mutable_speed_hz());
    mIntensity.StoreParameter(message.mutable_intensity_percent());
}

void JexBelvontaineVibrato::Recall(const TavuProtocolMessage::JexBelvontaineVibrato& message)
{
    namespace Impl = ComboOrganVibratoImpl;
    mEnable.RecallCommon(message.enable());
    // As in the compact model, the shared default instance stands for a message that was absent,
    // and speed and intensity then return to 6.8 Hz and 100 %.
    const bool full = &message != &TavuProtocolMessage::JexBelvontaineVibrato::default_instance();
    Impl::RecallOrDefault(mSpeed, full && message.has_speed_hz(), message.speed_hz(), kDefaultSpeed);
    Impl::RecallOrDefault(mIntensity, full && message.has_intensity_percent(), message.intensity_percent(),
                          kDefaultIntensity);
}

void JexBelvontaineVibrato::Initialize(const ModulationSourceData* data,
                                       JexBelvontaineVibratoSubRateParams* state,
                                       JexBelvontaineVibratoAudioRateParams* block) const
{
    state->depth = 0;
    // The switch state sits in the caller's struct and not in this object, which lets these
    // methods be const and one vibrato serve several states.
    state->enable = SwitchModulationSubRateParams{};
    DescribeComboOrganVibratoWave(ComboOrganModel::JexBelvontaine, block->waveOffset, block->waveFrames);
    UpdateIntensity(data, state);
}

void JexBelvontaineVibrato::ProcessSubRate(const ModulationSourceData* data,
                                           JexBelvontaineVibratoSubRateParams* state,
                                           JexBelvontaineVibratoAudioRateParams* block) const
{
    namespace Impl = ComboOrganVibratoImpl;
    block->on = mEnable.GetSwitchValueWithModulations(data, state->enable) != 0 ? 1 : 0;
    const uint32_t increment = static_cast<uint32_t>(Impl::PhaseIncrementOfSpeed(mSpeed, data));
    block->phaseIncrement = increment;
    UpdateIntensity(data, state);

    // Converts the increment back to hertz, so the timing follows the speed the DSP will really
    // run at, with modulation and rounding included.
    const float hz = static_cast<float>(static_cast<double>(increment) * 0x1p-32 * 48000.0);
    const float b = hz - 6.8f;
    // Rise time in seconds: 0.05 from 6.8 Hz upwards, growing to 0.1 at 5.0 Hz and below.
    const float d = Impl::SpeedDependentTime(b, 0.05f, 0.05, 0.1);
    // The fraction is dropped: 0.05 s is 37.5 ticks and becomes 37, 0.1 s becomes 75.
    block->riseTicks = static_cast<int16_t>(d * 750.0f);
    const float e = Impl::SpeedDependentTime(b, 0.1f, 0.07, 0.2);
    // One-pole coefficient that leaves 1 % after e seconds. At 6.8 Hz e is about 0.1 s or 4800
    // samples, which gives roughly 0.00096 per sample; e itself is kept between 0.07 and 0.2 s.
    const float coefficient =
        static_cast<float>(1.0 - std::pow(0.01, 1.0 / (static_cast<double>(e) * 48000.0)));
    block->decayCoefficient = FloatToQ31(coefficient);
}

void JexBelvontaineVibrato::UpdateIntensity(const ModulationSourceData* data,
                                            JexBelvontaineVibratoSubRateParams* state) const
{
    state->depth = ComboOrganVibratoImpl::DepthOfIntensity(mIntensity, data);
}
} // namespace Quorvane
