/*
 * Turns the amp's parameters into the block of fixed-point words its DSP reads, and stores and
 * recalls those parameters. On each tick ProcessSubRate either replays the words cached in the
 * sub-rate state or works them out again: expression and gain feed two calls of
 * CalculateAmpStageCoeffs, while type, tone and output level are converted directly. Initialize
 * has to reset the state before the first tick, because the cached inputs, the cached words and
 * the expression's own modulation live there.
 */
#include "SubRate/Components/TW3Amp/TW3Amp.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParamUtil.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "Util/FixedPoint.h"

#include <algorithm>

namespace Quorvane
{
namespace TW3AmpImpl
{
constexpr StringListTable<TavuProtocolMessage::TW3Amp::Type, int, 3> kTypeList{
    {"Type 1", "Type 2", "Preamp"}};
// Full expression therefore reaches about 0.992 and stays below the 1.0 that Q31 can't represent.
constexpr float kExpressionScale = 0.99220264f;

// Built on the first call, so the descriptor exists whenever an amp is constructed, even during
// static initialisation elsewhere. The tone and type descriptors work the same way.
const ScaledValueParameterDescriptor<1>& GainDescriptor()
{
    static const ScaledValueParameterDescriptor<1> instance("TW-3 Amp Gain", 0.0f, 100.0f, nullptr, true);
    return instance;
}
const AmpToneParameterDescriptor& ToneDescriptor()
{
    static const AmpToneParameterDescriptor instance;
    return instance;
}

// Out-of-range input saturates instead of wrapping: 1.0 would be 32768 and becomes 32767.
int16_t FloatToQ15(float v)
{
    return SaturateToInt16(SaturatingFloatToInt32(v * 32768.0f));
}
} // namespace TW3AmpImpl

AmpTypeParameterDescriptor::AmpTypeParameterDescriptor()
    : FixedStringListParameterDescriptor("TW-3 Amp Type", TW3AmpImpl::kTypeList.GetNames(), 3,
                                         &TW3AmpImpl::kTypeList, false)
{
}

// Whole steps from -10 to 10, which the signed 8-bit tone words of the block can hold.
AmpToneParameterDescriptor::AmpToneParameterDescriptor()
    : ScaledValueParameterDescriptor<1>("TW-3 Amp Tone", -10.0f, 10.0f, nullptr, true)
{
}

const AmpTypeParameterDescriptor& TW3Amp::GetTypeDescriptor()
{
    static const AmpTypeParameterDescriptor instance;
    return instance;
}

TW3Amp::TW3Amp(const char* name) : StorableServerObject(name)
{
    namespace Impl = TW3AmpImpl;
    const ParameterDescriptor* percent = &PercentParameterDescriptor::UnsignedInstance;
    RegisterParameter(mExpressionMinimum, "Expression Minimum", percent, ParameterValue(57), Enabled);
    RegisterParameter(mExpression, "Expression", &ExpressionParameterDescriptor::Instance, ParameterValue(65),
                      Enabled);
    RegisterParameter(mExpressionModulationMode, "Expression Modulation Mode",
                      &ExpressionModulationModeParameterDescriptor::Instance, ParameterValue(2), Enabled);
    RegisterParameter(mType, "Type", &GetTypeDescriptor(), ParameterValue(TW3AmpType1), Enabled);
    RegisterParameter(mGain, "Gain", &Impl::GainDescriptor(), ParameterValue(35), Enabled);
    RegisterParameter(mToneBass, "Tone Bass", &Impl::ToneDescriptor(), ParameterValue(2), Enabled);
    RegisterParameter(mToneMiddle, "Tone Middle", &Impl::ToneDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mToneTreble, "Tone Treble", &Impl::ToneDescriptor(), ParameterValue(3), Enabled);
    RegisterParameter(mOutputLevel, "Output Level", percent, ParameterValue(24), Enabled);
    // Runs last because it reads the type, which must have its default by then.
    UpdateParamEnables();
}

TW3Amp::~TW3Amp()
{
    // The parameters are members, so they have to leave the child list before they are destroyed.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void TW3Amp::UpdateParamEnables()
{
    // Gain is enabled for Type 1 and Type 2 and disabled for Preamp. ProcessSubRate doesn't look
    // at this flag and calculates both stages for all three types.
    mGain.SetEnabled(mType.GetInt() != TW3AmpTypePreamp);
}

void TW3Amp::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    // Children are told apart by address; a change to another parameter leaves the enables as they
    // are.
    if (child == &mType)
        UpdateParamEnables();
}

void TW3Amp::Store(TavuProtocolMessage::TW3Amp& message) const
{
    mExpressionMinimum.StoreParameter(message.mutable_expression_minimum_percent());
    mExpression.StoreParameter(message.mutable_expression());
    mType.StoreParameter(message.mutable_type());
    mGain.StoreParameter(message.mutable_gain());
    mToneBass.StoreParameter(message.mutable_tone_bass_db());
    mToneMiddle.StoreParameter(message.mutable_tone_middle_db());
    mToneTreble.StoreParameter(message.mutable_tone_treble_db());
    mOutputLevel.StoreParameter(message.mutable_output_level_percent());
    mExpressionModulationMode.StoreParameter(message.mutable_expression_modulation_mode());
}

void TW3Amp::Recall(const TavuProtocolMessage::TW3Amp& message)
{
    // A field absent from the message reads as its default instance, so recalling an older or
    // empty message replaces the constructor's defaults.
    mExpressionMinimum.RecallParameter(message.expression_minimum_percent());
    mExpression.RecallParameter(message.expression());
    mType.RecallParameter(message.type());
    mGain.RecallParameter(message.gain());
    mToneBass.RecallParameter(message.tone_bass_db());
    mToneMiddle.RecallParameter(message.tone_middle_db());
    mToneTreble.RecallParameter(message.tone_treble_db());
    mOutputLevel.RecallParameter(message.output_level_percent());
    mExpressionModulationMode.RecallParameter(message.expression_modulation_mode());
}

// Unlike the block, the state is written without a null test, so it must point to valid storage.
void TW3Amp::Initialize(const ModulationSourceData* /*data*/, TW3AmpSubRateParams* state,
                        TW3AmpAudioRateParams* /*block*/) const
{
    *state = TW3AmpSubRateParams{};
}

// Gives one stage's two Q31 words: out[0] is a x 2.92505 x 2kk, and out[1] comes to 4 x t x g x b.
// With c = 1 and g = 1, kk is 1 and t is 0.05 + 0.1 = 0.15, so a = 0.15 gives out[0] = 0.8775 and
// b = 0.0104094 gives out[1] = 0.00625.
void TW3Amp::CalculateAmpStageCoeffs(float a, float b, float c, float g, int32_t out[2])
{
    const double k =
        static_cast<double>(c * c) * (0.5 + 0.5 * (static_cast<double>(g) * static_cast<double>(g)));
    // The floor keeps kk above zero when c is 0, so out[0] doesn't vanish with the gain.
    const float kk = k > 0.01 ? static_cast<float>(k) : 0.01f;
    const float m = kk * g;
    // t stays at 20 when m is tiny, which avoids dividing by zero at g = 0. Above 0.001 the
    // minimum still holds it at 20 until m reaches about 0.0025.
    double t = 20.0;
    if (m > 0.001f)
        t = std::min(0.05 / static_cast<double>(m) + 0.1 * static_cast<double>(kk), 20.0);
    out[0] = FloatToQ31((a * 2.92505f) * (2.0f * kk));
    const float tg = static_cast<float>(t * static_cast<double>(g));
    const float half = tg * 0.5f;
    out[1] = FloatToQ31(static_cast<float>(static_cast<double>(half) * 8.0 * static_cast<double>(b)));
}

void TW3Amp::ProcessSubRate(const ModulationSourceData* data, TW3AmpSubRateParams* state,
                            TW3AmpAudioRateParams* block) const
{
    using TW3AmpImpl::kExpressionScale;
    // Unrouted, the words follow from the stored values alone (the
    // expression's state from its value and mode too).
    const bool routed =
        AnyRouted(mExpressionMinimum, mExpression, mGain, mToneTreble, mToneMiddle, mToneBass, mOutputLevel);
    // A parameter that affects the block has to appear in this list, or changing it would leave
    // the old words in use. A modulatable one must also be in the AnyRouted call, since its stored
    // value stays the same while its modulation moves.
    if (state->inputs.Unchanged(
            routed, {mExpressionMinimum.GetValueNormalizedQ30(), mExpression.GetValueNormalizedQ30(),
                     mExpressionModulationMode.GetInt(), mGain.GetInt(), mType.GetInt(), mToneTreble.GetInt(),
                     mToneMiddle.GetInt(), mToneBass.GetInt(), mOutputLevel.GetValueNormalizedQ30()}))
    {
        *block = state->words;
        return;
    }
    const float emin =
        static_cast<float>(mExpressionMinimum.GetValueWithModulationsNormalizedQ30(data)) * 0x1p-30f;
    const float e = static_cast<float>(mExpression.GetExpressionValueWithModulationsNormalizedQ30(
                        mExpressionModulationMode, data, state->expression)) *
                    0x1p-30f;
    const float scaled = e * kExpressionScale;
    block->expressionMinimum = TW3AmpImpl::FloatToQ15(emin);
    block->padding2[0] = 0;
    block->padding2[1] = 0;
    block->expression = FloatToQ31(scaled);

    const float gain = static_cast<float>(mGain.GetValueWithModulationsQ14(data)) * 0x1p-14f;
    // The minimum lifts x part of the way to full expression: with scaled = 0 and emin = 0.5, x is
    // 0.992 x 0.25 = 0.248. The first stage then gets g = 0.2 + 0.8 x 0.248 = 0.398, whereas the
    // second uses scaled itself and gets 0.
    const float x = static_cast<float>(static_cast<double>(scaled) +
                                       (static_cast<double>(kExpressionScale) - static_cast<double>(scaled)) *
                                           (static_cast<double>(emin) * 0.5));

    CalculateAmpStageCoeffs(0.15f, 0.0104094f, gain / 99.0f, 0.2f + 0.8f * x, block->firstPair);
    // The slope takes over at 50, where 50 x 0.00149995 + 0.075 is almost exactly 0.15, so there
    // is no audible step; gain 100 gives 0.225.
    const float a2 =
        gain > 50.0f ? static_cast<float>(static_cast<double>(gain * 0.00149995f) + 0.075) : 0.15f;
    const float b2 = static_cast<float>(static_cast<double>(gain) * 0.00014019394575370825);
    // Runs from 0.425 at gain 0 to 0.85 at gain 99. At gain 100 with full expression the second
    // stage's out[0] is about 0.953, close to the Q31 limit, so raising these constants leaves
    // little room.
    const float c2 = static_cast<float>((static_cast<double>(gain) * 0.5 / 99.0 + 0.5) * 0.85);
    CalculateAmpStageCoeffs(a2, b2, c2, scaled, block->secondPair);

    block->type = static_cast<uint8_t>(mType.GetInt());
    block->trebleDb = static_cast<int8_t>(mToneTreble.GetValueWithModulations(data));
    block->middleDb = static_cast<int8_t>(mToneMiddle.GetValueWithModulations(data));
    block->bassDb = static_cast<int8_t>(mToneBass.GetValueWithModulations(data));
    block->outputLevel = static_cast<int16_t>(
        ParamUtil::ConvertNormalizedQ30ToQ15(mOutputLevel.GetValueWithModulationsNormalizedQ30(data)));
    block->padding30[0] = 0;
    block->padding30[1] = 0;
    // Must come after the last write to the block, padding included, because an unchanged tick
    // copies these words back whole.
    state->words = *block;
}
} // namespace Quorvane
