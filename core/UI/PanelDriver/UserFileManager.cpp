/*
 * Keeps the state of a panel dialogue that saves or loads a user file over USB, as a set of
 * proxies to server parameters plus a local name and a few flags. SetParameterPath fetches the
 * proxies and starts listening; StartProcess opens the dialogue, SetFileDecided and JudgeThenSave
 * or Conclude carry it forward, and StopProcess ends it. The phase is not stored as truth but
 * worked out afresh from flags and proxies, and a parameter change redraws the view when that
 * phase moves. mStateMutex guards the proxies, name, flags and cursor, and is taken again by
 * nested calls, so it must stay recursive. Parameter writes and listener calls happen after it is
 * released, on copies taken under it.
 */
#include "UI/PanelDriver/UserFileManager.h"

#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/PanelObjectClient.h"

#include <algorithm>
#include <cstring>

namespace Quorvane::PanelElements
{
namespace
{
bool UserFileIsInteger(const ParameterValue& value)
{
    return value.GetType() == ParameterValue::TypeInt32 || value.GetType() == ParameterValue::TypeInt64;
}

// Not available unless the value is 0; a value of another type reads as
// available, a missing proxy as not.
bool UserFileReadsNotZero(const boost::intrusive_ptr<Object>& proxy)
{
    if (!proxy)
        return true;
    const ParameterValue value = proxy->GetValue();
    return UserFileIsInteger(value) && value.ToInt64() != 0;
}

// The replacement '-' is not in this set, so a name cleaned with it passes a second cleaning
// unchanged; '?' is in the set and serves only for the displayed copy.
constexpr const char kUserFileUnsupported[] = "\"$*+,./:;<=>?[\\]|";
} // namespace

UserFileManagerBase::UserFileManagerBase()
{
    // No proxy is set yet, so the local name becomes "000000" and the phase 0.
    UserFileManagerBase::Initialize();
}

UserFileManagerBase::~UserFileManagerBase()
{
    UserFileManagerBase::StopListening();
}

void UserFileManagerBase::StopListening()
{
    {
        std::lock_guard lock(mStateMutex);
        for (Proxy* proxy : {&mUsbConnected, &mUnavailable, &mReadOnly, &mUsbParameterUpdated, &mProcessError,
                             &mProcessFinished, &mFileName, &mTrigger, &mResetStatus, &mMode})
            Release(*proxy);
    }
    // Waits only after the lock is released: a notification in progress takes mStateMutex in
    // ObjectValueChanged and could not finish while this thread held it.
    Object::WaitForNotificationsTo(this);
}

bool UserFileManagerBase::IsSupportedCharacter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // The range test comes first because strchr would also find the terminating zero, and so
    // report '\0' as a member of the set.
    return byte >= 0x20 && byte <= 0x7E && std::strchr(kUserFileUnsupported, c) == nullptr;
}

// A missing proxy or a value that is not an integer reads as off, the opposite of
// UserFileReadsNotZero for a missing proxy.
bool UserFileManagerBase::ReadsOn(const Proxy& proxy)
{
    if (!proxy)
        return false;
    const ParameterValue value = proxy->GetValue();
    return UserFileIsInteger(value) && value.ToInt64() != 0;
}

void UserFileManagerBase::Write(const Proxy& proxy, const ParameterValue& value)
{
    if (proxy)
        proxy->SetValue(value, Object::ChangeTypeInternal, false);
}

// A path without an object gives a null proxy, which the readers, Write and Release all accept.
UserFileManagerBase::Proxy UserFileManagerBase::Fetch(const std::string& path)
{
    Proxy proxy = PanelObjectClient::GetInstalled()->GetObjectInternal(path);
    if (proxy)
        proxy->AddListener(this);
    return proxy;
}

// Safe to repeat on an empty slot, which lets a derived class release its proxies and the base
// destructor run through its own again.
void UserFileManagerBase::Release(Proxy& proxy)
{
    if (proxy)
        proxy->RemoveListener(this);
    proxy.reset();
}

void UserFileManagerBase::NotifyViewChanged()
{
    mListeners.Notify([](Listener* listener) { listener->DisplayViewChanged(); });
}

// The flag is true when the text changed and false when only the cursor was moved.
void UserFileManagerBase::NotifyFileNameChanged(bool nameChanged)
{
    mListeners.Notify([nameChanged](Listener* listener) { listener->DisplayFileNameChanged(nameChanged); });
}

void UserFileManagerBase::SetParameterPathForBase(bool isSave, const std::string& basePath,
                                                  const std::string& modePath)
{
    struct Slot
    {
        // A reference to the member itself, so that the loop below replaces the manager's proxy
        // and not a copy.
        Proxy& proxy;
        std::string path;
    };
    const Slot slots[] = {
        {mUsbConnected, basePath + "|USB Connected"},
        {mUnavailable, basePath + "|Unavailable"},
        {mReadOnly, basePath + "|Read Only"},
        {mUsbParameterUpdated, basePath + "|USB Parameter Updated"},
        {mProcessError, basePath + "|Process Error"},
        {mProcessFinished, basePath + "|Process Finished"},
        {mFileName, basePath + "|File Name"},
        {mTrigger, basePath + (isSave ? "|Trigger Save Process" : "|Trigger Load Process")},
        {mResetStatus, basePath + "|Reset Status"},
        {mMode, modePath},
    };
    for (const Slot& slot : slots)
    {
        // Fetched before the lock is taken, so the client is not called for the lookup with
        // mStateMutex held.
        Proxy fetched = Fetch(slot.path);
        std::lock_guard lock(mStateMutex);
        Release(slot.proxy);
        slot.proxy = fetched;
    }
    // Runs once all slots are filled, because it reads the local name from the new File Name
    // proxy.
    Initialize();
}

void UserFileManagerBase::Initialize()
{
    std::lock_guard lock(mStateMutex);
    InitializeLocked();
}

void UserFileManagerBase::InitializeLocked()
{
    mStarted = false;
    mFileDecided = false;
    mConfirmation = false;
    if (!mFileName)
        mLocalFileName = "000000";
    else
    {
        // A File Name that exists but holds no string gives an empty name; "000000" stands only
        // for a missing proxy.
        const ParameterValue value = mFileName->GetValue();
        mLocalFileName = value.IsString() ? value.GetString() : std::string();
    }
    // With mStarted just cleared this is 0, so the first parameter change after a start that
    // yields another phase counts as a change.
    mLastPhase = GetCurrentPhase();
}

void UserFileManagerBase::StartProcess()
{
    Proxy reset;
    {
        std::lock_guard lock(mStateMutex);
        reset = mResetStatus;
    }
    // Written before Initialize, so that the name read there is the one held after the reset was
    // requested.
    Write(reset, ParameterValue(1));
    {
        // One lock spans both steps, so no other thread sees the dialogue reset but not yet
        // started.
        std::lock_guard lock(mStateMutex);
        Initialize();
        mStarted = true;
    }
    NotifyViewChanged();
}

void UserFileManagerBase::StopProcess()
{
    Proxy error;
    Proxy finished;
    {
        std::lock_guard lock(mStateMutex);
        // Clears mStarted before the zeros are written: the phase is then 0 and equals mLastPhase,
        // so changes reported for those writes redraw nothing, and the one call at the end does.
        Initialize();
        error = mProcessError;
        finished = mProcessFinished;
    }
    Write(error, ParameterValue(0));
    Write(finished, ParameterValue(0));
    NotifyViewChanged();
}

void UserFileManagerBase::Conclude()
{
    Proxy trigger;
    {
        std::lock_guard lock(mStateMutex);
        trigger = mTrigger;
    }
    // Once the trigger reads as on, a decided file moves from phase 5 or 6 to 7.
    Write(trigger, ParameterValue(1));
}

void UserFileManagerBase::SetFileDecided(bool decided)
{
    Proxy fileName;
    std::string name;
    {
        std::lock_guard lock(mStateMutex);
        mFileDecided = decided;
        fileName = mFileName;
        name = mLocalFileName;
    }
    // The edited name reaches the server here; SetUserFileNameElement changes only the local copy.
    // It is written for a withdrawn decision too.
    Write(fileName, ParameterValue(name));
    NotifyViewChanged();
}

void UserFileManagerBase::SetAdditionalConfirmation(bool asked)
{
    {
        std::lock_guard lock(mStateMutex);
        mConfirmation = asked;
    }
    NotifyViewChanged();
}

void UserFileManagerBase::ResetUserFileName(const std::string& name)
{
    Proxy fileName;
    {
        std::lock_guard lock(mStateMutex);
        mLocalFileName = name;
        fileName = mFileName;
    }
    Write(fileName, ParameterValue(name));
    NotifyViewChanged();
}

std::string UserFileManagerBase::GetLocalFileName() const
{
    std::lock_guard lock(mStateMutex);
    return mLocalFileName;
}

std::string UserFileManagerBase::GetUserFileName() const
{
    std::string name = GetLocalFileName();
    // Works on a copy, so the stored name keeps its original bytes: "A/B" is returned as "A?B"
    // while "A/B" stays held.
    const_cast<UserFileManagerBase*>(this)->ChangeNameSupported(name, '?');
    return name;
}

// Returns 0 for a position no name can have, and a blank for one merely past the end of the
// current name.
char UserFileManagerBase::GetUserFileNameElement(unsigned short position) const
{
    if (position >= kMaxNameLength)
        return 0;
    std::string name = GetLocalFileName();
    const_cast<UserFileManagerBase*>(this)->ChangeNameSupported(name, '-');
    return position < name.size() ? name[position] : ' ';
}

void UserFileManagerBase::SetUserFileNameElement(unsigned short position, char character)
{
    if (position >= kMaxNameLength)
        return;
    {
        std::lock_guard lock(mStateMutex);
        // Cleaned before indexing, because a multi-byte character shrinks to one byte and
        // positions must count characters, as GetUserFileNameElement does.
        ChangeNameSupported(mLocalFileName, '-');
        // Writing position 3 of "AB" makes the name four bytes long with '\0' at position 2; the
        // next cleaning turns that gap into '-'.
        if (mLocalFileName.size() < static_cast<std::size_t>(position) + 1)
            mLocalFileName.resize(static_cast<std::size_t>(position) + 1, '\0');
        mLocalFileName[position] = character;
    }
    NotifyFileNameChanged(true);
}

bool UserFileManagerBase::ChangeTextSupported(std::string& text, unsigned short position, char replacement)
{
    if (position >= text.size())
        return false;
    const auto byte = static_cast<unsigned char>(text[position]);
    if (byte >= 0x80)
    {
        // The lead byte of a UTF-8 sequence tells how many bytes follow: 0xC3 gives 1, 0xE3 gives
        // 2 and 0xF0 gives 3, so the whole character becomes a single replacement.
        const std::size_t following = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
        text[position] = replacement;
        // The minimum keeps a sequence cut off at the end of the text from counting bytes that are
        // not there.
        text.erase(position + 1, std::min(following, text.size() - position - 1));
        return true;
    }
    if (!IsSupportedCharacter(static_cast<char>(byte)))
    {
        text[position] = replacement;
        return true;
    }
    return false;
}

bool UserFileManagerBase::ChangeNameSupported(std::string& text, char replacement)
{
    bool replaced = false;
    // The size is read again on each pass because a replacement can shorten the text. The call
    // stands left of the || so that it still runs after an earlier replacement.
    for (std::size_t i = 0; i < text.size(); ++i)
        replaced = ChangeTextSupported(text, static_cast<unsigned short>(i), replacement) || replaced;
    return replaced;
}

bool UserFileManagerBase::HasUSBDevice() const
{
    std::lock_guard lock(mStateMutex);
    return ReadsOn(mUsbConnected);
}

bool UserFileManagerBase::IsUSBAvailable() const
{
    std::lock_guard lock(mStateMutex);
    return !UserFileReadsNotZero(mUnavailable);
}

bool UserFileManagerBase::IsUSBReadOnly() const
{
    std::lock_guard lock(mStateMutex);
    return ReadsOn(mReadOnly);
}

bool UserFileManagerBase::IsUSBParamsCurrent() const
{
    std::lock_guard lock(mStateMutex);
    return ReadsOn(mUsbParameterUpdated);
}

bool UserFileManagerBase::IsProcessError() const
{
    std::lock_guard lock(mStateMutex);
    return ReadsOn(mProcessError);
}

bool UserFileManagerBase::IsProcessFinished() const
{
    std::lock_guard lock(mStateMutex);
    return ReadsOn(mProcessFinished);
}

bool UserFileManagerBase::IsProcessing() const
{
    std::lock_guard lock(mStateMutex);
    return ReadsOn(mTrigger);
}

// The tests run from the outermost condition inwards and the first that holds wins: with the
// device connected and available, an error gives 8 even if the process also reads as finished. A
// new test must go where its priority belongs.
unsigned UserFileManagerBase::GetCurrentPhase() const
{
    std::lock_guard lock(mStateMutex);
    if (!mStarted || !ReadsOn(mUsbParameterUpdated))
        return 0;
    if (!ReadsOn(mUsbConnected))
        return 1;
    if (UserFileReadsNotZero(mUnavailable))
        return 2;
    if (ReadsOn(mProcessError))
        return 8;
    if (ReadsOn(mProcessFinished))
        return 9;
    // Before the decision, 3 and 4 differ only by the read-only state; after it, 7 means
    // triggered, 6 waiting for the extra confirmation and 5 ready.
    if (!mFileDecided)
        return ReadsOn(mReadOnly) ? 3 : 4;
    if (ReadsOn(mTrigger))
        return 7;
    return mConfirmation ? 6 : 5;
}

void UserFileManagerBase::ObjectValueChanged(Object* object)
{
    bool viewChanged = false;
    bool nameChanged = false;
    bool stop = false;
    {
        std::lock_guard lock(mStateMutex);
        // A null object would otherwise match any slot whose proxy is not set.
        if (object == nullptr)
            return;
        // File Name and the mode are left out because the phase does not depend on them; they are
        // handled below.
        for (const Proxy* proxy : {&mUsbConnected, &mUnavailable, &mReadOnly, &mUsbParameterUpdated,
                                   &mProcessError, &mProcessFinished, &mTrigger, &mResetStatus})
        {
            if (proxy->get() != object)
                continue;
            const unsigned phase = GetCurrentPhase();
            if (phase != mLastPhase)
            {
                // While the server still checks the stick, changes are kept, not shown.
                viewChanged = ReadsOn(mUsbParameterUpdated);
                // Stored even when nothing is shown. If the updated flag drops during phase 4, the
                // phase becomes 0 silently; when it returns, 4 differs from 0 and the view is
                // redrawn.
                mLastPhase = phase;
            }
            break;
        }
        if (mFileName.get() == object)
        {
            const ParameterValue value = mFileName->GetValue();
            mLocalFileName = value.IsString() ? value.GetString() : std::string();
            nameChanged = true;
        }
        if (mMode.get() == object)
            stop = true;
    }
    if (viewChanged)
        NotifyViewChanged();
    if (nameChanged)
    {
        SubLocalUserFileNameStrRecalled();
        NotifyFileNameChanged(true);
    }
    // Both flavours and every mode change hear the mode: only a dialogue
    // that runs is stopped, once, whoever left its mode.
    if (stop && !IsFileManagementMode())
    {
        bool started = false;
        {
            std::lock_guard lock(mStateMutex);
            // Tested and cleared under one lock, so two threads reporting the mode change cannot
            // both go on to StopProcess.
            started = mStarted;
            mStarted = false;
        }
        if (started)
            StopProcess();
    }
}

UserFileManagerBase::Proxy UserFileManagerBase::GetWatchedObject() const
{
    std::lock_guard lock(mStateMutex);
    return mMode;
}

// Empties the slot without removing the listener, unlike Release, and leaves a slot alone if it
// holds another object.
void UserFileManagerBase::Forget(Proxy& proxy, const Object* object)
{
    if (object == nullptr || proxy.get() != object)
        return;
    // A counted proxy that the client dropped lives on while referred to;
    // an object without a count is being destroyed and is not touched again.
    if (object->GetObjectReferenceCount() > 0)
        proxy.reset();
    else
        proxy.detach();
}

void UserFileManagerBase::ObjectDeleted(Object* object)
{
    std::lock_guard lock(mStateMutex);
    // Goes through all slots without stopping at a match, since one object may sit in more than
    // one.
    for (Proxy* proxy : {&mUsbConnected, &mUnavailable, &mReadOnly, &mUsbParameterUpdated, &mProcessError,
                         &mProcessFinished, &mFileName, &mTrigger, &mResetStatus, &mMode})
        Forget(*proxy, object);
}

// --- load ------------------------------------------------------------------------

LoadUserFileManagerBase::~LoadUserFileManagerBase()
{
    // Done here and not left to the base destructor, so that running notifications end while the
    // derived members still exist.
    LoadUserFileManagerBase::StopListening();
}

void LoadUserFileManagerBase::StopListening()
{
    {
        std::lock_guard lock(mStateMutex);
        Release(mHasFiles);
        Release(mLocalFileNumber);
    }
    // Comes last because it waits for notifications, which should find the proxies above already
    // released.
    UserFileManagerBase::StopListening();
}

void LoadUserFileManagerBase::SetParameterPath(const std::string& basePath, const std::string& modePath)
{
    Proxy hasFiles = Fetch(basePath + "|Has Files");
    Proxy number = Fetch(basePath + "|Local File Number");
    {
        std::lock_guard lock(mStateMutex);
        Release(mHasFiles);
        Release(mLocalFileNumber);
        mHasFiles = hasFiles;
        mLocalFileNumber = number;
    }
    SetParameterPathForBase(false, basePath, modePath);
}

void LoadUserFileManagerBase::ObjectValueChanged(Object* object)
{
    bool hasFiles = false;
    bool number = false;
    {
        std::lock_guard lock(mStateMutex);
        hasFiles = IsOwnProxy(object, mHasFiles);
        number = IsOwnProxy(object, mLocalFileNumber);
    }
    // The lock is released by now, since the view and base calls reach listeners. A change of the
    // file number is swallowed: it neither redraws nor goes to the base.
    if (hasFiles)
        NotifyViewChanged();
    else if (!number)
        UserFileManagerBase::ObjectValueChanged(object);
}

void LoadUserFileManagerBase::ObjectDeleted(Object* object)
{
    {
        std::lock_guard lock(mStateMutex);
        Forget(mHasFiles, object);
        Forget(mLocalFileNumber, object);
    }
    UserFileManagerBase::ObjectDeleted(object);
}

bool LoadUserFileManagerBase::HasUserFiles() const
{
    std::lock_guard lock(mStateMutex);
    return ReadsOn(mHasFiles);
}

void LoadUserFileManagerBase::MoveTempUserFileNumber(int step)
{
    Proxy number;
    {
        std::lock_guard lock(mStateMutex);
        number = mLocalFileNumber;
    }
    if (!number)
        return;
    const ParameterValue value = number->GetValue();
    // A value that is not an integer counts as 0, so a step of 1 writes 1. No range is applied to
    // the sum here.
    const int current = UserFileIsInteger(value) ? value.ToInt32() : 0;
    Write(number, ParameterValue(current + step));
}

// --- save ------------------------------------------------------------------------

SaveUserFileManagerBase::~SaveUserFileManagerBase()
{
    SaveUserFileManagerBase::StopListening();
}

void SaveUserFileManagerBase::StopListening()
{
    {
        std::lock_guard lock(mStateMutex);
        Release(mShouldOverwriteFile);
        Release(mNoSpaceAvailable);
    }
    UserFileManagerBase::StopListening();
}

void SaveUserFileManagerBase::SetParameterPath(const std::string& basePath, const std::string& modePath)
{
    Proxy overwrite = Fetch(basePath + "|Should Overwrite File");
    Proxy noSpace = Fetch(basePath + "|No Space Available");
    {
        std::lock_guard lock(mStateMutex);
        Release(mShouldOverwriteFile);
        Release(mNoSpaceAvailable);
        mShouldOverwriteFile = overwrite;
        mNoSpaceAvailable = noSpace;
    }
    SetParameterPathForBase(true, basePath, modePath);
}

void SaveUserFileManagerBase::ObjectValueChanged(Object* object)
{
    bool own = false;
    {
        std::lock_guard lock(mStateMutex);
        // Neither parameter enters the phase, so the base would not redraw for them; they notify
        // the view directly.
        own = IsOwnProxy(object, mShouldOverwriteFile) || IsOwnProxy(object, mNoSpaceAvailable);
    }
    if (own)
        NotifyViewChanged();
    else
        UserFileManagerBase::ObjectValueChanged(object);
}

void SaveUserFileManagerBase::ObjectDeleted(Object* object)
{
    {
        std::lock_guard lock(mStateMutex);
        Forget(mShouldOverwriteFile, object);
        Forget(mNoSpaceAvailable, object);
    }
    UserFileManagerBase::ObjectDeleted(object);
}

void SaveUserFileManagerBase::Initialize()
{
    // Held across the base call, which locks again, so the reset name and the cursor at its start
    // appear together.
    std::lock_guard lock(mStateMutex);
    UserFileManagerBase::Initialize();
    mCursor = 0;
}

void SaveUserFileManagerBase::SetFileDecided(bool decided)
{
    if (decided)
    {
        std::lock_guard lock(mStateMutex);
        // Cleaned before the cut, so the limit counts characters and a multi-byte one is not
        // split. The base then writes this final name to the server.
        ChangeNameSupported(mLocalFileName, '-');
        if (mLocalFileName.size() > static_cast<std::size_t>(kMaxNameLength))
            mLocalFileName.resize(kMaxNameLength);
    }
    UserFileManagerBase::SetFileDecided(decided);
}

bool SaveUserFileManagerBase::HasEnoughSpace() const
{
    std::lock_guard lock(mStateMutex);
    // A missing proxy means not enough space; a value of 0, or one that is not an integer, means
    // enough.
    return mNoSpaceAvailable && !UserFileReadsNotZero(mNoSpaceAvailable);
}

bool SaveUserFileManagerBase::IsOverwrite() const
{
    std::lock_guard lock(mStateMutex);
    return ReadsOn(mShouldOverwriteFile);
}

// An overwrite takes two calls: the first, in phase 5, sets the confirmation and so leads to phase
// 6, and the second concludes. Without an overwrite the first call concludes, and in other phases
// nothing happens.
void SaveUserFileManagerBase::JudgeThenSave()
{
    const unsigned phase = GetCurrentPhase();
    if (phase == 5 && IsOverwrite())
        SetAdditionalConfirmation(true);
    else if (phase == 5 || phase == 6)
        Conclude();
}

void SaveUserFileManagerBase::MoveCharactorPosition(int step)
{
    {
        std::lock_guard lock(mStateMutex);
        // Stops at both ends instead of wrapping: a step of -1 from 0 stays at 0.
        const int cursor = std::clamp(static_cast<int>(mCursor) + step, 0, kMaxNameLength - 1);
        mCursor = static_cast<unsigned short>(cursor);
        if (mCursor >= mLocalFileName.size())
        {
            // Moving past the end lengthens the name so the cursor stands on a character: from the
            // last position of "AB", a step of 1 gives "AB-".
            mLocalFileName.resize(static_cast<std::size_t>(mCursor) + 1, '\0');
            ChangeNameSupported(mLocalFileName, '-');
        }
    }
    NotifyFileNameChanged(false);
}

void SaveUserFileManagerBase::SelectCharactor(int step)
{
    unsigned short cursor = 0;
    int c = ' ';
    {
        std::lock_guard lock(mStateMutex);
        cursor = mCursor;
        // The character as held, so that stepping from one the panel cannot
        // show still moves from where it is.
        if (cursor < mLocalFileName.size())
            c = static_cast<unsigned char>(mLocalFileName[cursor]);
    }
    c += step;
    const int direction = step > 0 ? 1 : -1;
    // Steps over unsupported characters in the direction of travel: from 'Z' a step of 1 passes
    // '[', '\' and ']' to reach '^' if ']' is unsupported too, as it is here. The range test ends
    // the loop at either edge.
    while (c >= 0x20 && c <= 0x7E && std::strchr(kUserFileUnsupported, c) != nullptr)
        c += direction;
    // Both limits, the blank and '~', are supported, so clamping cannot give a forbidden
    // character. A step of 1 from '~' stays there, and one from a '\0' gap gives a blank.
    c = std::clamp(c, 32, 126);
    // Called without the lock, because it notifies the listeners.
    SetUserFileNameElement(cursor, static_cast<char>(c));
}

unsigned short SaveUserFileManagerBase::GetCursorPosition() const
{
    std::lock_guard lock(mStateMutex);
    return mCursor;
}
} // namespace Quorvane::PanelElements
