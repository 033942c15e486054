#pragma once

#include "Engine/AudioRateParams.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SlotAllocator.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Mixer/AudioBus.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/Singleton.h"

#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
// The instrument's physical inputs and outputs, the 16 mixer channels of the
// parameter image and the two active-channel lists, one per performance slot.
// It holds no sound: tracks, racks and channels write the channel blocks; the
// mixer allocates them, links them and stamps the slice. Sub-rate thread, or
// under the sub-rate blocker; no lock of its own.
class Mixer : public Singleton<Mixer>, public DeletedAtShutdown
{
  public:
    static constexpr int kNumChannels = 16;
    static constexpr int kNoChannel = -1;

    template <class Bus, int Max> class AudioBusList
    {
      public:
        int GetNumBuses() const { return static_cast<int>(mBuses.size()); }
        Bus* GetBus(int index) const
        {
            return index >= 0 && index < GetNumBuses() ? mBuses[static_cast<size_t>(index)].get() : nullptr;
        }
        // False when the list is full.
        bool Add(std::unique_ptr<Bus> bus)
        {
            if (GetNumBuses() >= Max)
                return false;
            mBuses.push_back(std::move(bus));
            return true;
        }
        // First by name ignoring case, then by alias; -1 when none.
        int FindBusByName(const std::string& name) const
        {
            for (int i = 0; i < GetNumBuses(); ++i)
                if (AudioBus::ToUpper(mBuses[static_cast<size_t>(i)]->GetName()) == AudioBus::ToUpper(name))
                    return i;
            const std::string upper = AudioBus::ToUpper(name);
            for (int i = 0; i < GetNumBuses(); ++i)
                if (mBuses[static_cast<size_t>(i)]->GetAliases().count(upper) != 0)
                    return i;
            return -1;
        }

      private:
        std::vector<std::unique_ptr<Bus>> mBuses;
    };

    using InputList = AudioBusList<AudioInput, 2>;
    using OutputList = AudioBusList<AudioOutput, 2>;

    ~Mixer() override;

    const InputList& GetInputs() const { return mInputs; }
    const OutputList& GetOutputs() const { return mOutputs; }

    // Builds the "Audio Input Source" descriptor from the inputs, replacing
    // an earlier one.
    void InitializeAudioInputSourceDescriptor();
    // Null until built.
    const ParameterDescriptor* GetAudioInputSourceDescriptor() const { return mAudioInputSource.get(); }

    // Takes the lowest free channel, consuming a reservation; -1 when all 16
    // are in use.
    int AllocateChannel(int performanceSlot);
    // Nothing for a channel outside 0..15 or not allocated. The channel stays
    // on its list until the performance rebuilds it.
    void FreeChannel(int channel);
    void ClearActiveChannelList(int performanceSlot);
    void AppendActiveChannel(int performanceSlot, int channel);
    void TouchAudioRateParamsTimeStamp()
    {
        if (MutableAudioRateParams* params = Params())
            params->TouchMixerAudioRateParamsTimeStamp();
    }

    // The channel's block; null for a channel outside 0..15 (callers skip).
    // Inline, as the tracks and racks ask every tick.
    MixerChannelAudioRateParams* GetMixerChannelAudioRateParams(int channel) const
    {
        MutableAudioRateParams* params = Params();
        if (params == nullptr || !IsChannel(channel))
            return nullptr;
        return &params->mixer.channels[channel];
    }
    // The channel's status in the current DSP status block, null until the
    // DSP has answered the channel's latest allocation.
    const MixerChannelAudioRateStatus* GetMixerChannelAudioRateStatus(int channel) const
    {
        DspSharedMemHostInterface* host = DspSharedMemHostInterface::GetInstance();
        if (host == nullptr || !IsChannel(channel))
            return nullptr;
        const AudioRateStatus* status = host->GetCurrentStatus();
        if (status == nullptr)
            return nullptr;
        const MixerChannelAudioRateStatus& channelStatus = status->mixerChannels[channel];
        if (channelStatus.activationCount != host->GetWorkingParams().mixer.channels[channel].activationCount)
            return nullptr;
        return &channelStatus;
    }

    SlotAllocator<kNumChannels, kNoChannel>& GetChannelAllocator() { return mChannels; }

  private:
    friend class Singleton<Mixer>;
    Mixer();

    static MutableAudioRateParams* Params()
    {
        DspSharedMemHostInterface* host = DspSharedMemHostInterface::GetInstance();
        return host != nullptr ? &host->GetWorkingParams() : nullptr;
    }
    static bool IsChannel(int channel) { return channel >= 0 && channel < kNumChannels; }

    InputList mInputs;
    OutputList mOutputs;
    std::unique_ptr<ParameterDescriptor> mAudioInputSource;
    SlotAllocator<kNumChannels, kNoChannel> mChannels;
};

// Value to text: the string at the index, "" outside. Text to value: the
// first exact match, 0 when none.
class StringVectorParameterTextConverter : public ParameterTextConverter
{
  public:
    explicit StringVectorParameterTextConverter(std::vector<std::string> strings)
        : mStrings(std::move(strings))
    {
    }
    std::string ConvertValueToText(int value) const override;
    int ConvertTextToValue(const std::string& text) const override;
    int GetMaxTextLength() const override;
    const std::vector<std::string>& GetStrings() const { return mStrings; }

  private:
    std::vector<std::string> mStrings;
};

// Stores a value as its text, reads a stored text back (a stored value that
// is not a string reads as "").
class StringListParameterStorageConverter : public ParameterStorageConverter
{
  public:
    ParameterValue ConvertValueToStorage(const ParameterDescriptor& descriptor,
                                         const ParameterValue& value) const override;
    ParameterValue ConvertValueFromStorage(const ParameterDescriptor& descriptor,
                                           const ParameterValue& stored) const override;
};
} // namespace Quorvane
