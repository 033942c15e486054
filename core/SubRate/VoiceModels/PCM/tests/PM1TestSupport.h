#pragma once

// The PCM synthesizer played as on the instrument: the sample environment
// (PCM heap over the DSP's pool, streaming device, loader) with the PCM
// oscillator's flat test bank, the engine's slice against the DSP stand-in
// in virtual time, and a performance whose track plays a PM-1 patch.

#include "SubRate/Components/PcmOsc/tests/PcmOscTestBank.h"
#include "SubRate/VoiceModels/DynamicProgramPatch.h"
#include "SubRate/VoiceModels/PCM/ProgramPatchPM1.h"
#include "SubRate/VoiceModels/PCM/VoiceModelPM1.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/tests/support/DspSliceFixture.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace Quorvane::Testing
{
inline SampleComponentEnvironment* const kPM1Environment = static_cast<SampleComponentEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new SampleComponentEnvironment));

// The model's registry index; registered once per program.
inline int RegisterPM1()
{
    VoiceModelManager* registry = VoiceModelManager::GetInstance();
    if (registry == nullptr)
        return 0;
    if (registry->GetVoiceModelIndex(VoiceModelType{1}) == 0)
        registry->RegisterNewVoiceModel(VoiceModelPM1::GetInstance());
    return registry->GetVoiceModelIndex(VoiceModelType{1});
}

// A velocity layer of a set: its multisample of the test bank and range.
struct PM1Layer
{
    int multiSample;
    int bottom = 0;
    int top = 127;
    // The layer's "Channel Select": 0 both channels of a stereo sample.
    int channelSelect = 0;
};

inline void AddPM1Layers(PcmOsc& osc, std::initializer_list<PM1Layer> layers)
{
    for (const PM1Layer& layer : layers)
    {
        MultiSampleSetVelocityZone* zone =
            AddVelocityLayer(osc.GetMultiSampleSet(), PcmOscTestBank::MultiSampleUuid(layer.multiSample),
                             layer.bottom, layer.top);
        ASSERT_NE(zone, nullptr);
        if (layer.channelSelect != 0)
            SetTestValue(zone->GetChannelSelectParameter(), layer.channelSelect);
    }
}

class PM1TrackFixture : public DspSliceFixture
{
  protected:
    PM1TrackFixture() : DspSliceFixture("PM-1") {}

    void SetUp() override
    {
        modelIndex = RegisterPM1();
        if (modelIndex == 0)
            GTEST_SKIP() << "the shared registry was deleted by an earlier test in this process";
        StartSlice(kPM1Environment->host.get());
    }

    // A track of the performance playing a PM-1 patch, once it sounds.
    ProgramPatchPM1* AddPM1Track()
    {
        track = AddSoundingInstrumentTrack(modelIndex);
        if (track == nullptr)
            return nullptr;
        return dynamic_cast<ProgramPatchPM1*>(track->GetProgram()->GetPatches().GetPatch(0)->GetPatch());
    }
    TimbreVoiceAllocator* Allocator() const
    {
        return static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData())->GetVoiceAllocator();
    }

    PcmOscTestBank bank;
    int modelIndex = 0;
    InstrumentTrack* track = nullptr;
};
} // namespace Quorvane::Testing
