#pragma once

// One effect in a real insert slot, ticked by the engine's sub-rate thread
// against the DSP stand-in, for the tests that change its parameters from
// outside while the engine runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "CostProfile/SystemCost.h"
#include "Engine/SlotAllocator.h"
#include "Storage/StorableObjectBase.h"
#include "SubRate/Fx/DynamicInsertEffect.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/tests/InsertsOnDspStandIn.h"

#include "../../../Engine/tests/SubRateDspFixture.h"

namespace Quorvane::EffectEngineTest
{
// The slot steps of the slice with one insert: the load groups as the slot
// manager keeps them, the insert's record into the first performance.
class InsertSteps : public SubRateSounds, public SubRateEffectSlots
{
  public:
    InsertSteps(DynamicInsertEffect& insert, PerformanceAudioRateParams& performance)
        : mInsert(insert), mPerformance(performance)
    {
    }
    void RebalanceLoadIfChanged() override { EffectSlotManager::GetInstance()->RebalanceLoadIfChanged(); }
    void AdvanceLoadGroup() override { EffectSlotManager::GetInstance()->AdvanceLoadGroup(); }
    // The slot's modulation data, none by default; set before the engine starts.
    void SetModulationData(const ModulationSourceData* data) { mData = data; }
    void ProcessSubRate() override
    {
        int8_t entry = -1;
        mInsert.ProcessSubRate(mData, &entry);
        mPerformance.subBlocks[0].effectSlots[0] = entry;
    }
    void HandleMidiMessage(const MidiMessageContext&, const SubRateMidiMessage&) override {}

  private:
    DynamicInsertEffect& mInsert;
    PerformanceAudioRateParams& mPerformance;
    const ModulationSourceData* mData = nullptr;
};

class EffectOnTheEngine : public Testing::SubRateWithDsp
{
  protected:
    // Boots the DSP stand-in and makes the insert with an effect of `type`,
    // under `parent` when given (a context whose sources the effect selects;
    // the test takes the insert out again once the engine has stopped).
    void MakeInsert(EffectAlgorithmType type, ServerObject* parent = nullptr)
    {
        Boot(true);
        EffectDspStandInTest::PrepareInserts(*host, cost);
        insert = std::make_unique<DynamicInsertEffect>("0");
        if (parent != nullptr)
            parent->AddChildObject(insert.get());
        EffectDspStandInTest::MakeFirstInsertOf(*insert, type);
        ASSERT_NE(insert->GetEffect(), nullptr);
        insertSteps = std::make_unique<InsertSteps>(*insert, host->GetWorkingParams().performances[0]);
    }
    ParameterBase& Parameter(const char* path)
    {
        return *dynamic_cast<ParameterBase*>(insert->GetEffect()->GetMutableChildObjectByPath(path));
    }
    // Activates the insert and starts the engine's thread on it.
    void Start()
    {
        insert->Activate(0);
        ASSERT_GE(insert->GetEffectSlot(), 0);
        engine->SetSounds(insertSteps.get());
        engine->SetEffectSlots(insertSteps.get());
        engine->StartSubRate();
    }
    // The DSP one tick at a time, each followed by the engine's slice.
    void RunTicks(int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            ASSERT_TRUE(Platform::DspLinkControl::RunTicks(1));
            ASSERT_TRUE(steps->WaitForSlices(++slices));
        }
    }
    // The Python reader finds the golden step's words where the DSP reads
    // them, and the slot stored in an object file decodes with its case.
    void ExpectTheDspReads(const char* folder, const char* label, const char* storedCase)
    {
        TavuProtocolMessage::Effect message;
        insert->Store(message);
        const std::string objectFile = root.Path() + "/" + folder + ".effect";
        ASSERT_TRUE(StorableObjectBase::WriteToFileStatic(objectFile, message, message.GetTypeName(), 1,
                                                          nullptr, true));
        const std::string size = std::to_string(
            insert->GetEffect()->GetEffectAlgorithm()->GetEffectAlgorithmSpecificAudioRateParamsSize());
        const std::string command =
            std::string(QUORVANE_PYTHON) + " '" QUORVANE_TEST_DIR "/read_effect_slot.py' '" +
            Platform::PhysicalMemoryWindow::FilePath(0x8E300000) + "' " +
            std::to_string(insert->GetEffectSlot()) + " " + size + " '" QUORVANE_TEST_DIR "/../" + folder +
            "/tests/golden/" + folder + ".txt' '" + label + "' '" + objectFile + "' '" + QUORVANE_PROTOC +
            "' '" QUORVANE_SCHEMA_ROOT "' '" + message.name() + "' " + storedCase + " ''";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Stops the engine before the insert goes.
    void TearDown() override
    {
        if (engine)
            engine->StopSubRate();
        if (insert)
            insert->Deactivate();
        insert.reset();
        SystemCost::SetCurrent(nullptr);
        Testing::SubRateWithDsp::TearDown();
    }

    SystemCost cost;
    std::unique_ptr<DynamicInsertEffect> insert;
    std::unique_ptr<InsertSteps> insertSteps;
    std::size_t slices = 0;
};
} // namespace Quorvane::EffectEngineTest
