/*
 * Provides the two process-wide managers behind the scene-file save and load dialogues, and reads
 * the number a file name starts with. Both managers hold the scene-file object and the panel mode,
 * bind anew when the client hands out another mode object, and count as active while that mode has
 * their own value. The save manager also keeps a file number: stepping it rewrites the name, and a
 * recalled name sets it in turn.
 */
#include "SCEFileManagers.h"

#include <charconv>
#include <cstdio>

#include "M27350Panel.h"
#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/PanelObjectClient.h"

namespace Quorvane::M27350
{
namespace
{
bool SCEFileModeIs(const boost::intrusive_ptr<Object>& mode, int value)
{
    if (!mode)
        return false;
    const ParameterValue current = mode->GetValue();
    return current.GetType() == ParameterValue::TypeInt32 && current.GetInt32() == value;
}

// The client hands out objects other than those held, or none were bound.
bool SCEFileBindingIsStale(const boost::intrusive_ptr<Object>& held)
{
    const boost::intrusive_ptr<Object> current =
        PanelObjectClient::GetInstalled()->GetObjectInternal(M27350Panel::kPanelModePath);
    // Without a current object there is nothing to bind to, so the held one stays. A null held
    // against a live object counts as stale.
    return current && current.get() != held.get();
}
} // namespace

bool SCEFileNumberOf(const std::string& name, int& number)
{
    if (name.size() > static_cast<std::size_t>(PanelElements::UserFileManagerBase::kMaxNameLength))
        return false;
    int parsed = 0;
    const char* const end = name.data() + name.size();
    // Text after the digits is allowed: "07_Intro" gives 7. On failure the caller's number is left
    // untouched, and an empty name is refused before front() could read it.
    const auto [stop, error] = std::from_chars(name.data(), end, parsed, 10);
    // from_chars takes a leading minus: a name never begins with a number so.
    if (error != std::errc() || stop == name.data() || name.front() == '-')
        return false;
    number = parsed;
    return true;
}

// SaveUserFileManager

SaveUserFileManager::SaveUserFileManager()
{
    SetParameterPath(kSCEFileBasePath, M27350Panel::kPanelModePath);
}

SaveUserFileManager::~SaveUserFileManager()
{
    StopListening();
}

SaveUserFileManager* SaveUserFileManager::GetInstance()
{
    // Kept for the whole run: the client may still call it while statics go.
    static SaveUserFileManager* const instance = new SaveUserFileManager;
    return instance;
}

void SaveUserFileManager::BindIfStale()
{
    if (SCEFileBindingIsStale(GetWatchedObject()))
        SetParameterPath(kSCEFileBasePath, M27350Panel::kPanelModePath);
}

void SaveUserFileManager::StepFileNumber(int step)
{
    int number = GetFileNumber() + step;
    // The number stops at the ends and does not wrap, so 99 plus 1 stays 99. This also keeps the
    // name to two digits, which fit the buffer with the terminator.
    number = number < 0 ? 0 : number > kMaxFileNumber ? kMaxFileNumber : number;
    mFileNumber.store(number, std::memory_order_release);
    char name[4];
    std::snprintf(name, sizeof name, "%02d", number);
    ResetUserFileName(name);
}

void SaveUserFileManager::IncFileNumber()
{
    StepFileNumber(1);
}

void SaveUserFileManager::DecFileNumber()
{
    StepFileNumber(-1);
}

void SaveUserFileManager::SubLocalUserFileNameStrRecalled()
{
    int number = 0;
    // A name without a number leaves the last one standing, and the next step goes on from there.
    if (SCEFileNumberOf(GetLocalFileName(), number))
        mFileNumber.store(number, std::memory_order_release);
}

bool SaveUserFileManager::IsFileManagementMode()
{
    return SCEFileModeIs(GetWatchedObject(), kSaveSCEFileMode);
}

// LoadUserFileManager

LoadUserFileManager::LoadUserFileManager()
{
    SetParameterPath(kSCEFileBasePath, M27350Panel::kPanelModePath);
}

LoadUserFileManager::~LoadUserFileManager()
{
    StopListening();
}

LoadUserFileManager* LoadUserFileManager::GetInstance()
{
    static LoadUserFileManager* const instance = new LoadUserFileManager;
    return instance;
}

void LoadUserFileManager::BindIfStale()
{
    if (SCEFileBindingIsStale(GetWatchedObject()))
        SetParameterPath(kSCEFileBasePath, M27350Panel::kPanelModePath);
}

bool LoadUserFileManager::IsFileManagementMode()
{
    return SCEFileModeIs(GetWatchedObject(), kLoadSCEFileMode);
}
} // namespace Quorvane::M27350
