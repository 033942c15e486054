#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Driver/Driver.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

struct DriverSubRateParams
{
    uint8_t reserved[4];
};

struct DriverAudioRateParams
{
    uint8_t on;
    uint8_t reserved;
    int16_t driveQ15;
    int16_t lowBoostQ15;
};
static_assert(offsetof(DriverAudioRateParams, driveQ15) == 2);
static_assert(offsetof(DriverAudioRateParams, lowBoostQ15) == 4);
static_assert(sizeof(DriverAudioRateParams) == 6);

// What the drive stage gives every voice of a processed voice list alike
// while none of its parameters has routes: all three words.
struct DriverListWords
{
    bool shared = false;
    DriverAudioRateParams audio{};
};

// The per-voice drive stage: on/off, drive and low boost, written every
// tick whether or not it is on.
class Driver : public StorableServerObject<TavuProtocolMessage::Driver, ServerObject, false>
{
  public:
    // The DSP's low boost stops short of full scale.
    static constexpr int16_t kMaxLowBoostQ15 = 32440;

    explicit Driver(const char* name);
    ~Driver() override;

    static const ScaledValueParameterDescriptor<1>& GetDriveBoostDescriptor();

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    void ProcessSubRate(const ModulationSourceData* data, DriverSubRateParams* sub,
                        DriverAudioRateParams* audio) const;
    // `data` stands in for the list's voices; ProcessSubRate() below is then
    // bit for bit the one above.
    void PrepareSubRate(const ModulationSourceData* data, DriverListWords* words) const;
    void ProcessSubRate(const ModulationSourceData* data, const DriverListWords& words,
                        DriverSubRateParams* sub, DriverAudioRateParams* audio) const;
    void UpdateParamEnables();
    void Store(TavuProtocolMessage::Driver& message) const override;
    void Recall(const TavuProtocolMessage::Driver& message) override;

    BoolParameter& GetEnable() { return mEnable; }
    IntParameter& GetDrive() { return mDrive; }
    IntParameter& GetLowBoost() { return mLowBoost; }

  private:
    BoolParameter mEnable;
    IntParameter mDrive;
    IntParameter mLowBoost;
};
} // namespace Quorvane
