#include "SubRate/VoiceModels/JexBelvontaine/VoiceModelJexBelvontaine.h"
#include "SubRate/VoiceModels/JexBelvontaine/ProgramPatchJexBelvontaine.h"

#include "Bank/PCM/SampleBankBase.h"
#include "Bank/Program.h"
#include "MIDI/MidiMessage.h"
#include "SubRate/Components/ComboOrganToneGenerator/tests/support/ComboOrganComponentTestSupport.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceModelPatch.pb.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "SubRate/VoiceModels/tests/support/OrganPatchTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace Testing;

const ComboOrganPcmEnvironment* const kJexModelEnvironment = SharedComboOrganPcmEnvironment();

void SetPatchValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

std::unique_ptr<ProgramPatchJexBelvontaine> MakeJexPatch(Program& program)
{
    return Testing::MakeOrganPatch<VoiceModelJexBelvontaine, ProgramPatchJexBelvontaine>(program);
}

// A data root whose organ folder links to the sample bank's test files.
class JexDataRoot
{
  public:
    JexDataRoot(bool cards, bool vibrato, bool contacts)
    {
        const std::filesystem::path organ =
            std::filesystem::path(mRoot.Path()) / "ComboOrgan" / "JexBelvontaine";
        std::filesystem::create_directories(organ);
        if (cards)
            std::filesystem::create_directory_symlink(ComboOrganTestFile("tonegen/jex"),
                                                      organ / "ToneGenerator");
        if (vibrato)
        {
            std::filesystem::create_directories(organ / "Vibrato");
            std::filesystem::create_symlink(ComboOrganTestFile("sample/vibrato.wav"),
                                            organ / "Vibrato" / "Vibrato1.wav");
        }
        if (contacts)
            std::filesystem::create_directory_symlink(ComboOrganTestFile("keypick"), organ / "KeyContacts");
        SampleBankBase::SetFallbackDataRoot(mRoot.Path());
    }
    ~JexDataRoot() { SampleBankBase::SetFallbackDataRoot(""); }

  private:
    TemporaryFolder mRoot{"jex-data"};
};

TEST(VoiceModelJexBelvontaineTest, TheModelsConstants)
{
    Testing::ExpectOrganModelConstants<VoiceModelJexBelvontaine, ProgramPatchJexBelvontaine>(
        {8, "Jex Belvontaine Organ", "Jex", 100, 328, 3, Cost{4400, 1300}, Cost{220000, 34000}});
}

TEST(VoiceModelJexBelvontaineTest, LoadingNeedsTheCardsOnly)
{
    VoiceModelJexBelvontaine* model = VoiceModelJexBelvontaine::GetInstance();
    const ComboOrganModelData& published = ComboOrganModelData::Get(ComboOrganModel::JexBelvontaine);
    {
        JexDataRoot root(false, true, true);
        EXPECT_FALSE(model->LoadVoiceModelData()) << "no cards: the model is not to be registered";
        EXPECT_EQ(model->GetWaveData(), nullptr);
        EXPECT_NE(model->GetVibratoWave(), nullptr);
        EXPECT_EQ(published.waveData, nullptr);
    }
    {
        JexDataRoot root(true, false, false);
        EXPECT_TRUE(model->LoadVoiceModelData());
        EXPECT_NE(model->GetWaveData(), nullptr);
        EXPECT_EQ(model->GetVibratoWave(), nullptr);
        EXPECT_EQ(published.waveData, model->GetWaveData());
        EXPECT_EQ(published.vibratoWave, nullptr);
    }
    JexDataRoot root(true, true, true);
    ASSERT_TRUE(model->LoadVoiceModelData());
    EXPECT_EQ(published.waveData, model->GetWaveData());
    EXPECT_EQ(published.vibratoWave, model->GetVibratoWave());
    EXPECT_EQ(published.keyContacts, model->GetKeyContactData());
    ASSERT_NE(model->GetKeyContactData(), nullptr);
    EXPECT_EQ(model->GetWaveData()->GetCard(11).GetWaveCount(), 7);
}

TEST(VoiceModelJexBelvontaineTest, ThePatchsCapabilitiesAndChildren)
{
    Program program;
    std::unique_ptr<ProgramPatchJexBelvontaine> patch = MakeJexPatch(program);
    Testing::ExpectOrganCapabilities<VoiceModelJexBelvontaine>(*patch);
    EXPECT_STREQ(patch->GetStorageTypeName(), "JexBelvontaineModel");

    std::vector<std::string> components;
    for (int i = 0; i < patch->GetNumChildObjects(); ++i)
        components.emplace_back(patch->GetMutableChildObject(i)->GetName());
    const std::vector<std::string> tail(components.end() - 7, components.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Manual", "Vibrato", "Tone Generator", "Drawbars", "Bass",
                                              "Background Noise", "Expression"}));
    EXPECT_EQ(components[components.size() - 8], "Voice");
    EXPECT_NE(std::find(components.begin(), components.end(), "Output"), components.end());
    Object& voice = patch->GetVoiceComponents();
    ASSERT_GE(voice.GetNumChildObjects(), 1);
    EXPECT_EQ(voice.GetMutableChildObject(voice.GetNumChildObjects() - 1), &patch->GetKey());
}

TEST(VoiceModelJexBelvontaineTest, NotesOnTheFirstThreeChannelIndexesAskForOneVoiceEach)
{
    Program program;
    std::unique_ptr<ProgramPatchJexBelvontaine> patch = MakeJexPatch(program);
    Testing::ExpectOneVoicePerNote(*patch, 5, 3, Cost{4400, 1300});
}

TEST(VoiceModelJexBelvontaineTest, StoredAsOneMessageThatProtocDecodes)
{
    Program program;
    std::unique_ptr<ProgramPatchJexBelvontaine> patch = MakeJexPatch(program);
    SetPatchValue(patch->GetManual().GetSplitOnOff(), 1);
    SetPatchValue(patch->GetBass().GetSustain(), 35);
    SetPatchValue(patch->GetDrawbars().GetUpper().GetDrawbarSets().GetChild(0)->GetMixtureII(), 2);
    SetPatchValue(patch->GetKey().GetKeyOnContactNoiseLevel(), 50);
    SetPatchValue(patch->GetBackgroundNoise().GetLevel(), 20);
    std::string bytes;
    ASSERT_TRUE(patch->WriteToBuffer(&bytes));

    const std::string text =
        DecodeWithProtoc("TavuProtocolMessage.JexBelvontaineModel",
                         "SubRate/VoiceModels/JexBelvontaine/JexBelvontaineModel.proto", bytes);
    for (const char* field :
         {"common {", "manual {", "vibrato {", "tone_generator {", "drawbars {", "key {", "bass {",
          "background_noise {", "expression {", "upper_drawbars {", "mixture_ii {"})
        EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;

    std::unique_ptr<ProgramPatchJexBelvontaine> copy = MakeJexPatch(program);
    ASSERT_TRUE(copy->ReadFromBuffer(bytes));
    EXPECT_EQ(copy->GetManual().GetSplitOnOff().GetInt(), 1);
    EXPECT_EQ(copy->GetBass().GetSustain().GetInt(), 35);
    EXPECT_EQ(copy->GetDrawbars().GetUpper().GetDrawbarSets().GetChild(0)->GetMixtureII().GetInt(), 2);
    EXPECT_EQ(copy->GetKey().GetKeyOnContactNoiseLevel().GetInt(), 50);
    EXPECT_EQ(copy->GetBackgroundNoise().GetLevel().GetInt(), 20);

    // A slot keeps it as its jex_belvontaine_model alternative.
    TavuProtocolMessage::VoiceModelPatch slot;
    ASSERT_TRUE(slot.mutable_jex_belvontaine_model()->ParseFromString(bytes));
    EXPECT_EQ(slot.voice_model_type_case(), TavuProtocolMessage::VoiceModelPatch::kJexBelvontaineModel);
    EXPECT_EQ(TavuProtocolMessage::VoiceModelPatch::kJexBelvontaineModelFieldNumber, 15);
}

TEST(VoiceModelJexBelvontaineTest, AbsentPartsRecallEachComponentsDefaults)
{
    Program program;
    std::unique_ptr<ProgramPatchJexBelvontaine> patch = MakeJexPatch(program);
    SetPatchValue(patch->GetManual().GetManualSelect(), 0);
    SetPatchValue(patch->GetManual().GetSplitPoint(), 30);
    SetPatchValue(patch->GetBass().GetFlute(), 6);
    EXPECT_FALSE(patch->ReadFromBuffer(std::string("\x5a\xff\xff\xff\xff\x0f", 6)));
    EXPECT_EQ(patch->GetBass().GetFlute().GetInt(), 6) << "bytes that do not parse change nothing";

    ASSERT_TRUE(patch->ReadFromBuffer(std::string()));
    EXPECT_EQ(patch->GetManual().GetManualSelect().GetInt(), 1);
    EXPECT_EQ(patch->GetManual().GetSplitPoint().GetInt(), 60);
    EXPECT_EQ(patch->GetBass().GetFlute().GetInt(), 0);
    EXPECT_EQ(patch->GetVibrato().GetSpeed().GetInt(), JexBelvontaineVibrato::kDefaultSpeed);
    EXPECT_EQ(patch->GetDrawbars().GetLower().GetDrawbarSets().GetNumChildObjects(), 0);
}
} // namespace
} // namespace Quorvane
