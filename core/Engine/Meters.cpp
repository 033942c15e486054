/*
 * Collects readings from the engine and publishes them as parameter values. A timed meter gathers
 * a measured value between publications, then publishes it and starts again from its descriptor's
 * minimum; the memory meters instead ask their heap at that moment, and the voice stealing meter
 * counts ticks rather than using a timer. SystemMeters builds the descriptors that depend on the
 * machine, registers its meters, activates the timed ones and last makes itself the sink of
 * SystemCost, whose reports it passes on by index. The I/O meters take their peaks from a DSP
 * status record through a table of decibel values.
 */
#include "Engine/Meters.h"

#include "CostProfile/CpuInfo.h"
#include "Util/DynamicHeap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Quorvane
{
namespace
{
// Descriptor limits are int while heap sizes are size_t, so a larger size is capped instead of
// wrapping to a negative limit.
int ClampToInt(std::size_t value)
{
    return static_cast<int>(
        std::min<std::size_t>(value, static_cast<std::size_t>(std::numeric_limits<int>::max())));
}

// Built on first use, so MeterSources::Get has something to return before an instance is set.
MeterSources& BuiltInSources()
{
    static MeterSources sources;
    return sources;
}

std::atomic<MeterSources*> gSources{nullptr};

// The result is in hundredths of a decibel, with level 8192 as 0 dB. Level 4096 gives -6.02 dB and
// so -602, and level 1 gives -7827. Level 32767 comes to about 12.04 dB, over the limit, and
// returns the maximum.
int32_t CalculatePeakMeterValue(int level)
{
    const float d = 20.0f * std::log10(static_cast<float>(level) / 8192.0f);
    // Written as a negation so that it also catches NaN from a negative level; level 0 gives minus
    // infinity and ends here too.
    if (!(d >= -84.0f))
        return PeakLevelMeterParameterDescriptor::kMinimum;
    if (d > 12.0f)
        return PeakLevelMeterParameterDescriptor::kMaximum;
    return static_cast<int32_t>(std::lround(d * 100.0f));
}
} // namespace

// --- MeterValue ------------------------------------------------------------------

int32_t MeterValue::GetInitialValue() const
{
    const ParameterValue minimum = GetParameterDescriptor()->GetMinValueAsParameterValue();
    // A descriptor whose minimum is not an int32 starts its meter at 0.
    return minimum.GetType() == ParameterValue::TypeInt32 ? minimum.GetInt32() : 0;
}

void MeterValue::Reset()
{
    SetMeasuredValue(GetInitialValue());
    DoReset();
}

void MeterValue::DoNotifyAndReset()
{
    // Taking the reading and starting the next period is one atomic step, so a value stored by
    // another thread falls in one period or the other and is not wiped between a read and a reset.
    const int32_t measured = mMeasured.exchange(GetInitialValue(), std::memory_order_relaxed);
    // A subclass can publish something other than the raw reading, as UsedMemoryMeter does.
    SetValue(GetValueToPublish(measured), ChangeTypeInternal, false);
    DoReset();
}

void MeterValue::DoNotifyWithInitialValue()
{
    SetValue(ParameterValue(GetInitialValue()), ChangeTypeInternal, false);
}

TimedMeterValue::TimedMeterValue(const char* name, int periodMs) : MeterValue(name), mPeriodMs(periodMs) {}

TimedMeterValue::~TimedMeterValue()
{
    // Does nothing when the owner has already deactivated the meter, since Deactivate acts only on
    // the change from active to inactive.
    Deactivate();
}

void TimedMeterValue::Activate()
{
    // The exchange lets just one caller through, so repeated activation neither clears a running
    // period nor starts the timer again.
    if (mActive.exchange(true))
        return;
    // Reset comes before the timer so that the first period does not include readings left from
    // before activation.
    Reset();
    StartTimer(mPeriodMs);
}

void TimedMeterValue::Deactivate()
{
    if (!mActive.exchange(false))
        return;
    // The timer is stopped before the initial value goes out, so an inactive meter is left showing
    // its minimum rather than its last reading.
    StopTimer();
    DoNotifyWithInitialValue();
}

// Ignores the measured value and computes usage when publishing: 1000 usable bytes with 400 free
// give 600. The subtraction is done in 64 bits and then clamped, so a large heap shows the int32
// maximum instead of wrapping. A null or uninitialized heap shows 0.
ParameterValue UsedMemoryMeter::GetValueToPublish(int32_t) const
{
    if (mHeap == nullptr || !mHeap->IsInitialized())
        return ParameterValue(0);
    const int64_t used = static_cast<int64_t>(mHeap->GetUsableBytes()) - mHeap->GetFreeBytes();
    return ParameterValue(
        static_cast<int32_t>(std::clamp<int64_t>(used, 0, std::numeric_limits<int32_t>::max())));
}

DiskThroughputMeter::DiskThroughputMeter(StreamingManager* manager)
    : TimedMeterValue("", 250), mManager(manager)
{
    if (mManager != nullptr)
        mManager->AddListener(this);
}

DiskThroughputMeter::~DiskThroughputMeter()
{
    // The manager holds a pointer to this meter, which must be withdrawn before the meter goes
    // away.
    if (mManager != nullptr)
        mManager->RemoveListener(this);
}

// Adds up the bytes of the current period. The sum is formed in 64 bits and capped at 536870911,
// so even four times that, a second's worth of 250 ms periods, is 2147483644 and still fits an
// int32.
void DiskThroughputMeter::BytesRead(int bytes)
{
    const int64_t sum = static_cast<int64_t>(GetMeasuredValue()) + bytes;
    SetMeasuredValue(
        static_cast<int32_t>(std::clamp<int64_t>(sum, 0, std::numeric_limits<int32_t>::max() / 4)));
    HandleMeterValueUpdated();
}

// Stores the pointer without taking ownership, so the object must outlive its use here; null goes
// back to the built-in sources.
void MeterSources::SetInstance(MeterSources* sources)
{
    gSources.store(sources, std::memory_order_release);
}

const MeterSources& MeterSources::Get()
{
    MeterSources* sources = gSources.load(std::memory_order_acquire);
    return sources != nullptr ? *sources : BuiltInSources();
}

// Sums stolen voices over kTicksPerPeriod ticks, then publishes a smoothed count that rises at
// once and falls slowly.
void VoiceStealingMeter::NotifyNumStolenVoicesInThisTick(int stolen)
{
    mStolen += stolen;
    if (++mTicks < kTicksPerPeriod)
        return;
    // Eight fraction bits keep the decay from stalling on whole numbers. Four stolen voices give
    // 1024 and publish 4; with none in the next period 1024 * 212 / 256 = 848 publishes 3, then
    // 702 publishes 2.
    const auto x = static_cast<uint16_t>(mStolen * 256);
    if (x > mSmoothed)
        mSmoothed = x;
    else
        mSmoothed = static_cast<uint16_t>(x + ((mSmoothed - x) * 212) / 256);
    SetValue(ParameterValue(static_cast<int>(mSmoothed / 256)), ChangeTypeInternal, false);
    mStolen = 0;
    mTicks = 0;
}

// --- descriptors -------------------------------------------------------------------

MeterParameterDescriptor::MeterParameterDescriptor(const char* name, int min, int max, const char* unit)
    : BasicParameterDescriptor(name, min, max,
                               min < 0 ? static_cast<const ParameterTextConverter*>(
                                             &IntegerNumberParameterTextConverter<true>::Instance)
                                       : &IntegerNumberParameterTextConverter<false>::Instance),
      mUnit(unit)
{
}

QUORVANE_SHARED_INSTANCE(DiskThroughputMeterParameterDescriptor, DiskThroughputMeterParameterDescriptor,
                         Instance, 40000000);
QUORVANE_SHARED_INSTANCE(VoiceCountMeterParameterDescriptor, VoiceCountMeterParameterDescriptor, Instance);
QUORVANE_SHARED_INSTANCE(TalvorEquivalentVoiceCountMeterParameterDescriptor,
                         TalvorEquivalentVoiceCountMeterParameterDescriptor, Instance);
// The three slot meters share one descriptor type and differ only in these arguments, so each
// needs an instance of its own.
QUORVANE_SHARED_INSTANCE(SlotAllocatorMeterParameterDescriptor, SlotAllocatorMeterParameterDescriptor,
                         EffectSlotInstance, "Effect Slot Meter", 36, "effects");
QUORVANE_SHARED_INSTANCE(SlotAllocatorMeterParameterDescriptor, SlotAllocatorMeterParameterDescriptor,
                         PatchSlotInstance, "Patch Slot Meter", 40, "patches");
QUORVANE_SHARED_INSTANCE(SlotAllocatorMeterParameterDescriptor, SlotAllocatorMeterParameterDescriptor,
                         MixerChannelInstance, "Mixer Channels Meter", 16, "mixer channels");
QUORVANE_SHARED_INSTANCE(PeakLevelMeterParameterDescriptor, PeakLevelMeterParameterDescriptor, Instance);

// Works out the logarithm for every index in advance, so OfferPeaks needs only a lookup; entry
// 4096 holds -602.
PeakLevelMeterParameterDescriptor::MeterValueTable::MeterValueTable()
{
    for (int i = 0; i < static_cast<int>(mTable.size()); ++i)
        mTable[static_cast<std::size_t>(i)] = CalculatePeakMeterValue(i);
}

const PeakLevelMeterParameterDescriptor::MeterValueTable&
PeakLevelMeterParameterDescriptor::MeterValueTable::Get()
{
    // Filled on the first call, which therefore bears the cost of the whole table; later calls
    // return the same one.
    static const MeterValueTable table;
    return table;
}

// Computes the value without the table but through the same function, so both give the same result
// for a level.
int32_t ConvertMixerSignalLevel16ToMeterValue_Calculate(short level)
{
    return CalculatePeakMeterValue(level);
}

// --- I/O meters ----------------------------------------------------------------------

StereoInputOutputSignalMeter::StereoInputOutputSignalMeter() : ServerObject("I/O Meters")
{
    // Starting at the minimum shows silence until the first peaks are published.
    const ParameterValue initial(PeakLevelMeterParameterDescriptor::kMinimum);
    const ParameterDescriptor* descriptor = &PeakLevelMeterParameterDescriptor::Instance;
    RegisterParameter(mInput.left, "Input L", descriptor, initial, Enabled);
    RegisterParameter(mInput.right, "Input R", descriptor, initial, Enabled);
    RegisterParameter(mOutput.left, "Output L", descriptor, initial, Enabled);
    RegisterParameter(mOutput.right, "Output R", descriptor, initial, Enabled);
}

StereoInputOutputSignalMeter::~StereoInputOutputSignalMeter()
{
    // The meters are members of this object, so their timers are stopped and they leave the child
    // list before they are destroyed.
    Deactivate();
    RemoveChildObject(0, GetNumChildObjects(), false);
}

TimedMeterValue& StereoInputOutputSignalMeter::GetMeter(int index)
{
    // The order matches the status entries read in OfferPeaks: inputs at 0 and 1, outputs at 2 and
    // 3. An index outside 0 to 3 also gets the right output.
    switch (index)
    {
    case 0:
        return mInput.left;
    case 1:
        return mInput.right;
    case 2:
        return mOutput.left;
    default:
        return mOutput.right;
    }
}

void StereoInputOutputSignalMeter::Activate()
{
    for (int k = 0; k < 4; ++k)
        GetMeter(k).Activate();
}

void StereoInputOutputSignalMeter::Deactivate()
{
    for (int k = 0; k < 4; ++k)
        GetMeter(k).Deactivate();
}

namespace
{
// Holds the highest value of the period: after -300, an offer of -602 is dropped. The next
// publication puts the reading back to the minimum, so quieter peaks count again.
void OfferPeak(TimedMeterValue& meter, int32_t value)
{
    if (value > meter.GetMeasuredValue())
        meter.SetMeasuredValue(value);
}
} // namespace

void StereoInputOutputSignalMeter::OfferPeaks(const StereoInputOutputSignalMeterAudioRateStatus& status)
{
    const auto& table = PeakLevelMeterParameterDescriptor::MeterValueTable::Get();
    // A negative level would index before the start of the table, so it is read as 0, whose entry
    // is the minimum.
    const auto level = [&status](int k) { return std::max<int>(0, status.entries[k].peakLevel); };
    OfferPeak(mInput.left, table[level(0)]);
    OfferPeak(mInput.right, table[level(1)]);
    OfferPeak(mOutput.left, table[level(2)]);
    OfferPeak(mOutput.right, table[level(3)]);
    // Called on the members themselves, these bind without a virtual call.
    mInput.left.HandleMeterValueUpdated();
    mInput.right.HandleMeterValueUpdated();
    mOutput.left.HandleMeterValueUpdated();
    mOutput.right.HandleMeterValueUpdated();
}

// --- SystemMeters ----------------------------------------------------------------------

SystemMeters::SystemMeters() : ServerObject("Meters") {}

SystemMeters::~SystemMeters()
{
    // The sink is cleared first so that SystemCost no longer holds a pointer to this object while
    // its meters are taken down.
    if (SystemCost* cost = SystemCost::GetCurrent())
        cost->SetMeterSink(nullptr);
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void SystemMeters::InitializeMeters()
{
    // A second run would replace the descriptors that the registered parameters still point to.
    if (mInitialized)
        return;
    mInitialized = true;

    // Missing CPU information or a missing heap gives a figure of 0, and set-up carries on.
    const CpuInfo* cpu = CpuInfo::GetInstance();
    const int dspCycles = cpu != nullptr ? static_cast<int>(cpu->GetDspCyclesPerFrame()) : 0;
    const int armCycles = cpu != nullptr ? static_cast<int>(cpu->GetArmCyclesPerFrame()) : 0;
    PcmDynamicHeap* pcmHeap = PcmDynamicHeap::GetInstance();
    SystemDynamicHeap* systemHeap = SystemDynamicHeap::GetInstance();

    mPcmMemoryDescriptor = std::make_unique<MemoryMeterParameterDescriptor>(
        "Pcm Memory Meter", pcmHeap != nullptr ? ClampToInt(pcmHeap->GetUsableBytes()) : 0);
    mSystemMemoryDescriptor = std::make_unique<MemoryMeterParameterDescriptor>(
        "System Memory Meter", systemHeap != nullptr ? ClampToInt(systemHeap->GetUsableBytes()) : 0);
    mTotalCpuDescriptor =
        std::make_unique<CpuUsageMeterParameterDescriptor>("Total Cpu Usage Meter", dspCycles + armCycles);
    mDspDescriptor = std::make_unique<CpuUsageMeterParameterDescriptor>("Dsp Usage Meter", dspCycles);
    mArmDescriptor = std::make_unique<CpuUsageMeterParameterDescriptor>("Arm Usage Meter", armCycles);

    mPcmMemory = std::make_unique<UsedMemoryMeter>("", pcmHeap);
    mSystemMemory = std::make_unique<UsedMemoryMeter>("", systemHeap);
    mDiskThroughput = std::make_unique<DiskThroughputMeter>(StreamingManager::GetInstance());

    const ParameterValue zero(0);
    RegisterParameter(*mPcmMemory, "Used PCM Memory", mPcmMemoryDescriptor.get(), zero, Enabled);
    RegisterParameter(*mSystemMemory, "Used System Memory", mSystemMemoryDescriptor.get(), zero, Enabled);
    // In the order of SystemCost::Meter.
    struct Cpu
    {
        const char* name;
        const ParameterDescriptor* descriptor;
    };
    const Cpu cpus[kNumCpuMeters] = {{"Total CPU Usage", mTotalCpuDescriptor.get()},
                                     {"Dsp Usage", mDspDescriptor.get()},
                                     {"Arm Usage", mArmDescriptor.get()},
                                     {"Fixed Sub Rate Usage", mArmDescriptor.get()},
                                     {"Voice Sub Rate Usage", mArmDescriptor.get()},
                                     {"Fixed Sub Rate Cost", mArmDescriptor.get()},
                                     {"Fixed Audio Rate Cost", mDspDescriptor.get()}};
    // Children appear in the listed order, which differs from the enum's last two.
    const int childOrder[kNumCpuMeters] = {0, 1, 2, 3, 4, 6, 5};
    // Only the registration order changes. Each index still picks its own meter and name, so
    // mCpu[5] remains Fixed Sub Rate Cost, and Report can use the enum value directly.
    for (int i : childOrder)
        RegisterParameter(mCpu[static_cast<std::size_t>(i)], cpus[i].name, cpus[i].descriptor, zero, Enabled);
    RegisterParameter(*mDiskThroughput, "Disk Throughput", &DiskThroughputMeterParameterDescriptor::Instance,
                      zero, Enabled);
    RegisterParameter(mVoiceCount, "Voice Count", &VoiceCountMeterParameterDescriptor::Instance, zero,
                      Enabled);
    RegisterParameter(mEquivalentVoiceCount, "Talvor Equivalent Voice Count",
                      &TalvorEquivalentVoiceCountMeterParameterDescriptor::Instance, zero, Enabled);
    RegisterParameter(mVoiceStealing, "Voice Stealing", &VoiceCountMeterParameterDescriptor::Instance, zero,
                      Enabled);
    RegisterParameter(mEffectSlots, "Effect Count",
                      &SlotAllocatorMeterParameterDescriptor::EffectSlotInstance, zero, Enabled);
    RegisterParameter(mPatchSlots, "Patch Slot Count",
                      &SlotAllocatorMeterParameterDescriptor::PatchSlotInstance, zero, Enabled);
    RegisterParameter(mMixerChannels, "Mixer Channel Count",
                      &SlotAllocatorMeterParameterDescriptor::MixerChannelInstance, zero, Enabled);

    // Activation must follow registration, because it resets each meter to the minimum of the
    // descriptor that registration supplies. The voice stealing meter is not activated here; it
    // publishes from its own tick count.
    mPcmMemory->Activate();
    mSystemMemory->Activate();
    for (CpuUsageMeter& meter : mCpu)
        meter.Activate();
    mDiskThroughput->Activate();
    mVoiceCount.Activate();
    mEquivalentVoiceCount.Activate();
    mEffectSlots.Activate();
    mPatchSlots.Activate();
    mMixerChannels.Activate();

    // Done last, so the first report already finds registered and active meters.
    if (SystemCost* cost = SystemCost::GetCurrent())
        cost->SetMeterSink(this);
}

void SystemMeters::Report(SystemCost::Meter meter, int32_t value)
{
    const auto index = static_cast<std::size_t>(meter);
    // A meter value beyond the array is dropped.
    if (index < mCpu.size())
        mCpu[index].Report(value);
}

// Entries are matched by position, so values must follow the order of SystemCost::Meter.
void SystemMeters::ReportAll(const std::array<int32_t, SystemCost::kNumMeters>& values)
{
    for (std::size_t i = 0; i < mCpu.size(); ++i)
        mCpu[i].Report(values[i]);
}

void SystemMeters::ProcessPerformanceDisplay()
{
    PerfMeter::PerfDisp::ProcessSubRate();
}

namespace PerfMeter
{
namespace
{
uint32_t sTicks = 0;
} // namespace

void PerfDisp::Initialize()
{
    // Turns off buffering so that printed text appears at once. The C library requires this call
    // before any other operation on stdout.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void PerfDisp::ProcessSubRate()
{
    // The count is unsigned and wraps to 0 after 4294967295.
    ++sTicks;
}
} // namespace PerfMeter
} // namespace Quorvane
