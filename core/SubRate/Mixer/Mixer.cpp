/*
 * Hands out mixer channels and records each change in the working audio-rate parameters. A channel
 * is first allocated, which marks its block active, and then appended to a performance slot's
 * doubly linked list. Freeing leaves the links alone, so the list has to be cleared and appended
 * anew afterwards. Changes to blocks and lists made here end by stamping the mixer slice.
 * Separately, the input buses become a list of choices whose values are stored as text.
 */
#include "SubRate/Mixer/Mixer.h"

#include "Engine/AudioRateParams.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SstManager.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
// The descriptor owns the converters it points to.
class AudioInputSourceParameterDescriptor : public BasicParameterDescriptor
{
  public:
    // The base is initialised before mText, so text still owns the converter when its size and raw
    // pointer are read; the later move changes the owner, not the object's address. The maximum is
    // the last index: four strings give the range 0..3.
    explicit AudioInputSourceParameterDescriptor(std::unique_ptr<StringVectorParameterTextConverter> text)
        : BasicParameterDescriptor("Audio Input Source", 0, static_cast<int>(text->GetStrings().size()) - 1,
                                   text.get(), TypeStringList, &sStorage),
          mText(std::move(text))
    {
    }

  private:
    static const StringListParameterStorageConverter sStorage;
    std::unique_ptr<StringVectorParameterTextConverter> mText;
};

const StringListParameterStorageConverter AudioInputSourceParameterDescriptor::sStorage;
} // namespace

Mixer::Mixer()
{
    auto main = std::make_unique<AudioOutput>("Main", "Main Out");
    main->AddAlias("Master");
    // With the empty alias, a lookup of "" finds the main output.
    main->AddAlias("");
    mOutputs.Add(std::move(main));
    SetMixerChannelAllocator(&mChannels);
}

Mixer::~Mixer()
{
    // Unregisters only its own allocator, so that another one registered since then stays in
    // place.
    if (GetMixerChannelAllocator() == &mChannels)
        SetMixerChannelAllocator(nullptr);
}

void Mixer::InitializeAudioInputSourceDescriptor()
{
    std::vector<std::string> strings{"None"};
    for (int i = 0; i < mInputs.GetNumBuses(); ++i)
    {
        const AudioInput* input = mInputs.GetBus(i);
        const int n = input->GetNumChannels();
        // A mono Mic adds "Mic"; a stereo Line adds "Line", "Line L" and "Line R"; a four-channel
        // Multi adds only "Multi 1" to "Multi 4".
        if (n < 3)
            strings.push_back(input->GetName());
        if (n >= 2)
            for (int j = 0; j < n; ++j)
                strings.push_back(input->GetChannelName(j, true));
    }
    mAudioInputSource = std::make_unique<AudioInputSourceParameterDescriptor>(
        std::make_unique<StringVectorParameterTextConverter>(std::move(strings)));
}

int Mixer::AllocateChannel(int performanceSlot)
{
    const int channel = mChannels.AllocateSlot(true);
    if (channel == kNoChannel)
        return kNoChannel;
    if (MutableAudioRateParams* params = Params())
    {
        MixerChannelAudioRateParams& block = params->mixer.channels[channel];
        // The raised count differs from the one last echoed by the DSP, so
        // GetMixerChannelAudioRateStatus returns null until the DSP catches up and the previous
        // owner's status is not taken for the new one's.
        ++block.activationCount;
        block.active = 1;
        block.performanceSlot = static_cast<uint8_t>(performanceSlot);
        block.stolen = 0;
        params->TouchMixerAudioRateParamsTimeStamp();
    }
    return channel;
}

void Mixer::FreeChannel(int channel)
{
    if (!mChannels.IsAllocated(channel))
        return;
    mChannels.FreeSlot(channel);
    if (MutableAudioRateParams* params = Params())
    {
        params->mixer.channels[channel].Deactivate();
        params->TouchMixerAudioRateParamsTimeStamp();
    }
}

void Mixer::ClearActiveChannelList(int performanceSlot)
{
    MutableAudioRateParams* params = Params();
    if (params == nullptr || performanceSlot < 0 || performanceSlot >= kNumPerformanceSlots)
        return;
    MixerChannelList& list = params->mixer.lists[performanceSlot];
    // Bounded, so that a broken list cannot hang the slice.
    int channel = list.first;
    for (int guard = 0; IsChannel(channel) && guard < kNumChannels; ++guard)
    {
        MixerChannelAudioRateParams& block = params->mixer.channels[channel];
        // The link is read before it is reset; otherwise the walk would end after the first
        // channel.
        channel = block.next;
        block.next = -1;
        block.previous = -1;
    }
    list.first = -1;
    list.last = -1;
    params->TouchMixerAudioRateParamsTimeStamp();
}

void Mixer::AppendActiveChannel(int performanceSlot, int channel)
{
    MutableAudioRateParams* params = Params();
    if (params == nullptr || performanceSlot < 0 || performanceSlot >= kNumPerformanceSlots ||
        !IsChannel(channel))
        return;
    MixerChannelList& list = params->mixer.lists[performanceSlot];
    MixerChannelAudioRateParams& block = params->mixer.channels[channel];
    // Appending 4, 2 and 9 to an empty list gives first 4, last 9, and channel 2 with previous 4
    // and next 9. The channel must not be on a list already, as its old links are overwritten
    // here.
    block.next = -1;
    block.previous = list.last;
    if (list.first == -1)
        list.first = static_cast<int16_t>(channel);
    else if (IsChannel(list.last))
        params->mixer.channels[list.last].next = static_cast<int16_t>(channel);
    list.last = static_cast<int16_t>(channel);
    params->TouchMixerAudioRateParamsTimeStamp();
}

std::string StringVectorParameterTextConverter::ConvertValueToText(int value) const
{
    if (value < 0 || value >= static_cast<int>(mStrings.size()))
        return std::string();
    return mStrings[static_cast<size_t>(value)];
}

int StringVectorParameterTextConverter::ConvertTextToValue(const std::string& text) const
{
    // No match gives the same 0 as the first string, which is "None" in the input source list.
    const auto found = std::find(mStrings.begin(), mStrings.end(), text);
    return found == mStrings.end() ? 0 : static_cast<int>(found - mStrings.begin());
}

int StringVectorParameterTextConverter::GetMaxTextLength() const
{
    size_t longest = 0;
    for (const std::string& s : mStrings)
        longest = std::max(longest, s.size());
    return static_cast<int>(longest);
}

ParameterValue
StringListParameterStorageConverter::ConvertValueToStorage(const ParameterDescriptor& descriptor,
                                                           const ParameterValue& value) const
{
    // Storing the text ties a saved choice to its name, not to its position in the list.
    return ParameterValue(descriptor.ConvertValueToText(value));
}

ParameterValue
StringListParameterStorageConverter::ConvertValueFromStorage(const ParameterDescriptor& descriptor,
                                                             const ParameterValue& stored) const
{
    return descriptor.ConvertTextToValue(stored.IsString() ? stored.GetString() : std::string());
}
} // namespace Quorvane
