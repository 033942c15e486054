#pragma once

// The PCM synthesizer played as on the instrument, against the DSP stand-in
// with the sample environment: a performance whose track plays a PM-1 patch.

#include "SubRate/VoiceModels/DynamicProgramPatch.h"
#include "SubRate/VoiceModels/PCM/ProgramPatchPM1.h"
#include "SubRate/VoiceModels/PCM/VoiceModelPM1.h"
#include "SubRate/VoiceModels/tests/support/SampleModelWithDspFixture.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace Quorvane::Testing
{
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

class PM1TrackFixture : public SampleModelWithDspFixture
{
  protected:
    PM1TrackFixture() : SampleModelWithDspFixture("PM-1", VoiceModelType{1}, VoiceModelPM1::GetInstance()) {}

    // A track of the performance playing a PM-1 patch, once it sounds.
    ProgramPatchPM1* AddPM1Track()
    {
        track = AddSoundingInstrumentTrack(modelIndex);
        if (track == nullptr)
            return nullptr;
        return dynamic_cast<ProgramPatchPM1*>(track->GetProgram()->GetPatches().GetPatch(0)->GetPatch());
    }
};
} // namespace Quorvane::Testing
