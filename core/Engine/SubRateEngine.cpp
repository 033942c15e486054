/*
 * Runs the sound work of one tick per slice and coordinates it with starts, stops and blocks from
 * other threads. RunSubRateTimeSlice reads the DSP status, handles MIDI and queued events, updates
 * sounds and voices, reports their cost, sends the parameters and only then advances the tick. It
 * works under the sub-rate lock, which it gives up only while waiting for a block to end. Incoming
 * MIDI is queued by HandleMidiMessage; DispatchMidiMessage later settles its origin and velocity
 * and passes it to the sounds and other targets.
 */
#include "Engine/SubRateEngine.h"
#include "Util/CpuCycleCount.h"

#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SlotAllocator.h"
#include "Engine/SstManager.h"
#include "MIDI/MidiMessage.h"
#include "Util/Log.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <cxxabi.h>

#include <exception>

namespace Quorvane
{
namespace
{
// Two spans' cycles, saturated to 32 bits as each is.
uint32_t SaturatedSum(uint32_t a, uint32_t b)
{
    // Summed in 64 bits: 0xFFFFFFFF + 1 would wrap to 0 and make a huge load look like none.
    const uint64_t sum = uint64_t{a} + b;
    return sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
}

bool IsNoteOn(uint8_t status)
{
    return (status & 0xF0) == 0x90;
}
bool IsNoteOff(uint8_t status)
{
    return (status & 0xF0) == 0x80;
}
} // namespace

SubRateEngine::SubRateEngine() : mEventProcessor(this), mThread(*this)
{
    mEventProcessor.SetDispatcher(this);
    // The hooks installed below are static and find the engine through sCurrent, so it is stored
    // first.
    sCurrent.store(this, std::memory_order_release);
    SubRateTasks::SetInstance(this);
    SubRateBlocker::Install(&SubRateEngine::BeginBlockHook, &SubRateEngine::EndBlockHook);
    EngineThread::SetCurrent(&mThread);
    DspIf::SetTickListener(&EngineThread::OnDspTick);
    DspIf::SetEndListener(&SubRateEngine::DspEndedHook);
}

SubRateEngine::~SubRateEngine()
{
    StopSubRate();
    SubRateEngine* self = this;
    // The hooks are removed only while this engine is still the current one; a newer engine has
    // put its own in their place.
    if (sCurrent.compare_exchange_strong(self, nullptr))
    {
        DspIf::SetTickListener(nullptr);
        DspIf::SetEndListener(nullptr);
        SubRateBlocker::Install(nullptr, nullptr);
        if (SubRateTasks::GetInstance() == this)
            SubRateTasks::SetInstance(nullptr);
    }
    EngineThread::SetCurrent(nullptr);
}

void SubRateEngine::InitializeSubRate()
{
    mEventProcessor.Initialize();
    InstallDefaultSteps();
}

void SubRateEngine::InstallDefaultSteps()
{
    // Only gaps are filled, so steps set beforehand are kept.
    if (mSounds == nullptr)
        mSounds = SstManager::GetInstance();
    if (mEffectSlots == nullptr)
        mEffectSlots = EffectSlotManager::GetInstance();
    if (mMidi == nullptr)
        mMidi = &mMidiSteps;
}

void SubRateEngine::UninitializeSubRate()
{
    mEventProcessor.Uninitialize();
}

void SubRateEngine::SetVoices(SubRateVoices* voices)
{
    // The event processor keeps its own pointer. Both must name the same voices, as a slice counts
    // the pending requests here and passes the count there.
    mVoices = voices;
    mEventProcessor.SetVoices(voices);
}

void SubRateEngine::SetSystemCost(SystemCost* cost)
{
    mSystemCost = cost;
    mEventProcessor.SetSystemCost(cost);
}

DspSharedMemHostInterface* SubRateEngine::Host() const
{
    // An interface set on the engine is used as it is, the shared one only once mapped. On null a
    // slice skips its DSP steps.
    if (mHost != nullptr)
        return mHost;
    DspSharedMemHostInterface* host = DspSharedMemHostInterface::GetInstance();
    return host != nullptr && host->IsMapped() ? host : nullptr;
}

SystemCost* SubRateEngine::Cost() const
{
    return mSystemCost != nullptr ? mSystemCost : SystemCost::GetCurrent();
}

void SubRateEngine::StartSubRate()
{
    // Serializes start and stop as a whole, since the thread is started and stopped outside the
    // sub-rate lock.
    std::lock_guard<std::mutex> control(mStartStop);
    {
        std::lock_guard<SubRateLock> lock(mSubRateLock);
        if (mRunning.load(std::memory_order_acquire))
            return;
        AcceptWaitsUnlessDspEnded();
        // Set before the thread starts, because a slice that finds it false returns without doing
        // anything.
        mRunning.store(true, std::memory_order_release);
    }
    // Outside the sub-rate lock: the thread takes it to set up its first tick.
    mThread.Start(kEnginePriority, SchedulingPolicy::FIFO);
}

void SubRateEngine::SetSubRateThread(pthread_t id)
{
    mSubRateThreadId.store(id, std::memory_order_release);
    UniqueLockIfNotSubrateSupport::SetSubrateThreadId(id);
}

void SubRateEngine::StartSubRateOnCallingThread()
{
    std::lock_guard<SubRateLock> lock(mSubRateLock);
    if (mRunning.load(std::memory_order_acquire))
        return;
    AcceptWaitsUnlessDspEnded();
    mRunning.store(true, std::memory_order_release);
    // No thread is started: the caller takes the role and has to run the slices itself.
    SetSubRateThread(pthread_self());
}

void SubRateEngine::AcceptWaitsUnlessDspEnded()
{
    TaskQueue& queue = mEventProcessor.GetTaskQueue();
    queue.AcceptWaits();
    // Tested after: an end reported meanwhile refuses again, here or in
    // its own report.
    if (DspIf::HasDspEnded())
        queue.RefuseWaits();
}

void SubRateEngine::DspEndedHook()
{
    if (SubRateEngine* engine = GetCurrent())
        engine->mEventProcessor.GetTaskQueue().RefuseWaits();
}

bool SubRateEngine::StopSubRate()
{
    std::lock_guard<std::mutex> control(mStartStop);
    {
        std::lock_guard<SubRateLock> lock(mSubRateLock);
        if (!mRunning.load(std::memory_order_acquire))
            return false;
        // Changed under the lock the slice waits with, so a waiting slice either sees it or is
        // woken by the notification that follows.
        mRunning.store(false, std::memory_order_release);
    }
    // The thread is stopped outside the lock: a slice waiting for it (or for
    // a block to end) must be able to see that the sub-rate no longer runs.
    mBlockCondition.notify_all();
    mThread.Stop();
    // Nothing queued runs before a restart; a waiter must not hang on it.
    // From now on waits run in their callers, the thread being stopped.
    mEventProcessor.GetTaskQueue().RefuseWaits();
    std::lock_guard<SubRateLock> lock(mSubRateLock);
    // Cleared only once the thread has stopped, as a last slice must still recognize itself. An
    // empty id matches no thread in IsCurrentlyInTaskThread.
    SetSubRateThread(pthread_t{});
    return true;
}

void SubRateEngine::BeginBlockSubRate()
{
    // A working slice holds this lock to its end, so on return none is at work and the next one
    // waits.
    std::lock_guard<SubRateLock> lock(mSubRateLock);
    mBlockCount.fetch_add(1, std::memory_order_acq_rel);
}

void SubRateEngine::EndBlockSubRate()
{
    std::lock_guard<SubRateLock> lock(mSubRateLock);
    const int32_t count = mBlockCount.load(std::memory_order_acquire);
    if (count <= 0)
    {
        // Leaving the count at 0 keeps a stray end from cancelling a later begin.
        Logger::WriteFormattedWithFunctionFileLineToSystemLogger(__func__, __FILE__, __LINE__,
                                                                 "sub-rate block ended without a begin");
        return;
    }
    mBlockCount.store(count - 1, std::memory_order_release);
    // Blocks nest: with two open, the first end leaves 1 and wakes no one.
    if (count == 1)
        mBlockCondition.notify_all();
}

void SubRateEngine::BeginBlockHook()
{
    if (SubRateEngine* engine = GetCurrent())
        engine->BeginBlockSubRate();
}

void SubRateEngine::EndBlockHook()
{
    if (SubRateEngine* engine = GetCurrent())
        engine->EndBlockSubRate();
}

bool SubRateEngine::IsTaskThreadWorking(const TaskQueue& queue)
{
    if (!IsSubRateTaskQueue(queue))
        return false;
    // A blocked engine counts as not working, since queued tasks would lie until the block ends.
    return mRunning.load(std::memory_order_acquire) && mBlockCount.load(std::memory_order_acquire) == 0;
}

bool SubRateEngine::IsCurrentlyInTaskThread(const TaskQueue& queue)
{
    if (!IsSubRateTaskQueue(queue))
        return false;
    const pthread_t id = mSubRateThreadId.load(std::memory_order_acquire);
    return id != pthread_t{} && pthread_equal(id, pthread_self());
}

bool SubRateEngine::Push(const Task& task, bool runInCallerWhenIdle)
{
    return mEventProcessor.GetTaskQueue().Push(task, runInCallerWhenIdle);
}

bool SubRateEngine::PushAndWaitForExecution(const Task& task)
{
    return mEventProcessor.GetTaskQueue().PushAndWaitForExecution(task);
}

template <class Step> void SubRateEngine::Guarded(const char* step, Step&& run)
{
    // A step that throws is counted and logged, and the slice goes on with the next one.
    try
    {
        run();
    }
    catch (abi::__forced_unwind&)
    {
        // glibc cancels a thread by unwinding it with this exception; swallowing it would abort
        // the process.
        throw;
    }
    catch (const std::exception& error)
    {
        mFailures.fetch_add(1, std::memory_order_relaxed);
        Logger::WriteFormattedWithFunctionFileLineToSystemLogger(__func__, __FILE__, __LINE__, "%s threw: %s",
                                                                 step, error.what());
    }
    catch (...)
    {
        mFailures.fetch_add(1, std::memory_order_relaxed);
        Logger::WriteFormattedWithFunctionFileLineToSystemLogger(__func__, __FILE__, __LINE__, "%s threw",
                                                                 step);
    }
}

template <class Step> uint64_t SubRateEngine::GuardedUntil(const char* step, Step&& run)
{
    uint64_t now = 0;
    bool ran = false;
    Guarded(step,
            [&]
            {
                now = run();
                ran = true;
            });
    // A step that threw ends here.
    return ran ? now : CpuCycleCount::GetCycleCount();
}

void SubRateEngine::SynchronizeImageToTick()
{
    std::lock_guard<SubRateLock> lock(mSubRateLock);
    if (DspSharedMemHostInterface* host = Host())
        host->GetWorkingParams().SynchronizeToAudioTick();
}

void SubRateEngine::JumpToTick(int32_t tick)
{
    std::lock_guard<SubRateLock> lock(mSubRateLock);
    // Stored before the image is synchronized, or the image would keep the tick from before the
    // jump.
    AudioTick::sCurrent.store(tick);
    if (DspSharedMemHostInterface* host = Host())
        host->GetWorkingParams().SynchronizeToAudioTick();
}

void SubRateEngine::RunSubRateTimeSlice(bool catchingUp)
{
    mCatchingUp = catchingUp;
    // The non-voice cycles are the slice's up to the event work and from its
    // end to the main output's; the total runs to the voices' end.
    const uint64_t sliceStart = CpuCycleCount::GetCycleCount();

    mSubRateLock.lock();
    // Adopts the lock just taken: the wait below needs it in this form, and the early returns
    // release it.
    std::unique_lock<SubRateLock> lock(mSubRateLock, std::adopt_lock);
    if (!mRunning.load(std::memory_order_acquire))
        return;
    // Waiting gives up the lock, so EndBlockSubRate and StopSubRate can get in. Both conditions
    // are tested again because a wakeup can come without a cause.
    while (mBlockCount.load(std::memory_order_acquire) > 0 && mRunning.load(std::memory_order_acquire))
        mBlockCondition.wait(lock);
    // A stop during the wait ends the slice before it moves the tick.
    if (!mRunning.load(std::memory_order_acquire))
        return;

    DspSharedMemHostInterface* host = Host();
    if (host != nullptr)
    {
        const AudioRateDebugParams& debug = host->GetWorkingParams().debug;
        if (debug.busyLoopEnable == 1)
        {
            // Being volatile, the variable keeps the compiler from dropping a loop that only burns
            // time.
            volatile int32_t sink = 0;
            for (int32_t i = 0; i < debug.cpuBusyLoopSize; ++i)
                sink = i;
            (void)sink;
        }
        // Read before the sounds run, as a silent fade compares the DSP tick in this status to
        // decide whether it is dead.
        Guarded("status read", [host] { host->ReceiveAudioRateStatusFromDsp(); });
    }
    if (mMidi != nullptr)
        Guarded("MIDI sync", [this] { mMidi->ProcessSync(); });

    const uint64_t eventsStart = CpuCycleCount::GetCycleCount();
    const uint64_t eventsEnd =
        GuardedUntil("event processing",
                     [this, catchingUp, eventsStart]
                     {
                         const unsigned pending =
                             mVoices != nullptr ? mVoices->GetPendingVoiceRequestCount() : 0;
                         return mEventProcessor.Process(pending, catchingUp, eventsStart);
                     });

    if (mEffectSlots != nullptr)
        Guarded("effect load groups", [this] { mEffectSlots->RebalanceLoadIfChanged(); });
    if (mSounds != nullptr)
        Guarded("performances", [this] { mSounds->ProcessSubRate(); });
    if (mMainOutput != nullptr)
        Guarded("main output", [this] { mMainOutput->ProcessSubRate(); });
    uint64_t now = CpuCycleCount::GetCycleCount();
    // With a slice starting at 0, events from 1000 to 5000 and the main output done at 9000, this
    // is 1000 + 4000 = 5000 cycles.
    const uint32_t nonVoiceCycles = SaturatedSum(CpuCycleCount::ElapsedCyclesBetween(sliceStart, eventsStart),
                                                 CpuCycleCount::ElapsedCyclesBetween(eventsEnd, now));

    // Like the event work, this time goes into the total but into neither the voice nor the
    // non-voice figure.
    now =
        GuardedUntil("stagger start", [this, now] { return mEventProcessor.ProcessStaggerStartVoices(now); });

    uint32_t voiceCycles = 0;
    if (mVoices != nullptr)
    {
        const uint64_t voiceStart = now;
        // Stays true when ProcessVoices throws, so its time is still counted. On false the end
        // time is not moved and the voice cycles are 0.
        bool worked = true;
        Guarded("voices", [this, &worked] { worked = mVoices->ProcessVoices(); });
        if (worked)
            now = CpuCycleCount::GetCycleCount();
        voiceCycles = CpuCycleCount::ElapsedCyclesBetween(voiceStart, now);
    }
    uint32_t totalCycles = CpuCycleCount::ElapsedCyclesBetween(sliceStart, now);
    const CpuInfo* cpu = CpuInfo::GetInstanceWithoutCreating();
    // Only the total is limited: at 1000000 cycles per frame, 2000000 stays and 2000001 becomes
    // 1000000. Without CPU information nothing is limited.
    const uint32_t perFrame = cpu != nullptr ? cpu->GetArmCyclesPerFrame() : 0;
    // A slice held up by a block or preemption would poison the averages.
    if (perFrame != 0 && totalCycles > 2 * perFrame)
        totalCycles = perFrame;
    // The tail of this slice has not run yet, so the tail measured in the previous slice is added
    // in its place.
    if (SystemCost* cost = Cost())
        Guarded(
            "costs", [&]
            { cost->ProcessSubRate(totalCycles + mTailCycles, nonVoiceCycles + mTailCycles, voiceCycles); });

    const uint64_t tailStart = CpuCycleCount::GetCycleCount();
    if (host != nullptr)
        Guarded("parameter send", [host] { host->SendAudioRateParamsToDsp(); });
    // Comes after the send, because the parameters and the silence ticks stamped above belong to
    // the old tick. The image is then synchronized to the new one.
    AudioTick::sCurrent.fetch_add(1);
    if (mVoices != nullptr)
        Guarded("voice modulo index", [this] { mVoices->IncrementSubRateModuloIndex(); });
    if (mEffectSlots != nullptr)
        Guarded("effect load group", [this] { mEffectSlots->AdvanceLoadGroup(); });
    if (host != nullptr)
        host->GetWorkingParams().SynchronizeToAudioTick();
    if (mMeters != nullptr)
    {
        Guarded("voice stealing meter",
                [this]
                {
                    const int stolen = mVoices != nullptr ? mVoices->TakeNumStolenVoicesInThisTick() : 0;
                    mMeters->NotifyNumStolenVoicesInThisTick(stolen);
                });
        Guarded("performance display", [this] { mMeters->ProcessPerformanceDisplay(); });
    }
    else if (mVoices != nullptr)
    {
        // The count is taken and dropped, so it is read once per slice with or without meters.
        Guarded("voice stealing count", [this] { mVoices->TakeNumStolenVoicesInThisTick(); });
    }
    if (mMidi != nullptr)
        Guarded("active sensing", [this] { mMidi->ProcessActiveSensing(); });
    mSlices.fetch_add(1, std::memory_order_relaxed);
    mTailCycles = CpuCycleCount::ElapsedCyclesBetween(tailStart, CpuCycleCount::GetCycleCount());
}

void SubRateEngine::HandleMidiMessage(MidiInputDevice* device, const MidiMessage& message)
{
    if (!message.IsEmpty())
        HandleMidiMessage(device, message.GetRawData(), static_cast<uint32_t>(message.GetRawDataSize()));
}

void SubRateEngine::HandleMidiMessage(const MidiInputDevice* device, const uint8_t* data, uint32_t length)
{
    if (mIgnoreMidi.load(std::memory_order_acquire) || data == nullptr || length == 0)
        return;
    const uint8_t status = data[0];
    if (mMidiTargets != nullptr)
    {
        // Notes, controllers and system exclusives count as use on any channel: 0x95 and 0xB2 do,
        // program changes and pitch bends such as 0xC0 and 0xE0 do not.
        if ((status >= 0x80 && status <= 0x9F) || (status >= 0xB0 && status <= 0xBF) || status == 0xF0)
            mMidiTargets->ResetAutoPowerOff();
        // The MIDI identity request, F0 7E device 06 01 F7. Device 127 addresses every unit, any
        // other value must equal the global channel. The request is handled here at once and still
        // queued below.
        if (length == 6 && data[0] == 0xF0 && data[1] == 0x7E && data[3] == 0x06 && data[4] == 0x01)
        {
            const uint8_t global = static_cast<uint8_t>(mMidiTargets->GetGlobalChannel() & 0xFF);
            if (data[2] == global || data[2] == 127)
                mMidiTargets->HandleDeviceInquiry();
        }
    }
    mEventProcessor.PushMidiMessage(device, data, length);
}

void SubRateEngine::DispatchMidiMessage(const MidiInputDevice* device, SubRateMidiMessage& message)
{
    if (message.size == 0)
        return;
    MidiDispatchTargets* targets = mMidiTargets;
    const uint8_t status = message.Status();
    MidiMessageContext context;
    context.device = device;
    const bool external = mMidi != nullptr && mMidi->IsExternalDevice(device);
    // Without MIDI steps no device can be recognized as external, so everything counts as
    // internal.
    if (!external)
    {
        context.origin = MidiMessageContext::Internal;
        context.localOff = targets != nullptr && targets->GetLocalControl() != 1;
    }
    else
    {
        const int global = targets != nullptr ? targets->GetGlobalChannel() : 0;
        // Messages from 0xF0 up carry no channel and are never global. With a global channel of 2,
        // 0x92 is ExternalGlobal and 0x93 ExternalOther.
        context.origin = status < 0xF0 && (status & 0x0F) == global ? MidiMessageContext::ExternalGlobal
                                                                    : MidiMessageContext::ExternalOther;
        context.localOff = false;
        // Virtual ports pass whatever the setting. Other external devices need it to be 1, so
        // without targets they are dropped.
        const bool allowed = mMidi->IsVirtualInputPort(device) ||
                             (targets != nullptr && targets->GetEnableExternalMidiInput() == 1);
        if (!allowed)
            return;
    }
    context.convertPosition = targets != nullptr ? targets->GetConvertPosition() : 0;

    // The message is rewritten in place, so all later handlers see the converted velocity, while
    // the context keeps the value from before the table.
    if ((IsNoteOn(status) || IsNoteOff(status)) && message.size >= 3)
    {
        const uint8_t velocity = message.bytes[2];
        if (IsNoteOn(status) && velocity > 0)
        {
            context.receivedVelocity = velocity;
            message.bytes[2] = static_cast<uint8_t>(
                targets != nullptr ? targets->GetVelocityTableValue(1, velocity) : velocity);
        }
        else
        {
            // A note-on with velocity 0 is a note-off of the middle velocity.
            const int v = IsNoteOn(status) ? 64 : velocity;
            // 93 3C 00 becomes 83 3C with the release table's value for 64, and 64 counts as
            // received; 83 3C 20 keeps 0x20 as received.
            context.receivedVelocity = v;
            message.bytes[0] = static_cast<uint8_t>(0x80 | (status & 0x0F));
            message.bytes[2] =
                static_cast<uint8_t>(targets != nullptr ? targets->GetVelocityTableValue(0, v) : v);
            message.size = 3;
        }
    }

    if (mSounds != nullptr)
        mSounds->HandleMidiMessage(context, message);
    if (targets == nullptr)
    {
        if (status == 0xF0 && mMainOutput != nullptr)
            mMainOutput->HandleMidiMessage(message);
        return;
    }
    // Only an external device on the global channel gets this far; program changes of other
    // origins have reached the sounds alone.
    if ((status & 0xF0) == 0xC0 && context.origin == MidiMessageContext::ExternalGlobal)
        targets->HandleProgramChangeMessage(message);
    if (status == 0xF0)
    {
        // A nonzero result means the message was taken: neither the preferences nor the main
        // output sees it.
        if (targets->HandleSysExMessage(context, message) != 0)
            return;
        targets->HandleSystemPreferencesMessage(message);
        if (mMainOutput != nullptr)
            mMainOutput->HandleMidiMessage(message);
    }
}
} // namespace Quorvane
