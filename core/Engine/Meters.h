#pragma once

#include "CostProfile/SystemCost.h"
#include "Engine/AudioRateParams.h"
#include "Engine/StreamingManager.h"
#include "Engine/SubRateInterfaces.h"
#include "Parameter/ParameterBase.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/SharedThreadTimer.h"
#include "Util/Singleton.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace Quorvane
{
class DynamicHeap;

// A read-only parameter that publishes a measured value. The measurement is
// written by the thread that measures and taken by the one that publishes in
// one atomic step, which also restarts it: a report racing a publication
// counts in one of the two periods, never in none.
class MeterValue : public ParameterBaseWithValue<int>
{
  public:
    explicit MeterValue(const char* name = "") : ParameterBaseWithValue<int>(name) {}

    void SetParameterValueInternal(const ParameterValue& value) override
    {
        StoreNativeValue(value.GetInt32());
    }
    bool IsValueEditable() const override { return false; }

    virtual void DoReset() {}
    virtual void HandleMeterValueUpdated() {}
    // `measured`: the measurement of the period that ends, taken from the
    // meter as it restarts.
    virtual ParameterValue GetValueToPublish(int32_t measured) const { return ParameterValue(measured); }

    // Measurement back to the descriptor's minimum (integer) or 0.
    void Reset();
    void DoNotifyAndReset();
    void DoNotifyWithInitialValue();

    int32_t GetMeasuredValue() const { return mMeasured.load(std::memory_order_relaxed); }
    void SetMeasuredValue(int32_t value) { mMeasured.store(value, std::memory_order_relaxed); }
    // A hold raised on one thread while another resets it: the larger value
    // wins without losing either thread's write.
    void RaiseMeasuredValue(int32_t value)
    {
        int32_t held = mMeasured.load(std::memory_order_relaxed);
        while (value > held && !mMeasured.compare_exchange_weak(held, value, std::memory_order_relaxed))
        {
        }
    }

  protected:
    int32_t GetInitialValue() const;

  private:
    std::atomic<int32_t> mMeasured{0};
};

// A meter published on the shared timer, at most once per period.
class TimedMeterValue : public MeterValue, public SharedThreadTimer
{
  public:
    TimedMeterValue(const char* name, int periodMs);
    ~TimedMeterValue() override;

    void Activate();
    void Deactivate();
    bool IsActive() const { return mActive.load(std::memory_order_acquire); }
    int GetPeriodMs() const { return mPeriodMs; }

    void TimerCallback() override { DoNotifyAndReset(); }

  private:
    int32_t mPeriodMs;
    std::atomic<bool> mActive{false};
};

class UsedMemoryMeter : public TimedMeterValue
{
  public:
    UsedMemoryMeter(const char* name, const DynamicHeap* heap) : TimedMeterValue(name, 250), mHeap(heap) {}
    ParameterValue GetValueToPublish(int32_t /*measured*/) const override;

  private:
    const DynamicHeap* mHeap;
};

// The largest load reported since the last publication.
class CpuUsageMeter final : public TimedMeterValue
{
  public:
    explicit CpuUsageMeter(const char* name = "") : TimedMeterValue(name, 250) {}
    void Report(int32_t value)
    {
        RaiseMeasuredValue(value);
        HandleMeterValueUpdated();
    }
};

// Bytes streamed per period, published as bytes per second.
class DiskThroughputMeter : public TimedMeterValue, public StreamingManager::Listener
{
  public:
    explicit DiskThroughputMeter(StreamingManager* manager);
    ~DiskThroughputMeter() override;

    void BytesRead(int bytes) override;
    ParameterValue GetValueToPublish(int32_t measured) const override { return ParameterValue(measured * 4); }

  private:
    StreamingManager* mManager;
};

// What the system meters count outside the engine: the voice pool, the slot
// managers and the mixer. Each answers 0 until its owner installs a source.
class MeterSources
{
  public:
    virtual ~MeterSources() = default;
    virtual int GetActiveVoiceCount() const { return 0; }
    virtual int GetEquivalentVoiceCount() const { return 0; }
    virtual int GetAllocatedEffectSlotCount() const { return 0; }
    virtual int GetAllocatedPatchSlotCount() const { return 0; }
    virtual int GetAllocatedMixerChannelCount() const { return 0; }

    // Null restores the built-in one; the caller keeps ownership.
    static void SetInstance(MeterSources* sources);
    static const MeterSources& Get();
};

class VoiceCountMeter : public TimedMeterValue
{
  public:
    VoiceCountMeter() : TimedMeterValue("", 100) {}
    ParameterValue GetValueToPublish(int32_t /*measured*/) const override
    {
        return ParameterValue(MeterSources::Get().GetActiveVoiceCount());
    }
};

class TalvorEquivalentVoiceCountMeter : public TimedMeterValue
{
  public:
    TalvorEquivalentVoiceCountMeter() : TimedMeterValue("", 100) {}
    ParameterValue GetValueToPublish(int32_t /*measured*/) const override
    {
        return ParameterValue(MeterSources::Get().GetEquivalentVoiceCount());
    }
};

class SlotAllocatorMeter : public TimedMeterValue
{
  public:
    SlotAllocatorMeter() : TimedMeterValue("", 250) {}
    ParameterValue GetValueToPublish(int32_t measured) const override = 0;
};

// Stolen voices per 50 ticks, rising at once and decaying to 212/256 of the
// excess per period.
class VoiceStealingMeter : public MeterValue
{
  public:
    static constexpr int kTicksPerPeriod = 50;

    void NotifyNumStolenVoicesInThisTick(int stolen);
    uint16_t GetSmoothedValue() const { return mSmoothed; }

  private:
    int32_t mStolen = 0;
    int32_t mTicks = 0;
    uint16_t mSmoothed = 0;
};

// --- descriptors ---------------------------------------------------------------

class MeterParameterDescriptor : public BasicParameterDescriptor
{
  public:
    MeterParameterDescriptor(const char* name, int min, int max, const char* unit);
    std::string GetUnitText() const override { return mUnit; }

  private:
    const char* mUnit;
};

class MemoryMeterParameterDescriptor : public MeterParameterDescriptor
{
  public:
    MemoryMeterParameterDescriptor(const char* name, int max)
        : MeterParameterDescriptor(name, 0, max, "bytes")
    {
    }
};

class CpuUsageMeterParameterDescriptor : public MeterParameterDescriptor
{
  public:
    CpuUsageMeterParameterDescriptor(const char* name, int max)
        : MeterParameterDescriptor(name, 0, max, "cycles")
    {
    }
};

class DiskThroughputMeterParameterDescriptor : public MeterParameterDescriptor
{
  public:
    explicit DiskThroughputMeterParameterDescriptor(int max)
        : MeterParameterDescriptor("Disk Throughput Meter", 0, max, "bytes/sec")
    {
    }
    static SharedInstance<DiskThroughputMeterParameterDescriptor> const Instance;
};

class VoiceCountMeterParameterDescriptor : public MeterParameterDescriptor
{
  public:
    VoiceCountMeterParameterDescriptor() : MeterParameterDescriptor("Voice Count Meter", 0, 128, "voices") {}
    static SharedInstance<VoiceCountMeterParameterDescriptor> const Instance;
};

class TalvorEquivalentVoiceCountMeterParameterDescriptor : public MeterParameterDescriptor
{
  public:
    TalvorEquivalentVoiceCountMeterParameterDescriptor()
        : MeterParameterDescriptor("Talvor Equivalent Voice Count Meter", 0, 256, "voices")
    {
    }
    static SharedInstance<TalvorEquivalentVoiceCountMeterParameterDescriptor> const Instance;
};

class SlotAllocatorMeterParameterDescriptor : public MeterParameterDescriptor
{
  public:
    SlotAllocatorMeterParameterDescriptor(const char* name, int max, const char* unit)
        : MeterParameterDescriptor(name, 0, max, unit)
    {
    }
    static SharedInstance<SlotAllocatorMeterParameterDescriptor> const EffectSlotInstance;
    static SharedInstance<SlotAllocatorMeterParameterDescriptor> const PatchSlotInstance;
    static SharedInstance<SlotAllocatorMeterParameterDescriptor> const MixerChannelInstance;
};

// Peak levels in hundredths of a dB, −84 dB to +12 dB.
class PeakLevelMeterParameterDescriptor : public MeterParameterDescriptor
{
  public:
    static constexpr int kMinimum = -8400;
    static constexpr int kMaximum = 1200;

    // The meter value of every 16-bit signal level 0..32767, 8192 = unity.
    class MeterValueTable
    {
      public:
        MeterValueTable();
        int32_t operator[](int level) const { return mTable[static_cast<std::size_t>(level)]; }
        static const MeterValueTable& Get();

      private:
        std::array<int32_t, 32768> mTable;
    };

    PeakLevelMeterParameterDescriptor()
        : MeterParameterDescriptor("Peak Level Meter", kMinimum, kMaximum, "dB")
    {
    }
    static SharedInstance<PeakLevelMeterParameterDescriptor> const Instance;
};

int32_t ConvertMixerSignalLevel16ToMeterValue_Calculate(short level);

// --- the meter objects -----------------------------------------------------------

// "I/O Meters" of an effect or EQ: peak levels of its stereo input and output.
class StereoInputOutputSignalMeter : public ServerObject
{
  public:
    struct StereoSignalMeter
    {
        TimedMeterValue left{"", 250};
        TimedMeterValue right{"", 250};
    };

    StereoInputOutputSignalMeter();
    ~StereoInputOutputSignalMeter() override;

    void Activate();
    void Deactivate();
    // Once per tick on the sub-rate thread; status is null while the owner's
    // status record is not valid. Inline: most ticks are silent, and silence
    // only echoes the words.
    void ProcessSubRate(StereoInputOutputSignalMeterAudioRateParams* params,
                        const StereoInputOutputSignalMeterAudioRateStatus* status)
    {
        if (status == nullptr)
            return;
        // Silence offers the table's minimum, below which no meter ever holds
        // (its start and its reset value): there is nothing to raise then.
        if (status->entries[0].peakLevel > 0 || status->entries[1].peakLevel > 0 ||
            status->entries[2].peakLevel > 0 || status->entries[3].peakLevel > 0)
            OfferPeaks(*status);
        if (params != nullptr)
            for (int k = 0; k < 4; ++k)
                params->words[k] = status->entries[k].word;
    }

    TimedMeterValue& GetMeter(int index);

  private:
    void OfferPeaks(const StereoInputOutputSignalMeterAudioRateStatus& status);

    StereoSignalMeter mInput;
    StereoSignalMeter mOutput;
};

// "Meters": the system-wide meters.
class SystemMeters : public ServerObject,
                     public SystemCost::MeterSink,
                     public SubRateMeters,
                     public DeletedAtShutdown,
                     public Singleton<SystemMeters, true>
{
  public:
    class EffectSlotAllocatorMeter : public SlotAllocatorMeter
    {
      public:
        ParameterValue GetValueToPublish(int32_t /*measured*/) const override
        {
            return ParameterValue(MeterSources::Get().GetAllocatedEffectSlotCount());
        }
    };
    class PatchSlotAllocatorMeter : public SlotAllocatorMeter
    {
      public:
        ParameterValue GetValueToPublish(int32_t /*measured*/) const override
        {
            return ParameterValue(MeterSources::Get().GetAllocatedPatchSlotCount());
        }
    };
    class MixerChannelAllocatorMeter : public SlotAllocatorMeter
    {
      public:
        ParameterValue GetValueToPublish(int32_t /*measured*/) const override
        {
            return ParameterValue(MeterSources::Get().GetAllocatedMixerChannelCount());
        }
    };

    static constexpr int kNumCpuMeters = SystemCost::kNumMeters;

    ~SystemMeters() override;

    // Once, after the processor clocks are known: descriptors, children,
    // activation. Later calls do nothing.
    void InitializeMeters();

    // The cost accounting's per-tick figures.
    void Report(SystemCost::Meter meter, int32_t value) override;
    void ReportAll(const std::array<int32_t, SystemCost::kNumMeters>& values) override;

    // The time slice's per-tick calls.
    void NotifyNumStolenVoicesInThisTick(int count) override
    {
        mVoiceStealing.NotifyNumStolenVoicesInThisTick(count);
    }
    void ProcessPerformanceDisplay() override;

    VoiceStealingMeter& GetVoiceStealingMeter() { return mVoiceStealing; }
    DiskThroughputMeter* GetDiskThroughputMeter() { return mDiskThroughput.get(); }

  protected:
    // Also for a test's fresh set of meters beside the process's.
    SystemMeters();

  private:
    friend class Singleton<SystemMeters, true>;

    std::unique_ptr<MemoryMeterParameterDescriptor> mPcmMemoryDescriptor;
    std::unique_ptr<MemoryMeterParameterDescriptor> mSystemMemoryDescriptor;
    std::unique_ptr<CpuUsageMeterParameterDescriptor> mTotalCpuDescriptor;
    std::unique_ptr<CpuUsageMeterParameterDescriptor> mDspDescriptor;
    std::unique_ptr<CpuUsageMeterParameterDescriptor> mArmDescriptor;

    std::unique_ptr<UsedMemoryMeter> mPcmMemory;
    std::unique_ptr<UsedMemoryMeter> mSystemMemory;
    std::array<CpuUsageMeter, kNumCpuMeters> mCpu;
    std::unique_ptr<DiskThroughputMeter> mDiskThroughput;
    VoiceCountMeter mVoiceCount;
    TalvorEquivalentVoiceCountMeter mEquivalentVoiceCount;
    VoiceStealingMeter mVoiceStealing;
    EffectSlotAllocatorMeter mEffectSlots;
    PatchSlotAllocatorMeter mPatchSlots;
    MixerChannelAllocatorMeter mMixerChannels;
    bool mInitialized = false;
};

namespace PerfMeter
{
class PerfDisp
{
  public:
    // Unbuffered standard output, so per-tick prints appear at once.
    static void Initialize();
    static void ProcessSubRate();
};
} // namespace PerfMeter
} // namespace Quorvane
