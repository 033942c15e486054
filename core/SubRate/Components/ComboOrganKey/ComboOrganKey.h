#pragma once

#include "Bank/PCM/ComboOrganKeyContactData.h"
#include "Parameter/ParameterBase.h"
#include "SubRate/Components/ComboOrganKey/ComboOrganKey.pb.h"
#include "SubRate/Components/Modulator/MultiplicativelyModulatedQuantizedTimeParameterDescriptor.h"
#include "Util/RandomGenerator.h"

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
} // namespace Quorvane
