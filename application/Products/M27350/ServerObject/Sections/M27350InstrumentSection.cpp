/*
 * Sets up one instrument track's type list and variation lists, routes the track to an aux bus by
 * its program's tag, and lets the bend lever switch the electric piano's vibrato. A program change
 * first sets the routing, then the electric piano picks a vibrato target in the new program and
 * publishes it through atomics. Lever events read that target from another thread, so each counts
 * itself in before reading. Replaced programs and removed parts are parked and let go only after
 * the counts have been seen at zero.
 */
#include "application/Products/M27350/ServerObject/Sections/M27350InstrumentSection.h"

#include "Bank/MixerSignalSelector.h"
#include "Bank/Performance.h"
#include "Bank/Program.h"
#include "Bank/Track.h"
#include "Database/SoundList.pb.h"
#include "MIDI/MidiMessage.h"
#include "Object/SoundList.h"
#include "SubRate/VoiceModels/RQ1/ProgramPatchRQ1.h"
#include "application/Products/M27350/ServerObject/Sections/M27350OrganObjects.h"

#include <algorithm>
#include <string>
#include <thread>

namespace Quorvane::M27350
{
namespace
{
constexpr int kDynamicsAuxTrack = 3;
// The electric piano's voice model type, whatever its place in the registry.
constexpr int kElectricPianoVoiceModel = 4;
const char* const kAcousticPianoTypes[] = {"GRAND", "UPRIGHT", "E. GRAND"};
const char* const kElectricPianoTypes[] = {"TINE", "REED", "FM"};
// The vibrato lever's target: the tine model's preamp switch, else the
// program's first assignable macro.
constexpr const char* kPreampVibratoPath = "Preamp|Vibrato On/Off";
constexpr const char* kMacroVibratoPath = "Macro Modifiers|Assignable|0|Value";

// Built at program start, before any section asks from another thread.
[[maybe_unused]] const FixedStringListParameterDescriptor& kAcousticTypesAtStart =
    AcousticPianoSection::GetTypeDescriptor();
[[maybe_unused]] const FixedStringListParameterDescriptor& kElectricTypesAtStart =
    ElectricPianoSection::GetTypeDescriptor();
} // namespace

// The role is used directly as an index into the names, so their order must stay that of
// TrackRole.
const char* InstrumentSection::GetSectionName(int role)
{
    static constexpr const char* kNames[4] = {"Organ", "Electric Piano", "Acoustic Piano", "Key/Layer"};
    return role >= 0 && role < 4 ? kNames[role] : "";
}

InstrumentSection::InstrumentSection(TrackRole role, const FixedStringListParameterDescriptor* typeDescriptor)
    : InstrumentSectionBase(role, GetSectionName(role), typeDescriptor->GetMaxValue(), 0),
      mTypeDescriptor(typeDescriptor)
{
    // The descriptor's maximum is the last index, not a count: three type names give a maximum of
    // 2 and so three lists. Each list is registered under its type's text.
    const int types = typeDescriptor->GetMaxValue() + 1;
    mVariations.CreateChildObjectsAt(-1, types, ChangeTypeInternal);
    for (int i = 0; i < types && i < mVariations.GetNumChildObjects(); ++i)
        mVariations.GetChild(i)->RegisterAsSystemSoundList(
            typeDescriptor->ConvertValueToText(ParameterValue(i)));
    AddChildObject(&mVariations);
    // Comes last because the base is handed the lists, which must exist by then.
    Initialize(mVariations);
}

InstrumentSection::~InstrumentSection()
{
    // Timers stop before the lists they might use are emptied. The list container is a member, so
    // it is taken out of the children before it is destroyed with the section.
    StopInstrumentTimers();
    StopSectionTimers();
    RemoveChildObject(GetIndexOfChildObject(&mVariations), 1, false);
    mVariations.DeleteChildObjects(0, mVariations.GetNumChildObjects(), ChangeTypeInternal);
}

void InstrumentSection::Initialize(SoundLists& lists)
{
    // For three types the base gets the range 0 to 2 and 3 for both counts.
    const int highest = mTypeDescriptor->GetMaxValue();
    InstrumentSectionBase::Initialize(lists, mTypeDescriptor->GetMinValue(), highest, highest + 1,
                                      highest + 1, "Type", mTypeDescriptor);
}

void InstrumentSection::RecallVariations(const TavuProtocolMessage::SoundLists& message)
{
    // Surplus lists in the message are ignored, and sections' lists beyond the message's end keep
    // what they have.
    for (int i = 0; i <= mTypeDescriptor->GetMaxValue() && i < message.list_size(); ++i)
        if (SoundList* list = mVariations.GetChild(i))
            list->Recall(message.list(i));
}

void InstrumentSection::StoreVariations(TavuProtocolMessage::SoundLists& message) const
{
    mVariations.Store(message);
}

bool InstrumentSection::ShouldUseDynamicsEffect(Program* program)
{
    const TavuProtocolMessage::ObjectInfo* info = program != nullptr ? program->GetObjectInfo() : nullptr;
    if (info == nullptr)
        return false;
    // The tag must match exactly, including case. A null program or one without info counts as
    // untagged.
    return std::find(info->tag().begin(), info->tag().end(), std::string("DynamicsFX")) != info->tag().end();
}

void InstrumentSection::ProgramChanged(Program* program)
{
    Performance* performance = program != nullptr ? program->GetPerformance() : nullptr;
    Track* track = GetCurrentTrack();
    // Without aux track 3 nothing is touched, not even for an untagged program, so the routing
    // stays as it was.
    if (performance == nullptr || track == nullptr || performance->GetNumAuxTracks() <= kDynamicsAuxTrack)
        return;
    const bool use = ShouldUseDynamicsEffect(program);
    if (!ShouldUseSendForDynamicsEffect())
    {
        track->GetOutput().GetBus().SetValueToAux(use ? kDynamicsAuxTrack : 0);
        return;
    }
    // In send mode the two sends carry the signal instead of the output bus. Only missing sends
    // are created: a track that has one gets one more.
    track->GetOutput().GetBus().SetValue(ParameterValue(0), ChangeTypeInternal, false);
    Track::SendList& sends = track->GetSends();
    if (sends.GetNumChildObjects() < 2)
        sends.CreateChildObjectsAt(-1, 2 - sends.GetNumChildObjects(), ChangeTypeInternal);
    Track::OutputPath* direct = sends.GetChild(0);
    Track::OutputPath* dynamics = sends.GetChild(1);
    if (direct == nullptr || dynamics == nullptr)
        return;
    // Both sends keep fixed buses and the choice is made by volume alone: a tagged program sets
    // the direct send to its minimum and the dynamics send to 0, an untagged one the reverse.
    direct->GetBus().SetValueToAux(0);
    dynamics->GetBus().SetValueToAux(kDynamicsAuxTrack);
    const ParameterValue silent(direct->GetVolume().GetParameterDescriptor()->GetMinValue());
    direct->GetVolume().SetValue(use ? silent : ParameterValue(0), ChangeTypeInternal, false);
    dynamics->GetVolume().SetValue(use ? ParameterValue(0) : silent, ChangeTypeInternal, false);
}

// A static local, so the pointer that each section keeps to it stays valid for as long as the
// program runs.
const FixedStringListParameterDescriptor& AcousticPianoSection::GetTypeDescriptor()
{
    static const FixedStringListParameterDescriptor descriptor(
        "M27350 AcousticPiano Type", kAcousticPianoTypes, static_cast<int>(std::size(kAcousticPianoTypes)));
    return descriptor;
}

AcousticPianoSection::AcousticPianoSection()
    : InstrumentSection(kTrackRoleAcousticPiano, &GetTypeDescriptor())
{
}

AcousticPianoSection::~AcousticPianoSection() = default;

const FixedStringListParameterDescriptor& ElectricPianoSection::GetTypeDescriptor()
{
    static const FixedStringListParameterDescriptor descriptor(
        "M27350 Electric Piano Type", kElectricPianoTypes, static_cast<int>(std::size(kElectricPianoTypes)));
    return descriptor;
}

ElectricPianoSection::ElectricPianoSection()
    : InstrumentSection(kTrackRoleElectricPiano, &GetTypeDescriptor())
{
    // From here on other threads may call in, so this is done in the body, when all members are
    // constructed.
    RetiredObjectKeeper::Register(this);
    InstrumentTrack::GetProgramBindingPreparers().Add(this);
    mProgramRoom.Start();
}

ElectricPianoSection::~ElectricPianoSection()
{
    // The registrations are undone first, so that no new calls arrive while the target, the kept
    // parts and the program are taken down below.
    InstrumentTrack::GetProgramBindingPreparers().RemoveAndWait(this);
    mProgramRoom.Stop();
    RetiredObjectKeeper::Unregister(this);
    StopInstrumentTimers();
    StopSectionTimers();
    // The exchange hands the old target to one thread only, so the listener is not removed twice.
    if (Object* target = mVibratoTarget.exchange(nullptr))
        target->RemoveListener(this);
    // Whoever deletes the section sends it no lever events any more.
    ReleaseRetiredPrograms();
    for (std::atomic<RetirableObject*>& slot : mKeptObjects)
        delete slot.exchange(nullptr);
    mVibratoProgram.reset();
}

// Climbs from the target through its parents. With the target inside a preamp inside a patch,
// asking about either gives true; asking about a part elsewhere reaches the program and gives
// false. The program itself counts as containing the target, as that test comes first.
bool ElectricPianoSection::IsTargetWithin(const Object* target, const Object* object) const
{
    const Object* program = mVibratoProgramObject.load();
    for (const Object* part = target; part != nullptr; part = part->GetParent())
    {
        if (part == object)
            return true;
        if (part == program)
            return false;
    }
    return false;
}

// Returns true once the retired object sits in a slot, from when this section deletes it. False
// means that it does not hold the target or that no lever event can still be using it.
bool ElectricPianoSection::KeepRetiredObject(RetirableObject* retired, Object* object)
{
    // Counted in before the target is read: the program looked through is
    // not let go meanwhile.
    mDeletersLooking.fetch_add(1);
    bool kept = false;
    Object* target = mVibratoTarget.load();
    if (target != nullptr && IsTargetWithin(target, object))
    {
        // Lever events from now on find no target; one begun before may
        // still write this one.
        if (mVibratoTarget.compare_exchange_strong(target, nullptr))
            target->RemoveListener(this);
        // The target is withdrawn before this count is read, while a lever event counts itself in
        // before reading the target. So either the event is seen here or it finds the target gone;
        // swapping either order would open a gap.
        while (!kept && mVibratoReaders.load() != 0)
        {
            for (std::atomic<RetirableObject*>& slot : mKeptObjects)
            {
                RetirableObject* expected = nullptr;
                // Several deleting threads may look for room at once, so a slot is claimed only if
                // it is still null.
                if (slot.compare_exchange_strong(expected, retired))
                {
                    kept = true;
                    break;
                }
            }
            // No room only while lever events never end: the ones running
            // now end within a message.
            if (!kept)
                std::this_thread::yield();
        }
    }
    mDeletersLooking.fetch_sub(1);
    return kept;
}

void ElectricPianoSection::ObjectDeleted(Object* object)
{
    // Compare and exchange clears the pointer only if it is still the deleted object, so a target
    // published meanwhile survives. The listener is not removed from an object that is already
    // going.
    Object* expected = object;
    if (object != nullptr && mVibratoTarget.compare_exchange_strong(expected, nullptr))
        return;
    InstrumentSection::ObjectDeleted(object);
}

// Does nothing unless both counts are zero: a lever event may still write an old target, and a
// deleter may be climbing through a retired program. What stays is tried again at the next program
// change.
void ElectricPianoSection::ReleaseRetiredPrograms()
{
    // Only the parts kept before the counts are read: one kept later may
    // hold a target that a lever event begun since still writes.
    std::array<RetirableObject*, kMaxKeptObjects> kept{};
    for (std::size_t i = 0; i < kMaxKeptObjects; ++i)
        kept[i] = mKeptObjects[i].load();
    // Every lever event from now on reads the published target.
    if (mVibratoReaders.load() != 0 || mDeletersLooking.load() != 0)
        return;
    // Deleted before any program goes: they may still refer to theirs.
    for (std::size_t i = 0; i < kMaxKeptObjects; ++i)
        if (kept[i] != nullptr)
        {
            // Emptied first, so that the slot never offers a pointer to a deleted object; the
            // local copy is what gets deleted.
            mKeptObjects[i].store(nullptr);
            delete kept[i];
        }
    for (std::shared_ptr<Program>& retired : mRetiredPrograms)
        Program::ScheduleBackgroundProgramDeletion(retired);
}

void ElectricPianoSection::PrepareProgramBindings(InstrumentTrack& track, Program& program)
{
    // Other tracks' programs are not bound by this section and need no room.
    if (static_cast<Track*>(&track) == GetCurrentTrack())
        ReserveBindingRoom(program);
}

void ElectricPianoSection::PreparePerformanceBindings(Performance& performance)
{
    // The shared pointer holds the program while room is being made in it.
    auto* track = dynamic_cast<InstrumentTrack*>(TrackAt(performance, GetTrackIndex()));
    if (const std::shared_ptr<Program> program = track != nullptr ? track->GetProgram() : nullptr)
        ReserveBindingRoom(*program);
}

void ElectricPianoSection::ReserveBindingRoom(Program& program)
{
    // The section's binding, and its own entry maybe still nulled.
    constexpr std::size_t kRoom = 2;
    // Both candidates get room whatever the model, since the choice between them is made only in
    // ProgramChanged.
    if (ProgramPatchBase* patch = GetFirstPatch(program))
        if (Object* target = patch->GetMutableChildObjectByPath(kPreampVibratoPath))
            target->ReserveListenerRoom(kRoom);
    if (Object* target = program.GetMutableChildObjectByPath(kMacroVibratoPath))
        target->ReserveListenerRoom(kRoom);
}

void ElectricPianoSection::ProgramChanged(Program* program)
{
    InstrumentSection::ProgramChanged(program);
    Object* target = nullptr;
    int mode = kVibratoNone;
    // Held while its target is published; a program that is no longer the
    // track's by now publishes nothing, its successor's change follows.
    std::shared_ptr<Program> owner = program != nullptr ? GetProgram() : nullptr;
    if (owner.get() != program)
        owner.reset();
    if (owner != nullptr)
    {
        // The preamp switch is used only for a tine patch of this model. Any other program, or a
        // tine patch without that path, falls through to the macro; if that is missing too, the
        // mode is none and no program is held.
        if (GetFirstPatchModelType(*owner) == kElectricPianoVoiceModel)
        {
            auto* patch = dynamic_cast<ProgramPatchRQ1*>(GetFirstPatch(*owner));
            if (patch != nullptr && patch->IsTineModel())
            {
                target = patch->GetMutableChildObjectByPath(kPreampVibratoPath);
                mode = kVibratoPreamp;
            }
        }
        if (target == nullptr)
        {
            target = owner->GetMutableChildObjectByPath(kMacroVibratoPath);
            mode = kVibratoMacro;
        }
        if (target == nullptr)
        {
            mode = kVibratoNone;
            owner.reset();
        }
    }
    // Run before looking for a free entry, as it may empty some of the eight.
    ReleaseRetiredPrograms();
    if (mVibratoProgram != nullptr && owner != mVibratoProgram)
    {
        // The old program is parked before its target is withdrawn, so a lever event that has
        // already read the target can finish writing. If the same program is bound again, nothing
        // is parked.
        auto free = std::find(mRetiredPrograms.begin(), mRetiredPrograms.end(), nullptr);
        // No room only while lever events never end: what is published stays.
        if (free == mRetiredPrograms.end())
            return;
        *free = mVibratoProgram;
    }
    if (Object* old = mVibratoTarget.exchange(nullptr))
        old->RemoveListener(this);
    mVibratoMode.store(kVibratoNone);
    if (target != nullptr)
    {
        target->AddListener(this);
        // The program is stored before the target, so that a deleter which reads the new target
        // also finds the program at which its climb must stop.
        mVibratoProgramObject.store(owner.get());
        mVibratoTarget.store(target);
        mVibratoMode.store(mode);
    }
    // Drops only this reference to the old program; the parked one keeps it alive. With no lever
    // event or deleter active, the call below can let it go at once.
    mVibratoProgram = std::move(owner);
    ReleaseRetiredPrograms();
}

void ElectricPianoSection::HandlePitchWheelMessage(const MidiInputDevice* /*device*/,
                                                   const MidiMessage& message)
{
    // Counted before the target is read: a program replaced meanwhile stays
    // until the count falls back.
    mVibratoReaders.fetch_add(1);
    Object* target = mVibratoTarget.load();
    if (target != nullptr && message.GetRawDataSize() >= 3)
    {
        const uint8_t* data = message.GetRawData();
        // Joins two 7-bit halves, low one first: bytes 0 and 64 give the centre, 8192, and 127 and
        // 127 give 16383.
        const int wheel = (data[1] & 0x7F) + 128 * (data[2] & 0x7F);
        const int last = mLastWheel.exchange(wheel);
        // Only crossing a threshold switches. From 8192, a move to 12287 turns vibrato on, further
        // messages above it do nothing, a return to 8192 leaves it on, and 4096 or less turns it
        // off. The wide gap keeps small movements from toggling it.
        if (wheel >= kWheelOn && last < kWheelOn)
            target->SetValue(target->GetParameterDescriptor()->GetMaxValueAsParameterValue(), ChangeTypeUser,
                             false);
        else if (wheel <= kWheelOff && last > kWheelOff)
            target->SetValue(ParameterValue(0), ChangeTypeUser, false);
    }
    // Reached on every path, also for a missing target or a short message; a count left standing
    // would block all later releases.
    mVibratoReaders.fetch_sub(1);
}
} // namespace Quorvane::M27350
