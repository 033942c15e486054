/*
 * Holds what a sound library shares with the rest of the engine: the process-wide pointer to the
 * registered library, the table of sample collections and the listeners told of changes. Callers
 * fetch the library through the global pointer, then ask it for file paths or collections. Table
 * look-ups copy their answer out under mCollectionsMutex, so they hand out no reference into the
 * map. A Membership ties a listener to the one library it joined and lets it leave even after that
 * library has gone.
 */
#include "Object/SoundLibraryBase.h"

#include <atomic>

#include "Object/TavuUuid.h"

namespace Quorvane
{

namespace
{
// Not owned. The release store in SetEngineSoundLibrary pairs with the acquire load in
// GetEngineSoundLibrary, so a thread that sees the pointer also sees what was written to the
// library before it was registered.
std::atomic<SoundLibraryBase*> gEngineLibrary{nullptr};
} // namespace

SoundLibraryBase::~SoundLibraryBase()
{
    // The exchange overwrites its expected value on failure, so it needs a copy of this. It clears
    // the pointer only while that still names this library: one destroyed after another has
    // registered leaves the newer one in place.
    SoundLibraryBase* self = this;
    gEngineLibrary.compare_exchange_strong(self, nullptr);
}

Poco::Path SoundLibraryBase::GetLibraryRootForDataRoot(const std::string& dataRoot)
{
    Poco::Path root(dataRoot);
    // Makes the last part a directory when there is no trailing separator. Without it "/a/b" would
    // count b as a file name and give /a/Internal/b, not /a/b/Internal/.
    root.makeDirectory();
    root.pushDirectory("Internal");
    return root;
}

Poco::Path SoundLibraryBase::GetCollectionsFolderForLibraryRoot(const Poco::Path& libraryRoot)
{
    Poco::Path folder(libraryRoot);
    folder.makeDirectory();
    folder.pushDirectory("Collections");
    return folder;
}

Poco::Path SoundLibraryBase::GetFilePathForUuid(const Poco::UUID& uuid) const
{
    if (UuidUtil::IsTavuUuid(uuid))
    {
        const TavuUuid tavu(uuid);
        // Monolithic PCM goes by its collection whatever its index. Tavu UUIDs of another kind and
        // index fall through to the hash path, as foreign UUIDs do.
        if (tavu.GetIndex() == TavuUuid::CollectionIndex || tavu.GetKind() == TavuUuid::KindMonolithicPcm)
            return UuidUtil::GetFilePathForCollectionUuid(mDataFolder, tavu);
    }
    return UuidUtil::GetFilePathWithHashForUuid(mDataFolder, uuid);
}

void SoundLibraryBase::UpdateMetadata(long long row, std::set<int> columns, const Record& example)
{
    // Forwards to the virtual set overload, so a library that overrides that one handles single
    // rows too.
    RowSet rows;
    rows.AddValue(row);
    UpdateMetadata(rows, std::move(columns), example);
}

std::string SoundLibraryBase::GetFileExtension(int dataType)
{
    static const char* const extensions[] = {".sample",       ".multisample", ".multisampleset",
                                             ".program",      ".performance", ".arpeggiopattern",
                                             ".vldpianotype", ".scale"};
    // Data types count from 1 and the array from 0: type 4 takes extensions[3], ".program", while
    // 0, 9 and negative values get the fallback.
    if (dataType >= 1 && dataType <= 8)
        return extensions[dataType - 1];
    return ".quorvane";
}

bool SoundLibraryBase::GetCollectionName(const Poco::UUID& collection, std::string& name) const
{
    std::lock_guard lock(mCollectionsMutex);
    auto it = mCollections.find(collection);
    if (it == mCollections.end())
        return false;
    name = it->second.name;
    return true;
}

std::uint64_t SoundLibraryBase::GetCollectionStorageSizeBytes(const Poco::UUID& collection) const
{
    std::lock_guard lock(mCollectionsMutex);
    auto it = mCollections.find(collection);
    // An unknown collection and a known one of size 0 give the same answer; GetCollectionInfo
    // tells them apart.
    return it == mCollections.end() ? 0 : it->second.storageSizeBytes;
}

std::int64_t SoundLibraryBase::GetCollectionRamSizeBytes(const Poco::UUID& collection) const
{
    std::lock_guard lock(mCollectionsMutex);
    auto it = mCollections.find(collection);
    return it == mCollections.end() ? 0 : it->second.ramSizeBytes;
}

void SoundLibraryBase::GetCollectionUuids(std::set<Poco::UUID>& uuids) const
{
    std::lock_guard lock(mCollectionsMutex);
    // Adds to the caller's set without clearing it first.
    for (const auto& entry : mCollections)
        uuids.insert(entry.first);
}

bool SoundLibraryBase::GetCollectionInfo(const Poco::UUID& collection, SampleCollectionInfo& info) const
{
    std::lock_guard lock(mCollectionsMutex);
    auto it = mCollections.find(collection);
    if (it == mCollections.end())
        return false;
    info = it->second;
    return true;
}

std::map<Poco::UUID, SoundLibraryBase::SampleCollectionInfo> SoundLibraryBase::GetAllCollectionInfo() const
{
    std::lock_guard lock(mCollectionsMutex);
    // The copy is made before the lock is released, so the caller can walk a consistent snapshot
    // without the mutex.
    return mCollections;
}

bool SoundLibraryBase::GetCollectionPreload(const Poco::UUID& collection) const
{
    std::lock_guard lock(mCollectionsMutex);
    auto it = mCollections.find(collection);
    return it != mCollections.end() && it->second.preload;
}

void SoundLibraryBase::SetCollectionPreload(const Poco::UUID& collection, bool preload)
{
    {
        // The lock ends with this block. The mutex is not recursive, so a listener calling
        // GetCollectionPreload from the notice would deadlock if it were still held.
        std::lock_guard lock(mCollectionsMutex);
        auto it = mCollections.find(collection);
        if (it == mCollections.end() || it->second.preload == preload)
            return;
        it->second.preload = preload;
    }
    NotifyCollectionPreloadChanged(collection, preload);
}

void SoundLibraryBase::NotifySoundAdded(int64_t rowId)
{
    RowSet rows;
    rows.AddValue(rowId);
    NotifySoundAdded(rows);
}

void SoundLibraryBase::NotifySoundChanged(int64_t rowId)
{
    RowSet rows;
    rows.AddValue(rowId);
    NotifySoundChanged(rows);
}

void SoundLibraryBase::NotifySoundAdded(const RowSet& rows)
{
    mListeners.Notify(
        [this, &rows](Listener* listener)
        {
            const RowSet copy(rows);
            listener->SoundLibrarySoundAdded(this, copy);
        });
}

void SoundLibraryBase::NotifySoundRemoved(const RowSet& rows)
{
    mListeners.Notify(
        [this, &rows](Listener* listener)
        {
            const RowSet copy(rows);
            listener->SoundLibrarySoundRemoved(this, copy);
        });
}

void SoundLibraryBase::NotifySoundChanged(const RowSet& rows)
{
    mListeners.Notify(
        [this, &rows](Listener* listener)
        {
            const RowSet copy(rows);
            listener->SoundLibrarySoundChanged(this, copy);
        });
}

void SoundLibraryBase::NotifyCollectionAdded(const CollectionNames& collections)
{
    mListeners.Notify(
        [this, &collections](Listener* listener)
        {
            const CollectionNames copy(collections);
            listener->SoundLibraryCollectionAdded(this, copy);
        });
}

void SoundLibraryBase::NotifyCollectionRemoved(const CollectionNames& collections)
{
    mListeners.Notify(
        [this, &collections](Listener* listener)
        {
            const CollectionNames copy(collections);
            listener->SoundLibraryCollectionRemoved(this, copy);
        });
}

void SoundLibraryBase::NotifyCollectionPreloadChanged(const Poco::UUID& collection, bool preload)
{
    mListeners.Notify([this, collection, preload](Listener* listener)
                      { listener->SoundLibraryCollectionPreloadChanged(this, collection, preload); });
}

void SoundLibraryBase::Membership::Join(SoundLibraryBase* library, Listener* listener)
{
    // mLibrary is reset by leaving, not by the library's end, so a membership must leave before it
    // can join again.
    if (library == nullptr || mLibrary != nullptr)
        return;
    // Both fields are set before the listener is added, because a notice may come from another
    // thread as soon as it is in the list.
    mLibrary = library;
    mLibraryAlive = library->mAlive;
    library->AddListener(listener);
}

void SoundLibraryBase::Membership::LeaveAndWait(Listener* listener)
{
    if (SoundLibraryBase* library = GetLibrary())
        library->RemoveListenerAndWait(listener);
    mLibrary = nullptr;
}

void SoundLibraryBase::Membership::Leave(Listener* listener)
{
    if (SoundLibraryBase* library = GetLibrary())
        library->RemoveListener(listener);
    mLibrary = nullptr;
}

SoundLibraryBase* SoundLibraryBase::Membership::GetLibrary() const
{
    return mLibraryAlive.expired() ? nullptr : mLibrary;
}

SoundLibraryBase* SoundLibraryBase::GetEngineSoundLibrary()
{
    return gEngineLibrary.load(std::memory_order_acquire);
}

SoundLibraryBase* SoundLibraryBase::GetEngineSoundLibraryWithDatabase()
{
    // Loaded once, so the library that was checked is the one returned even if another registers
    // in between.
    SoundLibraryBase* library = GetEngineSoundLibrary();
    return library != nullptr && library->GetSoundDatabase() != nullptr ? library : nullptr;
}

void SoundLibraryBase::SetEngineSoundLibrary(SoundLibraryBase* library)
{
    gEngineLibrary.store(library, std::memory_order_release);
}

} // namespace Quorvane
