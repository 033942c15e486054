#pragma once

#include "CostProfile/DspCycleReport.h"
#include "Engine/AudioRateParams.h"
#include "Util/DeletedAtShutdown.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The host's end of the three DSP windows: it owns the working parameter
// block every sub-rate component writes, moves it into the four-block ring at
// the end of each slice and picks the status block read in the next one.
// Only the sub-rate thread calls Send and Receive.
class DspSharedMemHostInterface : public DspCycleReport, public DeletedAtShutdown
{
  public:
    static constexpr uint64_t kSharedAreaBase = 0x8E300000;
    static constexpr uint64_t kStatusAreaBase = 0x8E4E0000;
    static constexpr uint64_t kPcmPoolBase = 0x94000000;
    static constexpr size_t kPcmPoolLength = 0x2C000000;

    DspSharedMemHostInterface();
    ~DspSharedMemHostInterface() override;
    DspSharedMemHostInterface(const DspSharedMemHostInterface&) = delete;
    DspSharedMemHostInterface& operator=(const DspSharedMemHostInterface&) = delete;

    // Set only while an interface with all three windows exists.
    static DspSharedMemHostInterface* sInstance;
    static DspSharedMemHostInterface* GetInstance() { return sInstance; }

    // False when a window could not be mapped; nothing else works then.
    bool IsMapped() const { return mShared != nullptr && mStatus != nullptr && mPcmPool != nullptr; }

    // True when the working block went into the ring; false while the DSP
    // still holds four unconsumed blocks (the next slice sends a newer one).
    bool SendAudioRateParamsToDsp();
    void ReceiveAudioRateStatusFromDsp();

    MutableAudioRateParams& GetWorkingParams() { return mWorking; }
    const AudioRateStatus* GetCurrentStatus() const { return mCurrentStatus; }
    const DspStatusMem* GetStatusMem() const { return mStatus; }
    const DspSharedMem* GetSharedMem() const { return mShared; }
    void* GetPcmPool() const { return mPcmPool; }
    size_t GetPcmPoolLength() const { return mPcmPoolLength; }

    // Entries of the type tables the DSP reads to learn what each index names.
    bool SetVoiceModelType(int index, uint32_t type);
    bool SetEffectAlgorithmType(int index, uint32_t type);

    // The table side of registering a voice model or an effect algorithm:
    // the registry gives the index (registration order) and the type. False
    // when the index lies outside the table or already names another type.
    bool RegisterNewVoiceModel(int index, VoiceModelType type);
    bool RegisterNewEffectAlgorithm(int index, EffectAlgorithmType type);

    uint32_t GetDspTotalCycles() const override;
    uint32_t GetDspVoiceCycles() const override;

  private:
    Platform::PhysicalMemoryWindow mSharedWindow;
    Platform::PhysicalMemoryWindow mStatusWindow;
    Platform::PhysicalMemoryWindow mPcmWindow;
    DspSharedMem* mShared = nullptr;
    const DspStatusMem* mStatus = nullptr;
    void* mPcmPool = nullptr;
    size_t mPcmPoolLength = 0;
    MutableAudioRateParams mWorking;
    const AudioRateStatus* mCurrentStatus = nullptr;
};
} // namespace Quorvane
