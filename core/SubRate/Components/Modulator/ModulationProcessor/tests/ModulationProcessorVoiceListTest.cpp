#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "SubRate/Components/Modulator/LFO/LFO.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcesses.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcessor.h"
#include "SubRate/Components/Modulator/tests/support/ModulatorTestSupport.h"

#include "../../../../../Engine/tests/TempPlatformRoot.h"
#include "platform/DspLink/DspLinkControl.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace Quorvane
{
namespace
{
using namespace ModulatorTest;
namespace ProcessorControl = Platform::DspLinkControl;

// A voice list with an LFO (key 1) and a processor (key 2) reading it,
// against the DSP stand-in in virtual time: one host step per DSP tick.
class ProcessorVoiceListTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ProcessorControl::Reset();
        ProcessorControl::SetVirtualTime(true);
        AudioTick::sCurrent = 1;
        host = std::make_unique<DspSharedMemHostInterface>();
        ASSERT_TRUE(host->IsMapped());
        ProcessorControl::QueueTicks(1);
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0));
        ::testing::internal::GetCapturedStdout();
        host->ReceiveAudioRateStatusFromDsp();

        tree.root.AddChildObject(&voices);
        ASSERT_EQ(voices.Slots().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
        SetInt(voices.At(0).GetTypeParameter(), ModulatorTypeLFO);
        SetInt(voices.At(1).GetTypeParameter(), ModulatorTypeModulationProcessor);
        processor = dynamic_cast<ModulationProcessor*>(voices.At(1).GetModulator());
        ASSERT_NE(processor, nullptr);
        SetInt(processor->GetSource(), kFirstPatchVoiceId);
        // The selector points at the processor's key, so that the processor has a reader of its
        // own, as the LFO has in the processor.
        SetInt(voices.AddSelector("Use", -1), kFirstPatchVoiceId + 1);
        ASSERT_EQ(processor->GetProcesses().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
        SetInt(processor->GetProcessSlot(0)->GetTypeParameter(), ModulationProcessTypeQuantize);
        SetInt(processor->GetProcessSlot(1)->GetTypeParameter(), ModulationProcessTypeSmooth);
    }
    void TearDown() override
    {
        // The list is a fixture member, so it is unlinked from the root before either of them is
        // destroyed.
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&voices), 1, false);
        ::testing::internal::CaptureStdout();
        DspIf::ShutdownDsp(0);
        ::testing::internal::GetCapturedStdout();
        host.reset();
        ProcessorControl::Reset();
    }
    void Tick()
    {
        ++AudioTick::sCurrent;
        ASSERT_TRUE(host->SendAudioRateParamsToDsp());
        ASSERT_TRUE(ProcessorControl::RunTicks(1));
        host->ReceiveAudioRateStatusFromDsp();
        voices.Slots().ProcessVoiceListSubRate(&link, 1);
    }
    // The records are initialized before the note-on reaches the modulators, which may set up
    // their state on top of that.
    void NoteOn()
    {
        voices.Slots().InitializeSubRateParams(&voice);
        voices.Slots().ProcessNoteOn(&voice);
    }
    auto& Quantize()
    {
        // Holds only while slot 0 keeps the type SetUp gave it; with another type the cast yields
        // null.
        return *dynamic_cast<ModulationProcessQuantize*>(processor->GetProcessSlot(0)->GetProcess());
    }
    auto& Smooth()
    {
        return *dynamic_cast<ModulationProcessSmooth*>(processor->GetProcessSlot(1)->GetProcess());
    }
    // Records are indexed by key - 1, so key 1 is element 0 here and key 2 is element 1 in Out.
    // Both are Q14.
    int Lfo() const { return voice.records.records[0].outputValue; }
    int Out() const { return voice.records.records[1].outputValue; }

    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    ModulationTest::Tree tree;
    ListOwner<VoiceModulatorList> voices{"Voices", kFirstPatchVoiceId, "Voice"};
    ModulationProcessor* processor = nullptr;
    FakeVoice voice;
    FakeVoiceLink link{nullptr, &voice};
};

TEST_F(ProcessorVoiceListTest, AQuantizedSmoothedLfoMatchesThePort)
{
#if defined(QUORVANE_PYTHON) && defined(QUORVANE_SCHEMA_ROOT)
    auto* lfo = dynamic_cast<LFO*>(voices.At(0).GetModulator());
    ASSERT_NE(lfo, nullptr);
    // The process id keeps test processes that run at the same time from writing to one file.
    const std::string csv = ::testing::TempDir() + "/processor_port_" + std::to_string(::getpid()) + ".csv";
    {
        // The stream lives in its own block, so it is flushed and closed before the script opens
        // the file.
        std::ofstream out(csv);
        const struct
        {
            int steps, attack, decay;
        } runs[] = {{2, 0, 0}, {4, 40, 200}, {7, 375, 3}, {32, 1, 750}};
        int run = 0;
        for (const auto& r : runs)
        {
            SetInt(Quantize().GetSteps(), r.steps);
            SetInt(Smooth().GetAttack(), r.attack);
            SetInt(Smooth().GetDecay(), r.decay);
            // Attack and decay are read back from the parameters, so the script gets the values in
            // force rather than the ones requested.
            out << "run," << run << ',' << r.steps << ',' << Smooth().GetAttack().GetInt() << ','
                << Smooth().GetDecay().GetInt() << '\n';
            NoteOn();
            // The note row records the state before the first tick. Each run thus writes 1 + 1 +
            // 1500 rows, and the four runs 6008.
            out << "note," << run << ',' << Lfo() << ',' << Out() << '\n';
            for (int k = 0; k < 1500; ++k)
            {
                Tick();
                out << "step," << run << ',' << Lfo() << ',' << Out() << '\n';
            }
            ++run;
        }
    }
    const std::string script = std::string(QUORVANE_SCHEMA_ROOT) +
                               "/SubRate/Components/Modulator/ModulationProcessor/tests/processor_port.py";
    const std::string command = std::string(QUORVANE_PYTHON) + " '" + script + "' '" + csv + "'";
    // EXPECT, unlike ASSERT, carries on after a failure, so the CSV file is still removed.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::remove(csv.c_str());
#else
    GTEST_SKIP() << "no Python";
#endif
}

TEST_F(ProcessorVoiceListTest, FiveProcessesOnEveryTickAllocateNothing)
{
    ASSERT_EQ(processor->GetProcesses().CreateChildObjectsAt(-1, 3, Object::ChangeTypeInternal), 3);
    SetInt(processor->GetProcessSlot(2)->GetTypeParameter(), ModulationProcessTypeGate);
    SetInt(processor->GetProcessSlot(3)->GetTypeParameter(), ModulationProcessTypeShape);
    SetInt(processor->GetProcessSlot(4)->GetTypeParameter(), ModulationProcessTypeSum);
    SetInt(Smooth().GetDecay(), 100);
    NoteOn();
    // Counting starts after the slots are built and the note has begun, so allocations made there
    // don't count.
    Testing::StartCountingHeapCalls();
    for (int slice = 0; slice < 1000; ++slice)
        voices.Slots().ProcessVoiceListSubRate(&link, 1);
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
    // Shows that the processor was delivering a value, since an idle slot would allocate nothing
    // either.
    EXPECT_TRUE(voices.At(1).HasValidValue(&voice));
}
} // namespace
} // namespace Quorvane
