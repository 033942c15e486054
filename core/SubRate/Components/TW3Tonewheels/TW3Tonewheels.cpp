/*
 * Turns the tonewheel generator's settings into the words the DSP reads for all keys of a patch.
 * Initialize clears the remembered switch state and inputs; after that each ProcessSubRate either
 * copies the words of the last step or works them out again. The copy is taken when nothing is
 * routed and the stored values, held keys and tunes are unchanged. Otherwise levels are scaled to
 * Q15, leakage is weighted by the number of held keys, and the tunes are summed into one frequency
 * ratio.
 */
#include "SubRate/Components/TW3Tonewheels/TW3Tonewheels.h"

#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/PitchTuneParameterDescriptors.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Components/TW3Manual/TW3Manual.h"
#include "SubRate/VoiceModels/VoiceModelHost.h"
#include "Util/FixedPoint.h"
#include "Util/PitchUtil.h"

#include <algorithm>

namespace Quorvane
{
namespace TW3TonewheelsImpl
{
using TonewheelsMessage = TavuProtocolMessage::TW3Tonewheels;

// An entry's position is the parameter's value and must agree with TW3TonewheelType, while the
// enumerator beside it is what the message uses. Swapping the entries would swap the meaning of
// the values.
constexpr StringListTable<TonewheelsMessage::TonewheelType, int, 2> kTypeList{{
    {"Vintage", TonewheelsMessage::TONEWHEEL_TYPE_VINTAGE},
    {"Clean", TonewheelsMessage::TONEWHEEL_TYPE_CLEAN},
}};

constexpr StringListTable<TonewheelsMessage::BrakeSpeed, int, 2> kBrakeSpeedList{{
    {"Slow", TonewheelsMessage::BRAKE_SPEED_SLOW},
    {"Fast", TonewheelsMessage::BRAKE_SPEED_FAST},
}};

// Built on first use, so no parameter can meet a descriptor that static initialisation has not
// reached yet.
const TonewheelTypeParameterDescriptor& TypeDescriptor()
{
    static const TonewheelTypeParameterDescriptor instance;
    return instance;
}
const BrakeSpeedParameterDescriptor& BrakeSpeedDescriptor()
{
    static const BrakeSpeedParameterDescriptor instance;
    return instance;
}
const PitchTuneParameterDescriptorTemplate<1>& TuneDescriptor()
{
    static const PitchTuneParameterDescriptorTemplate<1> instance("TW-3 Tonewheel Tune", -1200.0f, 1200.0f,
                                                                  -6000.0f, 1200.0f, true);
    return instance;
}

// Q15 factors of the leakage by the keys held on both manuals, 61 and more
// sharing the last.
constexpr int16_t kLeakageWeights[TW3Tonewheels::kNumLeakageWeights] = {
    8192,  8192, 7552, 7296, 7680, 8448, 9216, 9984, 11008, 11264, 11776, 12032, 12288, 11776, 11264, 10752,
    10240, 9984, 9728, 9472, 9216, 9088, 8960, 8832, 8704,  8576,  8448,  8384,  8320,  8255,  8192,  8128,
    8064,  7999, 7936, 7904, 7872, 7840, 7808, 7775, 7743,  7711,  7696,  7680,  7663,  7648,  7631,  7616,
    7599,  7584, 7567, 7552, 7536, 7519, 7504, 7487, 7480,  7472,  7463,  7455,  7448,  7440};

// One octave doubles the frequency, giving 16384 in the Q13 ratio. Two octaves would need 32768,
// one more than an int16_t holds.
constexpr int32_t kMaxPitchQ16 = 12 * kQ16One; // an octave up at most

// Null when there is no engine; ProcessSubRate then takes a master tune of 0.
SystemPreferences* Preferences()
{
    Engine* engine = Engine::GetInstance();
    return engine != nullptr ? engine->GetSystemPreferences() : nullptr;
}
} // namespace TW3TonewheelsImpl

TonewheelTypeParameterDescriptor::TonewheelTypeParameterDescriptor()
    : FixedStringListParameterDescriptor("TW-3 ToneWheel Type", TW3TonewheelsImpl::kTypeList.GetNames(), 2,
                                         &TW3TonewheelsImpl::kTypeList, false)
{
}

BrakeSpeedParameterDescriptor::BrakeSpeedParameterDescriptor()
    : FixedStringListParameterDescriptor("TW-3 Brake Speed", TW3TonewheelsImpl::kBrakeSpeedList.GetNames(), 2,
                                         &TW3TonewheelsImpl::kBrakeSpeedList, true)
{
}

TW3Tonewheels::TW3Tonewheels(const char* name)
    : StorableServerObject(name), mBrakeSwitch(&mBrakeModulationMode)
{
    namespace Impl = TW3TonewheelsImpl;
    const ParameterDescriptor* percent = &PercentParameterDescriptor::UnsignedInstance;
    RegisterParameter(mTonewheelType, "Tonewheel Type", &Impl::TypeDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mOvertoneLevel, "Overtone Level", percent, ParameterValue(15), Enabled);
    RegisterParameter(mLeakageLevel, "Leakage Level", percent, ParameterValue(12), Enabled);
    RegisterParameter(mNoiseLevel, "Noise Level", percent, ParameterValue(0), Enabled);
    RegisterParameter(mBrakeSwitch, "Brake Switch", &BoolParameterDescriptor::ModulatableInstance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mBrakeModulationMode, "Brake Modulation Mode",
                      &SwitchModulationModeParameterDescriptor::Instance, ParameterValue(0), Enabled);
    RegisterParameter(mBrakeSpeed, "Brake Speed", &Impl::BrakeSpeedDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mTune, "Tune", &Impl::TuneDescriptor(), ParameterValue(0), Enabled);
    // The handler acts on changes of the type only, so the enable is set once here to match the
    // starting type.
    UpdateLeakageLevelEnable();
}

TW3Tonewheels::~TW3Tonewheels()
{
    // The children are members of this object. They leave the child list here, while they still
    // exist, because the base destructor runs only after the members are gone.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

const TonewheelTypeParameterDescriptor& TW3Tonewheels::GetTonewheelTypeDescriptor()
{
    return TW3TonewheelsImpl::TypeDescriptor();
}

void TW3Tonewheels::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    StorableServerObject::HandleChildValueChanged(child, changeType);
    if (child == &mTonewheelType)
        UpdateLeakageLevelEnable();
}

// Leakage belongs to the vintage generator; its value stays while disabled.
void TW3Tonewheels::UpdateLeakageLevelEnable()
{
    // Sets only the enable flag. ProcessSubRate has no branch on the type and works out the
    // leakage word for both.
    mLeakageLevel.SetEnabled(mTonewheelType.GetInt() == TW3TonewheelTypeVintage);
}

void TW3Tonewheels::Store(TavuProtocolMessage::TW3Tonewheels& message) const
{
    // Calling the mutable accessors creates the fields, so a stored message has all of them
    // present, even for values at their defaults.
    mTonewheelType.StoreParameter(message.mutable_tonewheel_type());
    mOvertoneLevel.StoreParameter(message.mutable_overtone_level_percent());
    mLeakageLevel.StoreParameter(message.mutable_leakage_level_percent());
    mNoiseLevel.StoreParameter(message.mutable_noise_level_percent());
    mBrakeSwitch.StoreCommon(message.mutable_brake_switch());
    mBrakeSpeed.StoreParameter(message.mutable_brake_speed());
    mTune.StoreParameter(message.mutable_tune_cents());
}

// An absent field reads its type's default instance (0 %, off, slow, 0
// cents), not the parameter's default.
void TW3Tonewheels::Recall(const TavuProtocolMessage::TW3Tonewheels& message)
{
    mTonewheelType.RecallParameter(message.tonewheel_type());
    mOvertoneLevel.RecallParameter(message.overtone_level_percent());
    mLeakageLevel.RecallParameter(message.leakage_level_percent());
    mNoiseLevel.RecallParameter(message.noise_level_percent());
    mBrakeSwitch.RecallCommon(message.brake_switch());
    mBrakeSpeed.RecallParameter(message.brake_speed());
    mTune.RecallParameter(message.tune_cents());
}

void TW3Tonewheels::Initialize(const ModulationSourceData* /*data*/, TW3TonewheelsSubRateParams* state,
                               TW3TonewheelsAudioRateParams* /*slice*/) const
{
    // The state's heldKeyCounts pointer is left alone and stays the owner's to set. The slice is
    // not written either, so it holds no words of this object until the first ProcessSubRate.
    state->brakeSwitch = SwitchModulationSubRateParams{};
    state->inputs = {};
}

void TW3Tonewheels::ProcessSubRate(const ModulationSourceData* data, TW3TonewheelsSubRateParams* state,
                                   TW3TonewheelsAudioRateParams* slice) const
{
    namespace Impl = TW3TonewheelsImpl;
    // A missing pointer counts as no keys held. The sum of two 16 bit counts cannot overflow an
    // int.
    int heldKeys = 0;
    if (state->heldKeyCounts != nullptr)
        heldKeys = state->heldKeyCounts[0] + state->heldKeyCounts[1];
    int32_t masterTuneQ16 = 0;
    if (SystemPreferences* preferences = Impl::Preferences())
        masterTuneQ16 = preferences->GetMasterTuneQ16();
    const int32_t trackTuneQ16 = data != nullptr ? VoiceModelHost::Get().GetTrackTuneQ16(*data) : 0;

    // Unrouted, the words follow from the stored values, the held keys and
    // the tunes alone (the brake switch's state from its value and mode too).
    const IntParameter* brakeMode = mBrakeSwitch.GetModeParameter();
    // A routed value can move while its stored value stays the same, so one route is enough to
    // rule out reusing the old words.
    const bool routed = AnyRouted(mTonewheelType, mOvertoneLevel, mLeakageLevel, mNoiseLevel, mTune,
                                  mBrakeSwitch, mBrakeSpeed);
    // The eleven values match the size of UnroutedInputs in the state. A new input to the words
    // below must be added here and counted there, or a change to it would go unnoticed.
    if (state->inputs.Unchanged(
            routed, {mTonewheelType.GetInt(), mOvertoneLevel.GetValueNormalizedQ30(),
                     mLeakageLevel.GetValueNormalizedQ30(), heldKeys, mNoiseLevel.GetValueNormalizedQ30(),
                     mTune.GetInt(), masterTuneQ16, trackTuneQ16, mBrakeSwitch.GetInt(),
                     brakeMode != nullptr ? brakeMode->GetInt() : 0, mBrakeSpeed.GetInt()}))
    {
        *slice = state->words;
        return;
    }

    slice->tonewheelType = static_cast<int8_t>(mTonewheelType.GetValueWithModulations(data));
    // 28961 is the word at 100 %; the default of 15 % gives about 4344.
    slice->overtoneLevel =
        static_cast<int16_t>(ScaleByQ30(28961, mOvertoneLevel.GetValueWithModulationsNormalizedQ30(data)));

    // The added 1024 keeps some leakage at level 0. At 12 % the sum is about 2885, which the
    // no-key weight of 8192, a quarter in Q15, brings down to 721.
    const int32_t leakage =
        ScaleByQ30(15515, mLeakageLevel.GetValueWithModulationsNormalizedQ30(data)) + 1024;
    // With 80 keys held the index stops at 61 and the weight is 7440. The largest product, 16539 *
    // 12288, stays well inside 32 bits.
    const int32_t weight = Impl::kLeakageWeights[std::min(heldKeys, kNumLeakageWeights - 1)];
    slice->leakageLevel = static_cast<int16_t>((leakage * weight) >> 15);
    slice->noiseLevel =
        static_cast<int16_t>(ScaleByQ30(15622, mNoiseLevel.GetValueWithModulationsNormalizedQ30(data)));

    // Summed in 64 bits so that the three tunes cannot overflow on the way.
    int64_t pitch = CentsToPitchQ16(mTune.GetValueWithModulations(data));
    pitch += masterTuneQ16;
    pitch += trackTuneQ16;
    // Saturating first keeps a very low sum from wrapping in the cast; the cap then limits the
    // upper side only.
    const int32_t capped =
        static_cast<int32_t>(std::min<int64_t>(SaturateToInt32(pitch), Impl::kMaxPitchQ16));
    // From Q24 to Q13: pitch 0 gives 2^24 >> 11 = 8192, and an octave down gives 4096.
    slice->frequencyRatio = static_cast<int16_t>(PitchUtil::ConvertPitchQ16ToFreqScaleQ24(capped) >> 11);

    // The switch state is passed by reference and carries the modulation's memory from step to
    // step.
    slice->brakeOn = mBrakeSwitch.GetSwitchValueWithModulations(data, state->brakeSwitch) != 0 ? 1 : 0;
    slice->brakeCoefficient = GetBrakeSpeedCoeff(data);
    // Must come after the last word is written, since an unchanged step copies exactly what is
    // saved here.
    state->words = *slice;
}

int32_t TW3Tonewheels::GetBrakeSpeedCoeff(const ModulationSourceData* data) const
{
    // Any value other than fast reads as slow. The fast coefficient is twice the slow one.
    return mBrakeSpeed.GetValueWithModulations(data) == BrakeSpeedFast ? kFastBrakeCoefficient
                                                                       : kSlowBrakeCoefficient;
}
} // namespace Quorvane
