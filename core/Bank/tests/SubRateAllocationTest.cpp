/*
 * Proves that the per-tick work of an effect rack, an output channel and a common effect LFO makes
 * no heap call once everything is set up. The three objects write into the working parameters of
 * one mapped host, and a lambda runs one tick of each in turn. One tick runs uncounted, then 1000
 * are counted. Afterwards the objects are deactivated before the mixer channel they used is freed.
 */
#include "Bank/AudioChannels.h"
#include "Bank/CommonFxLfo.h"
#include "Bank/TrackEffectRack.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "HeapCallCounter.h"
#include "SubRate/Mixer/Mixer.h"
#include "SubRate/Modulation/ChannelModulationSources.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quorvane
{
namespace
{
// The least a rack needs to know about the sound it belongs to. The test owns it, so it has to
// outlive the rack's active time.
class Sounding : public TrackEffectRack::SoundingData
{
  public:
    const ModulationSourceData* GetModulationSourceData() const override { return &data; }
    int GetMixerChannel() const override { return channel; }
    int GetSoundContinuationSlot() const override { return 0; }

    ChannelValuesModulationSourceData data;
    // Stays at -1, no channel, until the test stores the one the mixer gave it.
    int channel = -1;
};

TEST(SoundModelSubRate, AThousandTicksOfRacksChannelsAndLfosTouchNoHeap)
{
    Testing::TempPlatformRoot root;
    auto host = std::make_unique<DspSharedMemHostInterface>();
    ASSERT_TRUE(host->IsMapped());
    MutableAudioRateParams& params = host->GetWorkingParams();
    params.Initialize();
    Mixer* mixer = Mixer::GetInstance();
    Sounding sounding;
    sounding.channel = mixer->AllocateChannel(0);

    TrackEffectRack rack("Effect Rack", nullptr);
    rack.GetInsertEffects().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
    rack.GetEQ().GetEnable().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    rack.Activate(&sounding);

    AudioOutputChannel output;
    output.Initialize(nullptr, mixer->GetOutputs().GetBus(0));
    output.GetMixerMidiControl().GetEnableCc7().SetValue(ParameterValue(1), Object::ChangeTypeInternal,
                                                         false);
    output.GetPostFaderEffects().GetInsertEffects().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    output.Activate(&params.performances[0].subBlocks[0], 0);

    CommonFxLfo lfo("0");
    lfo.InitializeWithSlotIndex(0, nullptr);
    lfo.GetTempoSync().SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
    ChannelValuesModulationSourceData performanceData;

    auto tickOnce = [&]
    {
        // The tick moves before the objects run, so the time stamp they leave in the mixer block
        // can be compared with params.tick after the loop.
        ++params.tick;
        rack.ProcessSubRate();
        output.ProcessSubRate(&params.performances[0].subBlocks[0], nullptr);
        lfo.ProcessSubRate(&performanceData, &params.performances[0].commonFxLfos[0]);
    };
    // The first tick meets singletons (the MIDI clock) that start-up creates.
    tickOnce();
    Testing::StartCountingHeapCalls();
    for (int tick = 0; tick < 1000; ++tick)
        tickOnce();
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
    // An equal stamp shows that the last counted tick really wrote to the mixer block, so the
    // count of zero does not come from idle objects.
    EXPECT_EQ(params.mixer.timeStamp, params.tick);

    output.Deactivate(&params.performances[0].subBlocks[0]);
    rack.Deactivate();
    mixer->FreeChannel(sounding.channel);
}
} // namespace
} // namespace Quorvane
