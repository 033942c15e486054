#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/MainOutputBase.h"
#include "Engine/Meters.h"
#include "Engine/SstManager.h"
#include "Engine/SystemPreferences.h"
#include "MIDI/MidiSyncManager.h"
#include "MIDI/PostMidiVelocity.h"

#include "SubRateTestSupport.h"
#include "TempPlatformRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>
#include <new>

// Counts every heap call of the thread that asks for it: the C functions
// (which the C++ forms below and the libraries' own calls end in) and the
// C++ forms, aligned ones included, each counted once.
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void __libc_free(void*);
    void* __libc_memalign(size_t, size_t);
}

namespace
{
thread_local bool tCounting = false;
thread_local long tHeapCalls = 0;
// Set while a C++ form runs, so that its malloc is not counted again.
thread_local bool tInCxxForm = false;

void Count()
{
    if (tCounting && !tInCxxForm)
        ++tHeapCalls;
}

struct CxxForm
{
    CxxForm()
    {
        Count();
        tInCxxForm = true;
    }
    ~CxxForm() { tInCxxForm = false; }
};

void* AllocateOrThrow(std::size_t size, std::size_t alignment)
{
    CxxForm form;
    void* block = alignment <= alignof(std::max_align_t)
                      ? std::malloc(size == 0 ? 1 : size)
                      : aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void Release(void* block)
{
    CxxForm form;
    std::free(block);
}
} // namespace

extern "C"
{
    void* malloc(size_t size)
    {
        Count();
        return __libc_malloc(size);
    }
    void* calloc(size_t count, size_t size)
    {
        Count();
        return __libc_calloc(count, size);
    }
    void* realloc(void* block, size_t size)
    {
        Count();
        return __libc_realloc(block, size);
    }
    void free(void* block)
    {
        if (block != nullptr)
            Count();
        __libc_free(block);
    }
    void* aligned_alloc(size_t alignment, size_t size)
    {
        Count();
        return __libc_memalign(alignment, size);
    }
    void* memalign(size_t alignment, size_t size)
    {
        Count();
        return __libc_memalign(alignment, size);
    }
    int posix_memalign(void** result, size_t alignment, size_t size)
    {
        Count();
        void* block = __libc_memalign(alignment, size);
        if (block == nullptr)
            return ENOMEM;
        *result = block;
        return 0;
    }
}

void* operator new(std::size_t size)
{
    return AllocateOrThrow(size, 0);
}
void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* block) noexcept
{
    Release(block);
}
void operator delete[](void* block) noexcept
{
    Release(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    Release(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    Release(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    Release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    Release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    Release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    Release(block);
}

namespace Quorvane
{
namespace
{
class Output : public MainOutputBase
{
  public:
    void DoActivate(MainOutputAudioRateParams*) override {}
    void DoProcessSubRate(MainOutputAudioRateParams*, const MainOutputAudioRateStatus*) override { ++ticks; }
    int ticks = 0;
};

// The engine's answers, over real system preferences and a real velocity curve.
class Targets : public MidiDispatchTargets
{
  public:
    explicit Targets(SystemPreferences& preferences) : mPreferences(preferences) { mCurve.SetEnabled(true); }
    int GetGlobalChannel() override { return mPreferences.GetGlobalChannelIndex(); }
    int GetLocalControl() override { return mPreferences.GetLocalControl().GetInt(); }
    int GetConvertPosition() override { return mPreferences.GetConvertPosition().GetInt(); }
    int GetEnableExternalMidiInput() override { return 1; }
    int GetVelocityTableValue(int type, int velocity) override
    {
        return mCurve.GetTableValue(type != 0, velocity);
    }
    void ResetAutoPowerOff() override {}
    void HandleDeviceInquiry() override {}
    void HandleProgramChangeMessage(const SubRateMidiMessage&) override {}
    int HandleSysExMessage(const MidiMessageContext&, const SubRateMidiMessage&) override { return 0; }
    void HandleSystemPreferencesMessage(const SubRateMidiMessage& message) override
    {
        preferenceMessages += mPreferences.HandleMidiMessage(message) ? 1 : 0;
    }
    int preferenceMessages = 0;

  private:
    SystemPreferences& mPreferences;
    PostMidiVelocity::PostMidiVelocityConverter mCurve;
};

class SyncPreferences : public MidiSyncPreferences
{
  public:
    explicit SyncPreferences(SystemPreferences& preferences) : mPreferences(preferences) {}
    int GetMidiClockSource() override { return MidiSyncManager::Internal; }
    Object* GetMidiClockSourceObject() override { return &mPreferences.GetMidiClockSource(); }
    void UpdateSystemTempo(unsigned short, bool) override {}

  private:
    SystemPreferences& mPreferences;
};

TEST(SubRateAllocation, ARunningSliceNeitherAllocatesNorFrees)
{
    ::testing::internal::CaptureStdout();
    CpuInfo::GetInstance()->Initialize(720, 430);
    ::testing::internal::GetCapturedStdout();
    Testing::TempPlatformRoot root;
    AudioTick::sCurrent = 1;
    DspSharedMemHostInterface host;
    ASSERT_TRUE(host.IsMapped());
    SystemCost cost;
    SystemCost::SetCurrent(&cost);
    SystemPreferences preferences;
    SyncPreferences sync(preferences);
    MidiSyncManager::GetInstance()->Initialize(&sync);
    SystemMeters* meters = SystemMeters::GetInstance();
    meters->InitializeMeters();
    Targets targets(preferences);
    Output output;
    output.SetSystemPreferences(&preferences);

    // The real steps: transitions, effect load groups, MIDI sync and active
    // sensing, the main output, the meters and the preferences.
    Testing::ManualSubRateEngine engine;
    engine.SetSystemCost(&cost);
    engine.InitializeSubRate();
    engine.SetMainOutput(&output);
    engine.SetMeters(meters);
    engine.SetMidiDispatchTargets(&targets);
    ASSERT_NE(SstManager::GetInstanceWithoutCreating(), nullptr);
    engine.StartSubRateOnCallingThread();

    int taskRuns = 0;
    ObjectID id = preferences.GetObjectID();
    auto queueWork = [&]
    {
        for (int i = 0; i < 64; ++i)
        {
            // Closures of the sizes the object tree queues.
            ParameterValue value(i);
            engine.GetSubRateTaskQueue().Push([&taskRuns, id, value, type = i]() mutable
                                              { taskRuns += id != ObjectID::Null && type >= 0 ? 1 : 0; });
        }
        const uint8_t noteOn[] = {0x90, 60, 100};
        const uint8_t noteOff[] = {0x90, 60, 0};
        const uint8_t tune[] = {0xF0, 0x7F, 0x7F, 0x04, 0x04, 0x00, 0x41, 0xF7};
        const uint8_t volume[] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7};
        for (int i = 0; i < 64; ++i)
        {
            if (i % 8 == 0)
                engine.HandleMidiMessage(nullptr, tune, sizeof tune);
            else if (i % 8 == 1)
                engine.HandleMidiMessage(nullptr, volume, sizeof volume);
            else
                engine.HandleMidiMessage(nullptr, i % 2 == 0 ? noteOn : noteOff, 3);
        }
    };
    // The first slice sets up what lives for the whole run.
    queueWork();
    engine.RunSubRateTimeSlice(false);

    long heapCalls = 0;
    for (int round = 0; round < 100; ++round)
    {
        queueWork();
        for (int slice = 0; slice < 10; ++slice)
        {
            tHeapCalls = 0;
            tCounting = true;
            engine.RunSubRateTimeSlice(slice == 1);
            tCounting = false;
            heapCalls += tHeapCalls;
        }
    }
    EXPECT_EQ(heapCalls, 0);
    EXPECT_EQ(taskRuns, 101 * 64);
    EXPECT_EQ(engine.GetEventProcessor().GetNumberOfQueuedMidiMessages(), 0u);
    EXPECT_EQ(targets.preferenceMessages, 101 * 8) << "the master tune messages";
    EXPECT_EQ(engine.GetNumberOfSlices(), 1001u);
    EXPECT_EQ(output.ticks, 1001);
    EXPECT_EQ(host.GetWorkingParams().mainOutput.masterGain, 0x7FFFFFFF);

    // The counter sees every form.
    struct alignas(64) Wide
    {
        char bytes[64];
    };
    tHeapCalls = 0;
    tCounting = true;
    delete new int(1);
    delete new Wide;
    std::free(std::malloc(8));
    void* aligned = nullptr;
    if (posix_memalign(&aligned, 64, 64) == 0)
        std::free(aligned);
    tCounting = false;
    EXPECT_EQ(tHeapCalls, 8);
    engine.StopSubRate();
    engine.UninitializeSubRate();
    SystemCost::SetCurrent(nullptr);
}
} // namespace
} // namespace Quorvane
