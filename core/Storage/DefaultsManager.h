#pragma once

#include "Util/DeletedAtShutdown.h"
#include "Util/Singleton.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Quorvane
{

class StorableObjectBase;

// Every defaults file held whole in memory, keyed by storage type name. User
// files (Defaults/User) hide factory files (Defaults/Factory) of the same type.
class DefaultsManager : public DeletedAtShutdown, public Singleton<DefaultsManager, true>
{
  public:
    using Buffer = std::shared_ptr<const std::string>;

    static constexpr const char* kDefaultsFolder = "Defaults";
    static constexpr const char* kUserFolder = "User";
    static constexpr const char* kFactoryFolder = "Factory";
    static constexpr const char* kExtension = "defaults";

    DefaultsManager() = default;
    ~DefaultsManager() override;

    // The data root of the engine's file system, set before the files are read.
    void SetDataRoot(const std::string& dataRoot);
    std::string GetDataRoot() const;
    std::string GetUserFolder() const;
    std::string GetFactoryFolder() const;

    // The user folder, then the factory folder; always true.
    bool ReadDefaultsFiles();
    // Registers every defaults file of the tree whose type has no entry yet;
    // false when the walk failed (for example a missing folder).
    bool ReadDefaultsFilesInFolder(const std::string& folder);
    // Makes the whole file the entry of the type, replacing an existing one.
    bool LoadDefaultsFromFilePath(const std::string& typeName, const std::string& path);
    // The buffer stays valid for its holder even when the entry is replaced.
    bool GetDefaultsBufferForType(const std::string& typeName, Buffer* buffer) const;

    // The object-side operations of defaults.
    bool HasDefaultSettings(const StorableObjectBase& object) const;
    bool WriteAsDefaults(const StorableObjectBase& object);
    bool RecallDefaultSettings(StorableObjectBase& object) const;

  private:
    bool WalkFolder(const std::string& folder, int depth);

    mutable std::mutex mMutex;
    std::string mDataRoot;
    std::map<std::string, Buffer> mDefaults;
};

} // namespace Quorvane
