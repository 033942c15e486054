// The organ and key/layer sections rebound to a program that arrived in the
// slice, as a program change completes there: with the room the loading step
// makes, the rebinding (and the organ display's return to "Preset") make no
// heap call there.
#include "application/Products/M27350/ServerObject/Sections/M27350OrganSection.h"

#include "Bank/Program.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/tests/SubRateTestSupport.h"
#include "SubRate/VoiceModels/DynamicProgramPatch.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"
#include "Util/tests/support/HeapCallCounter.h"
#include "application/Products/M27350/ServerObject/M27350Registrations.h"
#include "application/Products/M27350/ServerObject/Sections/M27350KeyLayerSection.h"
#include "application/Products/M27350/ServerObject/Sections/M27350OrganObjects.h"
#include "core/Engine/tests/TempPlatformRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Quorvane::M27350
{
namespace
{
class SectionBindingTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        host = std::make_unique<DspSharedMemHostInterface>();
        ASSERT_TRUE(host->IsMapped());
        RegisterVoiceModelsAndEffects();
        engine = Engine::GetInstance();
        // The queue's first entries, made long before in the program.
        ASSERT_TRUE(engine->GetBackgroundTaskQueue().Push([] {}));
        Drain();
    }
    void TearDown() override { Drain(); }
    void Drain() { Testing::DrainEngineQueues(*engine); }
    // A program whose first patch plays the tonewheel organ, built here as
    // the loading step builds one.
    static std::unique_ptr<Program> OrganProgram(const char* name)
    {
        auto program = std::make_unique<Program>(name);
        program->GetPatches().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
        const int index =
            VoiceModelManager::GetInstance()->GetVoiceModelIndex(static_cast<VoiceModelType>(OrganModelTW3));
        EXPECT_GT(index, 0);
        program->GetPatches().GetPatch(0)->SetType(index);
        return program;
    }
    void StartSubRateHere()
    {
        void (SubRateEngine::*start)() = &Testing::ManualSubRateEngine::StartSubRateOnCallingThread;
        (static_cast<SubRateEngine*>(engine)->*start)();
    }
    // The section told of the program in a slice, as the track's child
    // change tells it, then again as its rebinding timer's task does.
    template <class Section> long RebindInSlice(Section& section, Program& program)
    {
        StartSubRateHere();
        Testing::StartCountingHeapCalls();
        section.ProgramChanged(&program);
        section.ProgramChanged(&program);
        const long calls = Testing::StopCountingHeapCalls();
        engine->StopSubRate();
        return calls;
    }

    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    Engine* engine = nullptr;
};

TEST_F(SectionBindingTest, AProgramPreparedOffTheSliceIsBoundThereWithoutTheHeap)
{
    struct Case
    {
        const char* name;
        bool prepared;
    };
    const Case cases[] = {{"prepared", true}, {"unprepared", false}};
    for (const Case& c : cases)
    {
        OrganSection section;
        Drain();
        std::unique_ptr<Program> program = OrganProgram(c.name);
        if (c.prepared)
            OrganSection::ReserveBindingRoom(*program);
        const std::size_t queued = engine->GetBackgroundTaskQueue().GetNumberOfTasks();
        const long calls = RebindInSlice(section, *program);
        if (c.prepared)
            EXPECT_EQ(calls, 0) << c.name;
        else
            EXPECT_GT(calls, 0) << c.name << ": each new binding's listener entry";
        ASSERT_NE(section.GetDrawbarTarget(0), nullptr) << c.name << ": the drawbars are bound";
        EXPECT_TRUE(section.GetDrawbarTarget(0)->HasListener(&section)) << c.name;
        EXPECT_TRUE(program->GetTranspose().HasListener(&section)) << c.name;
        EXPECT_EQ(engine->GetBackgroundTaskQueue().GetNumberOfTasks(), queued + 1)
            << c.name << ": the display's return, once for both changes, waits for the background thread";
        Drain();
        EXPECT_TRUE(engine->GetBackgroundTaskQueue().IsEmpty()) << c.name;
        section.ProgramChanged(nullptr);
    }
}
TEST_F(SectionBindingTest, TheKeyLayerBarsBindAPreparedProgramInTheSliceWithoutTheHeap)
{
    for (const bool prepared : {true, false})
    {
        KeyLayerSection section;
        Drain();
        Program program(prepared ? "prepared" : "unprepared");
        if (prepared)
            KeyLayerSection::ReserveBindingRoom(program);
        const long calls = RebindInSlice(section, program);
        if (prepared)
            EXPECT_EQ(calls, 0);
        else
            EXPECT_GT(calls, 0) << "each new binding's listener entry";
        ASSERT_NE(section.GetBarTarget(0), nullptr) << "the bars are bound";
        EXPECT_TRUE(section.GetBarTarget(0)->HasListener(&section));
        section.ProgramChanged(nullptr);
        Drain();
    }
}
} // namespace
} // namespace Quorvane::M27350
