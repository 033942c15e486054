/*
 * Finds flat sample bank files on disk, checks them and keeps the resulting banks in a map looked
 * up by a 32-bit key. A load goes from a path through a whole-file read into an aligned buffer,
 * then to a bank view over that buffer, then through two checks before the bank enters the map.
 * One non-recursive mutex guards the map, so a method holding it must not call another that takes
 * it. Lookups hand out raw pointers that outlive the lock; removal therefore unlists a bank first,
 * then stops the sounds, and frees it last.
 */
#include "Bank/PCM/SampleBankManager.h"

#include "Engine/SstManager.h"
#include "Object/ProgressItem.h"
#include "Object/SoundLibraryBase.h"
#include "Object/SubRateTasks.h"
#include "Object/TavuUuid.h"
#include "Util/TimeUtil.h"

#include <Poco/Path.h>

#include <boost/function.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace Quorvane
{
namespace
{
// Owns one file descriptor so that each early return of OpenAndReadBank closes it. Copying is
// deleted because two owners would close the same number twice; the negative result of a failed
// open may be held and is not closed.
class ScopedFd
{
  public:
    explicit ScopedFd(int fd) : mFd(fd) {}
    ~ScopedFd()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int Get() const { return mFd; }

  private:
    int mFd;
};

// A single read may deliver fewer bytes than asked, so the loop goes on from done until size is
// reached. An interrupted call is repeated; another error, or the end of the file before size
// bytes, gives false with data partly filled.
bool ReadFully(int fd, uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t got = ::read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}
} // namespace

SampleBankBuffer SampleBankManager::OpenAndReadBank(const std::string& path, bool verify)
{
    ScopedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return SampleBankBuffer();
    struct stat st = {};
    if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 8)
        return SampleBankBuffer();
    // Eight bytes are enough for the identifier test, so a file of another kind is turned away
    // before a buffer of its full size is allocated.
    uint8_t head[8];
    if (!ReadFully(file.Get(), head, sizeof head) || !SampleBankFlat::HasBankIdentifier(head, sizeof head))
        return SampleBankBuffer();
    // The head read left the position at byte 8. Without the rewind the buffer would start there
    // and the read would run out 8 bytes early.
    if (::lseek(file.Get(), 0, SEEK_SET) != 0)
        return SampleBankBuffer();
    const auto size = static_cast<std::size_t>(st.st_size);
    SampleBankBuffer buffer(size);
    if (buffer.IsEmpty() || !ReadFully(file.Get(), buffer.GetData(), size))
        return SampleBankBuffer();
    // The file may change between the two reads, so the identifier is tested again on the bytes
    // that are kept.
    if (!SampleBankFlat::HasBankIdentifier(buffer.GetData(), size))
        return SampleBankBuffer();
    if (verify)
    {
        if (!SampleBankFlat::VerifyBuffer(buffer.GetData(), size))
            return SampleBankBuffer();
        // The mark tells SampleBankFlat's constructor that the structure is checked; a buffer
        // returned without it is verified there instead.
        buffer.SetVerified(true);
    }
    return buffer;
}

// --- Registry --------------------------------------------------------------------------

SampleBankManager::~SampleBankManager()
{
    // Clearing the map deletes the banks with no performance stopped first, unlike DeleteBank, so
    // voices must have ended by now.
    std::lock_guard<std::mutex> lock(mBanksMutex);
    mBanks.clear();
}

// Vendor 2 with collection 5 gives 2 << 16 | 5 = 0x00020005. The vendor is made unsigned before
// the shift, so a high vendor bit cannot overflow a signed int.
uint32_t SampleBankManager::GetBankKey(const TavuUuid& uuid)
{
    return static_cast<uint32_t>(uuid.GetVendorCode()) << 16 | uuid.GetCollectionId();
}

// The inverse of GetBankKey: key 0x00020005 splits into vendor 2 and collection 5. The index is
// fixed to the collection's own, so the result names the whole bank and not one multisample in it.
TavuUuid SampleBankManager::GetCollectionUuid(uint32_t key)
{
    return TavuUuid(static_cast<int>(key >> 16), TavuUuid::KindSample, static_cast<uint16_t>(key & 0xFFFF),
                    TavuUuid::CollectionIndex);
}

bool SampleBankManager::Initialize()
{
    ScopedElapsedTimer timer("SampleBankManager::Initialize");
    Poco::Path folder = SampleBankBase::GetCollectionsFolder();
    // Messages about a bank name it so that it can be found from anywhere.
    folder.makeAbsolute();
    folder.pushDirectory(TavuUuid::GetCollectionTypeName(TavuUuid::KindSample));
    return LoadAllBankMetaData(folder.toString(Poco::Path::PATH_UNIX));
}

namespace
{
// A flat bank file is named by its collection UUID: kind 1, index 0xFFFFFFFF.
bool IsBankFileName(const std::string& name)
{
    constexpr std::string_view kKind = "0001-";
    constexpr std::string_view kIndex = "ffffffff";
    // In the 36-character text form the fourth group starts at character 19 and the index fills
    // the last 8, characters 28 to 35. The comparison is case-sensitive: a name ending in FFFFFFFF
    // is passed over.
    return name.size() == SampleBankManager::kBankFileNameLength &&
           name.compare(19, kKind.size(), kKind) == 0 &&
           name.compare(name.size() - kIndex.size(), kIndex.size(), kIndex) == 0;
}
} // namespace

// A bank that LoadBankFromPath refuses is skipped and does not change the result, which reports
// only the walk itself. On an error increment turns the iterator into the end iterator, so the
// loop stops and the final return gives false.
bool SampleBankManager::LoadAllBankMetaData(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error);
    if (error)
        return false;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error))
    {
        if (error)
            return false;
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        if (IsBankFileName(it->path().filename().string()))
            LoadBankFromPath(it->path().string());
    }
    return !error;
}

int SampleBankManager::MoveCollectionsFolder(const std::string& from, const std::string& to)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // When `to` does not exist yet, equivalent returns false and may set error; symlink_status
    // then overwrites it, so the move still goes ahead. A `from` that is missing or is itself a
    // link moves nothing.
    if (from.empty() || to.empty() || fs::equivalent(from, to, error) ||
        fs::symlink_status(from, error).type() != fs::file_type::directory)
        return 0;
    int moved = 0;
    const auto isFolder = [](const fs::path& path)
    {
        std::error_code statusError;
        return fs::symlink_status(path, statusError).type() == fs::file_type::directory;
    };
    // Collections/<type>/<VV-BBBB>/<files>: links are never followed.
    for (fs::directory_iterator type(from, error), end; !error && type != end; type.increment(error))
    {
        if (!isFolder(type->path()))
            continue;
        const fs::path targetType = fs::path(to) / type->path().filename();
        std::error_code innerError;
        for (fs::directory_iterator collection(type->path(), innerError); !innerError && collection != end;
             collection.increment(innerError))
        {
            if (!isFolder(collection->path()))
                continue;
            const fs::path target = targetType / collection->path().filename();
            std::error_code moveError;
            // Only the parent is created. The target itself must stay absent here, since its
            // absence is what lets the whole folder move with one rename.
            fs::create_directories(targetType, moveError);
            if (!fs::exists(target, moveError))
            {
                fs::rename(collection->path(), target, moveError);
                if (moveError)
                    std::fprintf(stderr, "Sample collections: cannot move %s to %s: %s\n",
                                 collection->path().c_str(), target.c_str(), moveError.message().c_str());
                else
                    ++moved;
                continue;
            }
            // Both places hold this collection, so it is merged file by file. If the source has a
            // and b and the target has a, b moves, a stays and kept is 1; the collection is then
            // reported and not counted as moved. A failed rename also counts as kept.
            int kept = 0;
            for (fs::directory_iterator file(collection->path(), moveError); !moveError && file != end;
                 file.increment(moveError))
            {
                std::error_code fileError;
                const fs::path destination = target / file->path().filename();
                if (fs::exists(destination, fileError))
                    ++kept;
                else
                    fs::rename(file->path(), destination, fileError);
                if (fileError)
                    ++kept;
            }
            if (kept > 0)
                std::fprintf(stderr, "Sample collections: %d file(s) of %s stay there; %s holds newer ones\n",
                             kept, collection->path().c_str(), target.c_str());
            else
                ++moved;
            // remove takes only an empty folder, so one that still has kept files stays with them.
            // The same holds for the type folder and for `from` below.
            fs::remove(collection->path(), moveError);
        }
        fs::remove(type->path(), innerError);
    }
    fs::remove(from, error);
    if (moved > 0)
        std::fprintf(stderr, "Sample collections: moved %d from %s to %s\n", moved, from.c_str(), to.c_str());
    return moved;
}

bool SampleBankManager::LoadBankFromPath(const std::string& path)
{
    SampleBankBuffer buffer = OpenAndReadBank(path, false);
    if (buffer.IsEmpty())
    {
        std::fprintf(stderr, "Sample bank %s: not a sample bank file; skipped\n", path.c_str());
        return false;
    }
    auto bank = std::make_unique<SampleBankFlat>(std::move(buffer));
    // Asked before ValidateBank, which also refuses a bank with absent data files, so that the
    // message can say what is wrong with the files.
    if (const std::string fault = bank->FindFileMismatch(); !fault.empty())
    {
        std::fprintf(stderr, "Sample bank %s: %s; skipped\n", path.c_str(), fault.c_str());
        return false;
    }
    if (!bank->ValidateBank())
    {
        std::fprintf(stderr, "Sample bank %s: its tables do not hold together; skipped\n", path.c_str());
        return false;
    }
    // The key comes from the bank's own contents and not from the file name, so a renamed file
    // still registers under the numbers stored in it.
    const uint32_t key = static_cast<uint32_t>(bank->GetVendorIndex()) << 16 | bank->GetBankNumber();
    AddBank(key, std::move(bank));
    return true;
}

// The engine's sound library decides the path when there is one; otherwise it is built from the
// collections folder and the collection UUID. False covers an absent file as well as a refused
// one.
bool SampleBankManager::LoadBank(uint16_t bankNumber, uint16_t vendorIndex)
{
    const TavuUuid collection = GetCollectionUuid(static_cast<uint32_t>(vendorIndex) << 16 | bankNumber);
    Poco::Path path;
    if (const SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibrary())
    {
        path = library->GetFilePathForUuid(collection.ToPocoUuid());
    }
    else
    {
        path = UuidUtil::GetFolderPathForCollectionUuid(SampleBankBase::GetCollectionsFolder(), collection);
        path.makeDirectory();
        path.setFileName(collection.toString());
    }
    return LoadBankFromPath(path.toString(Poco::Path::PATH_UNIX));
}

std::unique_ptr<SampleBankFlat> SampleBankManager::OpenBankForImport(const std::string& path)
{
    // Verification is asked for here, so a file with a broken structure gives null and not the
    // empty bank that the constructor would make of it.
    SampleBankBuffer buffer = OpenAndReadBank(path, true);
    if (buffer.IsEmpty())
        return nullptr;
    return std::make_unique<SampleBankFlat>(std::move(buffer));
}

void SampleBankManager::AddBank(uint32_t key, std::unique_ptr<SampleBankBase> bank)
{
    if (bank == nullptr)
        return;
    // DeleteBank takes the mutex itself, so this runs before the lock below. The old bank is gone
    // before the new one is listed, and a lookup in between finds null.
    if (GetBank(key) != nullptr)
        DeleteBank(key, Completion());
    std::lock_guard<std::mutex> lock(mBanksMutex);
    mBanks[key] = std::move(bank);
}

namespace
{
void NoBankTask() {}
} // namespace

// The completion runs on the calling thread, whether or not the key was known and whether or not
// the bank could be freed.
void SampleBankManager::DeleteBank(uint32_t key, const Completion& completion)
{
    SampleBankBase* bank = nullptr;
    {
        std::lock_guard<std::mutex> lock(mBanksMutex);
        auto it = mBanks.find(key);
        if (it != mBanks.end())
        {
            // Ownership leaves the map under the lock, but the bank lives on. The lock ends with
            // this block, so lookups during the wait below are not held up and no longer find the
            // bank.
            bank = it->second.release();
            mBanks.erase(it);
        }
    }
    if (bank == nullptr)
    {
        if (completion)
            completion();
        return;
    }
    // No voice may read the bank once it is out of the list: both sounding
    // performances are stopped and started again on the thread that runs
    // them, and the bank is freed here after that, so the slice frees and
    // copies nothing for it (the task's closure fits inline), nor makes
    // what the restart builds.
    SstManager::PrepareReactivation();
    // The captureless lambda returns once both performances have been stopped and started again. A
    // false result means it did not run, and the bank is then left allocated on purpose.
    const bool stopped = SubRateTasks::PushTaskAndWait(
        []
        {
            if (SstManager* sounds = SstManager::GetInstance())
                sounds->DeactivatePerformanceRunTaskAndReactivate(&NoBankTask, &NoBankTask, true);
        });
    // Not run (the engine is ending): a voice may still read it.
    if (stopped)
        delete bank;
    if (completion)
        completion();
}

// The pointer is used after the lock is released, and it dangles once DeleteBank has freed the
// bank. A caller must not keep it across a removal.
SampleBankBase* SampleBankManager::GetBank(uint32_t key) const
{
    std::lock_guard<std::mutex> lock(mBanksMutex);
    auto it = mBanks.find(key);
    return it != mBanks.end() ? it->second.get() : nullptr;
}

std::size_t SampleBankManager::GetNumBanks() const
{
    std::lock_guard<std::mutex> lock(mBanksMutex);
    return mBanks.size();
}

MultiSampleBase* SampleBankManager::GetMultiSample(const TavuUuid& uuid) const
{
    const SampleBankBase* bank = GetBank(GetBankKey(uuid));
    return bank != nullptr ? bank->GetMultiSample(uuid.GetIndex()) : nullptr;
}

MultiSampleBase* SampleBankManager::GetMultiSample(const Poco::UUID& uuid) const
{
    return GetMultiSample(TavuUuid(uuid));
}

// Takes no lock on the map, which lets the loops below call it while they hold mBanksMutex.
// Without an engine library no collection counts as preloaded.
bool SampleBankManager::IsCollectionPreloaded(uint32_t key) const
{
    const SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibrary();
    return library != nullptr && library->GetCollectionPreload(GetCollectionUuid(key).ToPocoUuid());
}

uint64_t SampleBankManager::GetTotalPreloadSizeBytes() const
{
    std::lock_guard<std::mutex> lock(mBanksMutex);
    // The sum is 64-bit because each bank reports up to 32 bits: two banks of 3,000,000,000 bytes
    // would already wrap a 32-bit total.
    uint64_t total = 0;
    for (const auto& [key, bank] : mBanks)
    {
        if (IsCollectionPreloaded(key))
            total += bank->GetPreloadSampleCacheSizeBytes();
    }
    return total;
}

uint32_t SampleBankManager::GetPreloadSizeBytesForBank(const Poco::UUID& collection) const
{
    // GetBank locks for itself, so no lock is taken here. The preload setting is not consulted,
    // which gives the size a bank would need if it were switched on.
    const SampleBankBase* bank = GetBank(GetBankKey(TavuUuid(collection)));
    return bank != nullptr ? bank->GetPreloadSampleCacheSizeBytes() : 0;
}

int SampleBankManager::GetNumPcmFileHandles() const
{
    std::lock_guard<std::mutex> lock(mBanksMutex);
    int count = 0;
    for (const auto& entry : mBanks)
        count += entry.second->GetNumPcmFileHandles();
    return count;
}

// The two start-up loads run before sounds do; the map lock keeps a removal
// from deleting a bank under them.
void SampleBankManager::PreloadAllBankSampleStartCache(ProgressItem* progress)
{
    ScopedElapsedTimer timer("SampleBankManager::PreloadAllBankSampleStartCache");
    std::lock_guard<std::mutex> lock(mBanksMutex);
    for (const auto& [key, bank] : mBanks)
    {
        if (IsCollectionPreloaded(key))
            bank->PreloadSampleCache(progress);
    }
}

void SampleBankManager::OpenAllPcmFiles(ProgressItem* progress, int progressPerFile)
{
    ScopedElapsedTimer timer("SampleBankManager::OpenAllPcmFiles");
    // Held while the files are opened, so lookups from other threads wait until the loop ends.
    std::lock_guard<std::mutex> lock(mBanksMutex);
    for (const auto& entry : mBanks)
    {
        SampleBankBase& bank = *entry.second;
        for (int i = 0; i < bank.GetNumPcmFileHandles(); ++i)
        {
            bank.OpenPcmFile(i);
            // Progress advances for each handle tried, whether or not the file opened, so the
            // total to expect is GetNumPcmFileHandles times progressPerFile.
            if (progress != nullptr)
                progress->IncrementCurrentProgressValue(progressPerFile);
        }
    }
}
} // namespace Quorvane
