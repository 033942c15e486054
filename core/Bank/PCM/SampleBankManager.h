#pragma once

#include "Bank/PCM/SampleBankFlat.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/Singleton.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Poco
{
class UUID;
}

namespace Quorvane
{
class MultiSampleBase;
class ProgressItem;
class TavuUuid;

// The registry of the known sample banks, by bank key (vendor index << 16 |
// bank number), in ascending key order. It owns the banks. A bank is deleted
// on the sub-rate thread while no performance is active, because voices may
// be reading its samples.
class SampleBankManager : public DeletedAtShutdown, public Singleton<SampleBankManager, true>
{
  public:
    using Completion = std::function<void()>;

    // The byte counts of a file name the start-up scan accepts as a bank.
    static constexpr std::size_t kBankFileNameLength = 36;

    // Public so that tests and tools may hold managers of their own.
    SampleBankManager() = default;
    ~SampleBankManager() override;

    // Every bank below the sound library's "Collections/Sample".
    bool Initialize();
    // Moves every collection folder of `from` (the folder earlier versions
    // kept in the data root) into `to`, where none of its name is yet; files
    // of a folder both hold move when `to` lacks them. Says on standard error
    // what moved and what stayed. The number of collections moved.
    static int MoveCollectionsFolder(const std::string& from, const std::string& to);
    // Walks the folder recursively; false when the walk failed (banks found
    // before the failure stay).
    bool LoadAllBankMetaData(const std::string& folder);
    // Reads and validates one bank file and adds it under its key.
    bool LoadBankFromPath(const std::string& path);
    bool LoadBank(uint16_t bankNumber, uint16_t vendorIndex);

    // The whole file in one aligned buffer, or an empty buffer when the file
    // cannot be read, is shorter than 8 bytes, lacks "TBnk" at bytes 4 to 7,
    // or (with verify) fails the verifier.
    static SampleBankBuffer OpenAndReadBank(const std::string& path, bool verify);
    // A verified bank, neither validated nor added; null when the file is not
    // a valid bank. The caller adds it with AddBank or deletes it.
    static std::unique_ptr<SampleBankFlat> OpenBankForImport(const std::string& path);

    // A bank under a used key replaces the old one, which is deleted first.
    void AddBank(uint32_t key, std::unique_ptr<SampleBankBase> bank);
    // Blocks until the bank is deleted on the sub-rate thread; the completion
    // runs there afterwards (at once on the caller for an unknown key).
    void DeleteBank(uint32_t key, const Completion& completion);

    // By bank key (byte 4, bytes 10-11) and index (bytes 12-15); the other
    // bytes take no part. Null when there is no such bank or multisample.
    MultiSampleBase* GetMultiSample(const TavuUuid& uuid) const;
    MultiSampleBase* GetMultiSample(const Poco::UUID& uuid) const;
    SampleBankBase* GetBank(uint32_t key) const;
    std::size_t GetNumBanks() const;

    // Over the banks whose collection is set to preload.
    uint64_t GetTotalPreloadSizeBytes() const;
    // Whatever the bank's preload setting; 0 without the bank.
    uint32_t GetPreloadSizeBytesForBank(const Poco::UUID& collection) const;
    int GetNumPcmFileHandles() const;
    void PreloadAllBankSampleStartCache(ProgressItem* progress);
    void OpenAllPcmFiles(ProgressItem* progress, int progressPerFile);

    static uint32_t GetBankKey(const TavuUuid& uuid);
    // Kind 1 (sample collection), index 0xFFFFFFFF.
    static TavuUuid GetCollectionUuid(uint32_t key);

  private:
    bool IsCollectionPreloaded(uint32_t key) const;

    // Read by the sound-changing threads while imports and removals change it.
    mutable std::mutex mBanksMutex;
    std::map<uint32_t, std::unique_ptr<SampleBankBase>> mBanks;
};
} // namespace Quorvane
