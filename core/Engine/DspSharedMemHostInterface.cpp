/*
 * Exchanges parameter and status blocks with the DSP through mapped physical memory. The
 * constructor maps three windows, prepares the shared area and then publishes the instance; if a
 * window fails, the pointers stay null and the sending, receiving and table calls do nothing.
 * ReceiveAudioRateStatusFromDsp selects a status block, and SendAudioRateParamsToDsp copies the
 * working block into a four-block ring. Byte counters, written by one side and read by the other,
 * tell which blocks have been handed over.
 */
#include "Engine/DspSharedMemHostInterface.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace Quorvane
{
DspSharedMemHostInterface* DspSharedMemHostInterface::sInstance = nullptr;

namespace
{
using Platform::PhysicalMemoryWindow;

// The counters are single bytes each side writes for its own direction; the
// orderings make a block's content visible before the count that hands it over.
uint8_t LoadAcquire(const uint8_t& counter)
{
    return __atomic_load_n(&counter, __ATOMIC_ACQUIRE);
}

void StoreRelease(uint8_t& counter, uint8_t value)
{
    __atomic_store_n(&counter, value, __ATOMIC_RELEASE);
}
} // namespace

DspSharedMemHostInterface::DspSharedMemHostInterface()
{
    // Initialize sets the fields the DSP reads, not the padding or the parts
    // a product lays out: without this the ring would carry whatever the
    // heap held before.
    static_assert(std::is_standard_layout_v<MutableAudioRateParams> &&
                  std::is_trivially_destructible_v<MutableAudioRateParams>);
    std::memset(static_cast<void*>(&mWorking), 0, sizeof mWorking);
    mWorking.Initialize();
    mWorking.SynchronizeToAudioTick();

    if (!mSharedWindow.Map(kSharedAreaBase, sizeof(DspSharedMem), PhysicalMemoryWindow::Access::ReadWrite,
                           PhysicalMemoryWindow::Content::PowerOn))
    {
        std::printf("DspSharedMemHostInterface::DspSharedMemHostInterface() mapping m_DspSharedMem failed\n");
        return;
    }
    if (!mStatusWindow.Map(kStatusAreaBase, sizeof(DspStatusMem), PhysicalMemoryWindow::Access::ReadOnly,
                           PhysicalMemoryWindow::Content::PowerOn))
    {
        std::printf("DspSharedMemHostInterface::DspSharedMemHostInterface() mapping m_DspStatusMem failed\n");
        mSharedWindow.Unmap();
        return;
    }
    if (!mPcmWindow.Map(kPcmPoolBase, kPcmPoolLength, PhysicalMemoryWindow::Access::ReadWrite,
                        PhysicalMemoryWindow::Content::PowerOn))
    {
        std::printf(
            "DspSharedMemHostInterface::DspSharedMemHostInterface() mapping PCM block pool mem failed\n");
        mStatusWindow.Unmap();
        mSharedWindow.Unmap();
        return;
    }
    // Set only once all three windows are mapped, so a failure above leaves these null and
    // IsMapped false.
    mShared = static_cast<DspSharedMem*>(mSharedWindow.GetAddress());
    mStatus = static_cast<const DspStatusMem*>(mStatusWindow.GetAddress());
    mPcmPool = mPcmWindow.GetAddress();
    mPcmPoolLength = mPcmWindow.GetLength();

    // Zero marks a free table entry, which the RegisterNew methods rely on.
    std::memset(mShared->voiceModelTypes, 0, sizeof mShared->voiceModelTypes);
    std::memset(mShared->effectAlgorithmTypes, 0, sizeof mShared->effectAlgorithmTypes);
    for (AudioRateParams& block : mShared->ring)
        block.Initialize();
    StoreRelease(mShared->statusReadCounter, 0);
    // Ring block 0 counts as sent: the DSP starts from the initial values.
    StoreRelease(mShared->writeCounter, 1);
    sInstance = this;
}

DspSharedMemHostInterface::~DspSharedMemHostInterface()
{
    // A later interface may have replaced sInstance; then this one leaves it alone.
    if (sInstance == this)
        sInstance = nullptr;
    mPcmWindow.Unmap();
    mStatusWindow.Unmap();
    mSharedWindow.Unmap();
}

bool DspSharedMemHostInterface::SendAudioRateParamsToDsp()
{
    if (mShared == nullptr || mStatus == nullptr)
        return false;
    const uint8_t written = mShared->writeCounter;
    const uint8_t consumed = LoadAcquire(mStatus->consumedCounter);
    // Counts the outstanding blocks modulo 256; the cast undoes the promotion to int. With written
    // 2 and consumed 254 the difference is 4, so the ring is full and nothing is sent. Without the
    // cast it would be −252, and a block the DSP still holds would be overwritten.
    if (static_cast<uint8_t>(written - consumed) > 3)
        return false;
    // 256 is a multiple of 4, so the slot sequence stays unbroken when the counter wraps from 255
    // to 0. The count is raised after the copy, so the DSP cannot see it ahead of the content.
    mShared->ring[written % 4] = mWorking;
    StoreRelease(mShared->writeCounter, static_cast<uint8_t>(written + 1));
    return true;
}

void DspSharedMemHostInterface::ReceiveAudioRateStatusFromDsp()
{
    if (mShared == nullptr || mStatus == nullptr)
        return;
    const uint8_t statusWritten = LoadAcquire(mStatus->statusWriteCounter);
    uint8_t read = mShared->statusReadCounter;
    // Skips a backlog instead of working through it. With statusWritten 5 and read 2, read moves
    // to 4 and blocks[0] is chosen; with a difference of 0 or 1 it stays put.
    while (static_cast<uint8_t>(statusWritten - read) > 1)
        ++read;
    StoreRelease(mShared->statusReadCounter, read);
    mCurrentStatus = &mStatus->blocks[read & 1];
}

bool DspSharedMemHostInterface::SetVoiceModelType(int index, uint32_t type)
{
    if (mShared == nullptr || index < 0 || index >= kMaxVoiceModels)
        return false;
    mShared->voiceModelTypes[index] = type;
    return true;
}

bool DspSharedMemHostInterface::SetEffectAlgorithmType(int index, uint32_t type)
{
    if (mShared == nullptr || index < 0 || index >= kMaxEffectAlgorithms)
        return false;
    mShared->effectAlgorithmTypes[index] = type;
    return true;
}

bool DspSharedMemHostInterface::RegisterNewVoiceModel(int index, VoiceModelType type)
{
    if (mShared == nullptr || index < 0 || index >= kMaxVoiceModels)
        return false;
    const VoiceModelType present = mShared->voiceModelTypes[index];
    // Registering the same type again succeeds: an entry holding 7 accepts 7, but refuses 9 and
    // keeps 7.
    if (present != 0 && present != type)
        return false;
    mShared->voiceModelTypes[index] = type;
    return true;
}

bool DspSharedMemHostInterface::RegisterNewEffectAlgorithm(int index, EffectAlgorithmType type)
{
    if (mShared == nullptr || index < 0 || index >= kMaxEffectAlgorithms)
        return false;
    const EffectAlgorithmType present = mShared->effectAlgorithmTypes[index];
    if (present != 0 && present != type)
        return false;
    mShared->effectAlgorithmTypes[index] = type;
    return true;
}

uint32_t DspSharedMemHostInterface::GetDspTotalCycles() const
{
    // No status is selected until the first receive, so the answer is 0 before it.
    return mCurrentStatus != nullptr ? mCurrentStatus->dspTotalCycles : 0;
}

uint32_t DspSharedMemHostInterface::GetDspVoiceCycles() const
{
    return mCurrentStatus != nullptr ? mCurrentStatus->dspVoiceCycles : 0;
}
} // namespace Quorvane
