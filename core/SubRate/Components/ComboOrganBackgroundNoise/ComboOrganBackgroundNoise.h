/*
 * Declares a storable object with a single level parameter and the two-byte block its
 * ProcessSubRate fills for the audio rate side.
 */
#pragma once

#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/ComboOrganBackgroundNoise/ComboOrganBackgroundNoise.pb.h"

#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

// Empty because ProcessSubRate works the level out afresh from the parameter and the modulation
// data, with nothing carried between calls.
struct ComboOrganBackgroundNoiseSubRateParams
{
};

struct ComboOrganBackgroundNoiseAudioRateParams
{
    int16_t level; // Q15
};
// A field added to the block changes its size and stops the build here.
static_assert(sizeof(ComboOrganBackgroundNoiseAudioRateParams) == 2);

// The hiss of the organ's circuits, at one level for the whole patch.
class ComboOrganBackgroundNoise
    : public StorableServerObject<TavuProtocolMessage::ComboOrganBackgroundNoise, ServerObject, false>
{
  public:
    explicit ComboOrganBackgroundNoise(const char* name);
    ~ComboOrganBackgroundNoise() override;

    void Store(TavuProtocolMessage::ComboOrganBackgroundNoise& message) const override;
    void Recall(const TavuProtocolMessage::ComboOrganBackgroundNoise& message) override;

    void ProcessSubRate(const ModulationSourceData* data, ComboOrganBackgroundNoiseSubRateParams* state,
                        ComboOrganBackgroundNoiseAudioRateParams* block) const;

    // Hands out the live parameter, so a value set through it shows in the next ProcessSubRate or
    // Store.
    IntParameter& GetLevel() { return mLevel; }

  private:
    IntParameter mLevel;
};
} // namespace Quorvane
