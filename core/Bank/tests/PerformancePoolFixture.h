/*
 * Gives a test a temporary sound library with two stored performances, "Grand" and "Organ", and
 * starts the threads that load and free pool objects. SetUp starts the host and engine before the
 * loader and writes the records last; TearDown stops the loader, then the engine's thread, and
 * empties the pool at the end. Helpers write further records, find a record's file and read slot
 * blocks straight from the working parameters.
 */
#pragma once

// The real database and object files, the background loader, the engine's
// background task thread and the DSP image that sounding slots write.
#include "Bank/BackgroundLoader.h"
#include "Bank/Performance.h"
#include "Bank/PerformancePool.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "Object/ObjectDirectory.h"

#include "SoundLibraryFixture.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace Quorvane::BankTest
{
// Byte offset of slot 0's block in the working parameters; slot 1 follows at 84448 + 208 = 84656.
constexpr int kSlot0 = 84448;
constexpr int kSlotBytes = 208;

// Polls about once a millisecond and looks one last time after the final sleep. The condition runs
// on the calling thread and may run many times, so it must bear repeating.
inline bool WaitFor(const std::function<bool()>& condition, int ms = 5000)
{
    for (int i = 0; i < ms; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

class PerformancePoolTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Testing::StartMappedHost(host));
        engine = Engine::GetInstance();
        ASSERT_NE(engine, nullptr);
        engine->StartThread(5, SchedulingPolicy::OTHER);
        loader = BackgroundLoader::GetInstance();
        loader->Initialize();
        pool = PerformancePool::GetInstance();
        ASSERT_NE(pool, nullptr);
        grand = Write("Grand", 9000);
        organ = Write("Organ", 10000);
        ObjectDirectory::SetEngineDirectory(&directory);
    }
    void TearDown() override
    {
        // The directory is a member and goes with the fixture, so the engine's pointer to it is
        // cleared first.
        ObjectDirectory::SetEngineDirectory(nullptr);
        // No load may start once the engine's thread is going down, so the loader stops first. The
        // wakeup lets a thread waiting on the empty queue notice that it should end.
        loader->Shutdown();
        engine->GetBackgroundTaskQueue().Wakeup();
        engine->StopThread(2000);
        // The pool outlives the test; the next test's rows reuse these ids.
        DynamicObjectPoolManager::GetInstance()->DeleteAllSuggestions();
    }

    // Stores a new record with this name and tempo and returns its row id; row 0 asks for a new
    // row.
    int64_t Write(const char* name, int tempo)
    {
        Performance performance("Stored");
        performance.GetNameParameter().SetValue(ParameterValue(std::string(name)), Object::ChangeTypeInternal,
                                                false);
        performance.GetTempo().SetValue(ParameterValue(tempo), Object::ChangeTypeInternal, false);
        return performance.WriteToDatabase(0, nullptr);
    }
    std::string FileOf(int64_t row)
    {
        return library.GetFilePathForUuid(library.GetSoundDatabase()->GetUUID(row)).toString();
    }
    uint8_t SlotByte(int slot, int offset)
    {
        uint8_t value;
        // Copied bytewise, as the offset is a plain byte position in the block and not a typed
        // field.
        std::memcpy(&value,
                    reinterpret_cast<const uint8_t*>(&host->GetWorkingParams()) + kSlot0 + slot * kSlotBytes +
                        offset,
                    1);
        return value;
    }
    uint32_t SlotWord(int slot, int offset)
    {
        uint32_t value;
        std::memcpy(&value,
                    reinterpret_cast<const uint8_t*>(&host->GetWorkingParams()) + kSlot0 + slot * kSlotBytes +
                        offset,
                    4);
        return value;
    }

    // Members are destroyed from the last to the first, so the library goes before the platform
    // root it was created after.
    Testing::TempPlatformRoot root;
    TemporarySoundLibrary library;
    // Undo finds the objects it changes by path from here.
    ServerObject rootObject{""};
    RootObjectDirectory directory{&rootObject};
    std::unique_ptr<DspSharedMemHostInterface> host;
    Engine* engine = nullptr;
    BackgroundLoader* loader = nullptr;
    PerformancePool* pool = nullptr;
    int64_t grand = 0;
    int64_t organ = 0;
};

} // namespace Quorvane::BankTest
