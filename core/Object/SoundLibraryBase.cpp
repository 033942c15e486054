#include "Object/SoundLibraryBase.h"

#include <atomic>

#include "Object/TavuUuid.h"

namespace Quorvane
{

namespace
{
std::atomic<SoundLibraryBase*> gEngineLibrary{nullptr};
} // namespace

SoundLibraryBase::~SoundLibraryBase()
{
    SoundLibraryBase* self = this;
    gEngineLibrary.compare_exchange_strong(self, nullptr);
}

Poco::Path SoundLibraryBase::GetFilePathForUuid(const Poco::UUID& uuid) const
{
    if (UuidUtil::IsTavuUuid(uuid))
    {
        const TavuUuid tavu(uuid);
        if (tavu.GetIndex() == TavuUuid::CollectionIndex || tavu.GetKind() == TavuUuid::KindMonolithicPcm)
            return UuidUtil::GetFilePathForCollectionUuid(mDataFolder, tavu);
    }
    return UuidUtil::GetFilePathWithHashForUuid(mDataFolder, uuid);
}

void SoundLibraryBase::NotifySoundAdded(int64_t rowId)
{
    RowSet rows;
    rows.AddValue(rowId);
    mListeners.Notify([this, &rows](Listener* listener) { listener->SoundLibrarySoundAdded(this, rows); });
}

void SoundLibraryBase::NotifySoundChanged(int64_t rowId)
{
    RowSet rows;
    rows.AddValue(rowId);
    mListeners.Notify([this, &rows](Listener* listener) { listener->SoundLibrarySoundChanged(this, rows); });
}

SoundLibraryBase* SoundLibraryBase::GetEngineSoundLibrary()
{
    return gEngineLibrary.load(std::memory_order_acquire);
}

void SoundLibraryBase::SetEngineSoundLibrary(SoundLibraryBase* library)
{
    gEngineLibrary.store(library, std::memory_order_release);
}

} // namespace Quorvane
