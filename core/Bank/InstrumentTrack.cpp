/*
 * Plays one program on a track and exchanges it without loading anything in the sub-rate slice. A
 * request enters as a sub-rate task, waits in mDeferred until the old sound may go, and then runs
 * on the background queue, where the new program and its sounding data are built; a final sub-rate
 * task swaps them in. A shared context carries the track pointer, cancel flag and prepared data
 * between the threads, and mInProgress admits one change at a time. A container forwards to the
 * current program, so clients keep one object across changes.
 */
#include "Bank/InstrumentTrack.h"
#include "Bank/InstrumentTrack.pb.h"

#include "Bank/DynamicTrack.h"
#include "Bank/Performance.h"
#include "Bank/PerformancePool.h"
#include "Bank/Program.pb.h"
#include "Bank/ReleasedOffTheSlice.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "Database/SoundDatabase.h"
#include "Engine/Engine.h"
#include "Object/SoundLibraryBase.h"
#include "Object/SubRateTasks.h"
#include "Object/TavuUuid.h"
#include "Parameter/Descriptors/PitchTuneParameterDescriptors.h"
#include "Parameter/ObjectIdParameterDescriptor.h"
#include "Storage/ObjectInfo.pb.h"
#include "Util/TimeUtil.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <chrono>

namespace Quorvane
{
namespace
{
// A stored program larger than this is refused unread.
constexpr std::size_t kMaxProgramBufferBytes = 16u << 20;
// The two kinds of record a program can be copied from: a stored program, or a performance from
// which one track's program is taken. Other kinds are refused.
constexpr int kDataTypeProgram = 4;
constexpr int kDataTypePerformance = 5;

const IntegerParameterDescriptor& OctaveShiftDescriptor()
{
    // A function-local static, so the descriptor exists whenever a caller first asks, even from
    // another static object's constructor.
    static const IntegerParameterDescriptor instance("Track Octave Shift", -3, 3, false);
    return instance;
}

const PitchTuneParameterDescriptorTemplate<1>& TuneDescriptor()
{
    static const PitchTuneParameterDescriptorTemplate<1> instance("Track Tune", -100.0f, 100.0f, -100.0f,
                                                                  100.0f, true);
    return instance;
}

// Evaluated for its side effect: the comma expression calls both functions during static
// initialization, so the descriptors are built before the first track needs them.
[[maybe_unused]] const bool kInstrumentTrackDescriptorsBuilt =
    (OctaveShiftDescriptor(), TuneDescriptor(), true);

// The track by its identifier: it may be gone when a queued task runs.
bool FileExists(const Poco::Path& path)
{
    // Poco can throw for a path it cannot query, which is more than a missing file; such a path
    // counts as not existing, and the caller takes its usual failure route.
    try
    {
        return Poco::File(path).exists();
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

InstrumentTrack* FindTrack(ObjectID id)
{
    // The result is null both when the identifier finds nothing and when it finds an object of
    // another class, so callers test it before use.
    return dynamic_cast<InstrumentTrack*>(ServerObject::FindServerObjectByID(id));
}

void PushToSubRate(const InlineTask& task)
{
    SubRateTasks::PushTask(task, false);
}

bool PushToBackground(const InlineTask& task)
{
    // Does not create an engine if there is none. On false the task will never run, so the caller
    // has to report the failure itself.
    Engine* engine = Singleton<Engine, true>::GetInstanceWithoutCreating();
    return engine != nullptr && engine->GetBackgroundTaskQueue().Push(task, false);
}
} // namespace

// --- MultiSoundingTrack ---------------------------------------------------------------------

MultiSoundingTrack::MixerParameterModulationSourceData::MixerParameterModulationSourceData(
    MultiSoundingTrack* track)
    : mTrack(track)
{
    // Starts from the prototype so that the mixer parameters have defined modulation values before
    // the first activation.
    GetMutableChannelValues().InitializeFromSourceChannelValues(ChannelValuesPrototype::Get());
}

MultiSoundingTrack::MultiSoundingTrack(const char* name, DynamicTrack* owner)
    : Track(name, owner), mMixerParameterData(this)
{
}

void MultiSoundingTrack::DoProcessMixerParameterSubRate()
{
    // The channel values advance before the parameters are evaluated, so modulation uses this
    // tick's values. The track keeps this one set of its own, because an old and a new sounding
    // instance can exist at once while the mixer parameters belong to the track.
    mMixerParameterData.GetMutableChannelValues().DoProcessSubRate();
    ProcessMixerParameterSubRateCommon(&mMixerParameterData);
}

void MultiSoundingTrack::DoSendMidiMessageToMixerParameters(const MidiInputDevice* device,
                                                            const MidiMessage& message)
{
    mMixerParameterData.GetMutableChannelValues().HandleMidiMessage(device, message);
}

// --- ProgramContainer -------------------------------------------------------------------------

ProgramContainer::ProgramContainer(InstrumentTrack* track)
    : StorableServerObject("Program"), mTrack(track),
      mProgram(Program::Create("Program", track, track != nullptr ? track->GetPerformance() : nullptr))
{
    // The program's parent is the track, not this container. ReplaceProgram and the destructor
    // clear it before they let a program go.
    mProgram->SetParent(track);
}

ProgramContainer::~ProgramContainer()
{
    // The reference is taken out under the lock and handled outside it. The parent is cleared
    // because another holder may keep the program alive after the track is gone.
    std::shared_ptr<Program> program;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        program = std::move(mProgram);
    }
    if (program != nullptr)
        program->SetParent(nullptr);
    Program::ScheduleBackgroundProgramDeletion(program);
}

std::shared_ptr<Program> ProgramContainer::GetProgram() const
{
    // Returns its own reference, taken under the lock, so the program stays alive for the caller
    // even if ReplaceProgram swaps it out right afterwards. The forwarding methods below hold such
    // a reference for the length of their call.
    std::lock_guard<std::mutex> lock(mMutex);
    return mProgram;
}

void ProgramContainer::ReplaceProgram(InstrumentTrack* track, std::shared_ptr<Program> program)
{
    std::shared_ptr<Program> old = GetProgram();
    if (program != nullptr)
    {
        // Adoption, name and parent are all set before the swap, so a thread calling GetProgram
        // gets either the old program or the finished new one.
        program->AdoptByInstrumentTrack(track);
        program->SetName("Program");
    }
    if (old != nullptr)
        old->SetParent(nullptr);
    if (program != nullptr)
        program->SetParent(track);
    {
        // Only the pointers are exchanged under the lock, so no program is destroyed while it is
        // held.
        std::lock_guard<std::mutex> lock(mMutex);
        mProgram.swap(program);
    }
    // `program` now holds the container's old reference.
    program.reset();
    // `old` still refers to the replaced program when the swapped-out pointer is reset, so that
    // reset does not destroy it in the slice.
    Program::ScheduleBackgroundProgramDeletion(old);
    // Clients know the program as this container: its rows and record
    // changed with it, and the new program's own notices reached no one.
    NotifyObjectDatabaseIdChanged();
    NotifyObjectInfoChanged();
}

// This and the database accessors below answer for the current program. An empty container gives
// null, a null UUID, 0 or false, and the setters then do nothing.
const TavuProtocolMessage::ObjectInfo* ProgramContainer::GetObjectInfo() const
{
    const std::shared_ptr<Program> program = GetProgram();
    return program != nullptr ? program->GetObjectInfo() : nullptr;
}

void ProgramContainer::SetObjectInfo(const TavuProtocolMessage::ObjectInfo& info)
{
    if (const std::shared_ptr<Program> program = GetProgram())
        program->SetObjectInfo(info);
}

void ProgramContainer::UpdateManagedObjectInfo(TavuProtocolMessage::ObjectInfo& info)
{
    if (const std::shared_ptr<Program> program = GetProgram())
        program->UpdateManagedObjectInfo(info);
}

const int* ProgramContainer::GetAssociatedDatabaseTypes() const
{
    const std::shared_ptr<Program> program = GetProgram();
    return program != nullptr ? program->GetAssociatedDatabaseTypes() : nullptr;
}

Poco::UUID ProgramContainer::GetDatabaseUuid() const
{
    const std::shared_ptr<Program> program = GetProgram();
    return program != nullptr ? program->GetDatabaseUuid() : Poco::UUID::null();
}

std::int64_t ProgramContainer::GetDatabaseRowId() const
{
    const std::shared_ptr<Program> program = GetProgram();
    return program != nullptr ? program->GetDatabaseRowId() : 0;
}

void ProgramContainer::SetDatabaseRowId(std::int64_t rowId)
{
    if (const std::shared_ptr<Program> program = GetProgram())
        program->SetDatabaseRowId(rowId);
}

Poco::UUID ProgramContainer::GetCopiedFromDatabaseUuid() const
{
    const std::shared_ptr<Program> program = GetProgram();
    return program != nullptr ? program->GetCopiedFromDatabaseUuid() : Poco::UUID::null();
}

std::int64_t ProgramContainer::GetCopiedFromDatabaseRowId() const
{
    const std::shared_ptr<Program> program = GetProgram();
    return program != nullptr ? program->GetCopiedFromDatabaseRowId() : 0;
}

bool ProgramContainer::LoadFromDatabase(std::int64_t rowId, bool takeIdentity)
{
    const std::shared_ptr<Program> program = GetProgram();
    return program != nullptr && program->LoadFromDatabase(rowId, takeIdentity);
}

std::int64_t ProgramContainer::WriteToDatabase(std::int64_t rowId, const Poco::UUID* uuid)
{
    const std::shared_ptr<Program> program = GetProgram();
    return program != nullptr ? program->WriteToDatabase(rowId, uuid) : 0;
}

bool ProgramContainer::CopyFromDatabase(std::int64_t rowId, ChangeType changeType)
{
    // A user change takes the base class's route; any other becomes a queued program change on the
    // track. True then means that the change was requested, not that it has loaded: if loading
    // fails later, the old program stays in the container.
    if (changeType == ChangeTypeUser)
        return DatabaseObject::CopyFromDatabase(rowId, changeType);
    if (mTrack != nullptr)
        mTrack->DoSstProgramChange(rowId);
    return true;
}

int ProgramContainer::GetNumChildObjects() const
{
    // The program's children appear as the container's own, so a caller walking the object tree
    // reaches the parts of whichever program is current.
    const std::shared_ptr<Program> program = GetProgram();
    return program != nullptr ? program->GetNumChildObjects() : 0;
}

Object* ProgramContainer::GetMutableChildObject(int index) const
{
    const std::shared_ptr<Program> program = GetProgram();
    return program != nullptr ? program->GetMutableChildObject(index) : nullptr;
}

Object* ProgramContainer::GetChildObjectUnchecked(int index) const
{
    const std::shared_ptr<Program> program = GetProgram();
    return program != nullptr ? program->GetChildObjectUnchecked(index) : nullptr;
}

void ProgramContainer::Store(TavuProtocolMessage::Program& message) const
{
    if (const std::shared_ptr<Program> program = GetProgram())
        program->Store(message);
}

void ProgramContainer::Recall(const TavuProtocolMessage::Program& message)
{
    // Overwrites the current program in place and at once, whereas ReadFromBuffer and
    // RecallDefaultSettings have a new program built in the background and swapped in later.
    if (const std::shared_ptr<Program> program = GetProgram())
        program->Recall(message);
}

bool ProgramContainer::ReadFromBuffer(const std::string& bareMessage)
{
    // The bytes are not parsed here, so true says nothing about their validity; bytes that cannot
    // be parsed end the change in the background and leave the old program in place.
    if (mTrack != nullptr)
        mTrack->DoProgramChange(bareMessage);
    return true;
}

bool ProgramContainer::RecallDefaultSettings()
{
    if (mTrack != nullptr)
        mTrack->DoProgramChangeToDefault();
    return true;
}

// --- InstrumentTrack ------------------------------------------------------------------------------

ListenerList<ProgramBindingPreparer>& InstrumentTrack::GetProgramBindingPreparers()
{
    // Never destroyed: a section may leave it as statics go at exit.
    static auto* preparers = new ListenerList<ProgramBindingPreparer>();
    return *preparers;
}

const ParameterDescriptor* InstrumentTrack::GetOctaveShiftDescriptor()
{
    return &OctaveShiftDescriptor();
}

const ParameterDescriptor* InstrumentTrack::GetTuneDescriptor()
{
    return &TuneDescriptor();
}

InstrumentTrack::InstrumentTrack(DynamicTrack* owner)
    : StorableServerObject("Object", owner), mLoadingProgress(kLoadingProgressName, 100),
      mProgramContainer(this), mArpeggiator(this)
{
    AddChildObject(&mLoadingProgress);
    // Holds the object ID of the progress item. It is not a child of the track:
    // HandleChildValueChanged places it under the progress manager while a load is running.
    mLoadingProgressId.InitializeValue(kLoadingProgressName, &ObjectIdParameterDescriptor::sInstance,
                                       ParameterValue(static_cast<int64_t>(mLoadingProgress.GetObjectID())),
                                       Enabled);
    AddChildObject(&mProgramContainer);
    AddChildObject(&mArpeggiator);
    RegisterParameter(mOctaveShift, "Octave Shift", &OctaveShiftDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mTune, "Tune", &TuneDescriptor(), ParameterValue(0), Enabled);
    AddMixerParameters(true);
    SetProgressItem(&mLoadingProgress);
    mArpeggiator.Initialize();
}

InstrumentTrack::~InstrumentTrack()
{
    // Never taken: they never sounded.
    delete mPreparedTrackData.exchange(nullptr);
    // A load still running has left its entry with the progress manager, which would otherwise
    // keep a pointer to a destroyed member.
    if (Object* parent = mLoadingProgressId.GetParent())
        parent->RemoveChildObject(parent->GetIndexOfChildObject(&mLoadingProgressId), 1, false);
    // A background step waiting for this track's loads stops waiting, and
    // one that completes later finds no track.
    HandleAllLoadsComplete();
    if (mInProgress != nullptr)
    {
        // Waits only for a background step that is using the track; its
        // wait for the loads ended above.
        std::lock_guard<std::mutex> lock(mInProgress->mutex);
        // From here on CompleteProgramChangeHook finds no track and only gives back the PCM and
        // the program.
        mInProgress->track.store(nullptr);
    }
    StopListeningToLoadingPoolObjects();
    // The progress item goes before the listener base.
    SetProgressItem(nullptr);
    mDeferred.reset();
    // The sounding data play the container's programs: they go first.
    DeleteAllTrackData();
}

int InstrumentTrack::GetTrackTuneQ16() const
{
    // Scales 100 to 65536, which is 1.0 with 16 fractional bits: 50 gives 32768 and -25 gives
    // -16384. The division drops the remainder, so 1 gives 655.
    return static_cast<int>(int64_t{mTune.GetInt()} * 65536 / 100);
}

Cost InstrumentTrack::GetTotalProjectedFixedCost()
{
    const std::shared_ptr<Program> program = GetProgram();
    // A track that is switched off or has no program costs nothing, even though its program is
    // loaded.
    if (!CanEnable() || !IsEnabledOn() || program == nullptr)
        return Cost::Zero;
    return GetTrackFixedCost() + program->GetTotalFixedCost(true);
}

int InstrumentTrack::GetNumOwnedPatchSlots() const
{
    const std::shared_ptr<Program> program = GetProgram();
    return program != nullptr ? program->GetPatches().GetNumChildObjects() : 0;
}

int InstrumentTrack::GetNumOwnedEffectSlots() const
{
    const std::shared_ptr<Program> program = GetProgram();
    return program != nullptr ? program->GetEffectRack().GetInsertEffects().GetNumChildObjects() : 0;
}

SoundingTrackData* InstrumentTrack::CreateSoundingTrackData(bool active)
{
    std::shared_ptr<Program> program = GetProgram();
    // The exchange takes the prepared data and empties the slot in one atomic step, so the same
    // data cannot be taken twice. They are used only if they were made for the very program now in
    // the container.
    if (SoundingInstrumentTrackData* prepared = mPreparedTrackData.exchange(nullptr))
    {
        if (prepared->GetProgram() == program)
        {
            prepared->TakeOverInSlice(active);
            return prepared;
        }
        // Made for a program this track no longer plays.
        RetireTrackData(prepared);
    }
    // The fallback without fitting prepared data: everything is then constructed here, in the
    // caller's time.
    return new SoundingInstrumentTrackData(this, std::move(program), active);
}

void InstrumentTrack::PrepareSoundingTrackData()
{
    // A first look that saves the work if data are already waiting; the exchange below makes the
    // actual decision.
    if (mPreparedTrackData.load() != nullptr)
        return;
    std::shared_ptr<Program> program = GetProgram();
    if (program == nullptr)
        return;
    auto* made = new SoundingInstrumentTrackData(this, std::move(program), SoundingTrackData::OffTheSlice{});
    SoundingInstrumentTrackData* none = nullptr;
    // Stores the new data only if the slot is still empty. If another thread filled it in the
    // meantime, this copy is deleted, which is possible because nobody else has seen it.
    if (!mPreparedTrackData.compare_exchange_strong(none, made))
        delete made;
}

void InstrumentTrack::DoActivate()
{
    // The mixer parameters begin with the track's current channel values as its filter lets them
    // through, not with those left from the last activation.
    mMixerParameterData.GetMutableChannelValues().InitializeFromSourceChannelValuesWithFilter(
        GetChannelValuesFilter(), ChannelValuesPrototype::Get(), GetChannelValues());
    mArpeggiator.Activate();
}

void InstrumentTrack::DoDeactivate()
{
    mArpeggiator.Deactivate();
    // A change that was waiting for the old sound to fade has nothing left to wait for. While
    // another change is loading it stays deferred, and CompleteProgramChange picks it up.
    if (mDeferred.has_value() && mInProgress == nullptr)
    {
        ProgramChangeRequest request = std::move(*mDeferred);
        // Cleared before the change starts, so that the request cannot be started a second time.
        mDeferred.reset();
        PerformProgramChange(std::move(request));
    }
}

void InstrumentTrack::DoProcessSubRate()
{
    // Most ticks wait for no change; only a waiting one asks after the track.
    if (mDeferred.has_value())
        ProcessDeferredProgramChange(IsActive());
    mArpeggiator.ProcessSubRate();
}

void InstrumentTrack::DoHandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message)
{
    // The arpeggiator sees each message first; one that it keeps for itself does not reach the
    // sounding data directly.
    if (mArpeggiator.HandleMidiMessage(device, message))
        SendMidiMessageToAllSoundingTrackData(device, message);
}

void InstrumentTrack::DoPanic()
{
    // Goes back to the prototype and not to the current channel values, so controller positions
    // held by the mixer parameters are dropped too.
    mMixerParameterData.GetMutableChannelValues().InitializeFromSourceChannelValues(
        ChannelValuesPrototype::Get());
    mArpeggiator.Panic();
}

bool InstrumentTrack::DoCanEnterDyingHoldState()
{
    // While the arpeggiator runs, the sounding data may fall silent between its notes, so the keys
    // and pedals decide whether playing has ended.
    if (mArpeggiator.IsRunning())
        return mArpeggiator.AreAllKeysAndPedalsReleased();
    return CanAllSoundingTrackDataEnterDyingHoldState();
}

void InstrumentTrack::DoHandleChannelValuesFilterChange()
{
    mMixerParameterData.GetMutableChannelValues().UpdateFilter(
        GetChannelValuesFilter(), ChannelValuesPrototype::Get(), GetChannelValues());
    mArpeggiator.HandleChannelValuesFilterChange();
}

void InstrumentTrack::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    if (child == &mLoadingProgress)
    {
        // Clients find a loading track's progress through the manager.
        if (mLoadingProgress.GetInt() == 100)
        {
            if (Object* parent = mLoadingProgressId.GetParent())
                parent->RemoveChildObject(parent->GetIndexOfChildObject(&mLoadingProgressId), 1, false);
        }
        else if (mLoadingProgressId.GetParent() == nullptr)
        {
            if (ProgressManager* manager = ProgressManager::GetInstance())
                manager->AddChildObject(&mLoadingProgressId);
        }
    }
    StorableServerObject::HandleChildValueChanged(child, changeType);
}

// --- program changes: the sub-rate side ------------------------------------------------------------

InstrumentTrack::ProgramChangeContext::~ProgramChangeContext()
{
    // Never taken over: it was made off the slice and never joined it.
    delete prepared;
}

InstrumentTrack::ContextPointer InstrumentTrack::MakeProgramChangeContext()
{
    return MakeReleasedOffTheSlice<ProgramChangeContext>();
}

void InstrumentTrack::DoSstProgramChange(std::int64_t databaseRowId, std::function<void(Program*)> installed)
{
    ContextPointer context = MakeProgramChangeContext();
    context->type = ProgramChangeSoundContinuation;
    context->installed = std::move(installed);
    // The task captures the track's identifier and not its pointer, because the track may be
    // deleted before the task runs; the request is then dropped. With this type the old sound goes
    // on while the new program loads, and `installed` is called in the slice once the program is
    // in the container.
    PushToSubRate(
        [id = GetObjectID(), context, databaseRowId]()
        {
            if (InstrumentTrack* track = FindTrack(id))
                track->ScheduleProgramChange(
                    context, [context, databaseRowId]()
                    { DoAsynchronousProgramCopyFromDatabase(context, databaseRowId); });
        });
}

void InstrumentTrack::DoProgramChange(const std::string& serializedProgram)
{
    // Copied here, on the asking thread; the slice only passes it on.
    ContextPointer context = MakeProgramChangeContext();
    context->bytes = serializedProgram;
    PushToSubRate(
        [id = GetObjectID(), context]()
        {
            // The step holds the context, which owns the bytes, so the reference passed on stays
            // valid for as long as the step runs.
            if (InstrumentTrack* track = FindTrack(id))
                track->ScheduleProgramChange(
                    context, [context]() { DoAsynchronousProgramRecallFromBuffer(context, context->bytes); });
        });
}

void InstrumentTrack::DoProgramChangeToDefault()
{
    ContextPointer context = MakeProgramChangeContext();
    PushToSubRate(
        [id = GetObjectID(), context]()
        {
            if (InstrumentTrack* track = FindTrack(id))
                track->ScheduleProgramChange(context, [context]()
                                             { DoAsynchronousProgramRecallDefaultSettings(context); });
        });
}

// Runs in the slice and leaves at most one change loading and one waiting. If A is loading when B
// and C arrive, A is cancelled, C takes the place of B in mDeferred, and C starts when the
// completion of A clears mInProgress.
void InstrumentTrack::ScheduleProgramChange(const ContextPointer& context, BackgroundStep step)
{
    context->track.store(this);
    SoundingTrackData* current = GetSoundingTrackData();
    // Unless the old sound is to continue, it is released now, so that
    // ProcessDeferredProgramChange soon finds it gone and can start the load.
    if (context->type != ProgramChangeSoundContinuation && IsActive() && current != nullptr)
        current->QuickRelease();
    // The change being loaded may hold its context's mutex for as long as
    // its samples take: it is only marked, and its wait woken.
    if (mInProgress != nullptr)
    {
        mInProgress->cancelled.store(true);
        WakeLoadWait();
    }
    // Only the newest of a burst is loaded.
    mDeferred.emplace(ProgramChangeRequest{context, std::move(step)});
    ProcessDeferredProgramChange(IsActive());
}

void InstrumentTrack::ProcessDeferredProgramChange(bool trackActive)
{
    // Completing the change in progress calls this method again, so a request held back here is
    // not forgotten.
    if (!mDeferred.has_value() || mInProgress != nullptr)
        return;
    const SoundingTrackData* current = GetSoundingTrackData();
    const bool soundGone = current == nullptr || current->GetSstState() == SstStateMachine::SstStateDead ||
                           current->GetSstState() == SstStateMachine::SstStateIdle;
    // The change starts at once if the old sound may continue, if the track is inactive, or if its
    // sounding data are missing, dead or idle. Otherwise DoProcessSubRate asks again on each tick
    // until the release has ended.
    if (mDeferred->context->type == ProgramChangeSoundContinuation || !trackActive || soundGone)
    {
        ProgramChangeRequest request = std::move(*mDeferred);
        mDeferred.reset();
        PerformProgramChange(std::move(request));
    }
}

void InstrumentTrack::PerformProgramChange(ProgramChangeRequest&& request)
{
    // Both the context and the load flag are set before the push, since the background thread may
    // begin the step immediately.
    mInProgress = std::move(request.context);
    ResetAllLoadsComplete();
    // A refused task goes through the same completion as a failed load. Without it mInProgress
    // would stay set and hold back all later changes.
    if (!PushToBackground(request.step))
        HandleAsynchronousProgramRecallFailure(mInProgress);
}

void InstrumentTrack::CompleteProgramChangeHook(const ContextPointer& context,
                                                std::shared_ptr<Program> program)
{
    // The pointer is null once the track has been destroyed. The PCM activated for it then has no
    // other owner to give it back.
    InstrumentTrack* track = context->track.load();
    if (track != nullptr)
        track->CompleteProgramChange(context, program);
    else if (context->pcmActivated.load() && program != nullptr)
        program->DeactivatePcm();
    // Also reached after the program was installed; the container then holds a reference of its
    // own.
    Program::ScheduleBackgroundProgramDeletion(program);
}

void InstrumentTrack::CompleteProgramChange(const ContextPointer& context, std::shared_ptr<Program> program)
{
    if (context == mInProgress)
    {
        // Cleared before the result is handled, so that the call at the end can start a change
        // that was waiting for this one.
        mInProgress.reset();
        const bool cancelled = context->cancelled.load();
        const bool pcmActivated = context->pcmActivated.load();
        // A cancelled result is not installed, and the PCM activated for it is given back below.
        // Prepared data stay in the context, whose destructor deletes them.
        if (!cancelled)
        {
            Program* arrived = program.get();
            DoCompleteProgramChange(program, context->type == ProgramChangeSoundContinuation, pcmActivated,
                                    &context->prepared);
            // Called only if the arrived program is really the one in the container, so the
            // callback does not act on a program that was not installed.
            if (arrived != nullptr && context->installed && GetProgram().get() == arrived)
                context->installed(arrived);
        }
        else if (pcmActivated && program != nullptr)
            program->DeactivatePcm();
    }
    ProcessDeferredProgramChange(IsActive());
}

void InstrumentTrack::DoCompleteProgramChange(std::shared_ptr<Program> program, bool soundContinuation,
                                              bool pcmActivated, SoundingInstrumentTrackData** prepared)
{
    const bool active = IsActive();
    if (program != nullptr)
    {
        if (active)
        {
            // The old sounding data play the old program, so they are moved to the dying list,
            // where they can finish, or dropped before the program is replaced.
            if (soundContinuation)
                MoveActiveTrackDataToDyingTrackDataList();
            else
                SetCurrentTrackData(nullptr);
            ReplaceProgram(std::move(program));
            RepopulateActiveTrackData(pcmActivated, prepared);
            return;
        }
        // An inactive track gets no sounding data here that could take over the PCM activation, so
        // it is returned before the program is stored.
        if (pcmActivated)
            program->DeactivatePcm();
        ReplaceProgram(std::move(program));
        return;
    }
    // The old program is still in the container: it sounds again.
    if (active && !soundContinuation)
    {
        // The old data were released when the change was scheduled, so new ones are made for the
        // same program. A sound that was to continue was never released and needs nothing.
        SetCurrentTrackData(nullptr);
        RepopulateActiveTrackData(false);
    }
}

void InstrumentTrack::ReplaceProgram(std::shared_ptr<Program> program)
{
    mProgramContainer.ReplaceProgram(this, std::move(program));
    // The container stays the same object while its contents change, so listeners have to be told
    // explicitly.
    NotifyChildChanged(GetIndexOfChildObject(&mProgramContainer), &mProgramContainer);
}

void InstrumentTrack::RepopulateActiveTrackData(bool pcmActivated, SoundingInstrumentTrackData** prepared)
{
    const DynamicTrack* owner = GetDynamicTrack();
    // The track has been switched off and is only waiting for its deactivation. The data are then
    // created as inactive and not started, so that the new program does not sound during the wait.
    const bool deactivating =
        owner != nullptr && owner->GetActivationState() == DelayedActivationBase::Deactivating;
    SoundingTrackData* data = nullptr;
    SoundingInstrumentTrackData* made = prepared != nullptr ? *prepared : nullptr;
    // The prepared data count only if they belong to the program now in the container. Taking them
    // also clears the context's pointer, since its destructor would otherwise delete data that are
    // in use.
    if (made != nullptr && made->GetProgram() == GetProgram())
    {
        *prepared = nullptr;
        made->TakeOverInSlice(!deactivating);
        data = made;
    }
    else
        data = CreateSoundingTrackData(!deactivating);
    SetCurrentTrackData(data);
    // The background step has already activated the PCM for this program, and the data are told
    // so. The cast holds because both branches above produce instrument track data.
    if (pcmActivated)
        static_cast<SoundingInstrumentTrackData*>(data)->SetPcmAlreadyActive(true);
    if (!deactivating)
        data->Activate(false);
}

void InstrumentTrack::CancelProgramChanges()
{
    // A waiting change can simply be dropped. One that is loading can only be marked and woken;
    // CompleteProgramChange discards its result.
    mDeferred.reset();
    if (mInProgress != nullptr)
    {
        mInProgress->cancelled.store(true);
        WakeLoadWait();
    }
}

// --- program changes: the background side ------------------------------------------------------------

void InstrumentTrack::DoAsynchronousProgramRecallFromBuffer(const ContextPointer& context,
                                                            const std::string& bytes)
{
    TavuProtocolMessage::Program message;
    // The size test comes first, so an oversized buffer is never parsed. The limit is 16 times
    // 2^20, or 16777216 bytes, and a buffer of exactly that size is still read.
    if (bytes.size() > kMaxProgramBufferBytes || !message.ParseFromString(bytes))
    {
        // Each early exit of a background step has to report like this, because the completion is
        // what clears mInProgress.
        HandleAsynchronousProgramRecallFailure(context);
        return;
    }
    DoAsynchronousProgramRecallCommon(context, message);
}

void InstrumentTrack::DoAsynchronousProgramRecallDefaultSettings(const ContextPointer& context)
{
    Program fresh("");
    fresh.GetNameParameter().SetValue(ParameterValue(std::string()), ChangeTypeInternal, false);
    if (!fresh.HasDefaultSettings() || !fresh.RecallDefaultSettings())
    {
        HandleAsynchronousProgramRecallFailure(context);
        return;
    }
    TavuProtocolMessage::Program message;
    // The defaults are turned into a message so that the common step can build the final program
    // just as it does for a stored one; the temporary program ends with this function.
    fresh.Store(message);
    DoAsynchronousProgramRecallCommon(context, message);
}

void InstrumentTrack::DoAsynchronousProgramCopyFromDatabase(const ContextPointer& context, std::int64_t rowId)
{
    SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibrary();
    SoundDatabase* database = library != nullptr ? library->GetSoundDatabase() : nullptr;
    DatabaseObject::Record record;
    try
    {
        // A missing library, a missing record and a database exception all end the same way, with
        // the old program kept.
        if (database == nullptr ||
            !database->ReadRecordWithKey(TavuProtocolMessage::SoundDatabase::COLUMN_ID, rowId, record))
        {
            HandleAsynchronousProgramRecallFailure(context);
            return;
        }
    }
    catch (const Poco::Exception&)
    {
        HandleAsynchronousProgramRecallFailure(context);
        return;
    }
    // The file is found from the record's UUID alone.
    Poco::UUID uuid;
    // A UUID is 16 raw bytes; any other length is rejected before the conversion.
    if (record.info().uuid().size() != 16 || !UuidUtil::CopyFromBytes(record.info().uuid(), uuid))
    {
        HandleAsynchronousProgramRecallFailure(context);
        return;
    }

    TavuProtocolMessage::Program message;
    if (record.data_type() == kDataTypeProgram)
    {
        const ScopedElapsedTimer timer("Program change timer");
        // `library` cannot be null here, as the database was obtained through it and has been
        // checked.
        const Poco::Path path = library->GetFilePathForUuid(uuid);
        if (!FileExists(path) ||
            !StorableObjectBase::ReadFromFileStatic(path.toString(), message,
                                                    TavuProtocolMessage::Program::descriptor()->name(),
                                                    Program::kStorageVersion, nullptr))
        {
            HandleAsynchronousProgramRecallFailure(context);
            return;
        }
    }
    else if (record.data_type() == kDataTypePerformance)
    {
        // A performance is loaded through the pool, and the first of its instrument tracks that
        // has a program supplies it. With an aux track in slot 0 and instrument tracks in slots 1
        // and 2, the program of slot 1 is taken.
        PerformancePool* pool = PerformancePool::GetInstance();
        Performance* performance =
            pool != nullptr ? pool->Get(rowId, PoolLoader::LoadPriority3, nullptr) : nullptr;
        bool found = false;
        if (performance != nullptr && performance->GetStatus() == PoolObject::StatusLoaded)
        {
            TrackList& tracks = performance->GetTracks();
            for (int i = 0; i < tracks.GetNumTracks() && !found; ++i)
            {
                DynamicTrack* slot = tracks.GetTrack(i);
                auto* track = slot != nullptr ? dynamic_cast<InstrumentTrack*>(slot->GetTrack()) : nullptr;
                if (track == nullptr)
                    continue;
                if (const std::shared_ptr<Program> program = track->GetProgram())
                {
                    program->Store(message);
                    found = true;
                }
            }
        }
        // Returned whether or not a program was found. By now the program has been copied into the
        // message, so nothing below depends on the performance.
        if (performance != nullptr)
            performance->ReleaseReference(false);
        if (!found)
        {
            HandleAsynchronousProgramRecallFailure(context);
            return;
        }
        // An unnamed program takes the name of the performance's record.
        if (message.name().empty())
            message.set_name(record.info().name());
    }
    else
    {
        HandleAsynchronousProgramRecallFailure(context);
        return;
    }
    // Notes which record the new program came from, for both kinds of source.
    message.set_copied_from_uuid(record.info().uuid());
    DoAsynchronousProgramRecallCommon(context, message);
}

void InstrumentTrack::DoAsynchronousProgramRecallCommon(const ContextPointer& context,
                                                        const TavuProtocolMessage::Program& message)
{
    // Until it is pushed to the sub-rate thread the new program is known only to this step, so
    // recalling into it disturbs no sound.
    auto program = Program::Create("Program");
    program->Recall(message);
    bool failed = false;
    {
        // Held for as long as the track is used: the track's destructor takes the same mutex
        // before it clears the pointer, so the track cannot disappear in between.
        std::lock_guard<std::mutex> lock(context->mutex);
        InstrumentTrack* track = context->track.load();
        // Samples are loaded only for a track that is sounding. For an inactive track the program
        // is installed without PCM, and a cancelled change skips the load altogether.
        if (track != nullptr && track->IsActive() && !context->cancelled.load())
        {
            program->ActivatePcm(track, false);
            if (!track->GetFollowedObjects().empty())
            {
                // Bounded: a load that never reports must not hold the
                // background thread for good. A newer change ends it.
                failed = !track->WaitForAllLoadsComplete(kPcmLoadWaitMs, context->cancelled);
                // Also needed after a timeout or a cancelled wait, so that a load reporting late
                // no longer counts for this track.
                track->StopListeningToLoadingPoolObjects();
            }
            // Tells the completing side that there is an activation to be taken over or given
            // back.
            context->pcmActivated.store(true);
            // The sounding data for the new program, made here so that the
            // slice only takes them over.
            if (!failed)
                context->prepared =
                    new SoundingInstrumentTrackData(track, program, SoundingTrackData::OffTheSlice{});
        }
        // Room for the program's listeners on the performance, and for what
        // binds to the program when the slice takes it over, sounding or not.
        if (track != nullptr && !failed && !context->cancelled.load())
        {
            if (const Performance* performance = track->GetPerformance())
                program->ReserveRoomToFallBackOn(*performance);
            GetProgramBindingPreparers().Notify([track, &program](ProgramBindingPreparer* preparer)
                                                { preparer->PrepareProgramBindings(*track, *program); });
        }
    }
    // Only a timeout counts as failure. A wait ended by cancelling takes the ordinary route below,
    // where CompleteProgramChange returns the PCM and leaves the program out.
    if (failed)
    {
        // The PCM is given back on the sub-rate thread with the program.
        PushToSubRate(
            [context, program]() mutable
            {
                program->DeactivatePcm();
                Program::ScheduleBackgroundProgramDeletion(program);
                // The null program makes the track keep its old program and sound it again.
                CompleteProgramChangeHook(context, nullptr);
            });
        return;
    }
    PushToSubRate([context, program]() mutable { CompleteProgramChangeHook(context, std::move(program)); });
}

void InstrumentTrack::HandleAsynchronousProgramRecallFailure(const ContextPointer& context)
{
    PushToSubRate([context]() { CompleteProgramChangeHook(context, nullptr); });
}

// --- loading -----------------------------------------------------------------------------------------

void InstrumentTrack::ListenToLoadingPoolObject(PoolObject* object)
{
    // The performance follows the same object in addition to the track's own listening.
    if (Performance* performance = GetPerformance())
        performance->ListenToLoadingPoolObject(object);
    PoolObject::LoadStatusListener::ListenToLoadingPoolObject(object);
}

void InstrumentTrack::ResetAllLoadsComplete()
{
    // Has to happen before the step that loads begins; a flag left set by the previous change
    // would end its wait at once.
    std::lock_guard<std::mutex> lock(mLoadsMutex);
    mAllLoadsComplete = false;
}

void InstrumentTrack::HandleAllLoadsComplete()
{
    {
        // Set under the mutex so that a waiter cannot miss the change between testing the flag and
        // going to sleep. The wake follows after the lock is released, so the waiter does not wake
        // into a held mutex.
        std::lock_guard<std::mutex> lock(mLoadsMutex);
        mAllLoadsComplete = true;
    }
    mLoadsCondition.notify_all();
}

bool InstrumentTrack::WaitForAllLoadsComplete(int timeoutMs, const std::atomic<bool>& cancelled)
{
    std::unique_lock<std::mutex> lock(mLoadsMutex);
    // True means that the loads are complete or the change was cancelled, false that the time ran
    // out with neither. The condition is tested before sleeping too, so loads that finished
    // earlier cause no wait.
    return mLoadsCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [this, &cancelled]() { return mAllLoadsComplete || cancelled.load(); });
}

void InstrumentTrack::WakeLoadWait()
{
    // Without the loads' mutex, which the waiter holds between its checks:
    // a wake that falls between them is lost, and that wait runs to its
    // end or to the loads' completion as before.
    mLoadsCondition.notify_all();
}

void InstrumentTrack::HandleLoadFailure(PoolObject* /*object*/, PoolObject::Status status)
{
    // Only a lack of memory switches the track off; other load failures are ignored here.
    if (status != PoolObject::StatusOutOfMemory)
        return;
    // Reported on the loader's thread; the track switches off in a slice.
    PushToSubRate(
        [id = GetObjectID()]()
        {
            if (InstrumentTrack* track = FindTrack(id))
                track->DisableTrackForInsufficientResources(kInsufficientPcmMemoryReason);
        });
}

// --- storage ---------------------------------------------------------------------------------------

void InstrumentTrack::Store(TavuProtocolMessage::InstrumentTrack& message) const
{
    StoreCommon(*message.mutable_common());
    mProgramContainer.Store(*message.mutable_program());
    mArpeggiator.Store(*message.mutable_arpeggiator());
    mOctaveShift.StoreParameter(message.mutable_octave_shift());
    mTune.StoreParameter(message.mutable_tune_cents());
}

void InstrumentTrack::Recall(const TavuProtocolMessage::InstrumentTrack& message)
{
    // Comes first, because a change still loading would otherwise replace the recalled program
    // when it arrives.
    CancelProgramChanges();
    // Without a stored common part the defaults are recalled, so settings from before the recall
    // do not survive.
    RecallCommon(message.has_common() ? message.common()
                                      : TavuProtocolMessage::TrackCommon::default_instance());
    mProgramContainer.Recall(message.program());
    mArpeggiator.Recall(message.arpeggiator());
    mOctaveShift.RecallParameter(message.octave_shift());
    mTune.RecallParameter(message.tune_cents());
}
} // namespace Quorvane
