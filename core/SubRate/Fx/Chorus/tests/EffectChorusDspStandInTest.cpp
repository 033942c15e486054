#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SlotAllocator.h"
#include "Storage/StorableObjectBase.h"
#include "SubRate/Fx/Chorus/EffectChorus.h"
#include "SubRate/Fx/DynamicInsertEffect.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"

#include "../../../../Engine/tests/TempPlatformRoot.h"
#include "SubRate/Fx/tests/InsertsOnDspStandIn.h"
#include "platform/DspLink/DspLinkControl.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace Quorvane
{
namespace EffectChorusDspStandInTestImpl
{
namespace Control = Platform::DspLinkControl;

// A chorus in a real insert slot, ticked as the engine ticks its inserts
// against the DSP stand-in (status in, load groups, the insert's step, the
// image out); a Python reader finds the golden words where the DSP reads
// them, and the slot's stored form, in an object file, decodes with protoc.
TEST(EffectChorusDspStandIn, TheDspReadsTheGoldenWordsAndTheStoredSlotDecodes)
{
    Testing::TempPlatformRoot root;
    EffectDspStandInTest::InsertsOnDspStandIn standIn;
    ASSERT_TRUE(standIn.Start());

    {
        DynamicInsertEffect insert("0");
        EffectDspStandInTest::MakeFirstInsertOf(insert, EffectChorus::kType);
        ASSERT_NE(dynamic_cast<EffectChorus*>(insert.GetEffect()), nullptr);
        insert.Activate(0);
        const int slot = insert.GetEffectSlot();
        ASSERT_GE(slot, 0);
        ASSERT_TRUE(standIn.Ticks(insert, 40));
        EXPECT_TRUE(insert.GetEnablement().IsEnabled());
        EXPECT_EQ(standIn.dsp->GetCurrentStatus()->effectSlots[slot].valid, 1);

        TavuProtocolMessage::Effect message;
        insert.Store(message);
        const std::string objectFile = root.Path() + "/insert.effect";
        ASSERT_TRUE(StorableObjectBase::WriteToFileStatic(objectFile, message, message.GetTypeName(), 1,
                                                          nullptr, true));

        const std::string command =
            std::string(QUORVANE_PYTHON) + " '" QUORVANE_TEST_DIR "/../Chorus/tests/read_chorus_slot.py' '" +
            Platform::PhysicalMemoryWindow::FilePath(0x8E300000) + "' " + std::to_string(slot) +
            " '" QUORVANE_TEST_DIR "/../Chorus/tests/golden/Chorus.txt' '" + objectFile + "' '" +
            QUORVANE_PROTOC + "' '" QUORVANE_SCHEMA_ROOT "' '" + message.name() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        insert.Deactivate();
    }
    EXPECT_TRUE(standIn.Stop());
}
} // namespace EffectChorusDspStandInTestImpl
} // namespace Quorvane
