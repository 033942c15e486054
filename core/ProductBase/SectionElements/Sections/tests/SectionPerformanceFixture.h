#pragma once

// Stored performances in a real sound database, the object server's own
// "Current Performance" selector and a sub-rate thread ticked by the DSP
// stand-in: sections see performances change as on the instrument.
#include "API/ObjectServer/QDMServer.h"
#include "Bank/AuxTrack.h"
#include "Bank/DynamicTrack.h"
#include "Bank/Performance.h"
#include "Bank/PerformanceSelect.h"
#include "Bank/Program.h"
#include "Bank/Track.h"
#include "Bank/tests/PerformancePoolFixture.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/SstManager.h"
#include "Util/SharedThreadTimer.h"
#include "platform/DspLink/DspLinkControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Quorvane::SectionTest
{
// The object server and its selector outlive the tests; their timers end
// with the program's tests.
class SectionTimerShutdown : public ::testing::Environment
{
  public:
    void TearDown() override { SharedThreadTimer::Shutdown(); }
};
inline ::testing::Environment* const kSectionTimerShutdown =
    ::testing::AddGlobalTestEnvironment(new SectionTimerShutdown);

// Owns a section hung below the object server, where user changes find
// their undo history by path, as below the product's root object.
struct UnhangSection
{
    template <class S> void operator()(S* section) const
    {
        QDMServer* server = QDMServer::GetInstance();
        server->RemoveChildObject(server->GetIndexOfChildObject(section), 1, false);
        delete section;
    }
};
template <class S> using HungSection = std::unique_ptr<S, UnhangSection>;
template <class S, class... A> HungSection<S> Hang(A&&... arguments)
{
    HungSection<S> section(new S(std::forward<A>(arguments)...));
    QDMServer::GetInstance()->AddChildObject(section.get());
    return section;
}

class SectionPerformanceTest : public BankTest::PerformancePoolTest
{
  protected:
    void SetUp() override
    {
        BankTest::PerformancePoolTest::SetUp();
        ::testing::internal::CaptureStdout();
        CpuInfo::GetInstance()->Initialize(720, 430);
        ::testing::internal::GetCapturedStdout();
        cost.SetFixedCostStealingEnabled(false);
        SystemCost::SetCurrent(&cost);
        Platform::DspLinkControl::Reset();
        Platform::DspLinkControl::SetVirtualTime(false);
        AudioTick::sCurrent = 1;
        engine->InitializeSubRate();
        ::testing::internal::CaptureStdout();
        const bool woke = DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(woke);
        engine->StartSubRate();
        OnSubRate([this] { selector = &QDMServer::GetInstance()->GetCurrentPerformance(); });
        ObjectDirectory::SetEngineDirectory(QDMServer::GetInstance());
    }
    void TearDown() override
    {
        // The selector stays for the next test: it goes back to the empty
        // performance, so that the next database's rows count as new.
        Select(0);
        EXPECT_TRUE(Holds(0));
        OnSubRate([] { SstManager::GetInstance()->Shutdown(); });
        engine->StopSubRate();
        engine->UninitializeSubRate();
        ::testing::internal::CaptureStdout();
        DspIf::ShutdownDsp(0);
        ::testing::internal::GetCapturedStdout();
        Platform::DspLinkControl::Reset();
        SystemCost::SetCurrent(nullptr);
        BankTest::PerformancePoolTest::TearDown();
    }

    // On the sub-rate thread, where the held performance and its tracks
    // change; also a barrier behind the asynchronous changes queued before.
    void OnSubRate(const std::function<void()>& work)
    {
        ASSERT_TRUE(engine->GetSubRateTaskQueue().PushAndWaitForExecution([&work] { work(); }));
    }
    // A stored performance with `types` as its tracks' types; `shape` may
    // change it further before it is written.
    int64_t WritePerformance(const char* name, const std::vector<TrackType>& types,
                             const std::function<void(Performance&)>& shape = nullptr)
    {
        Performance performance("Stored");
        performance.GetNameParameter().SetValue(ParameterValue(std::string(name)), Object::ChangeTypeInternal,
                                                false);
        performance.GetTracks().CreateChildObjectsAt(-1, static_cast<int>(types.size()),
                                                     Object::ChangeTypeInternal);
        for (std::size_t i = 0; i < types.size(); ++i)
        {
            DynamicTrack* entry = performance.GetTracks().GetChild(static_cast<int>(i));
            entry->SetType(types[i]);
            entry->GetTrack()->GetEnable().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
        }
        if (shape)
            shape(performance);
        return performance.WriteToDatabase(0, nullptr);
    }
    void Select(int64_t row)
    {
        selector->GetSelect().SetValue(ParameterValue(static_cast<long long>(row)), Object::ChangeTypeUser,
                                       false);
    }
    bool Holds(int64_t row)
    {
        return BankTest::WaitFor(
            [&]
            {
                bool holds = false;
                OnSubRate(
                    [&]
                    {
                        Performance* held = selector->GetPerformance();
                        holds = held != nullptr && held->GetDatabaseRowId() == row;
                    });
                return holds;
            },
            20000);
    }
    Performance* Held()
    {
        Performance* held = nullptr;
        OnSubRate([&] { held = selector->GetPerformance(); });
        return held;
    }
    // A stored performance of the given track types, each aux track with
    // `slots` insert slots, becomes current.
    Performance* MakeCurrentWithInserts(const char* name, const std::vector<TrackType>& types, int slots)
    {
        const int64_t row = WritePerformance(
            name, types,
            [slots](Performance& performance)
            {
                for (int i = 0; i < performance.GetTracks().GetNumChildObjects(); ++i)
                    if (auto* aux = dynamic_cast<AuxTrack*>(performance.GetTracks().GetChild(i)->GetTrack()))
                        aux->GetEffectRack().GetInsertEffects().CreateChildObjectsAt(
                            -1, slots, Object::ChangeTypeInternal);
            });
        Select(row);
        EXPECT_TRUE(Holds(row));
        return Held();
    }
    // Selects the performance and waits until the section plays its program
    // and ready(section) holds on the sub-rate thread; that program, or null.
    template <class S, class Ready> Program* PlayOn(S& section, int64_t row, Ready ready)
    {
        Select(row);
        EXPECT_TRUE(Holds(row));
        Program* program = nullptr;
        EXPECT_TRUE(BankTest::WaitFor(
            [&]
            {
                OnSubRate(
                    [&]
                    {
                        const std::shared_ptr<Program> held = section.GetProgram();
                        program = held != nullptr && held->GetPerformance() == Held() && ready(section)
                                      ? held.get()
                                      : nullptr;
                    });
                return program != nullptr;
            },
            20000));
        return program;
    }
    Track* TrackOf(Performance* performance, int index)
    {
        Track* track = nullptr;
        OnSubRate(
            [&]
            {
                if (auto* entry = performance->GetTracks().GetChild(index))
                    track = entry->GetTrack();
            });
        return track;
    }
    int UndoSteps(Performance* performance)
    {
        int steps = 0;
        OnSubRate([&] { steps = performance->GetPerformanceUndoManager().GetNumTransactions(); });
        return steps;
    }

    SystemCost cost;
    PerformanceSelect* selector = nullptr;
};
} // namespace Quorvane::SectionTest
