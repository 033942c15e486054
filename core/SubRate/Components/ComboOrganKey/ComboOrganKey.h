#pragma once

#include "Bank/PCM/ComboOrganKeyContactData.h"
#include "Parameter/ParameterBase.h"
#include "SubRate/Components/ComboOrganKey/ComboOrganKey.pb.h"
#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganModelData.h"
#include "SubRate/Components/Modulator/MultiplicativelyModulatedQuantizedTimeParameterDescriptor.h"
#include "Util/RandomGenerator.h"

#include <algorithm>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;
class PercentParameterDescriptor;

// What both combo organs' keys share: contact spread and contact noise per
// direction, and the random pick of a recorded contact envelope per key
// event.
class ComboOrganKey : public ServerObject
{
  public:
    using ContactEnvelope = ComboOrganKeyContactData::Collection::EnvelopeVector::Sample;

    class ParamDescKeyContactSpread
        : public AudioRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor
    {
      public:
        ParamDescKeyContactSpread();
    };

    // Spreads in samples at which contacts count as fully fast and fully slow.
    struct KeyContactSpreadToSpeedTransform
    {
        int32_t fast;
        int32_t slow;
    };

    struct KeyContactParamValues
    {
        // levelQ14: percent x 16384.
        KeyContactParamValues(const KeyContactSpreadToSpeedTransform& transform, int32_t spreadSamples,
                              int32_t levelQ14);

        int32_t spread;
        int32_t slowness;         // Q30
        int32_t noiseProbability; // Q30
        int16_t noiseGain;        // Q12
    };

    enum Direction
    {
        KeyOn = 0,
        KeyOff = 1
    };

    explicit ComboOrganKey(const char* name);
    ~ComboOrganKey() override;

    void Store(TavuProtocolMessage::ComboOrganKey& message) const;
    void Recall(const TavuProtocolMessage::ComboOrganKey& message);

    // One direction's settings with their modulations, for one key event.
    KeyContactParamValues GetKeyContactParamValues(const ModulationSourceData* data, Direction direction,
                                                   const KeyContactSpreadToSpeedTransform& transform) const;
    // Null when the chosen list is empty. Sub-rate thread only: advances the
    // shared generator.
    const ContactEnvelope* SelectKeyContactSample(const ComboOrganKeyContactData::Collection& collection,
                                                  const KeyContactParamValues& values) const;

    // The fast fades a quick release and a steal raise a key's to.
    static constexpr int16_t kQuickReleaseFastFade = 29;
    static constexpr int16_t kStealFastFade = 512;

    // The organ's recorded envelopes of one direction; null when they did
    // not load.
    static const ComboOrganKeyContactData::Collection* GetContactCollection(ComboOrganModel model,
                                                                            Direction direction);
    // The peak of a card's wave in the organ's loaded cards; 0 when the card
    // has no peaks or no such wave, or the cards did not load.
    static int16_t GetCardWavePeak(ComboOrganModel model, int card, int wave);
    // A contact's envelope in the PCM pool: offset -1 and 0 frames for none.
    static void GetEnvelopeLocation(const ContactEnvelope* envelope, int32_t& offset, uint16_t& frames);
    // Delay in samples of a contact whose spread factor is given.
    static int16_t GetContactDelay(int32_t spread, float factor)
    {
        return static_cast<int16_t>(static_cast<float>(spread) * factor);
    }
    // Picks each of `count` contacts' envelope for the key event and sets
    // its delay from the key's spread factors: on key on the factor itself,
    // on key off the reverse, so the contact that closed last opens first.
    template <class Contact>
    void SetContactEnvelopes(ComboOrganModel model, Direction direction, const KeyContactParamValues& values,
                             const float* factors, Contact* contacts, int count) const;

    static const ParamDescKeyContactSpread& GetKeyContactSpreadDescriptor();
    static const PercentParameterDescriptor& GetKeyContactLevelDescriptor();

    IntParameter& GetKeyOnContactSpread() { return mKeyOnContactSpread; }
    IntParameter& GetKeyOffContactSpread() { return mKeyOffContactSpread; }
    IntParameter& GetKeyOnContactNoiseLevel() { return mKeyOnContactNoiseLevel; }
    IntParameter& GetKeyOffContactNoiseLevel() { return mKeyOffContactNoiseLevel; }

    // Shared by every combo-organ key of both organs, seeded once at start.
    static RandomGenerator sRandomGenerator;
    static constexpr uint32_t kRandomSeed = 4357;

  private:
    IntParameter mKeyOnContactSpread;
    IntParameter mKeyOffContactSpread;
    IntParameter mKeyOnContactNoiseLevel;
    IntParameter mKeyOffContactNoiseLevel;
};

template <class Contact>
void ComboOrganKey::SetContactEnvelopes(ComboOrganModel model, Direction direction,
                                        const KeyContactParamValues& values, const float* factors,
                                        Contact* contacts, int count) const
{
    float last = 0.0f;
    if (direction == KeyOff)
        for (int k = 0; k < count; ++k)
            last = std::max(last, factors[k]);
    const ComboOrganKeyContactData::Collection* collection = GetContactCollection(model, direction);
    for (int k = 0; k < count; ++k)
    {
        Contact& contact = contacts[k];
        GetEnvelopeLocation(collection != nullptr ? SelectKeyContactSample(*collection, values) : nullptr,
                            contact.envelopeOffset, contact.envelopeFrames);
        contact.delay = GetContactDelay(values.spread, direction == KeyOn ? factors[k] : last - factors[k]);
    }
}
} // namespace Quorvane
