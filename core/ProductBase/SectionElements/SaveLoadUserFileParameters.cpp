/*
 * Saves a sound list to a bundle file on a removable stick and loads it back, while parameters
 * tell a panel the state of the stick, the files on it and the outcome. A scan takes the first
 * real folder under the external root, waits by timer until it is mounted and its read-only state
 * is known, then lists the product folder. Directory watchers repeat the scans when entries come
 * or go. Work arrives from the task queue, the timer, the watchers and parameter changes, so the
 * scan lock guards paths and watchers and the list lock guards the file list and last name. Where
 * both are needed, the scan lock comes first.
 */
#include "ProductBase/SectionElements/SaveLoadUserFileParameters.h"

#include "API/ObjectServer/QDMServer.h"
#include "Bank/PerformanceSelect.h"
#include "Database/SoundLibrary.h"
#include "Engine/Engine.h"
#include "Object/SoundList.h"
#include "Parameter/ParameterDescriptor.h"
#include "ProductBase/ProductBase.h"
#include "SystemServices/FileSystem.h"
#include "Util/PlatformRoot.h"

#include <Poco/Delegate.h>
#include <Poco/DirectoryWatcher.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

namespace Quorvane::ProductSectionElements
{
namespace
{
namespace fs = std::filesystem;

// "File Number": 0 .. (number of listed files - 1), set by every scan.
class UserFileNumberDescriptor : public BasicParameterDescriptor
{
  public:
    // The range starts out empty, with a maximum below its minimum, until a scan has counted the
    // files.
    UserFileNumberDescriptor() : BasicParameterDescriptor("File Number", 0, -1, nullptr) {}
    void SetNumberOfFiles(int count)
    {
        SetRange(0, count - 1);
        NotifyDescriptorChanged();
    }
    void ClipValue(ParameterValue& value) const override
    {
        // An empty list still gives 0, never a negative number.
        const int clipped = std::max(0, std::min(value.ToInt32(), GetMaxValue()));
        value.SetInt32(clipped);
    }
};

UserFileNumberDescriptor& UserFileNumber()
{
    // This one descriptor serves every object of the class in the process, so the range follows
    // the latest scan of any of them. UpdateFileName therefore checks a number against its own
    // list too.
    static UserFileNumberDescriptor descriptor;
    return descriptor;
}

const ParameterDescriptor* UserFileOnOff()
{
    return &BoolParameterDescriptor::NonModulatableInstance;
}

bool UserFileEqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  // std::tolower is undefined for negative values
                                                  // other than EOF, which a plain char above 0x7F can
                                                  // be, hence the casts.
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

// A user name the panel can show and the stick can hold: at most 32 bytes of
// well-formed UTF-8 without control characters.
constexpr std::size_t kUserFileMaxNameBytes = 32;

// Decodes one character per pass and checks the decoded value as well as the byte pattern. C3 A4
// gives 0xE4 and passes. An empty name passes too, so TargetPathLocked tests for that itself.
bool UserFileNameIsWellFormed(const std::string& name)
{
    if (name.size() > kUserFileMaxNameBytes)
        return false;
    for (std::size_t i = 0; i < name.size();)
    {
        const auto lead = static_cast<unsigned char>(name[i]);
        if (lead < 0x20 || lead == 0x7F)
            return false;
        std::size_t length = 1;
        unsigned minimum = 0;
        unsigned code = lead;
        if (lead >= 0x80)
        {
            if (lead >= 0xC2 && lead <= 0xDF)
                length = 2, minimum = 0x80, code = lead & 0x1F;
            else if (lead >= 0xE0 && lead <= 0xEF)
                length = 3, minimum = 0x800, code = lead & 0x0F;
            else if (lead >= 0xF0 && lead <= 0xF4)
                length = 4, minimum = 0x10000, code = lead & 0x07;
            else
                return false;
            // i is below the size here, so the subtraction cannot wrap. A character cut off at the
            // end of the name is refused before its missing bytes are read.
            if (length > name.size() - i)
                return false;
            for (std::size_t k = 1; k < length; ++k)
            {
                const auto next = static_cast<unsigned char>(name[i + k]);
                if ((next & 0xC0) != 0x80)
                    return false;
                code = (code << 6) | (next & 0x3F);
            }
            // The minimum catches characters written with more bytes than they need: E0 80 AF
            // decodes to 0x2F, below the 0x800 of a three-byte form. Surrogate halves and values
            // beyond the end of Unicode are refused as well.
            if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;
        }
        i += length;
    }
    return true;
}

// The mount table escapes blanks, tabs, newlines and backslashes as octal.
std::string UserFileUnescapeMountField(const std::string& field)
{
    // A mount point written as /media/MY\040STICK comes out as "/media/MY STICK". A backslash
    // without three octal digits after it is kept as it is.
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] == '\\' && i + 3 < field.size())
        {
            const std::string digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; }))
            {
                out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::string UserFileNormalised(const std::string& path)
{
    // Brings two spellings of a path to the same text for comparison, so /media/./usb/ and
    // /media/usb are equal. It works on the text alone and does not follow links.
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error)
        return path;
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// A real folder, not a link to one.
bool UserFileIsRealFolder(const fs::path& path)
{
    // symlink_status looks at the entry itself. A missing path or a failed query reports some
    // other type, so the answer is false and nothing is thrown.
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

} // namespace

// Hands the watchers' events on; events may still come while a watcher stops.
class SaveLoadUserFileParameters::WatcherTarget
{
  public:
    explicit WatcherTarget(SaveLoadUserFileParameters& owner) : mOwner(owner) {}
    // This runs on the external watcher's thread. The scan it starts may retire and destroy the
    // product watcher, but leaves the external one alone, so the thread does not end up waiting
    // for itself.
    void ExternalChanged(const void*, const Poco::DirectoryWatcher::DirectoryEvent&)
    {
        mOwner.ScanExternalDirectory();
    }
    void ProductChanged(const void*, const Poco::DirectoryWatcher::DirectoryEvent&)
    {
        mOwner.ScanProductDirectory();
    }

  private:
    SaveLoadUserFileParameters& mOwner;
};

SaveLoadUserFileParameters::SaveLoadUserFileParameters(const char* name, std::string productFolder,
                                                       std::string productSubFolder, std::string extension,
                                                       std::string defaultFileName)
    : ServerObject(name), mLastFileName(defaultFileName), mProductFolder(std::move(productFolder)),
      mProductSubFolder(std::move(productSubFolder)), mExtension(std::move(extension)),
      mDefaultFileName(std::move(defaultFileName)), mWatcherTarget(std::make_unique<WatcherTarget>(*this))
{
    // The first four flags start as the scan leaves them when it finds no stick, so the panel does
    // not see a usable one before the first scan.
    RegisterParameter(mUsbConnected, "USB Connected", UserFileOnOff(), ParameterValue(0), Disabled);
    RegisterParameter(mUnavailable, "Unavailable", UserFileOnOff(), ParameterValue(1), Disabled);
    RegisterParameter(mReadOnly, "Read Only", UserFileOnOff(), ParameterValue(1), Disabled);
    RegisterParameter(mNoSpaceAvailable, "No Space Available", UserFileOnOff(), ParameterValue(1), Disabled);
    RegisterParameter(mUsbParameterUpdated, "USB Parameter Updated", UserFileOnOff(), ParameterValue(0),
                      Disabled);
    RegisterParameter(mProcessError, "Process Error", UserFileOnOff(), ParameterValue(0), Disabled);
    RegisterParameter(mProcessFinished, "Process Finished", UserFileOnOff(), ParameterValue(0), Disabled);
    RegisterParameter(mFileName, "File Name", &NameStringParameterDescriptor::Instance,
                      ParameterValue(mDefaultFileName), Enabled);
    RegisterParameter(mResetStatus, "Reset Status", UserFileOnOff(), ParameterValue(0), Enabled);
    RegisterParameter(mShouldOverwriteFile, "Should Overwrite File", UserFileOnOff(), ParameterValue(0),
                      Disabled);
    // Both triggers start disabled and are enabled by EndTrigger, which ResetProcess calls for the
    // first time when a save or load is prepared.
    RegisterParameter(mTriggerSaveProcess, "Trigger Save Process", UserFileOnOff(), ParameterValue(0),
                      Disabled);
    RegisterParameter(mLocalFileNumber, "Local File Number", &UserFileNumber(), ParameterValue(0), Enabled);
    RegisterParameter(mHasFiles, "Has Files", UserFileOnOff(), ParameterValue(0), Disabled);
    RegisterParameter(mTriggerLoadProcess, "Trigger Load Process", UserFileOnOff(), ParameterValue(0),
                      Disabled);
}

SaveLoadUserFileParameters::~SaveLoadUserFileParameters()
{
    // Queued tasks, the timer and the watchers all call back into this object, so they are ended
    // before the members they use go away. The watchers are moved out under the lock but destroyed
    // outside it, since a watcher's thread may be waiting for that lock. The parameters leave the
    // child list last.
    mQueuedWork.End();
    StopTimer();
    Watcher external;
    Watcher product;
    {
        std::lock_guard lock(mScanMutex);
        external = std::move(mExternalWatcher);
        product = std::move(mProductWatcher);
    }
    external.reset();
    product.reset();
    DestroyRetiredWatchers();
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void SaveLoadUserFileParameters::SetFlag(ReadOnlyBoolParameter& parameter, bool value)
{
    parameter.SetValue(ParameterValue(value ? 1 : 0), ChangeTypeInternal, false);
}

void SaveLoadUserFileParameters::EndTrigger(BoolParameter& trigger)
{
    // This write comes back to HandleChildValueChanged, which acts on 1 and ignores 0.
    trigger.SetValue(ParameterValue(0), ChangeTypeInternal, false);
    trigger.SetEnabled(true);
}

void SaveLoadUserFileParameters::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mResetStatus)
    {
        // The parameter works like a push button: it is disabled while the reset runs, then goes
        // back to 0 and is enabled again.
        if (mResetStatus.GetInt() == 1)
        {
            mResetStatus.SetEnabled(false);
            ResetProcess();
            mResetStatus.SetValue(ParameterValue(0), ChangeTypeInternal, false);
            mResetStatus.SetEnabled(true);
        }
    }
    else if (child == &mFileName)
    {
        // A name written by UpdateFileName is skipped here, because that method sets the overwrite
        // flag itself.
        if (mNameUpdateDepth.load() == 0)
            SearchSameNameUserFile();
    }
    else if (child == &mTriggerSaveProcess)
    {
        if (mTriggerSaveProcess.GetInt() == 1)
        {
            // The trigger stays disabled until the task calls EndTrigger, on its success and its
            // failure paths.
            mTriggerSaveProcess.SetEnabled(false);
            QueueBackgroundTask(mQueuedWork.Guard([this] { DoSaveUserFileList(); }));
        }
    }
    else if (child == &mLocalFileNumber)
    {
        // A number written by UpdateFileNumber must not replace the name it was looked up from.
        if (mNumberUpdateDepth.load() == 0)
            UpdateFileName();
    }
    else if (child == &mTriggerLoadProcess)
    {
        if (mTriggerLoadProcess.GetInt() == 1)
        {
            mTriggerLoadProcess.SetEnabled(false);
            QueueBackgroundTask(mQueuedWork.Guard([this] { DoLoadUserFileList(); }));
        }
    }
}

void SaveLoadUserFileParameters::Initialize(SoundListBase& list)
{
    mSoundList = &list;
}

void SaveLoadUserFileParameters::ResetSaveProcess()
{
    // The mode is set before the reset, because the scan queued by ResetProcess reads it. In save
    // mode a scan keeps the name the user typed; in load mode it replaces that name with the one
    // of a listed file.
    mSaveMode.store(true);
    ResetProcess();
}

void SaveLoadUserFileParameters::ResetLoadProcess()
{
    mSaveMode.store(false);
    ResetProcess();
}

void SaveLoadUserFileParameters::ResetProcess()
{
    // The name is copied out first, since writing File Name leads to SearchSameNameUserFile, which
    // takes the list lock itself.
    std::string last;
    {
        std::lock_guard lock(mListMutex);
        last = mLastFileName;
    }
    mFileName.SetValue(ParameterValue(last), ChangeTypeInternal, false);
    SetFlag(mUsbParameterUpdated, false);
    SetFlag(mProcessError, false);
    SetFlag(mProcessFinished, false);
    EndTrigger(mTriggerSaveProcess);
    EndTrigger(mTriggerLoadProcess);
    ResetExternalDirWatcherAsync();
}

void SaveLoadUserFileParameters::ScanExternalDirectoryAsync()
{
    QueueBackgroundTask(mQueuedWork.Guard([this] { ScanExternalDirectory(); }));
}

void SaveLoadUserFileParameters::ResetExternalDirWatcherAsync()
{
    QueueBackgroundTask(mQueuedWork.Guard([this] { ResetExternalDirWatcher(); }));
}

void SaveLoadUserFileParameters::FinishProcess()
{
    QueueBackgroundTask(mQueuedWork.Guard([this] { DeleteDirWatchers(); }));
}

void SaveLoadUserFileParameters::DeleteDirWatchers()
{
    Watcher external;
    Watcher product;
    {
        std::lock_guard lock(mScanMutex);
        external = std::move(mExternalWatcher);
        product = std::move(mProductWatcher);
    }
    // Stopping a watcher waits for its thread, which may wait for the lock.
    external.reset();
    product.reset();
    DestroyRetiredWatchers();
}

bool SaveLoadUserFileParameters::IsProcessing() const
{
    return mTriggerSaveProcess.GetInt() != 0 || mTriggerLoadProcess.GetInt() != 0;
}

void SaveLoadUserFileParameters::ResetCountTimerCallbacks()
{
    std::lock_guard lock(mRetryMutex);
    mRetryCount = 0;
}

void SaveLoadUserFileParameters::AddCountTimerCallbacks()
{
    std::lock_guard lock(mRetryMutex);
    ++mRetryCount;
}

std::vector<std::string> SaveLoadUserFileParameters::GetFileList() const
{
    std::lock_guard lock(mListMutex);
    // The paths come in the order of the map, which is sorted by path, so an index into this
    // result matches Local File Number.
    std::vector<std::string> files;
    for (const auto& file : mFileList)
        files.push_back(file.first);
    return files;
}

std::string SaveLoadUserFileParameters::GetStickPath() const
{
    std::lock_guard lock(mScanMutex);
    return mStickPath;
}

std::string SaveLoadUserFileParameters::GetProductDirectoryPath() const
{
    std::lock_guard lock(mScanMutex);
    return mProductDirectoryPath;
}

bool SaveLoadUserFileParameters::IsWatchingExternalRoot() const
{
    std::lock_guard lock(mScanMutex);
    return mExternalWatcher != nullptr;
}

bool SaveLoadUserFileParameters::IsWatchingProductDirectory() const
{
    std::lock_guard lock(mScanMutex);
    return mProductWatcher != nullptr;
}

// --- the stick -----------------------------------------------------------------

bool SaveLoadUserFileParameters::IsMountPoint(const std::string& folder)
{
    // Both sides are normalised before they are compared. In a table line such as "36 25 8:1 /
    // /media/usb rw" the fifth field is the mount point. A table that cannot be opened yields no
    // lines, and the answer is false.
    const std::string wanted = UserFileNormalised(folder);
    std::ifstream table(PlatformPath("/proc/self/mountinfo"));
    std::string line;
    // A mount table is short; a garbage one is not read without end.
    for (int lines = 0; lines < 100000 && std::getline(table, line); ++lines)
    {
        std::istringstream fields(line);
        std::string id;
        std::string parent;
        std::string device;
        std::string root;
        std::string mountPoint;
        if (!(fields >> id >> parent >> device >> root >> mountPoint))
            continue;
        if (UserFileNormalised(UserFileUnescapeMountField(mountPoint)) == wanted)
            return true;
    }
    return false;
}

int SaveLoadUserFileParameters::ReadReadOnlyFlag(const std::string& folder)
{
    struct stat info
    {
    };
    // Returns 1 for read-only, 0 for writable and -1 while the answer is not known. The device
    // number of the folder leads to the kernel's attribute: device 8:17 is looked up under
    // /sys/dev/block/8:17/ro, and a first character of '0' means writable.
    if (::stat(folder.c_str(), &info) != 0)
        return -1;
    const std::string attribute = "/sys/dev/block/" + std::to_string(major(info.st_dev)) + ":" +
                                  std::to_string(minor(info.st_dev)) + "/ro";
    std::ifstream flag(PlatformPath(attribute), std::ios::binary);
    char first = 0;
    if (!flag || !flag.get(first))
        return -1;
    return first != '0' ? 1 : 0;
}

std::string SaveLoadUserFileParameters::GetExternalRootPath() const
{
    // The result is empty when neither source has a file system, which the scan treats like a
    // missing stick.
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine != nullptr && engine->GetFileSystem() != nullptr)
        return engine->GetFileSystem()->GetExternalRootPath().toString();
    // Without a running engine, the storage of the library in use.
    auto* library = dynamic_cast<SoundLibrary*>(SoundLibraryBase::GetEngineSoundLibrary());
    if (library != nullptr && library->GetFileSystem() != nullptr)
        return library->GetFileSystem()->GetExternalRootPath().toString();
    return std::string();
}

void SaveLoadUserFileParameters::QueueBackgroundTask(std::function<void()> task)
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine == nullptr)
    {
        // Without an engine the task runs right here, so callers must not hold the scan lock,
        // which the tasks of this class take.
        task();
        return;
    }
    if (!engine->GetBackgroundTaskQueue().Push(std::move(task), true))
        std::fprintf(stderr, "%s: the background task queue refused a task\n", GetName());
}

void SaveLoadUserFileParameters::UpdateProductParameters()
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    ProductBase* product = ProductBase::GetCurrent();
    if (engine == nullptr || product == nullptr)
        return;
    // The refresh is handed to the sub-rate queue instead of running on the thread that did the
    // load.
    engine->GetSubRateTaskQueue().Push([product] { product->UpdateProductParameters(); }, true);
}

void SaveLoadUserFileParameters::StartMountPoll()
{
    StartTimer(kMountPollMs);
}

void SaveLoadUserFileParameters::ScanExternalDirectory()
{
    {
        std::lock_guard lock(mScanMutex);
        ScanExternalDirectoryLocked();
    }
    DestroyRetiredWatchers();
}

void SaveLoadUserFileParameters::ScanExternalDirectoryLocked()
{
    // The caller holds the scan lock. There are four ways out: no stick, a folder not mounted yet,
    // a mounted stick whose read-only state is unknown, and a stick that is ready. The two in the
    // middle start the poll, and TimerCallback later scans again from the top.
    const std::string root = GetExternalRootPath();
    std::string stick;
    std::error_code error;
    if (!root.empty())
    {
        // The overloads with an error code do not throw when the stick is pulled during the walk;
        // the loop just ends.
        fs::directory_iterator entries(root, error);
        for (; !error && entries != fs::directory_iterator(); entries.increment(error))
        {
            // A link is not a stick: it could lead anywhere.
            if (UserFileIsRealFolder(entries->path()))
            {
                stick = entries->path().string();
                break;
            }
        }
    }
    if (stick.empty())
    {
        SetFlag(mUsbConnected, false);
        SetFlag(mUnavailable, true);
        SetFlag(mReadOnly, true);
        SetFlag(mNoSpaceAvailable, true);
        SetFlag(mUsbParameterUpdated, true);
        mStickPath.clear();
        // Destroying the watcher here would wait for its thread while that thread may wait for the
        // lock held now. It is set aside, and the caller destroys it after unlocking.
        if (mProductWatcher != nullptr)
            mRetired.push_back(std::move(mProductWatcher));
        return;
    }
    SetFlag(mUsbConnected, true);
    mStickPath = stick;
    // The folder can exist before the file system is mounted on it, and listing it then would read
    // the wrong disk.
    if (!IsMountPoint(stick))
    {
        ResetCountTimerCallbacks();
        // The timer callback reads this to know what it waits for, so it is set before the poll
        // starts.
        mPollingForFlag.store(false);
        SetFlag(mUnavailable, true);
        StartMountPoll();
        return;
    }
    SetFlag(mUnavailable, false);
    const int readOnly = ReadReadOnlyFlag(stick);
    if (readOnly < 0)
    {
        // The poll waits for the flag within its budget, then gives up.
        ResetCountTimerCallbacks();
        mPollingForFlag.store(true);
        StartMountPoll();
        return;
    }
    mPollingForFlag.store(false);
    SetFlag(mReadOnly, readOnly != 0);
    // The path has to be in place before the folder is listed, and the updated flag comes last, so
    // whoever reacts to it finds the other flags already set.
    UpdateProductDirectoryLocked((fs::path(stick) / mProductFolder / mProductSubFolder).string());
    ScanProductDirectoryLocked();
    SetFlag(mUsbParameterUpdated, true);
}

void SaveLoadUserFileParameters::TimerCallback()
{
    const std::string stick = GetStickPath();
    const bool flagWait = mPollingForFlag.load();
    if (IsMountPoint(stick) && (!flagWait || ReadReadOnlyFlag(stick) >= 0))
    {
        // The poll is stopped before the scan, because the scan may start a new one, which a later
        // stop would end.
        StopTimerInternal(false);
        ScanExternalDirectory();
        return;
    }
    // A stale read only shifts the budget by one poll.
    if (mRetryCount > kMountPollRetries)
    {
        StopTimerInternal(false);
        // When the wait was for the mount, the scan had already set Unavailable. When it was for
        // the read-only flag, the scan had cleared it, so it is set again here.
        if (flagWait)
        {
            mPollingForFlag.store(false);
            SetFlag(mUnavailable, true);
            SetFlag(mUsbParameterUpdated, true);
        }
        return;
    }
    AddCountTimerCallbacks();
}

void SaveLoadUserFileParameters::ResetExternalDirWatcher()
{
    {
        std::lock_guard lock(mScanMutex);
        const std::string root = GetExternalRootPath();
        // A watcher that already exists is kept, so repeated resets do not stack up watchers or
        // delegates.
        if (mExternalWatcher == nullptr && UserFileIsRealFolder(root))
        {
            try
            {
                mExternalWatcher = std::make_unique<Poco::DirectoryWatcher>(
                    root, Poco::DirectoryWatcher::DW_FILTER_ENABLE_ALL,
                    Poco::DirectoryWatcher::DW_DEFAULT_SCAN_INTERVAL);
                mExternalWatcher->itemAdded +=
                    Poco::delegate(mWatcherTarget.get(), &WatcherTarget::ExternalChanged);
                mExternalWatcher->itemRemoved +=
                    Poco::delegate(mWatcherTarget.get(), &WatcherTarget::ExternalChanged);
            }
            catch (const std::exception& e)
            {
                // The scan below still runs after a failure; just later changes go unnoticed.
                std::fprintf(stderr, "%s: cannot watch %s: %s\n", GetName(), root.c_str(), e.what());
                mExternalWatcher.reset();
            }
        }
        // The scan follows the watcher's setup, so a stick that arrives in between is found by
        // this scan or by an event that scans again.
        ScanExternalDirectoryLocked();
    }
    DestroyRetiredWatchers();
}

void SaveLoadUserFileParameters::UpdateProductDirectoryLocked(const std::string& path)
{
    // The path is stored even when the folder does not exist, because a save creates the folder
    // from it.
    mProductDirectoryPath = path;
    if (mProductWatcher != nullptr)
        mRetired.push_back(std::move(mProductWatcher));
    if (!IsProductDirectorySafeLocked())
        return;
    try
    {
        mProductWatcher =
            std::make_unique<Poco::DirectoryWatcher>(path, Poco::DirectoryWatcher::DW_FILTER_ENABLE_ALL,
                                                     Poco::DirectoryWatcher::DW_DEFAULT_SCAN_INTERVAL);
        mProductWatcher->itemAdded += Poco::delegate(mWatcherTarget.get(), &WatcherTarget::ProductChanged);
        mProductWatcher->itemRemoved += Poco::delegate(mWatcherTarget.get(), &WatcherTarget::ProductChanged);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s: cannot watch %s: %s\n", GetName(), path.c_str(), e.what());
        mProductWatcher.reset();
    }
}

void SaveLoadUserFileParameters::DestroyRetiredWatchers()
{
    // Callers must have released the scan lock. ScanProductDirectory leaves this call out, as it
    // runs on a product watcher's thread, and destroying that watcher there would make the thread
    // wait for itself.
    std::vector<Watcher> retired;
    {
        std::lock_guard lock(mScanMutex);
        retired.swap(mRetired);
    }
    retired.clear();
}

bool SaveLoadUserFileParameters::IsProductDirectorySafeLocked() const
{
    // The folders are looked at afresh on every call, as the stick can be swapped between a scan
    // and a save.
    if (mStickPath.empty() || mProductDirectoryPath.empty())
        return false;
    const fs::path stick(mStickPath);
    // Neither the stick nor a folder on the way may be a link.
    return UserFileIsRealFolder(stick) && UserFileIsRealFolder(stick / mProductFolder) &&
           UserFileIsRealFolder(stick / mProductFolder / mProductSubFolder);
}

void SaveLoadUserFileParameters::ScanProductDirectory()
{
    std::lock_guard lock(mScanMutex);
    ScanProductDirectoryLocked();
}

void SaveLoadUserFileParameters::ScanProductDirectoryLocked()
{
    std::map<std::string, std::string> found;
    if (IsProductDirectorySafeLocked())
    {
        // The pattern's literal head and tail; '*' stands for the rest.
        const std::string pattern = AdjustNameParamToFileName("*");
        // A pattern without a star leaves the whole text as head and an empty tail, so names are
        // then matched by their beginning.
        const std::size_t star = pattern.find('*');
        const std::string head = pattern.substr(0, star);
        const std::string tail = star == std::string::npos ? std::string() : pattern.substr(star + 1);
        std::error_code error;
        fs::directory_iterator entries(mProductDirectoryPath, error);
        // A stick with a huge folder is not listed without end.
        for (int seen = 0; !error && entries != fs::directory_iterator() && seen < 100000;
             entries.increment(error), ++seen)
        {
            const std::string name = entries->path().filename().string();
            // The length test keeps head and tail from sharing characters: with head "ab" and tail
            // "ba", the name "aba" would otherwise match both.
            if (name.size() < head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
                name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
                continue;
            const std::string path = entries->path().string();
            std::string userName = ExtractFileName(path);
            // ExtractFileName gives an empty name for links, folders and other special entries,
            // which keeps them out of the list.
            if (!userName.empty())
                found.emplace(path, std::move(userName));
        }
    }
    std::uint64_t freeBytes = 0;
    struct statvfs stats
    {
    };
    if (!mStickPath.empty() && ::statvfs(mStickPath.c_str(), &stats) == 0)
        freeBytes = static_cast<std::uint64_t>(stats.f_frsize) * static_cast<std::uint64_t>(stats.f_bavail);
    // The product is formed in 64 bits and capped to fit the 32-bit field: 2,000,000 blocks of
    // 4096 bytes are 8,192,000,000 bytes and are stored as 4,294,967,295. If the query fails, the
    // free space counts as 0.
    mFreeSpace.store(static_cast<std::uint32_t>(
        std::min<std::uint64_t>(freeBytes, std::numeric_limits<std::uint32_t>::max())));
    const int count = static_cast<int>(found.size());
    {
        std::lock_guard lock(mListMutex);
        mFileList.swap(found);
    }
    // The order matters: the new range must be set before UpdateFileNumber writes a number that is
    // clipped to it, and Has Files before UpdateFileName reads it.
    UserFileNumber().SetNumberOfFiles(count);
    SetFlag(mHasFiles, count > 0);
    UpdateFileNumber();
    // In load mode the name must belong to a listed file. If the current name is not in the list,
    // the number has become 0 and the first file's name is taken.
    if (!mSaveMode.load())
        UpdateFileName();
}

std::string SaveLoadUserFileParameters::ExtractFileName(const std::string& path) const
{
    std::error_code error;
    if (fs::symlink_status(path, error).type() != fs::file_type::regular)
        return std::string();
    return AdjustFileNameToNameParam(fs::path(path).filename().string());
}

int SaveLoadUserFileParameters::SearchSameNameUserFile()
{
    const std::string name = mFileName.GetNativeValue();
    int number = 0;
    bool found = false;
    {
        // Only the list's own short lock: a scan of a slow stick holds the
        // scan lock, and parameter changes come on the sub-rate thread.
        std::lock_guard lock(mListMutex);
        for (const auto& file : mFileList)
        {
            if (UserFileEqualNoCase(file.second, name))
            {
                found = true;
                break;
            }
            ++number;
        }
    }
    SetFlag(mShouldOverwriteFile, found);
    // 0 stands both for the first file and for no match; Should Overwrite File tells them apart.
    // With "Alpha" and "Beta" listed, "beta" gives 1 and sets the flag, while "Gamma" gives 0 and
    // clears it.
    return found ? number : 0;
}

void SaveLoadUserFileParameters::UpdateFileNumber()
{
    // A counter rather than a flag, so when updates on two threads overlap it stays raised until
    // the last one ends.
    ++mNumberUpdateDepth;
    const int number = SearchSameNameUserFile();
    mLocalFileNumber.SetValue(ParameterValue(number), ChangeTypeInternal, false);
    --mNumberUpdateDepth;
}

void SaveLoadUserFileParameters::UpdateFileName()
{
    ++mNameUpdateDepth;
    const int number = mLocalFileNumber.GetInt();
    std::string name;
    bool listed = false;
    {
        std::lock_guard lock(mListMutex);
        // A number the list no longer has picks no file.
        if (mHasFiles.GetBool() && number >= 0 && number < static_cast<int>(mFileList.size()))
        {
            name = std::next(mFileList.begin(), number)->second;
            listed = true;
        }
        else
            name = mLastFileName;
    }
    // The name is written after the list lock is released, because the write calls back into this
    // object.
    mFileName.SetValue(ParameterValue(name), ChangeTypeInternal, false);
    SetFlag(mShouldOverwriteFile, listed);
    --mNameUpdateDepth;
}

std::string SaveLoadUserFileParameters::TargetPathLocked() const
{
    const std::string name = mFileName.GetNativeValue();
    // The caller holds the scan lock, and an empty result means refusal. The name becomes part of
    // a path, so separators and ".." are refused anywhere in it, even in "a..b".
    if (name.empty() || name.find_first_of("/\\") != std::string::npos ||
        name.find("..") != std::string::npos || !UserFileNameIsWellFormed(name))
        return std::string();
    const std::string fileName = AdjustNameParamToFileName(name);
    // The adjusted file name is tested again, since the conversion could have changed what was
    // checked above.
    if (fileName.empty() || fileName.find_first_of("/\\") != std::string::npos || fileName == "." ||
        fileName == ".." || !IsProductDirectorySafeLocked())
        return std::string();
    const fs::path target = fs::path(mProductDirectoryPath) / fileName;
    std::error_code error;
    const fs::file_type type = fs::symlink_status(target, error).type();
    // A file that does not exist yet is accepted for saving. A link, a folder or a failed query is
    // not.
    if (type != fs::file_type::not_found && type != fs::file_type::regular)
        return std::string();
    return target.string();
}

// --- save and load ---------------------------------------------------------------

void SaveLoadUserFileParameters::DoSaveUserFileList()
{
    if (!mUsbConnected.GetBool())
    {
        // Nothing to save to: the panel learns it instead of waiting.
        SetFlag(mProcessError, true);
        EndTrigger(mTriggerSaveProcess);
        return;
    }
    const std::string name = mFileName.GetNativeValue();
    std::string target;
    std::uint64_t limit = 0;
    {
        std::lock_guard lock(mScanMutex);
        std::error_code error;
        if (!mStickPath.empty() && UserFileIsRealFolder(mStickPath))
        {
            // A failure here is not tested at once; TargetPathLocked then finds no real folder and
            // returns an empty target.
            fs::create_directories(mProductDirectoryPath, error);
            target = TargetPathLocked();
            struct statvfs stats
            {
            };
            if (::statvfs(mStickPath.c_str(), &stats) == 0)
                limit =
                    static_cast<std::uint64_t>(stats.f_frsize) * static_cast<std::uint64_t>(stats.f_bavail);
            // The file about to be replaced gives its space back, so 10 MB free plus an old file
            // of 4 MB allow a bundle of 14 MB.
            if (!target.empty() && mShouldOverwriteFile.GetBool() &&
                fs::symlink_status(target, error).type() == fs::file_type::regular)
                limit += fs::file_size(target, error);
            // The export option holds 32 bits. Without the cap, 8,589,934,592 free bytes would be
            // cut to 0 and a roomy stick would look full.
            limit = std::min<std::uint64_t>(limit, std::numeric_limits<std::uint32_t>::max());
        }
    }
    auto* library = dynamic_cast<SoundLibrary*>(SoundLibraryBase::GetEngineSoundLibrary());
    bool saved = false;
    // The export runs without the scan lock, so scans and path queries are not held up while the
    // bundle is written.
    if (!target.empty() && library != nullptr && mSoundList != nullptr)
    {
        SetFlag(mNoSpaceAvailable, false);
        SoundLibraryBase::ExportOption option;
        option.path = Poco::Path(target);
        option.check_size = true;
        option.max_size_bytes = static_cast<std::uint32_t>(limit);
        option.minimal_object_info = true;
        SoundLibraryBase::ExportResult result;
        if (library->ExportSoundListBundle(mSoundList->GetObjectID().GetValue(), option, result, true, false))
            saved = true;
        else if (result.size_bytes > 0 && static_cast<std::uint64_t>(result.size_bytes) > limit)
        {
            SetFlag(mNoSpaceAvailable, true);
            saved = true;
        }
    }
    if (!saved)
    {
        // The result is set before the trigger ends, so whoever sees IsProcessing turn false finds
        // it in place.
        SetFlag(mProcessError, true);
        EndTrigger(mTriggerSaveProcess);
        return;
    }
    {
        // ResetProcess offers this name the next time.
        std::lock_guard lock(mListMutex);
        mLastFileName = name;
    }
    // The stick settles before the result shows; a pulled stick shows none.
    std::this_thread::sleep_for(std::chrono::milliseconds(kSaveSettleMs));
    if (mUsbConnected.GetBool())
        SetFlag(mProcessFinished, true);
    EndTrigger(mTriggerSaveProcess);
}

void SaveLoadUserFileParameters::DoLoadUserFileList()
{
    if (!mUsbConnected.GetBool())
    {
        SetFlag(mProcessError, true);
        EndTrigger(mTriggerLoadProcess);
        return;
    }
    long long currentRow = 0;
    QDMServer* server = QDMServer::GetInstanceWithoutCreating();
    if (server != nullptr)
        currentRow = server->GetCurrentPerformance().GetSelect().GetNativeValue();
    // The slot is noted before the import, which may replace the rows of the list. -1 leaves the
    // selection alone afterwards.
    const int position =
        mSoundList != nullptr && currentRow != 0 ? mSoundList->GetIndexOfRowId(currentRow) : -1;
    const std::string name = mFileName.GetNativeValue();
    std::string target;
    {
        std::lock_guard lock(mScanMutex);
        target = TargetPathLocked();
    }
    auto* library = dynamic_cast<SoundLibrary*>(SoundLibraryBase::GetEngineSoundLibrary());
    std::error_code error;
    bool loaded = false;
    // TargetPathLocked also accepts a name without a file, which suits a save, so a load asks for
    // an existing regular file on top.
    if (!target.empty() && library != nullptr &&
        fs::symlink_status(target, error).type() == fs::file_type::regular)
    {
        SoundLibraryBase::ImportOption option;
        option.path = Poco::Path(target);
        SoundLibraryBase::ImportResult result;
        loaded = library->ImportFileInternal(option, result);
    }
    if (loaded)
    {
        std::lock_guard lock(mListMutex);
        mLastFileName = name;
    }
    if (!loaded)
    {
        SetFlag(mProcessError, true);
        EndTrigger(mTriggerLoadProcess);
        return;
    }
    // The slot may be gone after the import, so its item is tested first. If slot 3 held row 57
    // and now holds row 90, row 90 is selected; if it still holds 57, the selection would not
    // change, and the parameters are refreshed instead.
    if (position >= 0 && mSoundList != nullptr && mSoundList->GetItem(position) != nullptr)
    {
        const long long row = mSoundList->GetItem(position)->GetRowId();
        if (row == currentRow)
            UpdateProductParameters();
        else if (server != nullptr)
            server->GetCurrentPerformance().GetSelect().SetValue(ParameterValue(row), ChangeTypeInternal,
                                                                 false);
    }
    SetFlag(mProcessFinished, true);
    EndTrigger(mTriggerLoadProcess);
}
} // namespace Quorvane::ProductSectionElements
