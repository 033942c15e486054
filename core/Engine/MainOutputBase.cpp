/*
 * Drives the main output once per tick and turns master volume messages into a gain. Both paths
 * end in the same working block: the tick path activates it when needed and passes it on with the
 * DSP's record, while the MIDI path writes only masterGain. Without a shared-memory interface
 * there is no block, and both do nothing.
 */
#include "Engine/MainOutputBase.h"
#include "Util/FixedPoint.h"

#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SystemPreferences.h"

namespace Quorvane
{
MainOutputBase::MainOutputBase() : ServerObject("Main Output") {}

MainOutputBase::~MainOutputBase() = default;

MainOutputAudioRateParams* MainOutputBase::GetWorkingBlock()
{
    DspSharedMemHostInterface* host = DspSharedMemHostInterface::GetInstance();
    return host != nullptr ? &host->GetWorkingParams().mainOutput : nullptr;
}

void MainOutputBase::ProcessSubRate()
{
    DspSharedMemHostInterface* host = DspSharedMemHostInterface::GetInstance();
    if (host == nullptr)
        return;
    ProcessSubRate(&host->GetWorkingParams().mainOutput, host->GetCurrentStatus());
}

void MainOutputBase::ProcessSubRate(MainOutputAudioRateParams* block, const AudioRateStatus* status)
{
    if (block == nullptr)
        return;
    const MainOutputAudioRateStatus* record = nullptr;
    if (status != nullptr)
    {
        record = reinterpret_cast<const MainOutputAudioRateStatus*>(status->mainOutput);
        if (record->valid == 0)
            record = nullptr;
    }
    // The flag lives in the block itself, so a block whose flag is back at 0 is activated again
    // before its next update.
    if (block->active == 0)
        Activate(block);
    DoProcessSubRate(block, record);
}

void MainOutputBase::Activate(MainOutputAudioRateParams* block)
{
    block->active = 1;
    DoActivate(block);
}

// Volume 8192 gives x of about 0.5 and a gain of about 0.25, a quarter of full scale.
int32_t MainOutputBase::MasterVolumeToQ31(int volume)
{
    const float x = static_cast<float>(volume) / 16383.0f;
    const float gain = x * x;
    return FloatToQ31(gain);
}

bool MainOutputBase::HandleMidiMessage(const MidiInputDevice*, const uint8_t* data, std::size_t size)
{
    return HandleMidiMessage(data, size, GetWorkingBlock());
}

bool MainOutputBase::HandleMidiMessage(const uint8_t* data, std::size_t size,
                                       MainOutputAudioRateParams* block)
{
    if (data == nullptr || block == nullptr || size != 8)
        return false;
    if (data[0] != 0xF0 || data[1] != 0x7F || data[3] != 0x04 || data[4] != 0x01)
        return false;
    const int channel = mPreferences != nullptr ? mPreferences->GetGlobalChannelIndex() : 0;
    if (data[2] != 0x7F && data[2] != static_cast<uint8_t>(channel & 0xFF))
        return false;
    // Seven bits per byte, low byte first: 0x00 0x40 gives 0 + 64 * 128 = 8192, and 0x7F 0x7F
    // gives 16383.
    const int volume = data[5] + data[6] * 128;
    block->masterGain = MasterVolumeToQ31(volume);
    return true;
}
} // namespace Quorvane
