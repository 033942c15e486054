#pragma once

#include <cstdint>

#include <Poco/Path.h>
#include <Poco/UUID.h>

#include "Util/ListenerList.h"
#include "Util/SparseSet.h"

namespace Quorvane
{

class SoundDatabase;

// What the object tree uses of the sound library: its database, where a
// sound's object file lies, and the notices of changed sounds. The library
// itself derives from this and registers as the engine's library.
class SoundLibraryBase
{
  public:
    using RowSet = SparseSet<long long>;

    class Listener
    {
      public:
        virtual ~Listener() = default;
        virtual void SoundLibraryCollectionAdded(SoundLibraryBase* /*library*/,
                                                 const Poco::UUID& /*collection*/)
        {
        }
        virtual void SoundLibraryCollectionRemoved(SoundLibraryBase* /*library*/,
                                                   const Poco::UUID& /*collection*/)
        {
        }
        virtual void SoundLibrarySoundAdded(SoundLibraryBase* /*library*/, const RowSet& /*rows*/) {}
        virtual void SoundLibrarySoundRemoved(SoundLibraryBase* /*library*/, const RowSet& /*rows*/) {}
        virtual void SoundLibrarySoundChanged(SoundLibraryBase* /*library*/, const RowSet& /*rows*/) {}
        virtual void SoundLibraryCollectionPreloadChanged(SoundLibraryBase* /*library*/,
                                                          const Poco::UUID& /*collection*/, bool /*preload*/)
        {
        }
    };

    // dataFolder holds the sounds' object files.
    explicit SoundLibraryBase(Poco::Path dataFolder) : mDataFolder(std::move(dataFolder)) {}
    virtual ~SoundLibraryBase();
    SoundLibraryBase(const SoundLibraryBase&) = delete;
    SoundLibraryBase& operator=(const SoundLibraryBase&) = delete;

    virtual SoundDatabase* GetSoundDatabase() const = 0;
    // Makes written files reach the storage medium.
    virtual void Synchronize() = 0;

    // A collection or collection member in its collection file, any other
    // UUID under its hash folder.
    virtual Poco::Path GetFilePathForUuid(const Poco::UUID& uuid) const;
    const Poco::Path& GetDataFolder() const { return mDataFolder; }

    // Whether the collection's start caches are loaded whole at start-up;
    // false for a collection the library does not know.
    virtual bool GetCollectionPreload(const Poco::UUID& /*collection*/) const { return false; }

    void AddListener(Listener* listener) { mListeners.Add(listener); }
    void RemoveListener(Listener* listener) { mListeners.Remove(listener); }
    bool HasListener(Listener* listener) const { return mListeners.Contains(listener); }

    void NotifySoundAdded(int64_t rowId);
    void NotifySoundChanged(int64_t rowId);

    // The engine's library; null until one registers.
    static SoundLibraryBase* GetEngineSoundLibrary();
    static void SetEngineSoundLibrary(SoundLibraryBase* library);

  private:
    Poco::Path mDataFolder;
    mutable ListenerList<Listener> mListeners;
};

} // namespace Quorvane
