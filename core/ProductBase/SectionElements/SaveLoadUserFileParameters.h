#pragma once

#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "Util/QueuedWorkLifetime.h"
#include "Util/SharedThreadTimer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Poco
{
class DirectoryWatcher;
}

namespace Quorvane
{
class SoundListBase;
}

namespace Quorvane::ProductSectionElements
{
// Saves a sound list with its sounds to the USB stick as one bundle file and
// loads such a file back, publishing the stick's state, the user files on it
// and the progress as parameters. A subclass names the folders, the
// extension and the short names the user sees.
class SaveLoadUserFileParameters : public ServerObject, public Object::Listener, public SharedThreadTimer
{
  public:
    static constexpr int kMountPollMs = 100;
    static constexpr int kMountPollRetries = 50;
    static constexpr int kSaveSettleMs = 1000;

    SaveLoadUserFileParameters(const char* name, std::string productFolder, std::string productSubFolder,
                               std::string extension, std::string defaultFileName);
    ~SaveLoadUserFileParameters() override;

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    virtual void Initialize(SoundListBase& list);
    // Rebuilds the file list, the free space, the number and the name.
    virtual void ScanProductDirectory();
    // A file name (no folder) to the user's name; empty for no user file.
    virtual std::string AdjustFileNameToNameParam(const std::string& fileName) const = 0;
    // The user's name to a file name (no folder).
    virtual std::string AdjustNameParamToFileName(const std::string& name) const = 0;

    void ResetSaveProcess();
    void ResetLoadProcess();
    void ResetProcess();
    void ScanExternalDirectoryAsync();
    void ResetExternalDirWatcherAsync();
    void FinishProcess();
    void DeleteDirWatchers();
    bool IsProcessing() const;

    void ScanExternalDirectory();
    void ResetExternalDirWatcher();
    void DoSaveUserFileList();
    void DoLoadUserFileList();

    // A regular file's user name; empty for anything else.
    std::string ExtractFileName(const std::string& path) const;
    int SearchSameNameUserFile();
    void UpdateFileNumber();
    void UpdateFileName();

    void ResetCountTimerCallbacks();
    void AddCountTimerCallbacks();

    // The watchers' view; the caller holds nothing.
    std::vector<std::string> GetFileList() const;
    std::string GetStickPath() const;
    std::string GetProductDirectoryPath() const;
    bool IsWatchingExternalRoot() const;
    bool IsWatchingProductDirectory() const;

    ReadOnlyBoolParameter& GetUsbConnected() { return mUsbConnected; }
    ReadOnlyBoolParameter& GetUsbParameterUpdated() { return mUsbParameterUpdated; }
    ReadOnlyBoolParameter& GetProcessFinished() { return mProcessFinished; }
    ReadOnlyBoolParameter& GetProcessError() { return mProcessError; }
    StringParameter& GetFileName() { return mFileName; }
    BoolParameter& GetResetStatus() { return mResetStatus; }
    BoolParameter& GetTriggerSaveProcess() { return mTriggerSaveProcess; }
    ReadOnlyBoolParameter& GetShouldOverwriteFile() { return mShouldOverwriteFile; }
    ReadOnlyBoolParameter& GetUnavailable() { return mUnavailable; }
    ReadOnlyBoolParameter& GetNoSpaceAvailable() { return mNoSpaceAvailable; }
    ReadOnlyBoolParameter& GetReadOnly() { return mReadOnly; }
    BoolParameter& GetTriggerLoadProcess() { return mTriggerLoadProcess; }
    ReadOnlyBoolParameter& GetHasFiles() { return mHasFiles; }
    IntParameter& GetLocalFileNumber() { return mLocalFileNumber; }
    std::uint32_t GetFreeSpace() const { return mFreeSpace.load(std::memory_order_acquire); }

    // Whether the folder is listed as a mount point in the mount table.
    static bool IsMountPoint(const std::string& folder);
    // The kernel's read-only flag of the folder's own device: 1 read-only,
    // 0 writable, -1 unreadable.
    static int ReadReadOnlyFlag(const std::string& folder);

  protected:
    void TimerCallback() override;
    // The folder whose first sub-folder is the stick.
    virtual std::string GetExternalRootPath() const;
    // Runs the task on the engine's background task thread (here when
    // there is no engine).
    virtual void QueueBackgroundTask(std::function<void()> task);
    // After a load left the current position's performance in place.
    virtual void UpdateProductParameters();

  private:
    using Watcher = std::unique_ptr<Poco::DirectoryWatcher>;
    class WatcherTarget;

    void SetFlag(ReadOnlyBoolParameter& parameter, bool value);
    void EndTrigger(BoolParameter& trigger);
    // Under the scan lock; retired watchers go to mRetired.
    void ScanExternalDirectoryLocked();
    void UpdateProductDirectoryLocked(const std::string& path);
    void ScanProductDirectoryLocked();
    void DestroyRetiredWatchers();
    // The target file of the current name, or empty when the name would
    // leave the product folder.
    std::string TargetPathLocked() const;
    bool IsProductDirectorySafeLocked() const;
    void StartMountPoll();

    QueuedWorkLifetime mQueuedWork;
    std::atomic<int> mNameUpdateDepth{0};
    std::atomic<int> mNumberUpdateDepth{0};
    std::atomic<bool> mSaveMode{true};
    // The file list and the last file name: held only to copy them.
    mutable std::mutex mListMutex;
    std::string mLastFileName;
    std::atomic<std::uint32_t> mFreeSpace{0};

    ReadOnlyBoolParameter mUsbConnected;
    ReadOnlyBoolParameter mUsbParameterUpdated;
    ReadOnlyBoolParameter mProcessFinished;
    ReadOnlyBoolParameter mProcessError;
    StringParameter mFileName;
    BoolParameter mResetStatus;
    BoolParameter mTriggerSaveProcess;
    ReadOnlyBoolParameter mShouldOverwriteFile;
    ReadOnlyBoolParameter mUnavailable;
    ReadOnlyBoolParameter mNoSpaceAvailable;
    ReadOnlyBoolParameter mReadOnly;
    BoolParameter mTriggerLoadProcess;
    ReadOnlyBoolParameter mHasFiles;
    IntParameter mLocalFileNumber;

    SoundListBase* mSoundList = nullptr;
    // Full path to user name, in byte order of the paths.
    std::map<std::string, std::string> mFileList;
    std::string mStickPath;
    std::string mProductDirectoryPath;
    const std::string mProductFolder;
    const std::string mProductSubFolder;
    const std::string mExtension;
    const std::string mDefaultFileName;

    std::mutex mRetryMutex;
    int mRetryCount = 0;
    // The mount poll that waits for an unreadable read-only flag.
    std::atomic<bool> mPollingForFlag{false};

    // Every scan, the save and load steps that read the list and paths, and
    // the watcher replacement; never held while waiting for another thread.
    mutable std::recursive_mutex mScanMutex;
    std::unique_ptr<WatcherTarget> mWatcherTarget;
    Watcher mExternalWatcher;
    Watcher mProductWatcher;
    std::vector<Watcher> mRetired;
};
} // namespace Quorvane::ProductSectionElements
