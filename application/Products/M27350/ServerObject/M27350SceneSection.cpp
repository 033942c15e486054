/*
 * Keeps the panel's scene controls and the current performance in step, and writes, selects and
 * reverts scenes. A scene is a performance record whose row id is kept in a slot, with slot = bank
 * * 4 + number. Changes of the performance arrive through the listener methods and are copied into
 * mirror parameters; panel edits arrive in HandleChildValueChanged and go the other way. Writing
 * and reverting run as background tasks, while a timer finishes a revert. The shared pointers and
 * counters are atomic, and two guards, the update depth and the thread's current mirror, keep a
 * value written by this code from being taken for a user's edit.
 */
#include "M27350SceneSection.h"

#include "API/ObjectServer/QDMServer.h"
#include "Bank/Performance.h"
#include "Bank/PerformanceSelect.h"
#include "Engine/Engine.h"
#include "M27350RootObject.h"
#include "Object/ListenerRoom.h"
#include "Object/SoundLibraryBase.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterTextConverter.h"
#include "Storage/ObjectInfo.pb.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace Quorvane::M27350
{
namespace
{
// The prefix and the extension enclose the scene name in both directions, so the two Adjust
// methods below undo each other.
constexpr const char* kSceneFilePrefix = "BELVONTAINE_";
constexpr const char* kSceneFileExtension = ".SCE";

// 'A' to 'D'; one character c reads as c - 'A', anything else as 0.
class SceneBankTextConverter : public ParameterTextConverter
{
  public:
    std::string ConvertValueToText(int value) const override
    {
        return std::string(1, static_cast<char>('A' + value));
    }
    int ConvertTextToValue(const std::string& text) const override
    {
        return text.size() == 1 ? text[0] - 'A' : 0;
    }
    int GetMaxTextLength() const override { return 1; }
};

const BasicParameterDescriptor& SceneBankDescriptor()
{
    // The converter is declared first because the descriptor keeps its address; local statics are
    // destroyed in reverse order, so the converter outlives the descriptor.
    static const SceneBankTextConverter converter;
    static const BasicParameterDescriptor descriptor("M27350 Scene Bank", 0, 3, &converter);
    return descriptor;
}

const BasicParameterDescriptor& SceneNumberDescriptor()
{
    static const BasicParameterDescriptor descriptor("M27350 Scene", 0, 3, nullptr);
    return descriptor;
}

const BasicParameterDescriptor& SceneOctaveDescriptor()
{
    static const BasicParameterDescriptor descriptor("Keyboard Octave Shift", -2, 2, nullptr);
    return descriptor;
}

const BasicParameterDescriptor& SceneRotationTypeDescriptor()
{
    static const BasicParameterDescriptor descriptor("Vortelle Rotation Type", 0, 3, nullptr);
    return descriptor;
}

const ParameterDescriptor* SceneOnOff()
{
    return &BoolParameterDescriptor::NonModulatableInstance;
}

// The mirror this thread writes from the performance: its change holds the
// performance's value already and goes no way back.
thread_local const Object* tMirrorBeingWritten = nullptr;

// Marks a mirror as being written for the length of a scope. When the performance's octave
// changes, ObjectValueChanged writes mOctave under this guard and HandleChildValueChanged returns
// at once for it. The mark is per thread, so a user's edit on another thread still goes through.
// The earlier mark is put back at the end, which lets such writes nest.
class MirrorWrite
{
  public:
    explicit MirrorWrite(const Object& mirror) : mOuter(tMirrorBeingWritten)
    {
        tMirrorBeingWritten = &mirror;
    }
    ~MirrorWrite() { tMirrorBeingWritten = mOuter; }
    MirrorWrite(const MirrorWrite&) = delete;
    MirrorWrite& operator=(const MirrorWrite&) = delete;

  private:
    const Object* mOuter;
};
} // namespace

// --- scene files -------------------------------------------------------------------

SceneSection::SaveLoadSCEFileParameters::SaveLoadSCEFileParameters()
    : SaveLoadUserFileParameters("Save/Load .SCE File", "JEX", "BELVONTAINE", kSceneFileExtension, "00")
{
}

SceneSection::SaveLoadSCEFileParameters::~SaveLoadSCEFileParameters()
{
    // Stopped here, while the object is still whole, so that the callback can't run on a partly
    // destroyed one.
    StopTimer();
}

std::string SceneSection::SaveLoadSCEFileParameters::AdjustNameParamToFileName(const std::string& name) const
{
    // The name "07" becomes "BELVONTAINE_07.SCE".
    return kSceneFilePrefix + name + kSceneFileExtension;
}

std::string
SceneSection::SaveLoadSCEFileParameters::AdjustFileNameToNameParam(const std::string& fileName) const
{
    // For "BELVONTAINE_07.SCE" the last 4 characters go, then the 12 of the prefix, which leaves
    // "07". The prefix may be missing. "BELVONTAINE_123.SCE" leaves three digits and gives an
    // empty string, which stands for "not a scene file".
    const std::size_t extension = std::string(kSceneFileExtension).size();
    if (fileName.size() < extension)
        return std::string();
    std::string rest = fileName.substr(0, fileName.size() - extension);
    const std::size_t prefix = rest.find(kSceneFilePrefix);
    if (prefix != std::string::npos)
        rest.erase(prefix, std::string(kSceneFilePrefix).size());
    // A scene name is one or two digits: nothing else can reach a path.
    if (rest.empty() || rest.size() > 2 || rest.find_first_not_of("0123456789") != std::string::npos)
        return std::string();
    const long number = std::strtol(rest.c_str(), nullptr, 10);
    return number >= 0 && number <= 99 ? rest : std::string();
}

// --- the section -------------------------------------------------------------------

std::string SceneSection::MakeSceneName(int bank, int number)
{
    // The number counts from 0 inside and from 1 in the name: bank 1, number 2 gives "JEX
    // Belvontaine Scene B3".
    return "JEX Belvontaine Scene " + std::string(1, static_cast<char>('A' + bank)) +
           std::to_string(number + 1);
}

SceneSection::SceneSection(RootObject* root)
    : SectionBase("Scene Control", root), Object::Listener(Object::Listener::AboutToChange::PassesOver)
{
    AddChildObject(&mScenes);
    mScenes.RegisterAsSystemSoundList("Scenes");
    RegisterParameter(mSceneBank, "Scene Bank", &SceneBankDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mScene, "Scene", &SceneNumberDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mOctave, "Octave", &SceneOctaveDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mTempo, "Tempo", &BPMParameterDescriptors::BPMInstance, ParameterValue(12000), Enabled);
    RegisterParameter(mRotaryEnable, "Vortelle Rotary Enable", SceneOnOff(), ParameterValue(0), Enabled);
    RegisterParameter(mRotaryType, "Vortelle Rotary Type", &SceneRotationTypeDescriptor(), ParameterValue(0),
                      Enabled);
    RegisterParameter(mSceneEdited, "Scene Edited", SceneOnOff(), ParameterValue(0), Disabled);
    RegisterParameter(mTriggerRevertScene, "Trigger Revert Scene", SceneOnOff(), ParameterValue(0), Enabled);
    // The write position uses the same descriptors as the shown scene, so both address the slots
    // in the same way, yet it can point to another slot.
    mWritePosition.GetChild(0).InitializeValue("Bank", &SceneBankDescriptor(), ParameterValue(0), Enabled);
    mWritePosition.GetChild(1).InitializeValue("Number", &SceneNumberDescriptor(), ParameterValue(0),
                                               Enabled);
    AddChildObject(&mWritePosition);
    RegisterParameter(mTriggerWriting, "Trigger Writing", SceneOnOff(), ParameterValue(0), Enabled);
    mSceneFiles.Initialize(mScenes);
    AddChildObject(&mSceneFiles);
    // Listening begins before the first UpdatePerformance, so a performance selected in between is
    // not missed.
    if (PerformanceSelect* selector = GetSelector())
        selector->AddListener(this);
    UpdatePerformance();
    mBindingPreparation.Start();
}

SceneSection::~SceneSection()
{
    // The helpers that may still run on their own are stopped first. The queued tasks capture
    // this, so they must be ended before the listeners and children below are taken apart.
    mBindingPreparation.Stop();
    mQueuedWork.End();
    StopTimer();
    Unfollow();
    // The exchange takes the pointer out in one step. If the panel mode was destroyed earlier,
    // ObjectDeleted has already cleared it and there is nothing to remove.
    if (Object* mode = mPanelMode.exchange(nullptr))
        mode->RemoveListener(this);
    if (PerformanceSelect* selector = GetSelector())
        selector->RemoveListener(this);
    RemoveChildObject(0, GetNumChildObjects(), false);
}

PerformanceSelect* SceneSection::GetSelector() const
{
    QDMServer* server = QDMServer::GetInstanceWithoutCreating();
    return server != nullptr ? &server->GetCurrentPerformance() : nullptr;
}

void SceneSection::SetInternal(Object& parameter, const ParameterValue& value)
{
    // The internal change type is for values this code sets itself; the user type is kept for
    // choices and edits that come from the panel.
    parameter.SetValue(value, ChangeTypeInternal, false);
}

void SceneSection::QueueBackgroundTask(std::function<void()> task)
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    // Without an engine the task runs right here, before the call returns, so a caller must be
    // ready for its effects at once. With an engine it runs later, and a refused task is only
    // reported, not retried.
    if (engine == nullptr)
        task();
    else if (!engine->GetBackgroundTaskQueue().Push(std::move(task), true))
        std::fprintf(stderr, "Scene Control: the background task queue refused a task\n");
}

void SceneSection::QueueSubRateTask(std::function<void()> task)
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine == nullptr)
        task();
    else
        engine->GetSubRateTaskQueue().Push(std::move(task), true);
}

void SceneSection::Initialize()
{
    RootObject* root = GetRootObject();
    if (root == nullptr)
        return;
    // The pointer is stored before listening starts, so that the first callback already recognises
    // the panel mode.
    Object* mode = &root->GetPanelMode();
    mPanelMode.store(mode);
    mode->AddListener(this);
}

void SceneSection::Unfollow()
{
    // Each pointer is cleared before its listener is removed, so a callback arriving in between
    // matches no mirror and is ignored.
    for (std::atomic<Object*>* watched :
         {&mWatchedOctave, &mWatchedTempo, &mWatchedRotaryEnable, &mWatchedRotaryType})
        if (Object* setting = watched->exchange(nullptr))
            setting->RemoveListener(this);
    if (Performance* previous = mPerformance.exchange(nullptr))
    {
        previous->RemoveListener(this);
        previous->GetPerformanceUndoManager().RemoveChangeListener(this);
    }
}

void SceneSection::PrepareBindings(Performance& performance, ListenerRoom& room) const
{
    // Its entry there is erased when it goes.
    performance.GetPerformanceUndoManager().ReserveChangeListenerRoom(1);
    // The binding, and its entry maybe still nulled from before.
    constexpr std::size_t kRoom = 2;
    // These are the four settings UpdatePerformance listens to. A further watched setting has to
    // be added in both places.
    for (const Object* setting :
         {static_cast<const Object*>(&performance.GetOctaveShift()),
          static_cast<const Object*>(&performance.GetTempo()),
          static_cast<const Object*>(&performance.GetVortelleController().GetEnableRotarySpeaker()),
          static_cast<const Object*>(&performance.GetVortelleController().GetRotationType())})
        room.Add(setting, kRoom);
}

void SceneSection::UpdatePerformance()
{
    PerformanceSelect* selector = GetSelector();
    Performance* current = selector != nullptr ? selector->GetPerformance() : nullptr;
    // The listener methods may call this for changes that leave the performance the same; it then
    // does nothing, so the listeners are not added twice.
    if (current == mPerformance.load())
        return;
    Unfollow();
    SetInternal(mSceneEdited, ParameterValue(0));
    if (current != nullptr)
    {
        mPerformance.store(current);
        current->AddListener(this);
        current->GetPerformanceUndoManager().AddChangeListener(this);
        // The pointers are filled in before listening starts, because ObjectValueChanged finds the
        // mirror by comparing against them.
        mWatchedOctave.store(&current->GetOctaveShift());
        mWatchedTempo.store(&current->GetTempo());
        mWatchedRotaryEnable.store(&current->GetVortelleController().GetEnableRotarySpeaker());
        mWatchedRotaryType.store(&current->GetVortelleController().GetRotationType());
        for (Object* setting : {mWatchedOctave.load(), mWatchedTempo.load(), mWatchedRotaryEnable.load(),
                                mWatchedRotaryType.load()})
        {
            setting->AddListener(this);
            // Called by hand so that the mirrors take over the new performance's values now and
            // not only at the next change.
            ObjectValueChanged(setting);
        }
    }
    UpdateBankAndScene();
}

void SceneSection::ChildChanged(Object* object, int /*index*/, Object* /*oldChild*/)
{
    // This section listens to the selector and to the performance itself. Child changes inside the
    // performance don't concern the selection and are skipped.
    if (object != mPerformance.load())
        UpdatePerformance();
}

void SceneSection::ChildAdded(Object* object, int /*index*/, int /*count*/)
{
    if (object != mPerformance.load())
        UpdatePerformance();
}

void SceneSection::ChildRemoved(Object* object, int /*index*/, int /*count*/)
{
    if (object != mPerformance.load())
        UpdatePerformance();
}

void SceneSection::ObjectDatabaseIdChanged(Object* object)
{
    // The id decides which slot the performance belongs to, so the shown bank and scene are looked
    // up again when it changes.
    if (object != nullptr && object == mPerformance.load())
        UpdateBankAndScene();
}

void SceneSection::UpdateBankAndScene()
{
    // While the depth is above 0, HandleChildValueChanged ignores changes of bank and scene, so
    // showing a slot does not select it. Slot 6 is shown as bank 1, scene 2. A performance that is
    // in no slot leaves the shown scene as it was.
    ++mUpdateDepth;
    if (Performance* performance = mPerformance.load())
    {
        const std::int64_t row = performance->GetDatabaseRowId();
        const int slot = mScenes.GetIndexOfRowId(row);
        if (slot >= 0)
        {
            SetInternal(mSceneBank, ParameterValue(slot / 4));
            SetInternal(mScene, ParameterValue(slot % 4));
        }
    }
    --mUpdateDepth;
}

void SceneSection::ObjectValueChanged(Object* object)
{
    if (object == nullptr)
        return;
    if (object == mPanelMode.load())
    {
        const ParameterValue value = object->GetValue();
        const bool integer =
            value.GetType() == ParameterValue::TypeInt32 || value.GetType() == ParameterValue::TypeInt64;
        // A value that is not an integer counts as -1, which is neither the save nor the load mode
        // and so ends a running file process.
        const std::int64_t mode = integer ? value.ToInt64() : -1;
        if (mode == kPanelModeSaveScene)
        {
            mSceneFiles.ScanExternalDirectoryAsync();
            mSceneFiles.ResetSaveProcess();
        }
        else if (mode == kPanelModeLoadScene)
        {
            mSceneFiles.ScanExternalDirectoryAsync();
            mSceneFiles.ResetLoadProcess();
        }
        else
            mSceneFiles.FinishProcess();
        return;
    }
    Object* mirror = nullptr;
    if (object == mWatchedOctave.load())
        mirror = &mOctave;
    else if (object == mWatchedTempo.load())
        mirror = &mTempo;
    else if (object == mWatchedRotaryEnable.load())
        mirror = &mRotaryEnable;
    else if (object == mWatchedRotaryType.load())
        mirror = &mRotaryType;
    if (mirror != nullptr)
    {
        const MirrorWrite write(*mirror);
        SetInternal(*mirror, object->GetValue());
    }
}

void SceneSection::ObjectDeleted(Object* object)
{
    for (std::atomic<Object*>* watched :
         {&mWatchedOctave, &mWatchedTempo, &mWatchedRotaryEnable, &mWatchedRotaryType, &mPanelMode})
    {
        // Clears a pointer only if it still refers to the deleted object, so one already replaced
        // is kept. The expected value is set again on each pass, because a failed exchange
        // overwrites it.
        Object* expected = object;
        watched->compare_exchange_strong(expected, nullptr);
    }
}

void SceneSection::ChangeListenerCallback(ChangeBroadcaster* broadcaster)
{
    Performance* performance = mPerformance.load();
    // A late callback from the previous performance's undo manager is ignored, so it can't mark
    // the new performance as edited.
    if (performance == nullptr || broadcaster != &performance->GetPerformanceUndoManager())
        return;
    SetInternal(mSceneEdited, ParameterValue(performance->GetPerformanceUndoManager().IsDirty() ? 1 : 0));
}

void SceneSection::ChooseScene(int bank, int scene)
{
    // Both values are set under the guard and the slot is chosen once at the end. Otherwise going
    // from A1 to B3 would select B1 on the way.
    ++mUpdateDepth;
    SetInternal(mSceneBank, ParameterValue(bank));
    SetInternal(mScene, ParameterValue(scene));
    --mUpdateDepth;
    ChooseCurrentSlot();
}

void SceneSection::ChooseCurrentSlot()
{
    const int bank = mSceneBank.GetInt();
    const int scene = mScene.GetInt();
    const int slot = bank * 4 + scene;
    if (slot < 0 || slot >= kNumScenes)
        return;
    // Each choice gets its own number. A write compares it when it ends, to see whether another
    // scene has been chosen since.
    const std::uint64_t choice = mChoices.fetch_add(1) + 1;
    const long long row = mScenes.GetItem(slot)->GetRowId();
    // Row 0 means an empty slot. Choosing one stores the current performance there, after moving
    // the write position to it; nothing is selected.
    if (row == 0)
    {
        SetInternal(GetWriteBank(), ParameterValue(bank));
        SetInternal(GetWriteNumber(), ParameterValue(scene));
        QueueBackgroundTask(
            mQueuedWork.Guard([this, choice, bank, scene] { RunWriteSceneForChoice(choice, bank, scene); }));
        return;
    }
    // A revert may still be waiting for its timer, which would select the remembered row over this
    // new choice.
    StopTimer();
    if (PerformanceSelect* selector = GetSelector())
        selector->GetSelect().SetValue(ParameterValue(row), ChangeTypeUser, false);
}

void SceneSection::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    if (child == tMirrorBeingWritten)
        return;
    if (child == &mSceneBank || child == &mScene)
    {
        if (mUpdateDepth.load() > 0)
            return;
        ChooseCurrentSlot();
        return;
    }
    if (child == &mTriggerWriting)
    {
        // Only the value 1 starts a write. The task sets the trigger back to 0, which comes
        // through here again without effect, and enables it only after that.
        if (mTriggerWriting.GetInt() == 1)
        {
            mTriggerWriting.SetEnabled(false);
            // The slot the trigger came for: the position may move before
            // the background thread gets to it.
            QueueBackgroundTask(mQueuedWork.Guard(
                [this, choice = mChoices.load(), bank = GetWriteBank().GetInt(),
                 number = GetWriteNumber().GetInt()]
                {
                    RunWriteSceneForChoice(choice, bank, number);
                    SetInternal(mTriggerWriting, ParameterValue(0));
                    mTriggerWriting.SetEnabled(true);
                }));
        }
        return;
    }
    if (child == &mTriggerRevertScene)
    {
        if (mTriggerRevertScene.GetInt() == 1)
        {
            mTriggerRevertScene.SetEnabled(false);
            QueueBackgroundTask(mQueuedWork.Guard(
                [this]
                {
                    // Returns before the revert is complete, as the timer makes the final
                    // selection; the trigger is enabled again by then.
                    RunRevertProcess();
                    SetInternal(mTriggerRevertScene, ParameterValue(0));
                    mTriggerRevertScene.SetEnabled(true);
                }));
        }
        return;
    }
    Object* target = nullptr;
    if (child == &mOctave)
        target = mWatchedOctave.load();
    else if (child == &mTempo)
        target = mWatchedTempo.load();
    else if (child == &mRotaryEnable)
        target = mWatchedRotaryEnable.load();
    else if (child == &mRotaryType)
        target = mWatchedRotaryType.load();
    // Null when no performance is followed; the change then goes to the base class like that of
    // other children.
    if (target != nullptr)
    {
        // A mirrored value is already there; an edit enters the performance's history.
        if (target->GetValue() != child->GetValue())
            target->SetValue(child->GetValue(), ChangeTypeUser, false);
        return;
    }
    SectionBase::HandleChildValueChanged(child, changeType);
}

void SceneSection::RunWriteScene()
{
    RunWriteSceneForChoice(mChoices.load(), GetWriteBank().GetInt(), GetWriteNumber().GetInt());
}

void SceneSection::RunWriteSceneForChoice(std::uint64_t choice, int bank, int number)
{
    const int slot = bank * 4 + number;
    const bool hasSlot = slot >= 0 && slot < kNumScenes;
    long long row = 0;
    Poco::UUID uuid = Poco::UUID::null();
    if (hasSlot)
    {
        row = mScenes.GetItem(slot)->GetRowId();
        // The uuid stays null when the slot is empty or its row can't be found. The write below
        // then makes a new record; otherwise it uses the row and uuid already there.
        if (row != 0)
            if (SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibrary())
                uuid = library->GetUuidOfRow(row);
    }
    const std::string name = MakeSceneName(bank, number);
    Performance* performance = mPerformance.load();
    if (performance == nullptr)
        return;
    QueueSubRateTask([performance] { performance->GetPerformanceUndoManager().ClearUndoHistory(); });
    TavuProtocolMessage::ObjectInfo info;
    // Starts from the performance's present info, so that fields other than the name and the bank
    // position are carried over.
    if (const TavuProtocolMessage::ObjectInfo* current = performance->GetObjectInfo())
        info = *current;
    info.set_name(name);
    info.set_is_in_program_bank(true);
    // The bank goes above the lower 16 bits and the number into them: B3 is 1 * 65536 + 2 = 65538.
    info.set_bank_and_program(static_cast<std::uint32_t>(bank * 65536 + number));
    performance->SetObjectInfo(info);
    // A slot whose record is gone gets a new one.
    const std::int64_t written =
        performance->WriteToDatabase(uuid.isNull() ? 0 : row, uuid.isNull() ? nullptr : &uuid);
    // A result of 0 means the performance was not stored, and the slot then keeps its old row. The
    // returned row is put into the slot because a new record has an id the slot does not know yet.
    if (hasSlot && written != 0)
    {
        SetInternal(*mScenes.GetItem(slot), ParameterValue(static_cast<long long>(written)));
        // The slot list lives in the product settings: the scene is stored
        // only once they are on the medium too.
        if (Engine* engine = Engine::GetInstanceWithoutCreating())
            if (!engine->WriteGlobalSettings())
                std::fprintf(stderr, "Scene Control: scene %s is stored, but its slot could not be written\n",
                             name.c_str());
    }
    else if (written == 0)
        std::fprintf(stderr, "Scene Control: scene %s could not be stored\n", name.c_str());
    // A scene chosen meanwhile stays shown: its own write or selection
    // shows its slot when done.
    if (mChoices.load() == choice)
        UpdateBankAndScene();
}

void SceneSection::RunRevertProcess()
{
    StopTimer();
    PerformanceSelect* selector = GetSelector();
    if (selector == nullptr)
        return;
    // A second revert during the pause finds the selection at 0. The row remembered by the first
    // one is then kept, so the timer still has a scene to return to.
    const std::int64_t selected = selector->GetSelect().GetNativeValue();
    if (selected >= 1)
        mRememberedRow.store(selected);
    // Going through 0 makes the later selection of the same row a real change of value.
    selector->GetSelect().SetValue(ParameterValue(0LL), ChangeTypeInternal, true);
    StartTimer(kRevertMs);
}

void SceneSection::TimerCallback()
{
    // The timer serves one shot per revert, so it is stopped before the remembered row is
    // selected.
    StopTimerInternal(false);
    if (PerformanceSelect* selector = GetSelector())
        selector->GetSelect().SetValue(ParameterValue(static_cast<long long>(mRememberedRow.load())),
                                       ChangeTypeInternal, false);
}
} // namespace Quorvane::M27350
