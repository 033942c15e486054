#pragma once

#include "Object/Object.h"
#include "Util/ListenerList.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <mutex>
#include <string>

namespace Quorvane::PanelElements
{
// The panel side of saving and loading a user file: watches and drives the
// server's user-file parameters through client proxies and turns them into
// one phase for the mode's switches and LEDs, and keeps the name the user
// edits. Called on "Front Panel" and on "Client"; one mutex guards the
// state and is released while listeners run.
class UserFileManagerBase : public Object::Listener
{
  public:
    static constexpr int kMaxNameLength = 32;

    class Listener
    {
      public:
        virtual ~Listener() = default;
        virtual void DisplayViewChanged() = 0;
        // nameChanged: the name itself, not only the cursor.
        virtual void DisplayFileNameChanged(bool nameChanged) = 0;
    };

    UserFileManagerBase();
    ~UserFileManagerBase() override;
    UserFileManagerBase(const UserFileManagerBase&) = delete;
    UserFileManagerBase& operator=(const UserFileManagerBase&) = delete;

    void ObjectValueChanged(Object* object) override;
    // A bound object that goes is forgotten; a later SetParameterPath binds anew.
    void ObjectDeleted(Object* object) override;

    virtual void SubLocalUserFileNameStrRecalled() {}
    virtual void Initialize();
    virtual bool ChangeTextSupported(std::string& text, unsigned short position, char replacement);
    virtual bool ChangeNameSupported(std::string& text, char replacement);
    virtual void SetFileDecided(bool decided);
    virtual bool IsFileManagementMode() = 0;

    void SetParameterPathForBase(bool isSave, const std::string& basePath, const std::string& modePath);
    void StartProcess();
    void StopProcess();
    void Conclude();
    void SetAdditionalConfirmation(bool asked);
    void ResetUserFileName(const std::string& name);
    std::string GetUserFileName() const;
    char GetUserFileNameElement(unsigned short position) const;
    void SetUserFileNameElement(unsigned short position, char character);

    bool HasUSBDevice() const;
    bool IsUSBAvailable() const;
    bool IsUSBReadOnly() const;
    bool IsUSBParamsCurrent() const;
    bool IsProcessError() const;
    bool IsProcessFinished() const;
    bool IsProcessing() const;
    unsigned GetCurrentPhase() const;

    void AddListener(Listener* listener) { mListeners.Add(listener); }
    void RemoveListener(Listener* listener) { mListeners.Remove(listener); }
    // Also waits for a call to it on another thread, so that it may go at once.
    void RemoveListenerAndWait(Listener* listener) { mListeners.RemoveAndWait(listener); }

    // The local name as it is held, unsupported bytes included.
    std::string GetLocalFileName() const;

    static bool IsSupportedCharacter(char c);

  protected:
    using Proxy = boost::intrusive_ptr<Object>;

    // A non-zero integer; false for a missing proxy or another type.
    static bool ReadsOn(const Proxy& proxy);
    static void Write(const Proxy& proxy, const ParameterValue& value);
    void NotifyViewChanged();
    void NotifyFileNameChanged(bool nameChanged);
    // Takes the proxy at the path, observing it.
    Proxy Fetch(const std::string& path);
    void Release(Proxy& proxy);
    // Releases every proxy and waits for the calls from the client's thread
    // in flight. A concrete manager calls it first in its destructor: a call
    // that met a destructor further down would run on a half-gone object.
    virtual void StopListening();
    // Without the state mutex: the flavours' proxies.
    bool IsOwnProxy(Object* object, const Proxy& proxy) const { return proxy && proxy.get() == object; }
    // The watched object (the panel's mode), or null while unbound.
    Proxy GetWatchedObject() const;
    // Under the state mutex: drops the proxy of an object that goes without
    // touching the object again.
    static void Forget(Proxy& proxy, const Object* object);

    mutable std::recursive_mutex mStateMutex;
    std::string mLocalFileName;

  private:
    void InitializeLocked();

    ListenerList<Listener> mListeners;
    bool mStarted = false;
    bool mFileDecided = false;
    bool mConfirmation = false;
    unsigned mLastPhase = 0;
    Proxy mUsbConnected;
    Proxy mUnavailable;
    Proxy mReadOnly;
    Proxy mUsbParameterUpdated;
    Proxy mProcessError;
    Proxy mProcessFinished;
    Proxy mFileName;
    Proxy mTrigger;
    Proxy mResetStatus;
    Proxy mMode;
};

// The load flavour: the user steps through the files present.
class LoadUserFileManagerBase : public UserFileManagerBase
{
  public:
    ~LoadUserFileManagerBase() override;
    void ObjectValueChanged(Object* object) override;
    void ObjectDeleted(Object* object) override;

    void SetParameterPath(const std::string& basePath, const std::string& modePath);
    bool HasUserFiles() const;
    void MoveTempUserFileNumber(int step);

  protected:
    void StopListening() override;

  private:
    Proxy mHasFiles;
    Proxy mLocalFileNumber;
};

// The save flavour: free space, overwrite and the name edited with a cursor.
class SaveUserFileManagerBase : public UserFileManagerBase
{
  public:
    ~SaveUserFileManagerBase() override;
    void ObjectValueChanged(Object* object) override;
    void ObjectDeleted(Object* object) override;
    void Initialize() override;
    void SetFileDecided(bool decided) override;

    void SetParameterPath(const std::string& basePath, const std::string& modePath);
    bool HasEnoughSpace() const;
    bool IsOverwrite() const;
    void JudgeThenSave();
    void MoveCharactorPosition(int step);
    void SelectCharactor(int step);
    unsigned short GetCursorPosition() const;

  protected:
    void StopListening() override;

  private:
    unsigned short mCursor = 0;
    Proxy mShouldOverwriteFile;
    Proxy mNoSpaceAvailable;
};
} // namespace Quorvane::PanelElements
