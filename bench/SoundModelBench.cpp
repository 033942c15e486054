// The sound model's per-tick writes into the parameter image: a track rack
// with four effects and its EQ, an audio output channel with MIDI volume,
// and a common effect LFO, each beside a baseline that writes the same
// fields from plain values, run in the same process.
#include <benchmark/benchmark.h>

#include "Bank/AudioChannels.h"
#include "Bank/CommonFxLfo.h"
#include "Bank/TrackEffectRack.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "SubRate/Mixer/Mixer.h"
#include "SubRate/Modulation/ChannelModulationSources.h"

#include <cstring>
#include <memory>

using namespace Quorvane;

namespace
{
// Stands in for the sounding object the rack is activated with: it hands out a plain modulation
// source and the mixer channel the benchmark allocated.
class Sounding : public TrackEffectRack::SoundingData
{
  public:
    const ModulationSourceData* GetModulationSourceData() const override { return &data; }
    int GetMixerChannel() const override { return channel; }
    int GetSoundContinuationSlot() const override { return 0; }

    ChannelValuesModulationSourceData data;
    // Has to hold a real channel number before Activate, since it also indexes mixer.channels in
    // the timed loop.
    int channel = -1;
};

struct Image
{
    Image()
    {
        host = std::make_unique<DspSharedMemHostInterface>();
        host->GetWorkingParams().Initialize();
    }
    MutableAudioRateParams& Params() { return host->GetWorkingParams(); }

    // Declared before host, so the temporary root is in place when the host is built and outlives
    // it.
    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
};

void TrackRack(benchmark::State& state)
{
    Image image;
    Sounding sounding;
    // The mixer is shared by the whole process and the benchmark library may call this function
    // several times, so the channel is given back at the end.
    sounding.channel = Mixer::GetInstance()->AllocateChannel(0);
    {
        // The inner scope ends the rack's life before its channel is freed; sounding, whose
        // address goes to Activate, outlives it.
        TrackEffectRack rack("Effect Rack", nullptr);
        rack.GetInsertEffects().CreateChildObjectsAt(-1, 4, Object::ChangeTypeInternal);
        rack.GetEQ().GetEnable().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
        rack.Activate(&sounding);
        for (auto _ : state)
        {
            rack.ProcessSubRate();
            benchmark::DoNotOptimize(image.Params().mixer.channels[sounding.channel].insertEffectSlots);
        }
        rack.Deactivate();
    }
    Mixer::GetInstance()->FreeChannel(sounding.channel);
}
BENCHMARK(TrackRack);

// The same bytes from an array: slot numbers, the EQ switch, the stamp.
void TrackRackBaseline(benchmark::State& state)
{
    Image image;
    MixerChannelAudioRateParams& block = image.Params().mixer.channels[0];
    const int8_t slots[4] = {3, 4, 5, 6};
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(slots);
        std::memcpy(block.insertEffectSlots, slots, sizeof slots);
        block.eq[0] = 1;
        image.Params().TouchMixerAudioRateParamsTimeStamp();
        benchmark::DoNotOptimize(block.insertEffectSlots);
    }
}
BENCHMARK(TrackRackBaseline);

void OutputChannel(benchmark::State& state)
{
    Image image;
    AudioOutputChannel channel;
    channel.Initialize(nullptr, Mixer::GetInstance()->GetOutputs().GetBus(0));
    channel.GetMixerMidiControl().GetEnableCc7().SetValue(ParameterValue(1), Object::ChangeTypeInternal,
                                                          false);
    PerformanceSubBlockAudioRateParams& block = image.Params().performances[0].subBlocks[0];
    // The same block goes to Activate, ProcessSubRate and Deactivate; activation stays outside the
    // timing.
    channel.Activate(&block, 0);
    for (auto _ : state)
    {
        channel.ProcessSubRate(&block, nullptr);
        benchmark::DoNotOptimize(block.gain);
    }
    channel.Deactivate(&block);
}
BENCHMARK(OutputChannel);

// The gain law alone on a fixed controller value.
void OutputChannelBaseline(benchmark::State& state)
{
    Image image;
    PerformanceSubBlockAudioRateParams& block = image.Params().performances[0].subBlocks[0];
    int cc = 100;
    for (auto _ : state)
    {
        // Keeps the compiler from working out the gain once from the constant 100.
        benchmark::DoNotOptimize(cc);
        // Controller values 1 to 127 map to 0 to 16384, are scaled to 0 to 1 and then squared. For
        // 100, 99 * 16384 / 126 gives 12873 in whole numbers, x is about 0.786 and the gain
        // becomes 10114; 127 gives exactly 16384, which still fits int16_t.
        const float x = static_cast<float>(((cc - 1) * 16384) / 126) / 16384.0f;
        block.gain = static_cast<int16_t>(x * x * 16384.0f);
        std::memset(block.effectSlots, 0xFF, 4);
        std::memset(block.moreEffectSlots, 0xFF, 4);
        benchmark::DoNotOptimize(block.gain);
    }
}
BENCHMARK(OutputChannelBaseline);

void CommonLfo(benchmark::State& state)
{
    CommonFxLfo lfo("0");
    lfo.InitializeWithSlotIndex(0, nullptr);
    lfo.GetTempoSync().SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
    ChannelValuesModulationSourceData data;
    // A zeroed record of its own takes the place of the image, so this benchmark needs no host.
    CommonFxLfoAudioRateParams record{};
    for (auto _ : state)
    {
        lfo.ProcessSubRate(&data, &record);
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(CommonLfo);
} // namespace

BENCHMARK_MAIN();
