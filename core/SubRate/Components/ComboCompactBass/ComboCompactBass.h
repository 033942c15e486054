/*
 * Declares the bass section's parameters and the two blocks it works between: one pointing at the
 * key counter it reads, one holding the values it writes. The counter is read through its pointer
 * at each ProcessSubRate call, so it must outlive the block that points to it. The results go into
 * a fixed 6-byte layout that the assertions pin down.
 */
#pragma once

#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/ComboCompactBass/ComboCompactBass.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

struct ComboCompactBassSubRateParams
{
    const int32_t* heldBassKeys; // the key component's bass counter
};

struct ComboCompactBassAudioRateParams
{
    int16_t compression; // Q15
    uint8_t filterSelect;
    // Fills byte 3, so that volume starts at offset 4; ProcessSubRate leaves it alone.
    uint8_t unused3;
    int16_t volume; // Q15
};
static_assert(sizeof(ComboCompactBassAudioRateParams) == 6);
static_assert(offsetof(ComboCompactBassAudioRateParams, filterSelect) == 2);
static_assert(offsetof(ComboCompactBassAudioRateParams, volume) == 4);

// The ZR-1 organ's bass section: three voicing switches choosing the bass
// busbar's filter, a volume and the busbar's compression.
class ComboCompactBass
    : public StorableServerObject<TavuProtocolMessage::ComboCompactBass, ServerObject, false>
{
  public:
    // In percent, the constructor's starting volume; 100 comes out as 32767 in Q15.
    static constexpr int kDefaultVolume = 100;

    explicit ComboCompactBass(const char* name);
    ~ComboCompactBass() override;

    void Store(TavuProtocolMessage::ComboCompactBass& message) const override;
    void Recall(const TavuProtocolMessage::ComboCompactBass& message) override;

    int GetFilterSelect(const ModulationSourceData* data) const;
    void ProcessSubRate(const ModulationSourceData* data, const ComboCompactBassSubRateParams* state,
                        ComboCompactBassAudioRateParams* block) const;

    BoolParameter& GetP() { return mP; }
    BoolParameter& GetMf() { return mMf; }
    BoolParameter& GetF() { return mF; }
    IntParameter& GetVolume() { return mVolume; }

  private:
    BoolParameter mP;
    BoolParameter mMf;
    BoolParameter mF;
    IntParameter mVolume;
};
} // namespace Quorvane
