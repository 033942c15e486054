#pragma once

// What the organ models' tests check of every organ alike: the model's
// constants, its patch's capabilities, and one voice a note on the channels
// the organ plays.

#include "Bank/Program.h"
#include "CostProfile/Cost.h"
#include "MIDI/MidiMessage.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace Quorvane::Testing
{
struct OrganModelConstants
{
    unsigned type;
    const char* name;
    const char* tag;
    unsigned voiceAreaBytes;
    unsigned patchAreaBytes;
    int midiChannels;
    Cost voiceCost;
    Cost patchCost;
};

template <class Model, class Patch> void ExpectOrganModelConstants(const OrganModelConstants& expected)
{
    Model* model = Model::GetInstance();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model, Model::GetInstance());
    EXPECT_EQ(model->GetVoiceModelType(), expected.type);
    EXPECT_STREQ(model->GetVoiceModelName(), expected.name);
    EXPECT_STREQ(model->GetVoiceModelTag(), expected.tag);
    EXPECT_EQ(model->GetVoiceModelSpecificVoiceAudioRateParamsSize(), expected.voiceAreaBytes);
    EXPECT_EQ(model->GetVoiceModelSpecificPatchAudioRateParamsSize(), expected.patchAreaBytes);
    EXPECT_TRUE(model->HasPatchAudioRateProcess());
    EXPECT_EQ(model->GetNumMidiChannels(), expected.midiChannels);
    EXPECT_EQ(model->GetNumModuloLists(), 12);
    EXPECT_EQ(model->GetVoiceCost(), expected.voiceCost);
    EXPECT_EQ(model->GetPatchCost(), expected.patchCost);
    EXPECT_EQ(model->GetProgramPatchSize(), sizeof(Patch));
}

template <class Model, class Patch> std::unique_ptr<Patch> MakeOrganPatch(Program& program)
{
    // Server objects live in the system heap; unique_ptr gives them back
    // through the class's own delete.
    return std::unique_ptr<Patch>(static_cast<Patch*>(Model::GetInstance()->CreateProgramPatch(&program)));
}

// One voice per held key, triggered on key-on only.
template <class Model, class Patch> void ExpectOrganCapabilities(const Patch& patch)
{
    EXPECT_EQ(patch.GetVoiceModel(), Model::GetInstance());
    EXPECT_FALSE(patch.CanDoHalfDamper());
    EXPECT_FALSE(patch.CanDoTriggerOnKeyOff());
    EXPECT_FALSE(patch.CanDoMonoLegato());
    EXPECT_FALSE(patch.CanDoUnison());
    EXPECT_TRUE(patch.CanDoChord());
    EXPECT_EQ(patch.GetTriggerType(60), 1);
    EXPECT_EQ(patch.GetExclusiveGroup(60), 0);
}

// A note on each of the first `tried` channel indexes: one voice of `cost`
// on the first `playing`, none above.
template <class Patch> void ExpectOneVoicePerNote(Patch& patch, int tried, int playing, Cost cost)
{
    for (int channelIndex = 0; channelIndex < tried; ++channelIndex)
    {
        std::vector<VoiceInitialState*> states;
        patch.AppendRequiredVoiceInfo(MidiMessage::NoteOn(channelIndex + 1, 60, 100), 1, states);
        EXPECT_EQ(states.size(), channelIndex < playing ? 1u : 0u) << channelIndex;
        for (VoiceInitialState* state : states)
        {
            EXPECT_EQ(state->voiceCost, cost);
            VoiceInitialStatePool::mInstance.Free(state);
        }
    }
}
} // namespace Quorvane::Testing
