/*
 * Checks the ZR-1 model without running the engine: its constants, the loading of its data, and
 * the storing and recalling of its patch. The data tests need a mapped host, because the samples
 * go into a PCM heap laid over the host's pool, and they unload before that host goes. They
 * compare what the model owns with what ComboOrganModelData hands to the components. The patch
 * tests need only a Program; they write a patch to bytes, read it into another one, and see which
 * values a missing field brings back.
 */
#include "SubRate/VoiceModels/ComboCompact/VoiceModelComboCompact.h"
#include "SubRate/VoiceModels/ComboCompact/ProgramPatchComboCompact.h"

#include "Bank/PCM/ComboOrganKeyContactData.h"
#include "Bank/PCM/ComboOrganWaveData.h"
#include "Bank/Program.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "MIDI/MidiMessage.h"
#include "SubRate/VoiceModels/ComboCompact/tests/support/ZR1TestData.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceModelPatch.pb.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "SubRate/VoiceModels/tests/support/OrganPatchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
void SetZR1Value(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

std::unique_ptr<ProgramPatchComboCompact> MakeZR1Patch(Program& program)
{
    return Testing::MakeOrganPatch<VoiceModelComboCompact, ProgramPatchComboCompact>(program);
}

// Keeps the order of the children, which the test of the patch's children relies on.
std::vector<std::string> ChildNames(Object& object)
{
    std::vector<std::string> names;
    for (int i = 0; i < object.GetNumChildObjects(); ++i)
        names.emplace_back(object.GetMutableChildObject(i)->GetName());
    return names;
}

TEST(VoiceModelComboCompact, TheModelsConstants)
{
    // The numbers are written out here rather than read from the model, so a change to its sizes
    // or costs has to be made in both places on purpose.
    Testing::ExpectOrganModelConstants<VoiceModelComboCompact, ProgramPatchComboCompact>(
        {9, "ZR-1 Combo Organ", "ZR-1", 60, 300, 1, Cost{3400, 1400}, Cost{295000, 18000}});
}

class ZR1ModelData : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ::testing::internal::CaptureStdout();
        // The host comes first: LoadZR1Data fails without one, since it lays the PCM heap over the
        // host's pool. Capturing the output keeps the host's messages out of the test log.
        host = std::make_unique<DspSharedMemHostInterface>();
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(host->IsMapped());
    }
    void TearDown() override
    {
        // Loads from an empty root, which makes the model let its samples go while the pool is
        // still mapped. Resetting the host first would leave them pointing into unmapped memory.
        Testing::UnloadZR1Data();
        ::testing::internal::CaptureStdout();
        host.reset();
        ::testing::internal::GetCapturedStdout();
    }

    // Declared before the host, so it is destroyed after it.
    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
};

TEST_F(ZR1ModelData, LoadsTheCardsTheVibratoWaveAndTheContacts)
{
    using Testing::ZR1DataVariant;
    ASSERT_TRUE(Testing::LoadZR1Data(ZR1DataVariant::Complete));
    VoiceModelComboCompact* model = VoiceModelComboCompact::GetInstance();
    // Held by reference across the second load below, so it shows the pointers published then
    // without being fetched again.
    const ComboOrganModelData& data = ComboOrganModelData::Get(ComboOrganModel::ComboCompact);
    ASSERT_NE(model->GetWaveData(), nullptr);
    // The model keeps ownership in its unique_ptr; the components see the same object through a
    // plain pointer.
    EXPECT_EQ(data.waveData, model->GetWaveData());
    ASSERT_NE(data.vibratoWave, nullptr);
    EXPECT_EQ(data.vibratoWave->GetFrameCount(), 5u);
    EXPECT_EQ(data.vibratoWave->GetGuardCount(), 1u);
    ASSERT_NE(data.keyContacts, nullptr);
    EXPECT_GT(data.keyContacts->GetStatistics().count, 0);

    // An empty contact folder still registers, with no envelopes.
    ASSERT_TRUE(Testing::LoadZR1Data(ZR1DataVariant::EmptyKeyContacts));
    // No recordings still gives an object, with a count of 0, rather than a null pointer.
    ASSERT_NE(data.keyContacts, nullptr);
    EXPECT_EQ(data.keyContacts->GetStatistics().count, 0);
    Program program;
    std::unique_ptr<ProgramPatchComboCompact> patch = MakeZR1Patch(program);
    Voice voice;
    // The key is triggered directly, with no allocator or track, so the voice gets its note by
    // hand.
    voice.GetMutableVoiceSubRateParams()->noteNumber = 60;
    ComboCompactKeyVoiceSubRateParams state{};
    ComboCompactKeyAudioRateParams block{};
    ComboCompactKeyPatchSubRateParams counters{};
    patch->GetKey().TriggerVoice(&voice, &state, &block, &counters);
    // An offset of -1 marks a contact without an envelope; 0 could not, being an offset itself.
    for (const ComboCompactKeyContactAudioRateParams& contact : block.contacts)
        EXPECT_EQ(contact.envelopeOffset, -1);
}

TEST_F(ZR1ModelData, WithoutAllCardsTheModelIsNotToBeRegistered)
{
    using Testing::ZR1DataVariant;
    // The first variant lacks a single card and the second has none. Either way the wave data is
    // dropped as a whole, both in the model and in what the components see, so no pointer from an
    // earlier load remains.
    for (ZR1DataVariant variant : {ZR1DataVariant::NoC8, ZR1DataVariant::Nothing})
    {
        EXPECT_FALSE(Testing::LoadZR1Data(variant));
        EXPECT_EQ(VoiceModelComboCompact::GetInstance()->GetWaveData(), nullptr);
        EXPECT_EQ(ComboOrganModelData::Get(ComboOrganModel::ComboCompact).waveData, nullptr);
    }
    // The vibrato wave and the contacts load whatever the cards gave.
    EXPECT_FALSE(Testing::LoadZR1Data(ZR1DataVariant::NoC8));
    EXPECT_NE(ComboOrganModelData::Get(ComboOrganModel::ComboCompact).vibratoWave, nullptr);
    EXPECT_NE(ComboOrganModelData::Get(ComboOrganModel::ComboCompact).keyContacts, nullptr);
}

TEST(ProgramPatchComboCompact, CapabilitiesAndChildren)
{
    Program program;
    std::unique_ptr<ProgramPatchComboCompact> patch = MakeZR1Patch(program);
    Testing::ExpectOrganCapabilities<VoiceModelComboCompact>(*patch);
    EXPECT_STREQ(patch->GetStorageTypeName(), "ComboCompactModel");

    const std::vector<std::string> children = ChildNames(*patch);
    // Guards the iterator and index arithmetic below, which reaches eight places back from the
    // end. Children ahead of "Voice" are left unchecked.
    ASSERT_GE(children.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(children.end() - 7, children.end()),
              (std::vector<std::string>{"Vibrato", "Tone Generator", "Tone Mixer", "Bass", "Background Noise",
                                        "Preamp", "Output"}));
    EXPECT_EQ(children[children.size() - 8], "Voice");
    EXPECT_EQ(ChildNames(patch->GetVoiceComponents()).back(), "Key");
}

TEST(ProgramPatchComboCompact, ANoteAsksForOneVoice)
{
    Program program;
    std::unique_ptr<ProgramPatchComboCompact> patch = MakeZR1Patch(program);
    Testing::ExpectOneVoicePerNote(*patch, 1, 1, Cost{3400, 1400});
}

TEST(ProgramPatchComboCompact, StoredAsOneMessageThatProtocDecodes)
{
    Program program;
    std::unique_ptr<ProgramPatchComboCompact> patch = MakeZR1Patch(program);
    ComboCompactToneMixer::ToneStopSetGroup& sets = patch->GetToneMixer().GetToneStopSets();
    // Two sets, with the stop and the selection on the second, so that a recall that kept only the
    // first set or lost the order would show.
    ASSERT_EQ(sets.CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
    SetZR1Value(sets.GetChild(1)->GetToneStops().GetStop(3), 1);
    SetZR1Value(patch->GetToneMixer().GetToneStopSetSelect(), 1);
    SetZR1Value(patch->GetBass().GetMf(), 1);
    SetZR1Value(patch->GetPreamp().GetExpression(), 64);
    SetZR1Value(patch->GetBackgroundNoise().GetLevel(), 12);
    std::string bytes;
    ASSERT_TRUE(patch->WriteToBuffer(&bytes));

    // protoc reads the bytes by the .proto file alone, so this checks the stored form apart from
    // the patch's own reader.
    const std::string text =
        Testing::DecodeWithProtoc("TavuProtocolMessage.ComboCompactModel",
                                  "SubRate/VoiceModels/ComboCompact/ComboCompactModel.proto", bytes);
    for (const char* field : {"common {", "vibrato {", "tone_generator {", "key {", "tone_mixer {",
                              "tone_stop_set {", "bass {", "background_noise {", "preamp {"})
        EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;

    // A new patch, so the values checked below can only have come from the bytes.
    std::unique_ptr<ProgramPatchComboCompact> copy = MakeZR1Patch(program);
    ASSERT_TRUE(copy->ReadFromBuffer(bytes));
    EXPECT_EQ(copy->GetToneMixer().GetToneStopSets().GetNumChildObjects(), 2);
    EXPECT_EQ(copy->GetToneMixer().GetToneStopSets().GetChild(1)->GetToneStops().GetStop(3).GetInt(), 1);
    EXPECT_EQ(copy->GetToneMixer().GetToneStopSetSelect().GetInt(), 1);
    EXPECT_EQ(copy->GetBass().GetMf().GetInt(), 1);
    EXPECT_EQ(copy->GetPreamp().GetExpression().GetInt(), 64);
    EXPECT_EQ(copy->GetBackgroundNoise().GetLevel().GetInt(), 12);

    // A slot keeps it as its combo_compact_model alternative.
    TavuProtocolMessage::VoiceModelPatch slot;
    // DynamicProgramPatch::Store fills the slot's message in the same way, by parsing the patch's
    // bytes into the field of its model.
    ASSERT_TRUE(slot.mutable_combo_compact_model()->ParseFromString(bytes));
    EXPECT_EQ(slot.voice_model_type_case(), TavuProtocolMessage::VoiceModelPatch::kComboCompactModel);
    // Protobuf identifies a field by its number, so stored sounds would lose their model if this
    // one changed.
    EXPECT_EQ(TavuProtocolMessage::VoiceModelPatch::kComboCompactModelFieldNumber, 16);
}

TEST(ProgramPatchComboCompact, AbsentFieldsRecallEachComponentsDefault)
{
    Program program;
    std::unique_ptr<ProgramPatchComboCompact> patch = MakeZR1Patch(program);
    // Both values differ from their defaults, so the two reads can be told apart: the refused one
    // leaves the volume at 80, the accepted one brings it to 0 and the expression from 30 to 100.
    SetZR1Value(patch->GetBass().GetVolume(), 80);
    SetZR1Value(patch->GetPreamp().GetExpression(), 30);
    ASSERT_EQ(patch->GetToneMixer().GetToneStopSets().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal),
              1);
    EXPECT_FALSE(patch->ReadFromBuffer(std::string("\x7a\xff\xff\xff\xff\x0f", 6)));
    EXPECT_EQ(patch->GetBass().GetVolume().GetInt(), 80) << "bytes that do not parse change nothing";

    // A message with no field set is valid. The recall replaces the whole state, so the set made
    // above goes too and the selection returns to -1, for none.
    ASSERT_TRUE(patch->ReadFromBuffer(std::string()));
    EXPECT_EQ(patch->GetBass().GetVolume().GetInt(), 0) << "the bass's message default";
    EXPECT_EQ(patch->GetPreamp().GetExpression().GetInt(), 100) << "the preamp's own default";
    EXPECT_EQ(patch->GetToneMixer().GetToneStopSets().GetNumChildObjects(), 0);
    EXPECT_EQ(patch->GetToneMixer().GetToneStopSetSelect().GetInt(), -1);
}
} // namespace
} // namespace Quorvane
