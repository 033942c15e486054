/*
 * Checks the stored form of the modulator lists against protoc, which reads and writes the same
 * schema on its own. In one direction lists are stored, serialized to a temporary file and decoded
 * to text that the tests search; in the other, protoc encodes handwritten text that is recalled
 * into a list. The commands run through the shell, and QUORVANE_PROTOC and QUORVANE_SCHEMA_ROOT
 * must name the program and the schema's root folder.
 */
#include <gtest/gtest.h>

#include "SubRate/Components/Modulator/LFO/LFO.h"
#include "SubRate/Components/Modulator/NumberGenerator/NumberGenerator.h"
#include "SubRate/Components/Modulator/StepSeq/StepSeq.h"
#include "SubRate/VoiceModels/VoiceModelPatchCommon.pb.h"
#include "support/ModulatorTestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Quorvane
{
namespace
{
using namespace ModulatorTest;

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, not
// an error.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Builds the command and leaves running it to the caller. The mode is decode or encode; protoc
// reads standard input and writes standard output, hence the redirections. The quotes keep paths
// with spaces whole, and the schema path is relative to the -I folder.
std::string Protoc(const std::string& mode, const std::string& input, const std::string& output)
{
    return std::string("'") + QUORVANE_PROTOC + "' -I '" QUORVANE_SCHEMA_ROOT "' --" + mode +
           "=TavuProtocolMessage.VoiceModelPatchCommon SubRate/VoiceModels/VoiceModelPatchCommon.proto < '" +
           input + "' > '" + output + "'";
}

class StoredListsTest : public ::testing::Test
{
  protected:
    StoredListsTest()
    {
        tree.root.AddChildObject(&common);
        tree.root.AddChildObject(&voice);
    }
    // The voice list is built with the address of the common list, so common is declared first and
    // detached last. Both must leave the root here, since they are destroyed before tree.
    ~StoredListsTest() override
    {
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&voice), 1, false);
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&common), 1, false);
    }

    // Both lists stored, then decoded by protoc to its text form; empty
    // when protoc fails.
    std::string StoreAndDecode(TavuProtocolMessage::VoiceModelPatchCommon& message)
    {
        // The caller's message stays filled, so a test can recall from it after checking the text.
        common.Slots().Store(message.mutable_common_modulator());
        voice.Slots().Store(message.mutable_voice_modulator());
        {
            // The inner block closes the stream, so all bytes are in the file before protoc reads
            // it.
            std::ofstream out(base + ".bin", std::ios::binary);
            out << message.SerializeAsString();
        }
        const std::string command = Protoc("decode", base + ".bin", base + ".txt");
        const bool decoded = std::system(command.c_str()) == 0;
        const std::string text = decoded ? ReadWholeFile(base + ".txt") : std::string();
        std::remove((base + ".bin").c_str());
        std::remove((base + ".txt").c_str());
        return text;
    }

    ModulationTest::Tree tree;
    ListOwner<CommonModulatorList> common{"Common", kFirstPatchCommonId, "Patch"};
    ListOwner<VoiceModulatorList> voice{"Voice", kFirstPatchVoiceId, "Voice", &common};
    // The process id keeps test programs that run at the same time off each other's files.
    const std::string base = ::testing::TempDir() + "/modulators_" + std::to_string(::getpid());
};

TEST_F(StoredListsTest, APatchsListsDecodeWithProtoc)
{
    common.Slots().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
    voice.Slots().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    // The generator sits at index 1 but is the first of its type, so its default name ends in 1.
    // The voice list counts separately and starts at 1 as well. Slot 0 stays Off and is still
    // stored, with its id and name.
    SetInt(common.At(1).GetTypeParameter(), ModulatorTypeNumberGenerator);
    SetInt(static_cast<NumberGenerator*>(common.At(1).GetModulator())->GetValue(), 5000);
    SetInt(voice.At(0).GetTypeParameter(), ModulatorTypeNumberGenerator);
    TavuProtocolMessage::VoiceModelPatchCommon message;
    const std::string text = StoreAndDecode(message);
    ASSERT_FALSE(text.empty());
    for (const char* expected : {"id: 1", "id: 2", "number_generator {", "name: \"Patch Num Generator 1\"",
                                 "name: \"Voice Num Generator 1\"", "value: 50", "name: \"Off\""})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST_F(StoredListsTest, AnLfoAndAStepSequencerDecodeWithProtocAndComeBack)
{
    common.Slots().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    voice.Slots().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    SetInt(common.At(0).GetTypeParameter(), ModulatorTypeLFO);
    auto* lfo = static_cast<LFO*>(common.At(0).GetModulator());
    SetInt(lfo->GetWaveform(), LFO::Square);
    // The frequency is held in thousandths of a hertz, so 3500 is stored as 3.5.
    SetInt(lfo->GetFrequency(), 3500);
    // Note length 0 appears as 9 in the text: the stored number is not the parameter's own value.
    SetInt(lfo->GetMidiSync().GetNoteLengthParameter(), 0);
    SetInt(voice.At(0).GetTypeParameter(), ModulatorTypeStepSequencer);
    auto* seq = static_cast<StepSeq*>(voice.At(0).GetModulator());
    seq->GetStepList().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
    SetInt(seq->GetStepList().GetChild(1)->GetValue(), -25);
    SetInt(seq->GetEndStepParameter(), 1);
    TavuProtocolMessage::VoiceModelPatchCommon message;
    const std::string text = StoreAndDecode(message);
    ASSERT_FALSE(text.empty());
    // Some strings span two lines and include protoc's indentation. This ties a number to its
    // field, where a bare "value: 3" would also match the start of "value: 3.5".
    for (const char* expected :
         {"lfo {", "name: \"Patch LFO 1\"", "waveform {\n      value: 3", "frequency_hz {\n      value: 3.5",
          "midi_sync {", "duration {\n        value: 9", "step_sequencer {", "name: \"Voice Step Seq 1\"",
          "step {", "value: -25", "end_step {\n      value: 1"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    // Recall goes into a second pair of lists, so settings left in the first pair cannot make the
    // checks pass.
    ListOwner<CommonModulatorList> otherCommon{"Other Common", kFirstPatchCommonId, "Patch"};
    ListOwner<VoiceModulatorList> otherVoice{"Other Voice", kFirstPatchVoiceId, "Voice", &otherCommon};
    tree.root.AddChildObject(&otherCommon);
    tree.root.AddChildObject(&otherVoice);
    otherCommon.Slots().Recall(message.common_modulator());
    otherVoice.Slots().Recall(message.voice_modulator());
    // The type now comes from the message, so dynamic_cast checks it, giving null for any other
    // modulator.
    auto* recalledLfo = dynamic_cast<LFO*>(otherCommon.At(0).GetModulator());
    ASSERT_NE(recalledLfo, nullptr);
    EXPECT_EQ(recalledLfo->GetWaveform().GetInt(), LFO::Square);
    EXPECT_EQ(recalledLfo->GetFrequency().GetInt(), 3500);
    auto* recalledSeq = dynamic_cast<StepSeq*>(otherVoice.At(0).GetModulator());
    ASSERT_NE(recalledSeq, nullptr);
    EXPECT_EQ(recalledSeq->GetStepList().GetNumChildObjects(), 2);
    EXPECT_EQ(recalledSeq->GetEndStepParameter().GetInt(), 1);
    // These lists are local and are destroyed before the fixture's tree, so they have to be
    // detached here.
    tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&otherVoice), 1, false);
    tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&otherCommon), 1, false);
}

TEST_F(StoredListsTest, FilesMadeWithProtocRecallTheirIds)
{
    const struct
    {
        const char* text;
        std::vector<int> keys;
    } cases[] = {
        {"common_modulator { id: 3 name: \"A\" number_generator { } }\ncommon_modulator { id: 1 name: \"B\" "
         "}\n",
         {3, 1}},
        {"common_modulator { name: \"A\" }\ncommon_modulator { }\ncommon_modulator { }\n", {1, 2, 3}},
    };
    for (const auto& c : cases)
    {
        {
            std::ofstream out(base + ".txt");
            out << c.text;
        }
        const std::string command = Protoc("encode", base + ".txt", base + ".bin");
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        TavuProtocolMessage::VoiceModelPatchCommon message;
        ASSERT_TRUE(message.ParseFromString(ReadWholeFile(base + ".bin")));
        // The same list is recalled in both rounds and grows from two slots to three. Ids 3 and 1
        // keep the order of the file: keys are not sorted.
        common.Slots().Recall(message.common_modulator());
        ASSERT_EQ(common.Slots().GetNumChildObjects(), static_cast<int>(c.keys.size()));
        for (std::size_t i = 0; i < c.keys.size(); ++i)
        {
            EXPECT_EQ(common.At(static_cast<int>(i)).GetSearchKey(), c.keys[i]);
            // The texts have no enable field, and a slot without one counts as enabled.
            EXPECT_TRUE(common.At(static_cast<int>(i)).IsEnabled());
        }
    }
    // The list still holds the last case. Its first message has no modulator member, yet the slot
    // is called "A" and not "Off", as a stored name unlike the default is kept.
    EXPECT_EQ(common.At(0).GetModulatorName(), "A");
    std::remove((base + ".bin").c_str());
    std::remove((base + ".txt").c_str());
}
} // namespace
} // namespace Quorvane
