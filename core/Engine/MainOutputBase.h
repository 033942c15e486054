#pragma once

#include "Engine/AudioRateParams.h"
#include "Engine/SubRateInterfaces.h"
#include "Object/ServerObject.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class MidiInputDevice;
class Performance;
class SystemPreferences;

// The main output's record in a DSP status block.
struct MainOutputAudioRateStatus
{
    uint8_t valid;    // the record counts only while this is not 0
    uint8_t body[63]; // laid out by the product's main output
};
static_assert(sizeof(MainOutputAudioRateStatus) == sizeof(AudioRateStatus::mainOutput));

// The engine's side of the instrument's main output ("Main Output"): the
// product's concrete output fills in its components; this base activates
// the block, hands the tick over and sets the master volume.
class MainOutputBase : public ServerObject, public SubRateMainOutput
{
  public:
    MainOutputBase();
    ~MainOutputBase() override;

    // The concrete output fills its block for the first time.
    virtual void DoActivate(MainOutputAudioRateParams* block) = 0;
    // The tick's state into the block; status is null while the DSP's
    // record is not valid.
    virtual void DoProcessSubRate(MainOutputAudioRateParams* block,
                                  const MainOutputAudioRateStatus* status) = 0;
    // The main output belongs to no performance.
    virtual Performance* GetPerformance() const { return nullptr; }

    // Once per tick on the sub-rate thread, on the shared-memory interface's
    // working block and current status.
    void ProcessSubRate() override;
    // The same on a given block and status block (status may be null).
    void ProcessSubRate(MainOutputAudioRateParams* block, const AudioRateStatus* status);
    void Activate(MainOutputAudioRateParams* block);

    // Whose "Global Channel" names the device id the master volume message
    // must carry (0x7F always does); without preferences the channel is 0.
    void SetSystemPreferences(const SystemPreferences* preferences) { mPreferences = preferences; }

    // Universal real-time master volume (exactly 8 bytes, F0 7F id 04 01 lsb
    // msb, last byte not examined) into the working block. True when used.
    bool HandleMidiMessage(const MidiInputDevice* device, const uint8_t* data, std::size_t size);
    bool HandleMidiMessage(const uint8_t* data, std::size_t size, MainOutputAudioRateParams* block);
    // The time slice's dispatch of every system-exclusive message.
    void HandleMidiMessage(const SubRateMidiMessage& message) override
    {
        HandleMidiMessage(nullptr, message.bytes, message.size);
    }

    // The square-law gain of a 14-bit volume as signed Q31.
    static int32_t MasterVolumeToQ31(int volume);

  private:
    static MainOutputAudioRateParams* GetWorkingBlock();

    const SystemPreferences* mPreferences = nullptr;
};
} // namespace Quorvane
