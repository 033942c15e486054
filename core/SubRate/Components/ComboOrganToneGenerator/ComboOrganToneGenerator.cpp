/*
 * Turns tuning and vibrato settings into the twelve card records of an audio-rate block.
 * Initialize fills in where a card's waves lie and how many there are, and ProcessSubRate then
 * computes the phase increment and the two vibrato depths on each call. The two write different
 * fields, so both must have run before a block is complete. The model classes add only their wave
 * data, their vibrato table and a message wrapped round the common one; the base class does the
 * rest.
 */
#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganToneGenerator.h"

#include "Engine/Engine.h"
#include "Engine/PcmPoolOffset.h"
#include "Engine/SystemPreferences.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/PitchTuneParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Parameter/ParameterBase.h"
#include "SubRate/Modulation/ModulationSource.h"
#include "SubRate/VoiceModels/VoiceModelHost.h"
#include "Util/FixedPoint.h"
#include "Util/PitchUtil.h"

namespace Quorvane
{
namespace ComboOrganToneGeneratorImpl
{
// One entry per card, in card order. ProcessSubRate multiplies the vibrato depth by the first
// number and that result by the second, so a negative second number makes the two deviations run
// in opposite directions.
constexpr ComboOrganToneGeneratorCardVibratoProfile sComboCompactCardVibratoProfiles[ComboOrganCardCount] = {
    {0.431f, -0.318459f}, {0.684f, -0.33507f}, {0.76f, -0.194671f},  {0.796f, -0.246386f},
    {0.727f, -0.166182f}, {0.82f, -0.132268f}, {0.623f, -0.122423f}, {0.781f, -0.085593f},
    {0.38f, 0.144557f},   {0.553f, 0.04599f},  {0.407f, -0.200342f}, {0.593f, -0.240574f}};
constexpr ComboOrganToneGeneratorCardVibratoProfile sJexBelvontaineCardVibratoProfiles[ComboOrganCardCount] =
    {{0.919f, -0.137867f}, {0.838f, -0.141177f}, {0.759f, -0.144064f}, {0.907f, -0.152185f},
     {0.923f, -0.165453f}, {0.652f, -0.172489f}, {0.689f, -0.158464f}, {0.97f, -0.168824f},
     {0.839f, -0.177237f}, {0.692f, -0.162232f}, {0.889f, -0.167589f}, {1.0f, -0.17631f}};

// Frequency ratio - 1 of a deviation in semitones, Q31.
int32_t DepthWord(float semitones)
{
    const int64_t scale =
        PitchUtil::ConvertPitchQ16ToFreqScaleQ24(static_cast<int32_t>(semitones * 65536.0f));
    // Subtracting 1.0 in Q24 and multiplying by 128 gives Q31. 12 semitones double the frequency,
    // a difference of 1.0 that just exceeds Q31 and saturates to 2^31 - 1; -12 semitones give
    // -0.5, or -2^30.
    return SaturateToInt32((scale - (int64_t{1} << 24)) * 128);
}

// Master tune plus track tune. Either source may be missing and then counts as 0: no engine or no
// preferences drops the master tune, null data the track tune. The sum is kept in 64 bits and
// clamped, so it cannot wrap.
int32_t TrackAndMasterTuneQ16(const ModulationSourceData* data)
{
    int64_t pitch = 0;
    if (Engine* engine = Engine::GetInstance())
        if (SystemPreferences* preferences = engine->GetSystemPreferences())
            pitch += preferences->GetMasterTuneQ16();
    if (data != nullptr)
        pitch += VoiceModelHost::Get().GetTrackTuneQ16(*data);
    return SaturateToInt32(pitch);
}
} // namespace ComboOrganToneGeneratorImpl

const ParameterDescriptor& ComboOrganToneGeneratorBase::GetTuneDescriptor()
{
    static const PitchTuneParameterDescriptorTemplate<1> instance("Combo Organ Tone Generator Tune", -700.0f,
                                                                  700.0f, -700.0f, 700.0f, true);
    return instance;
}

// One step is a tenth of a cent, which is why ProcessSubRate divides the value by 10.
const ParameterDescriptor& ComboOrganToneGeneratorBase::GetCardTuneDescriptor()
{
    static const CentsParameterDescriptorTemplate<10> instance("Combo Organ Tone Generator Card Tune",
                                                               -100.0f, 100.0f, true);
    return instance;
}

ComboOrganToneGeneratorBase::CardTune::CardTune(const char* name) : IntParameter(name)
{
    InitializeValue(name, &GetCardTuneDescriptor(), ParameterValue(0), Enabled);
}

void ComboOrganToneGeneratorBase::CardTune::ResetToDefaults()
{
    SetValue(ParameterValue(0), ChangeTypeInternal, false);
}

ComboOrganToneGeneratorBase::CardTuningSet::CardTuningSet() : StorableServerObject("Card Tune")
{
    for (int i = 0; i < ComboOrganCardCount; ++i)
        GetChild(i).SetName(GetComboOrganCardNotePrefix(static_cast<ComboOrganToneGeneratorCardIndex>(i)));
}

void ComboOrganToneGeneratorBase::CardTuningSet::Store(
    TavuProtocolMessage::ComboOrganToneGeneratorCardTuningSet& message) const
{
    // Cleared first, so that a message used before does not keep its old entries beside the new
    // ones.
    message.clear_card_tune_cents();
    FixedSizeObjectGroupWithStorage::Store(message.mutable_card_tune_cents());
}

void ComboOrganToneGeneratorBase::CardTuningSet::Recall(
    const TavuProtocolMessage::ComboOrganToneGeneratorCardTuningSet& message)
{
    FixedSizeObjectGroupWithStorage::Recall(message.card_tune_cents());
}

ComboOrganToneGeneratorBase::ComboOrganToneGeneratorBase(const char* name) : ServerObject(name)
{
    RegisterParameter(mTune, "Tune", &GetTuneDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mCardTuneScale, "Card Tune Scale", &*PercentParameterDescriptor::UnsignedInstance,
                      ParameterValue(kDefaultCardTuneScale), Enabled);
    AddChildObject(&mCardTuningSet, -1);
}

ComboOrganToneGeneratorBase::~ComboOrganToneGeneratorBase()
{
    // Modulation routes hang below the parameters as child objects and go first, while the
    // parameters are still whole.
    for (IntParameter* parameter : {&mTune, &mCardTuneScale})
        if (const int routes = parameter->GetNumChildObjects(); routes > 0)
            parameter->DeleteChildObjects(0, routes, ChangeTypeInternal);
    for (int i = 0; i < ComboOrganCardCount; ++i)
        if (const int routes = GetCardTune(i).GetNumChildObjects(); routes > 0)
            GetCardTune(i).DeleteChildObjects(0, routes, ChangeTypeInternal);
    // The children are members of this object and die before the ServerObject base does, so they
    // are detached here, or the base's child list would still point at them.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ComboOrganToneGeneratorBase::Store(TavuProtocolMessage::ComboOrganToneGenerator& message) const
{
    mTune.StoreParameter(message.mutable_tune_cents());
    mCardTuningSet.Store(*message.mutable_card_tuning_set());
    mCardTuneScale.StoreParameter(message.mutable_card_tune_scale_percent());
}

void ComboOrganToneGeneratorBase::Recall(const TavuProtocolMessage::ComboOrganToneGenerator& message)
{
    mTune.RecallParameter(message.tune_cents());
    mCardTuningSet.Recall(message.card_tuning_set());
    // A message without a scale means 100 percent. Read as 0 it would cancel the card tunes.
    const bool empty = &message == &TavuProtocolMessage::ComboOrganToneGenerator::default_instance();
    if (empty || !message.has_card_tune_scale_percent())
        SetWithoutModulations(mCardTuneScale, ParameterValue(kDefaultCardTuneScale));
    else
        mCardTuneScale.RecallParameter(message.card_tune_scale_percent());
}

void ComboOrganToneGeneratorBase::InitializeCards(const ComboOrganWaveDataBase* waveData,
                                                  ComboOrganToneGeneratorAudioRateParams* block)
{
    for (int i = 0; i < ComboOrganCardCount; ++i)
    {
        ComboOrganToneGeneratorCardAudioRateParams& record = block->cards[i];
        if (waveData == nullptr)
        {
            // Null wave data is an expected state, met when the model's waves did not load. The
            // pitch and depth fields are left alone here as well.
            record.pcmOffset = -1;
            record.waveLength = 0;
            record.waveCount = 0;
            continue;
        }
        const ComboOrganWaveDataBase::Card& card = waveData->GetCard(i);
        record.pcmOffset = GetPcmPoolOffset(card.GetWaveData());
        // Length and count have 16 bits in the record, so a card's values must not exceed 65535.
        record.waveLength = static_cast<uint16_t>(card.GetWaveLength());
        record.waveCount = static_cast<uint16_t>(card.GetWaveCount());
    }
}

void ComboOrganToneGeneratorBase::ProcessSubRate(
    const ModulationSourceData* data, const ComboOrganToneGeneratorSubRateParams* state,
    ComboOrganToneGeneratorAudioRateParams* block,
    const ComboOrganToneGeneratorCardVibratoProfile* profiles) const
{
    namespace Impl = ComboOrganToneGeneratorImpl;
    const int32_t tune = PitchUtil::ConvertCentsQ14ToPitchQ16(mTune.GetValueWithModulationsQ14(data));
    // Pitch is counted in semitones from note 69: with base note 36, card 0 starts at -33
    // semitones and card 9 at -24, before tuning.
    const int32_t pitch0 = Impl::TrackAndMasterTuneQ16(data) + tune + (GetBaseNote() - 69) * 65536;
    const int64_t scale = mCardTuneScale.GetValueWithModulationsNormalizedQ30(data);
    const int32_t depthQ16 = state != nullptr && state->vibratoDepth != nullptr ? *state->vibratoDepth : 0;
    const float depth = static_cast<float>(depthQ16) / 65536.0f;

    for (int i = 0; i < ComboOrganCardCount; ++i)
    {
        const int32_t cardTune = PitchUtil::ConvertCentsQ14ToPitchQ16(
            mCardTuningSet.GetChild(i).GetValueWithModulationsQ14(data) / 10);
        // 100 percent is 1 << 30. The 64-bit scale keeps the product from overflowing, and
        // dividing instead of shifting rounds tunes up and down alike towards 0. A tune of 10
        // cents, about 6553, becomes 3276 at 50 percent.
        const int32_t cardOffset = static_cast<int32_t>(cardTune * scale / (int64_t{1} << 30));
        ComboOrganToneGeneratorCardAudioRateParams& record = block->cards[i];
        record.phaseIncrement = PitchUtil::ConvertPitchQ16ToPhaseInc(pitch0 + i * 65536 + cardOffset);
        const float a = depth * profiles[i].depthFactor;
        // The second deviation scales the first, not the raw depth: half a semitone on a card with
        // 1.0 and -0.17631 gives 0.5 and about -0.088.
        const float b = a * profiles[i].secondDepthRatio;
        record.depthA = Impl::DepthWord(a);
        record.depthB = Impl::DepthWord(b);
    }
}

void ComboCompactToneGenerator::Store(TavuProtocolMessage::ComboCompactToneGenerator& message) const
{
    // The qualified name is required: the override declared in this class hides the base's Store,
    // which takes the common message.
    ComboOrganToneGeneratorBase::Store(*message.mutable_common());
}

void ComboCompactToneGenerator::Recall(const TavuProtocolMessage::ComboCompactToneGenerator& message)
{
    // If the message has no common part, common() returns the default instance, which the base
    // recognises by its address.
    ComboOrganToneGeneratorBase::Recall(message.common());
}

void ComboCompactToneGenerator::Initialize(const ModulationSourceData* /*data*/,
                                           const ComboCompactToneGeneratorSubRateParams* /*state*/,
                                           ComboCompactToneGeneratorAudioRateParams* block) const
{
    InitializeCards(ComboOrganModelData::Get(ComboOrganModel::ComboCompact).waveData, block);
}

void ComboCompactToneGenerator::ProcessSubRate(const ModulationSourceData* data,
                                               const ComboCompactToneGeneratorSubRateParams* state,
                                               ComboCompactToneGeneratorAudioRateParams* block) const
{
    ComboOrganToneGeneratorBase::ProcessSubRate(
        data, state, block, ComboOrganToneGeneratorImpl::sComboCompactCardVibratoProfiles);
}

void JexBelvontaineToneGenerator::Store(TavuProtocolMessage::JexBelvontaineToneGenerator& message) const
{
    ComboOrganToneGeneratorBase::Store(*message.mutable_common());
}

void JexBelvontaineToneGenerator::Recall(const TavuProtocolMessage::JexBelvontaineToneGenerator& message)
{
    ComboOrganToneGeneratorBase::Recall(message.common());
}

void JexBelvontaineToneGenerator::Initialize(const ModulationSourceData* /*data*/,
                                             const JexBelvontaineToneGeneratorSubRateParams* /*state*/,
                                             JexBelvontaineToneGeneratorAudioRateParams* block) const
{
    InitializeCards(ComboOrganModelData::Get(ComboOrganModel::JexBelvontaine).waveData, block);
}

void JexBelvontaineToneGenerator::ProcessSubRate(const ModulationSourceData* data,
                                                 const JexBelvontaineToneGeneratorSubRateParams* state,
                                                 JexBelvontaineToneGeneratorAudioRateParams* block) const
{
    // Same calculation as for the other model; only the vibrato table differs, and the base note
    // comes through the virtual GetBaseNote.
    ComboOrganToneGeneratorBase::ProcessSubRate(
        data, state, block, ComboOrganToneGeneratorImpl::sJexBelvontaineCardVibratoProfiles);
}
} // namespace Quorvane
