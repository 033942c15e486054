/*
 * Turns the contact spread and contact noise settings into the numbers one key event needs, and
 * uses them to pick recorded contact envelopes at random. A derived key first asks for one
 * direction's values with modulations applied, then passes them to SetContactEnvelopes, which
 * draws an envelope and computes a delay for each contact. Organ data that did not load gives
 * null, a peak of 0 or an offset of -1, so callers get defined values without checking for it
 * themselves. The draws advance one generator shared by the keys of both organs.
 */
#include "SubRate/Components/ComboOrganKey/ComboOrganKey.h"

#include "Engine/PcmPoolOffset.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"

#include <algorithm>

namespace Quorvane
{
RandomGenerator ComboOrganKey::sRandomGenerator{ComboOrganKey::kRandomSeed};

ComboOrganKey::ParamDescKeyContactSpread::ParamDescKeyContactSpread()
    : AudioRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor("Combo Organ Key Contact Spread",
                                                                         0.0f, 0.1f, 1, true)
{
}

const ComboOrganKeyContactData::Collection* ComboOrganKey::GetContactCollection(ComboOrganModel model,
                                                                                Direction direction)
{
    const ComboOrganKeyContactData* data = ComboOrganModelData::Get(model).keyContacts;
    if (data == nullptr)
        return nullptr;
    // The two enums are mapped by name rather than cast, so their numeric values need not agree.
    return &data->GetCollection(direction == KeyOn ? ComboOrganKeyContactData::KeyOn
                                                   : ComboOrganKeyContactData::KeyOff);
}

int16_t ComboOrganKey::GetCardWavePeak(ComboOrganModel model, int card, int wave)
{
    const ComboOrganWaveDataBase* cards = ComboOrganModelData::Get(model).waveData;
    if (cards == nullptr)
        return 0;
    const ComboOrganWaveDataBase::Card& loaded = cards->GetCard(card);
    // The table is checked before it is read. The wave is tested against the upper end alone, so
    // callers must pass 0 or more.
    return loaded.GetPeakTable() != nullptr && wave < loaded.GetWaveCount() ? loaded.GetPeakTable()[wave] : 0;
}

void ComboOrganKey::GetEnvelopeLocation(const ContactEnvelope* envelope, int32_t& offset, uint16_t& frames)
{
    offset = envelope != nullptr ? GetPcmPoolOffset(envelope->GetData()) : -1;
    frames = envelope != nullptr ? static_cast<uint16_t>(envelope->GetFrameCount()) : 0;
}

const ComboOrganKey::ParamDescKeyContactSpread& ComboOrganKey::GetKeyContactSpreadDescriptor()
{
    // Built on the first call and then kept, so the address handed to RegisterParameter stays
    // valid for every later key.
    static const ParamDescKeyContactSpread instance;
    return instance;
}

const PercentParameterDescriptor& ComboOrganKey::GetKeyContactLevelDescriptor()
{
    // The range runs to 200 because its halves act differently: up to 100 percent the level raises
    // the chance of a noisy contact, above that it raises the gain.
    static const PercentParameterDescriptor sKeyContactLevelDescriptor("Combo Organ Key Contact Level", 0.0f,
                                                                       200.0f, true);
    return sKeyContactLevelDescriptor;
}

ComboOrganKey::KeyContactParamValues::KeyContactParamValues(const KeyContactSpreadToSpeedTransform& transform,
                                                            int32_t spreadSamples, int32_t levelQ14)
    : spread(spreadSamples)
{
    // A pair with slow <= fast becomes a step at `fast`, which also keeps zero out of the divisor
    // below. Otherwise slowness rises linearly and stops at 1 << 30 once the spread reaches
    // `slow`. With 240 and 1440, a spread of 840 gives 600 / 1200, or 1 << 29. The shift needs 64
    // bits, as 1200 << 30 does not fit in 32.
    if (spreadSamples < transform.fast || transform.slow <= transform.fast)
        slowness = spreadSamples < transform.fast ? 0 : 1 << 30;
    else
        slowness = static_cast<int32_t>(
            (static_cast<uint64_t>(std::min(spreadSamples, transform.slow) - transform.fast) << 30) /
            static_cast<uint64_t>(transform.slow - transform.fast));

    // The factor is 1 / (16384 x 100), so 100 percent becomes 1.0 and 200 percent 2.0.
    const float f = static_cast<float>(static_cast<double>(static_cast<float>(levelQ14)) * 6.103515625e-7);
    const float probability = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    noiseProbability = static_cast<int32_t>(probability * 1073741824.0f);
    // Gain stays at 4096, which is 1.0 in Q12, up to 100 percent, then climbs to 32767 at 200
    // percent. At 150 percent g is 0.5 and the gain 18431.
    const double g = static_cast<double>(f) - 1.0;
    if (g < 0.0)
        noiseGain = 4096;
    else if (g > 1.0)
        noiseGain = 32767;
    else
        noiseGain = static_cast<int16_t>(static_cast<float>(4096.0 + g * 28671.0));
}

ComboOrganKey::ComboOrganKey(const char* name) : ServerObject(name)
{
    const ParameterDescriptor* spread = &GetKeyContactSpreadDescriptor();
    const ParameterDescriptor* level = &GetKeyContactLevelDescriptor();
    RegisterParameter(mKeyOnContactSpread, "Key On Contact Spread", spread, ParameterValue(0), Enabled);
    RegisterParameter(mKeyOffContactSpread, "Key Off Contact Spread", spread, ParameterValue(0), Enabled);
    RegisterParameter(mKeyOnContactNoiseLevel, "Key On Contact Noise Level", level, ParameterValue(0),
                      Enabled);
    RegisterParameter(mKeyOffContactNoiseLevel, "Key Off Contact Noise Level", level, ParameterValue(0),
                      Enabled);
}

ComboOrganKey::~ComboOrganKey()
{
    // Runs in the destructor body because the parameter members still exist here; they are
    // destroyed after it, and before the ServerObject base.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ComboOrganKey::Store(TavuProtocolMessage::ComboOrganKey& message) const
{
    mKeyOnContactSpread.StoreParameter(message.mutable_key_on_contact_spread_secs());
    mKeyOffContactSpread.StoreParameter(message.mutable_key_off_contact_spread_secs());
    mKeyOnContactNoiseLevel.StoreParameter(message.mutable_key_on_contact_noise_level_percent());
    mKeyOffContactNoiseLevel.StoreParameter(message.mutable_key_off_contact_noise_level_percent());
}

void ComboOrganKey::Recall(const TavuProtocolMessage::ComboOrganKey& message)
{
    // A field missing from the message reads as protobuf's default instance, so it is recalled too
    // rather than skipped.
    mKeyOnContactSpread.RecallParameter(message.key_on_contact_spread_secs());
    mKeyOffContactSpread.RecallParameter(message.key_off_contact_spread_secs());
    mKeyOnContactNoiseLevel.RecallParameter(message.key_on_contact_noise_level_percent());
    mKeyOffContactNoiseLevel.RecallParameter(message.key_off_contact_noise_level_percent());
}

ComboOrganKey::KeyContactParamValues
ComboOrganKey::GetKeyContactParamValues(const ModulationSourceData* data, Direction direction,
                                        const KeyContactSpreadToSpeedTransform& transform) const
{
    const IntParameter& spread = direction == KeyOn ? mKeyOnContactSpread : mKeyOffContactSpread;
    const IntParameter& level = direction == KeyOn ? mKeyOnContactNoiseLevel : mKeyOffContactNoiseLevel;
    return KeyContactParamValues(
        transform, GetKeyContactSpreadDescriptor().GetParameterValueWithModulations(spread, data, 0, false),
        level.GetValueWithModulationsQ14(data));
}

const ComboOrganKey::ContactEnvelope*
ComboOrganKey::SelectKeyContactSample(const ComboOrganKeyContactData::Collection& collection,
                                      const KeyContactParamValues& values) const
{
    using Collection = ComboOrganKeyContactData::Collection;
    Collection::EnvelopeType type = Collection::Clean;
    // The shift leaves a 30-bit draw that compares directly with a Q30 value: probability 0 never
    // passes and 1 << 30 always does. At 25 percent, draws below 268435456 are noisy.
    if (static_cast<int64_t>(sRandomGenerator.GetData32() >> 2) < values.noiseProbability)
    {
        // This second draw happens for noisy contacts only, so the number of draws varies and
        // shifts what later contacts receive from the shared generator.
        type = static_cast<int64_t>(sRandomGenerator.GetData32() >> 2) < values.slowness ? Collection::Slow
                                                                                         : Collection::Fast;
    }
    return collection.GetEnvelopes(type).SelectSample(sRandomGenerator).get();
}
} // namespace Quorvane
