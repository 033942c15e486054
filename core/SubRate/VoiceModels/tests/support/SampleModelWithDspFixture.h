#pragma once

// A voice model that plays samples, played as on the instrument: the sample
// environment (PCM heap over the DSP's pool, streaming device, loader) with
// the PCM oscillator's flat test bank, and the engine's slice against the DSP
// stand-in in virtual time with the model registered.

#include "SubRate/Components/PcmOsc/tests/PcmOscTestBank.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "SubRate/VoiceModels/tests/support/DspSliceFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvane::Testing
{
inline SampleComponentEnvironment* const kSampleModelEnvironment = static_cast<SampleComponentEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new SampleComponentEnvironment));

class SampleModelWithDspFixture : public DspSliceFixture
{
  protected:
    SampleModelWithDspFixture(std::string performanceName, VoiceModelType type, VoiceModelBase* model)
        : DspSliceFixture(std::move(performanceName)), mType(type), mModel(model)
    {
    }

    void SetUp() override
    {
        ASSERT_NE(VoiceModelManager::GetInstance(), nullptr);
        modelIndex = RegisterVoiceModelOnce(mType, mModel);
        ASSERT_NE(modelIndex, 0);
        ASSERT_EQ(VoiceModelManager::GetInstance()->GetVoiceModel(modelIndex), mModel);
        StartSlice(kSampleModelEnvironment->host.get());
    }

    TimbreVoiceAllocator* Allocator() const
    {
        return static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData())->GetVoiceAllocator();
    }

    PcmOscTestBank bank;
    int modelIndex = 0;
    InstrumentTrack* track = nullptr;

  private:
    VoiceModelType mType;
    VoiceModelBase* mModel;
};
} // namespace Quorvane::Testing
