/*
 * Checks a processor's stored bytes against its schema with protoc run as a separate program. One
 * test writes a configured processor to a file and searches the text that protoc decodes from it;
 * the other has protoc encode hand-written text and passes the bytes to ReadFromBuffer. The
 * fixture places the processor under a context owner in an object tree, so that source ids resolve
 * as they do in use. The tests are compiled only when the build defines both the protoc path and
 * the schema root.
 */
#include <gtest/gtest.h>

#include "Storage/tests/support/ObjectFileBytes.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessGate.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcesses.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcessor.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

#if defined(QUORVANE_PROTOC) && defined(QUORVANE_SCHEMA_ROOT)
// A file that cannot be opened gives an empty string, so callers need only test for emptiness.
std::string ReadProcessorFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// protoc in `mode` ("decode" or "encode") over one file; empty on failure.
std::string RunProcessorProtoc(const std::string& mode, const std::string& type, const std::string& proto,
                               const std::string& input)
{
    // The process id keeps test programs that run side by side from overwriting each other's
    // files; calls within one program reuse the same two names.
    const std::string base = ::testing::TempDir() + "/processor_" + std::to_string(::getpid());
    // The unnamed stream closes at the end of this statement, so the input is complete on disk
    // before protoc opens it.
    std::ofstream(base + ".in", std::ios::binary) << input;
    // The schema root is joined to its neighbours as a string literal, so the macro must expand to
    // one, and the proto path is given relative to that root.
    const std::string command = std::string("'") + QUORVANE_PROTOC + "' -I '" QUORVANE_SCHEMA_ROOT "' --" +
                                mode + "=" + type + " '" + proto + "' < '" + base + ".in' > '" + base +
                                ".out'";
    const bool ran = std::system(command.c_str()) == 0;
    const std::string out = ran ? ReadProcessorFile(base + ".out") : std::string();
    // Both files go whether or not protoc succeeded; the output has been read by now.
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());
    return out;
}

constexpr const char* kProcessorProto =
    "SubRate/Components/Modulator/ModulationProcessor/ModulationProcessor.proto";

class ProcessorFileTest : public ::testing::Test
{
  protected:
    // The tree comes first, then the owner, then the processor, so each object has its parent in
    // place when it is attached. Source 275 exists before any test selects it.
    ProcessorFileTest()
        : owner("Owner", nullptr, "Modulation Source Performance", "Modulation Target Performance")
    {
        owner.AddSource(275, "Input", 0);
        tree.root.AddChildObject(&owner);
        processor = std::make_unique<ModulationProcessor>(&owner, 1);
        owner.AddChildObject(processor.get());
    }
    ~ProcessorFileTest() override
    {
        // The unique_ptr owns the processor, so it is detached from the owner before being
        // destroyed; the owner then leaves the tree in the same way.
        owner.RemoveChildObject(owner.GetIndexOfChildObject(processor.get()), 1, false);
        processor.reset();
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
    }
    // Takes the parameter's internal integer, not the stored unit: a percentage is held in
    // hundredths, so -2500 means -25 %.
    static void Set(Object& object, int value)
    {
        object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
    DynamicModulationProcess& Slot(int index) { return *processor->GetProcessSlot(index); }

    Tree tree;
    ContextOwner owner;
    std::unique_ptr<ModulationProcessor> processor;
};

TEST_F(ProcessorFileTest, AStoredProcessorDecodesWithProtoc)
{
    Set(processor->GetSource(), 275);
    ASSERT_EQ(processor->GetProcesses().CreateChildObjectsAt(-1, 3, Object::ChangeTypeInternal), 3);
    // Setting the type replaces the process object, so it has to come before the cast that fetches
    // the gate.
    Set(Slot(0).GetTypeParameter(), ModulationProcessTypeGate);
    auto& gate = *dynamic_cast<ModulationProcessGate*>(Slot(0).GetProcess());
    Set(gate.GetAbove().mode, ModulationProcessGate::ProcessInputValue);
    Set(gate.GetThreshold(), -2500);
    Set(Slot(1).GetTypeParameter(), ModulationProcessTypeSmooth);
    // The attack is held in sub-rate steps. At modulo 1 there are 750 steps a second, so 375 is
    // stored as 0.5 seconds.
    Set(dynamic_cast<ModulationProcessSmooth*>(Slot(1).GetProcess())->GetAttack(), 375);
    Set(Slot(2).GetTypeParameter(), ModulationProcessTypeQuantize);
    Set(dynamic_cast<ModulationProcessQuantize*>(Slot(2).GetProcess())->GetSteps(), 5);
    Set(Slot(2).GetBypass(), 1);

    const std::string file = ::testing::TempDir() + "/processor_" + std::to_string(::getpid()) + ".obj";
    ASSERT_TRUE(processor->WriteToFile(file, nullptr));
    // Only the object's part of the file is a message that protoc can decode. A file without one
    // becomes an empty string and stops the test at the next line.
    const std::string object = Testing::ObjectOfFileBytes(ReadProcessorFile(file)).value_or("");
    ASSERT_FALSE(object.empty());
    const std::string text =
        RunProcessorProtoc("decode", "TavuProtocolMessage.ModulationProcessor", kProcessorProto, object);
    ASSERT_FALSE(text.empty());
    // Source 275 is stored as 1000. These searches also fix the nesting, since protoc indents each
    // level by two spaces.
    EXPECT_NE(text.find("source {\n  type: 1000\n}"), std::string::npos) << text;
    EXPECT_NE(text.find("gate {\n"), std::string::npos) << text;
    EXPECT_NE(text.find("control_threshold_signed_percent: -25\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mode: PROCESS_INPUT_VALUE"), std::string::npos) << text;
    EXPECT_NE(text.find("smooth {\n    attack_secs: 0.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("bypass {\n    value: true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("quantize {\n    steps: 5\n"), std::string::npos) << text;
    size_t processes = 0;
    // Counts the entries by restarting the search one character past each hit, which proves that
    // every slot was written as its own entry.
    for (size_t at = text.find("process {"); at != std::string::npos; at = text.find("process {", at + 1))
        ++processes;
    EXPECT_EQ(processes, 3u);

    // The copy shares the owner, so the stored source can resolve back to id 275.
    ModulationProcessor copy(&owner, 1);
    owner.AddChildObject(&copy);
    ASSERT_TRUE(copy.ReadFromFile(file, nullptr));
    ASSERT_EQ(copy.GetProcesses().GetNumChildObjects(), 3);
    EXPECT_EQ(copy.GetSource().GetSourceId(), 275);
    EXPECT_TRUE(copy.GetProcessSlot(2)->IsBypassed());
    // The copy is a local object and must leave the owner before it goes out of scope.
    owner.RemoveChildObject(owner.GetIndexOfChildObject(&copy), 1, false);
    std::remove(file.c_str());
}

// One processor reads three texts in turn, so each read must also replace what the one before it
// left behind.
TEST_F(ProcessorFileTest, EncodedFilesRecallAsStoredOrAsDefaults)
{
    // Seven processes, of which the last two are dropped.
    std::string text = "source { type: 1000 }\n";
    for (int i = 0; i < 7; ++i)
        text += "process { offset { offset_signed_percent: " + std::to_string(i * 10) + " } }\n";
    std::string bytes =
        RunProcessorProtoc("encode", "TavuProtocolMessage.ModulationProcessor", kProcessorProto, text);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(processor->ReadFromBuffer(bytes));
    ASSERT_EQ(processor->GetProcesses().GetNumChildObjects(), 5);
    for (int i = 0; i < 5; ++i)
    {
        auto* offset = dynamic_cast<ModulationProcessOffset*>(Slot(i).GetProcess());
        ASSERT_NE(offset, nullptr) << i;
        // The file holds percent and the parameter hundredths: entry 3 stores 30 and reads back as
        // 3000.
        EXPECT_EQ(offset->GetOffset().GetInt(), i * 1000);
        // Absent in the file: 0, not the constructor's 100 %.
        EXPECT_EQ(offset->GetLevel().GetInt(), 0);
    }

    // A later writer's fields: unknown numbers and the unassigned 3 and 4
    // read as "Off"; a smooth with an extra field keeps what it knows.
    const std::string later = "source { type: 1000 }\n"
                              "process { three: 1 }\n"
                              "process { four: \"x\" later_type: 99 }\n"
                              "process { smooth { attack_secs: 0.25 curve: \"s\" } }\n"
                              "process { }\n"
                              "comment: \"from later\"\n";
    // This other schema knows the extra fields, so protoc can write them; the reader then meets
    // them as unknown.
    bytes = RunProcessorProtoc(
        "encode", "ProcessorRecallTest.Processor",
        "SubRate/Components/Modulator/ModulationProcessor/tests/ProcessorWithUnknownFields.proto", later);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(processor->ReadFromBuffer(bytes));
    // Entries with unknown content still take a slot, so the smooth stays at index 2.
    ASSERT_EQ(processor->GetProcesses().GetNumChildObjects(), 4);
    EXPECT_EQ(Slot(0).GetType(), ModulationProcessTypeOff);
    EXPECT_EQ(Slot(1).GetType(), ModulationProcessTypeOff);
    EXPECT_EQ(Slot(2).GetType(), ModulationProcessTypeSmooth);
    // 0.25 seconds at 750 steps a second is 187.5, rounded to 188.
    EXPECT_EQ(dynamic_cast<ModulationProcessSmooth*>(Slot(2).GetProcess())->GetAttack().GetInt(), 188);
    EXPECT_EQ(Slot(3).GetType(), ModulationProcessTypeOff);
    EXPECT_FALSE(Slot(3).IsBypassed());

    // Missing sub-messages: no source is "Off"; a gate without sides has
    // its defaults; huge and NaN values come back clipped and finite.
    const std::string sparse = "process { gate { control_threshold_signed_percent: 1e30 } }\n"
                               "process { scale { main_input_amount_signed_percent: nan } }\n"
                               "process { quantize { steps: 100000 } }\n";
    bytes = RunProcessorProtoc("encode", "TavuProtocolMessage.ModulationProcessor", kProcessorProto, sparse);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(processor->ReadFromBuffer(bytes));
    // The previous text had set a source; its absence here resets the selector instead of keeping
    // it.
    EXPECT_EQ(processor->GetSource().GetSourceId(), ModulationSourceIds::Off);
    auto& gate = *dynamic_cast<ModulationProcessGate*>(Slot(0).GetProcess());
    // 1e30 is clipped to 10000, the internal value of 100 %.
    EXPECT_EQ(gate.GetThreshold().GetInt(), 10000);
    EXPECT_EQ(gate.GetBelow().mode.GetInt(), ModulationProcessGate::FixedValue);
    EXPECT_EQ(gate.GetAbove().fixedValue.GetInt(), 0);
    EXPECT_EQ(dynamic_cast<ModulationProcessScale*>(Slot(1).GetProcess())->GetMainInputAmount().GetInt(), 0);
    // The step count is limited to 32, however large the stored number.
    EXPECT_EQ(dynamic_cast<ModulationProcessQuantize*>(Slot(2).GetProcess())->GetSteps().GetInt(), 32);
}
#endif
} // namespace
} // namespace Quorvane
