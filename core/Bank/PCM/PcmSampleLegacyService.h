#pragma once

#include "Bank/PCM/BrisvaneRecords.h"
#include "Object/TavuUuid.h"
#include "Util/SparseSet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <string_view>
#include <vector>

namespace Poco::Net
{
class StreamSocket;
}

namespace Quorvane
{
class SampleBankBrisvane;
class SampleBankManager;
class SoundLibrary;

// The session state of the legacy sample-upload protocol: an external tool
// selects a bank, sends its legacy records and PCM images, and asks for the
// result to be saved as a sample collection. One session runs at a time; the
// bank state carries over from one session to the next.
class PcmSampleLegacyService
{
  public:
    static constexpr int kProtocolVersion = 102;
    // One receive is one command line; a full buffer is refused.
    static constexpr int kCommandBufferBytes = 512;
    static constexpr int kDefaultTimeoutMilliseconds = 10000;
    // Sections and record blocks above this are refused: the sizes come from
    // the network and the receive buffer holds a whole block.
    static constexpr uint64_t kDefaultMaxSectionBytes = 64ull << 20;
    // The bank's tables in memory, beside everything else the instrument
    // holds in its RAM.
    static constexpr uint64_t kDefaultAllocationBudgetBytes = 32ull << 20;
    // PCM goes to its file in pieces of this size as it arrives.
    static constexpr int kPcmPieceBytes = 1 << 20;
    static constexpr int kDrumSampleCount = 99999999;

    static constexpr const char* Response_OK = "200 OK";
    static constexpr const char* Response_PcmComplete = "201 PCM image update complete";
    static constexpr const char* Response_SampleComplete = "202 CSample image update complete";
    static constexpr const char* Response_KeyZoneComplete = "203 CSample keyZone image update complete";
    static constexpr const char* Response_MultiSampleComplete = "204 CMultisample image update complete";
    static constexpr const char* Response_DrumSampleComplete = "205 CDrum sample image update complete";
    static constexpr const char* Response_SessionCompleteOK = "220 Session complete";
    static constexpr const char* Response_SaveComplete = "221 All images saved";
    static constexpr const char* Response_QuitComplete = "225 Quit complete";
    static constexpr const char* Response_Error = "500 Error";
    static constexpr const char* Response_PcmTooLarge = "501 Image too large";
    static constexpr const char* Response_OffsetTooLarge = "502 Offset into section too large";
    static constexpr const char* Response_SizeNotMultiple = "503 Size not integral multiple of data type";
    static constexpr const char* Response_OffsetNotMultiple = "504 Offset not integral multiple of data type";
    static constexpr const char* Response_IllegalDataValues = "505 Illegal data values detected";
    static constexpr const char* Response_UnknownCommand = "506 Unknown command";
    static constexpr const char* Response_BankNumberOutOfRange = "507 Bank number out of range";
    static constexpr const char* Response_IncorrectVersion = "508 Incorrect protocol version";
    static constexpr const char* Response_NeedProtocolVersion = "509 Need version confirmation";
    static constexpr const char* Response_CommandOrderError = "510 Commands Out Of Order";
    static constexpr const char* Response_RamBankNotSupported = "511 RAM Bank not supported";
    static constexpr const char* Response_FileWriteError = "512 File Write Error";
    static constexpr const char* Response_DataSizeTooLarge = "513 Data Size Too Large";
    static constexpr const char* Response_SessionCompleteErrors = "520 Session complete with errors";
    static constexpr const char* Response_SaveError = "521 Error in image save";
    static constexpr const char* Response_TimeOut = "540 Timeout - expected input not received - closing";

    PcmSampleLegacyService();
    ~PcmSampleLegacyService();
    PcmSampleLegacyService(const PcmSampleLegacyService&) = delete;
    PcmSampleLegacyService& operator=(const PcmSampleLegacyService&) = delete;

    // Null (the default) uses the engine's sound library.
    void SetSoundLibrary(SoundLibrary* library) { mSoundLibrary = library; }
    // Null (the default) uses the process-wide manager.
    void SetSampleBankManager(SampleBankManager* banks) { mBanks = banks; }
    // What "SLMS" does: selects the multi-sample in every component of the
    // current performance. The sound model above sets it; without it nothing
    // is selected.
    using MultiSampleSelector = std::function<void(const Poco::UUID& multiSample)>;
    void SetMultiSampleSelector(MultiSampleSelector selector) { mSelectMultiSample = std::move(selector); }
    void SetTimeoutMilliseconds(int milliseconds) { mTimeoutMilliseconds = milliseconds; }
    void SetMaxSectionBytes(uint64_t bytes) { mMaxSectionBytes = bytes; }
    // What the bank's tables may take after an ALOC, all sections together.
    void SetAllocationBudgetBytes(uint64_t bytes) { mAllocationBudgetBytes = bytes; }

    // Serves one connection; a second connection waits here until the
    // running session ends.
    void ProcessSession(Poco::Net::StreamSocket& socket);
    // True to continue the session.
    bool ProcessCommand(const std::string& line);
    bool SendResponse(const char* text);
    // True exactly when that many bytes arrived.
    bool ReceiveBuffer(uint64_t bytes);

    bool HandleCommandUnknown();
    bool HandleCommandVersion(int version);
    bool HandleCommandBank(int bankNumber, int notRamBank);
    bool HandleCommandName(const std::string& name);
    bool HandleCommandAllocate(int unused, int samples, int keyZones, int multiSamples, int drumSamples);
    bool HandleCommandPcm(int size, int offset, int file, int itemSize, int total);
    bool HandleCommandSample(int size, int offset);
    bool HandleCommandKeyZone(int size, int offset);
    bool HandleCommandMultiSample(int size, int offset);
    bool HandleCommandDrumSample(int size, int offset);
    bool HandleCommandSelectMultiSample(int index);
    bool HandleCommandSave();
    bool HandleCommandQuit();
    bool HandleCommandDone();

    bool ImportRecord(int index, const Brisvane::Sample& record);
    bool ImportRecord(int index, const Brisvane::KeyZone& record);
    bool ImportRecord(int index, const Brisvane::MultiSample& record);
    bool ImportRecord(int index, const Brisvane::DrumSample& record);

    // The row id, 0 on failure.
    int64_t InsertOrUpdateDatabaseRecord(int dataType, const TavuUuid& uuid, const std::string& name);
    void RemoveDatabaseRecord(const TavuUuid& uuid);
    void InvalidatePerformanceAndClearBrisvaneBank(int bankNumber, bool removeCollection);
    void FinishedRemoveBank();
    static void FinishedDeactivate() {}
    static void FinishedReactivate() {}

    // False when the file's head could not be written or a cache's bytes
    // could not be copied.
    bool SaveSampleStartCacheFile();
    void MakeTalvorMultiSampleRemapTable(const std::string& bankFilePath);
    // A multisample UUID of the session's bank; the vendor code alone when
    // no multisample bears the name.
    TavuUuid FindMatchingMultiSample(std::string_view name) const;

    bool IsBankSelected() const { return mBankSelected; }
    bool AreSectionsAllocated() const { return mSectionsAllocated; }
    bool IsBankSaved() const { return mBankSaved; }
    int GetBankNumber() const { return mBankNumber; }
    const std::string& GetBankName() const { return mBankName; }
    // The live legacy bank while the manager still holds it.
    SampleBankBrisvane* GetCurrentBank() const;

    // Kind 1, index 0xFFFFFFFF.
    TavuUuid GetCollectionUuid() const;
    TavuUuid MakeUuid(int kind, int32_t index) const;

  private:
    template <class R> bool ImportRecords(int size, int offset, int count, const char* successReply);
    SoundLibrary* GetSoundLibrary() const;
    SampleBankManager* GetSampleBankManager() const;
    uint32_t GetBankKey() const { return static_cast<uint32_t>(mBankNumber) & 0xFFFFu; }
    bool GrowReceiveBuffer(uint64_t bytes);
    // Bytes into the receive buffer from its start; false on close, time-out
    // or a socket error.
    bool ReceiveInto(uint8_t* buffer, int bytes);
    void NotifyRowSets();

    std::unique_ptr<uint8_t[]> mReceiveBuffer;
    uint64_t mReceiveBufferBytes = 0;
    std::mutex mSessionMutex;
    bool mSessionActive = false;
    Poco::Net::StreamSocket* mSocket = nullptr;
    bool mVersionConfirmed = false;
    bool mBankSelected = false;
    bool mSectionsAllocated = false;
    std::string mBankName;
    int32_t mBankNumber = 0;
    bool mContinue = false;
    bool mBankSaved = false;
    bool mSampleDataChanged = false;
    // Released by the removal's completion, which may run on another thread.
    std::binary_semaphore mBankRemovalGate{1};
    SampleBankBrisvane* mCurrentBank = nullptr;
    uint32_t mPcmDataOffset = 0;
    SparseSet<long long> mRowsAdded;
    SparseSet<long long> mRowsChanged;
    SparseSet<long long> mRowsRemoved;

    SoundLibrary* mSoundLibrary = nullptr;
    SampleBankManager* mBanks = nullptr;
    MultiSampleSelector mSelectMultiSample;
    int mTimeoutMilliseconds = kDefaultTimeoutMilliseconds;
    uint64_t mMaxSectionBytes = kDefaultMaxSectionBytes;
    uint64_t mAllocationBudgetBytes = kDefaultAllocationBudgetBytes;
};
} // namespace Quorvane
