/*
 * Checks what one voice model reports about itself and how a freshly made patch of that model is
 * put together. The first test queries the shared model instance and ties its reported byte sizes
 * to the structs behind them. The second creates a patch through the same instance, then examines
 * its child tree, its modulation source and its portamento state. No voice is triggered in either
 * test.
 */
#include "SubRate/VoiceModels/QN1/VoiceModelQN1.h"
#include "SubRate/VoiceModels/QN1/ProgramPatchQN1.h"

#include "Bank/Program.h"
#include "SubRate/Modulation/SharedModulationSources.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quorvane
{
namespace
{
TEST(VoiceModelQN1Test, AnswersTheFrameworksQuestions)
{
    VoiceModelQN1* model = VoiceModelQN1::GetInstance();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(VoiceModelQN1::GetInstance(), model);
    EXPECT_EQ(model->GetVoiceModelType(), 2);
    EXPECT_EQ(model->GetVoiceModelType(), 2);
    EXPECT_STREQ(model->GetVoiceModelName(), "QN-1 Analog Synthesizer");
    EXPECT_STREQ(model->GetVoiceModelTag(), "QN-1");
    EXPECT_EQ(model->GetVoiceModelSpecificVoiceAudioRateParamsSize(), 280u);
    // The model's area starts after 32 bytes of the voice block, so 32 + 280 = 312 has to be the
    // whole struct. Growing only one side fails here.
    EXPECT_EQ(32 + model->GetVoiceModelSpecificVoiceAudioRateParamsSize(), sizeof(VoiceAudioRateParams));
    EXPECT_EQ(model->GetVoiceModelSpecificPatchAudioRateParamsSize(), 8u);
    EXPECT_EQ(model->GetVoiceModelSpecificPatchAudioRateParamsSize(), sizeof(ExternalInputAudioRateParams));
    EXPECT_TRUE(model->HasPatchAudioRateProcess());
    EXPECT_EQ(model->GetNumMidiChannels(), 1);
    EXPECT_EQ(model->GetNumModuloLists(), 2);
    EXPECT_EQ(model->GetVoiceCost(), (Cost{17300, 7600}));
    EXPECT_EQ(model->GetPatchCost(), (Cost{5000, 8000}));
    EXPECT_EQ(model->GetProgramPatchSize(), sizeof(ProgramPatchQN1));
}

TEST(VoiceModelQN1Test, APatchHasItsTreeCapabilitiesAndAmpEnvelopeSource)
{
    Program program;
    // The test owns the patch. It is declared after program, so it is destroyed first and never
    // outlives the program it was given.
    std::unique_ptr<ProgramPatchBase> base(VoiceModelQN1::GetInstance()->CreateProgramPatch(&program));
    auto* patch = dynamic_cast<ProgramPatchQN1*>(base.get());
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->GetVoiceModel(), VoiceModelQN1::GetInstance());
    EXPECT_STREQ(patch->GetStorageTypeName(), "QN1Model");
    EXPECT_TRUE(patch->CanDoUnison());
    EXPECT_TRUE(patch->CanDoChord());
    EXPECT_EQ(patch->GetExclusiveGroup(40), 0);
    EXPECT_TRUE(patch->GetPanOutput().HasRandomPan());
    EXPECT_EQ(patch->GetIndexOfChildObject(&patch->GetExternalInput()) >= 0, true);

    const char* order[] = {"Pitch", "Oscillator", "Filter Matrix", "Driver", "Amp", "Amp EG", "Output"};
    ProgramPatchWithVoiceComponentsBase::VoiceComponents& voice = patch->GetVoiceComponents();
    int last = -1;
    // Only the relative order counts, so other children may sit between these. Starting from -1
    // lets the first name pass at index 0.
    for (const char* name : order)
    {
        const int index = voice.GetIndexOfChildObject(name);
        EXPECT_GT(index, last) << name;
        last = index;
    }
    EXPECT_EQ(patch->GetAmp().GetLevel().GetInt(), 100);
    EXPECT_TRUE(patch->GetAmp().HasVelocityIntensity());

    EXPECT_EQ(patch->GetNumVoiceModelSpecificVoiceModulators(), 1);
    ModulationSource* source = patch->GetVoiceModelSpecificVoiceModulator(0);
    EXPECT_EQ(source, &ProgramPatchQN1::m_dmodSrcAmpEG);
    EXPECT_EQ(source->GetModulatorName(), "Amp EG");
    EXPECT_TRUE(source->IsVoiceSource());
    // The source must answer without a voice: null is accepted, and the value is then 0.
    EXPECT_TRUE(source->HasValidValue(nullptr));
    EXPECT_EQ(source->GetModulationSourceCategory(), ModulationSourceCategoryEnvelope);
    EXPECT_EQ(source->GetValueQ14(nullptr), 0);
    // An index past the single source gives the shared Off source, not null.
    EXPECT_EQ(patch->GetVoiceModelSpecificVoiceModulator(1), ModulationSourceOff::GetInstance());
    EXPECT_EQ(TavuProtocolMessage::QN1Model::AMP_EG, 0);

    patch->ResetPortamento();
    // -0x90000 is -9 * 65536, the value held after a reset; IsLastPitchValid must report it as no
    // real pitch.
    EXPECT_EQ(patch->GetPitch().GetLastPitch(), -0x90000);
    EXPECT_FALSE(patch->GetPitch().IsLastPitchValid());
}
} // namespace
} // namespace Quorvane
