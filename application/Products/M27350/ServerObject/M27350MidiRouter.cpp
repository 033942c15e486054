/*
 * Handlers decide which of the performance's tracks, sections or panel objects receives a message,
 * mostly from the values of objects cached in slots when the router is built. Listener callbacks
 * keep those slots valid and react to pedal, effect and section changes. Work that must touch
 * tracks from those callbacks is queued to the sub-rate thread, while scene and touch-bar target
 * changes go the other way, to the background queue. The destructor must let the queued sub-rate
 * tasks finish before it stops listening, because they capture the router itself.
 */
#include "M27350MidiRouter.h"

#include "API/ObjectServer/QDMServer.h"
#include "Bank/DynamicTrack.h"
#include "Bank/Performance.h"
#include "Bank/PerformanceSelect.h"
#include "Bank/Track.h"
#include "Engine/Engine.h"
#include "Engine/SubRateInterfaces.h"
#include "Engine/SystemPreferences.h"
#include "M27350DemoSongParams.h"
#include "M27350EffectSection.h"
#include "M27350MainOutput.h"
#include "M27350MatrixControl.h"
#include "M27350RootObject.h"
#include "M27350SceneSection.h"
#include "MIDI/MidiDeviceGroup.h"
#include "MIDI/MidiEngineServices.h"
#include "Parameter/ParameterDescriptor.h"
#include "application/Products/M27350/ServerObject/Components/Controllers/M27350Keyboard.h"
#include "application/Products/M27350/ServerObject/Sections/M27350InstrumentSection.h"
#include "application/Products/M27350/ServerObject/Sections/M27350KeyLayerSection.h"
#include "application/Products/M27350/ServerObject/Sections/M27350OrganSection.h"

#include <algorithm>

namespace Quorvane::M27350
{
namespace
{
// An unbound or deleted object reads as the fallback, so each caller picks the value that suits a
// missing object: 0 keeps the router off, while -1 matches no pedal target.
int RouterValueOf(const Object* object, int fallback)
{
    return object != nullptr ? object->GetValue().GetInt32() : fallback;
}

constexpr int kExpressionController = 11;
constexpr int kRotaryController = 82;
constexpr int kFirstDrawbarController = 102;
constexpr int kLastDrawbarController = 110;
constexpr int kMatrixTargetController = 111;
constexpr int kDrawbarSelectController = 112;
} // namespace

// Passes each slot by reference so the callback can clear it. A newly added slot must be listed
// here too: the destructor relies on this walk to remove the listener, and ObjectDeleted relies on
// it to drop the pointer.
template <class F> void MidiRouter::ForEachWatched(F&& f)
{
    for (Object** slot :
         {&mEnableRouter, &mControlPedalConnected, &mControlPedalTarget, &mEffectType, &mInsertEffectOnOff,
          &mGlobalChannel, &mLocalControl, &mExternalMidiOutput, &mMatrixTarget, &mDemoPlaying})
        f(*slot);
    for (Object*& slot : mSectionOnOff)
        f(slot);
    for (Object*& slot : mAssignableTypes)
        f(slot);
    for (Object*& slot : mKeyLayerBars)
        f(slot);
    for (Object*& slot : mEqBands)
        f(slot);
}

// Binds what the handlers read later. Without a root nothing is bound, IsEnabled() stays false and
// the router handles no message; without an engine only the preference and equaliser slots stay
// null.
MidiRouter::MidiRouter(RootObject* root) : ServerObject("MIDI Router"), mRoot(root)
{
    if (mRoot == nullptr)
        return;
    mRoot->AddListener(this);
    Watch(mEnableRouter, &mRoot->GetEnableMidiRouter());
    Keyboard& keyboard = mRoot->GetKeyboard();
    // The pedal hands out its connected parameter as const, but a slot holds a plain Object
    // pointer and adding the listener needs a mutable object.
    Watch(mControlPedalConnected,
          const_cast<ReadOnlyBoolParameter*>(&keyboard.GetControlPedal().GetConnectedParameter()));
    Watch(mControlPedalTarget, &keyboard.GetControlPedalTarget());
    Watch(mEffectType, &mRoot->GetEffect().GetEffectType());
    Watch(mInsertEffectOnOff, mRoot->GetEffect().GetInsertEffectOnOff());
    Watch(mSectionOnOff[0], &mRoot->GetOrgan().GetSectionOnOff());
    Watch(mSectionOnOff[1], &mRoot->GetElectricPiano().GetSectionOnOff());
    Watch(mSectionOnOff[2], &mRoot->GetAcousticPiano().GetSectionOnOff());
    Watch(mSectionOnOff[3], &mRoot->GetKeyLayer().GetSectionOnOff());
    Watch(mMatrixTarget, &mRoot->GetMatrixControl().GetTarget());
    Watch(mDemoPlaying, &mRoot->GetDemoSong().GetPlaying());
    for (int i = 0; i < 2; ++i)
        Watch(mAssignableTypes[i], &mRoot->GetKeyLayer().GetAssignableType(i));
    for (int i = 0; i < 9; ++i)
        Watch(mKeyLayerBars[i], &mRoot->GetKeyLayer().GetBar(i));
    if (Engine* engine = Engine::GetInstanceWithoutCreating())
        if (SystemPreferences* preferences = engine->GetSystemPreferences())
        {
            Watch(mGlobalChannel, &preferences->GetGlobalChannel());
            Watch(mLocalControl, &preferences->GetLocalControl());
            Watch(mExternalMidiOutput, &preferences->GetDebugSettings().GetEnableExternalMidiOutput());
        }
    if (Engine* engine = Engine::GetInstanceWithoutCreating())
        BindMainOutput(dynamic_cast<MainOutput*>(engine->GetMainOutput()));
    // Takes the starting state from the section switches. The flag begins false, so this call can
    // only set it and never queues a bend message.
    UpdatePitchBendToKeyLayer();
}

// Can be called again to move to another output: the old bands lose this listener before their
// slots are reused. A null output leaves all nine slots empty, and SendDrawbar then ignores
// equaliser moves.
void MidiRouter::BindMainOutput(MainOutput* output)
{
    for (int i = 0; i < 9; ++i)
    {
        if (mEqBands[i] != nullptr)
            mEqBands[i]->RemoveListener(this);
        mEqBands[i] = nullptr;
        if (output != nullptr)
            Watch(mEqBands[i], &output->GetMasterEQ().GetBand(i));
    }
}

MidiRouter::~MidiRouter()
{
    // A queued expression or bend reset must not outlive the router. Served
    // by no other thread, the queue runs here, in order, up to the router's
    // own tasks (the wait would return at once).
    if (mQueuedTasks.load() > 0)
        if (Engine* engine = Engine::GetInstanceWithoutCreating())
        {
            TaskQueue& queue = engine->GetSubRateTaskQueue();
            if (engine->IsCurrentlyInTaskThread(queue) || !engine->IsTaskThreadWorking(queue))
            {
                // Stops when the router's own count reaches zero or the queue is empty, so tasks
                // queued behind the router's last one are left alone.
                while (mQueuedTasks.load() > 0 && queue.ExecuteOne())
                {
                }
            }
            else
            {
                queue.PushAndWaitForExecution([] {});
            }
        }
    ForEachWatched(
        [this](Object*& slot)
        {
            if (slot != nullptr)
                slot->RemoveListener(this);
        });
    if (mRoot != nullptr)
        mRoot->RemoveListener(this);
}

// Only overwrites the slot. A slot that already holds an object must have its listener removed
// first, as BindMainOutput does.
void MidiRouter::Watch(Object*& slot, Object* object)
{
    slot = object;
    if (object != nullptr)
        object->AddListener(this);
}

bool MidiRouter::IsEnabled() const
{
    return RouterValueOf(mEnableRouter, 0) == 1;
}

bool MidiRouter::IsDemoPlaying() const
{
    return RouterValueOf(mDemoPlaying, 0) == 1;
}

// True when the pedal drives the wah instead of the volume: it is connected, its target is
// automatic, and the wah effect is chosen and switched on. The four tests are also spread over the
// two value callbacks below, which must stay in step with this one.
bool MidiRouter::IsWahPedalling() const
{
    return RouterValueOf(mControlPedalConnected, 0) != 0 &&
           RouterValueOf(mControlPedalTarget, -1) == kControlPedalAuto &&
           RouterValueOf(mEffectType, 0) == kWahEffectType && RouterValueOf(mInsertEffectOnOff, 0) == 1;
}

Performance* MidiRouter::GetCurrentPerformance() const
{
    QDMServer* server = QDMServer::GetInstanceWithoutCreating();
    return server != nullptr ? server->GetCurrentPerformance().GetPerformance() : nullptr;
}

bool MidiRouter::IsPerformanceActive(const Performance* performance) const
{
    return performance != nullptr && performance->GetSstState() == SstStateMachine::SstStateActive;
}

// Yields null for a missing performance, slot or track, so callers need only one check.
Track* MidiRouter::RoutedTrack(Performance* performance, int index)
{
    if (performance == nullptr)
        return nullptr;
    DynamicTrack* slot = performance->GetTracks().GetTrack(index);
    return slot != nullptr ? slot->GetTrack() : nullptr;
}

// Adds the conditions for playing notes: the track can be enabled and is open to the keyboard.
// Controllers go through RoutedTrack instead, so a track closed to the keyboard still follows
// expression.
Track* MidiRouter::NoteTrack(Performance* performance, int index)
{
    Track* track = RoutedTrack(performance, index);
    return track != nullptr && track->CanEnable() && track->IsKeyboardEnabled() ? track : nullptr;
}

void MidiRouter::SendToTrack(Performance* performance, int index, const MidiMessageContext& context,
                             const MidiMessage& message)
{
    if (Track* track = RoutedTrack(performance, index))
        track->HandleMidiMessage(context.device, message);
}

// The origin decides the path. Notes from another external channel can only play the organ's lower
// manual; the own keyboard is echoed first and then played unless local control is off;
// global-channel notes reach all four instrument tracks whatever their channel. A return of false
// means the router did not take the note.
bool MidiRouter::HandleNoteOnMessage(const MidiMessageContext& context, const MidiMessage& message,
                                     Performance* performance)
{
    if (!IsEnabled() || performance == nullptr)
        return false;
    const int channel = message.GetChannelIndex();
    if (context.origin == MidiMessageContext::ExternalOther)
    {
        if (mRoot == nullptr || channel != mRoot->GetKeyboard().GetLowerMidiChannelIndex())
            return false;
        // The organ's lower manual.
        performance->SendNoteOnToTrack(context, message, NoteTrack(performance, 0), 1, true);
        return true;
    }
    if (context.origin == MidiMessageContext::Internal)
    {
        // An unbound preference counts as on, so the echo works without an engine's preferences.
        // Only channel 0 is echoed.
        if (RouterValueOf(mExternalMidiOutput, 1) == 1 && channel == 0)
        {
            // With position conversion on, the note goes out untransposed. Otherwise the echo
            // carries the performance's total transpose: note 60 with a transpose of 2 leaves as
            // 62.
            const int transpose = context.convertPosition != 0 ? 0 : performance->GetTotalTranspose();
            const int globalChannel = std::clamp(RouterValueOf(mGlobalChannel, 0), 0, 15);
            const MidiMessage echo =
                message.Transposed(transpose)
                    .WithVelocity(static_cast<unsigned char>(std::clamp(context.receivedVelocity, 1, 127)))
                    .WithChannelIndex(globalChannel);
            if (MidiDeviceGroup* external = MidiEngineServices::GetExternalGroup())
                external->SendMessage(echo);
            // Remembers the played note together with the note and channel actually sent, because
            // transpose or global channel may change before the key is released.
            AddSentNote(static_cast<uint8_t>(message.GetNoteNumber()),
                        static_cast<uint8_t>(echo.GetNoteNumber()), globalChannel);
        }
        // Local off silences only the own tracks; the echo above has already gone out.
        if (context.localOff)
            return true;
    }
    // Without the global channel, the organ listens to its trigger channel and tracks 1 to 3
    // listen to channel 0. If the trigger channel is also 0, one key plays all four.
    const bool global = context.origin == MidiMessageContext::ExternalGlobal;
    if (global || mRoot == nullptr || channel == mRoot->GetKeyboard().GetOrganTriggerChannelIndex())
        performance->SendNoteOnToTrack(context, message, NoteTrack(performance, 0), 0, true);
    if (global || channel == 0)
        for (int index = 1; index <= kKeyLayerTrack; ++index)
            performance->SendNoteOnToTrack(context, message, NoteTrack(performance, index), 0, true);
    return true;
}

// Ends the note recorded by the note-on echo, for channel 0 only. The result is false even then,
// the same answer as with the router switched off.
bool MidiRouter::HandleNoteOffMessage(const MidiMessageContext& context, const MidiMessage& message,
                                      Performance* performance)
{
    if (!IsEnabled())
        return false;
    if (message.GetChannelIndex() == 0)
        SendNoteOffForSentNote(context, message, performance);
    return false;
}

// Only one section takes the bend: the first active one in the order organ, electric piano,
// acoustic piano, key/layer. With organ and key/layer both on, the key/layer does not bend. An
// active acoustic piano swallows the message.
bool MidiRouter::HandlePitchWheelMessage(const MidiMessageContext& context, const MidiMessage& message,
                                         Performance* /*performance*/)
{
    if (!IsEnabled())
        return false;
    if ((context.origin == MidiMessageContext::Internal && context.localOff) ||
        context.origin == MidiMessageContext::ExternalOther || mRoot == nullptr)
        return true;
    if (mRoot->GetOrgan().IsActive())
        mRoot->GetOrgan().HandlePitchWheelMessage(context.device, message);
    else if (mRoot->GetElectricPiano().IsActive())
        mRoot->GetElectricPiano().HandlePitchWheelMessage(context.device, message);
    else if (mRoot->GetAcousticPiano().IsActive())
        return true;
    else if (mRoot->GetKeyLayer().IsActive())
        mRoot->GetKeyLayer().HandlePitchWheelMessage(context.device, message);
    return true;
}

// Needs all three bytes: status, controller and value. Controllers the router knows are consumed
// even when their value is out of range or their section is inactive, so 111 with value 5 returns
// true and changes nothing.
bool MidiRouter::HandleControllerMessage(const MidiMessageContext& context, const MidiMessage& message,
                                         Performance* performance)
{
    if (!IsEnabled() || message.GetRawDataSize() < 3)
        return false;
    // With local off the own controllers are consumed without effect, while those from outside are
    // reported as not handled.
    if (context.localOff)
        return context.origin == MidiMessageContext::Internal;
    const int controller = message.GetControllerNumber();
    const int value = message.GetControllerValue();
    if (controller == kExpressionController)
    {
        // Remembers only what the player's own pedal sent, not demo playback or external MIDI,
        // because ResetExpression later restores this value.
        if (!IsDemoPlaying() && context.origin == MidiMessageContext::Internal)
            mLastExpression.store(value);
        // The effect track follows expression in every case, as that is how the pedal reaches the
        // wah. The instrument tracks follow only while the pedal is not driving it, otherwise
        // their volume would move with the sweep.
        SendToTrack(performance, kEffectTrack, context, message);
        if (!IsWahPedalling())
            for (int index = 0; index <= kKeyLayerTrack; ++index)
                SendToTrack(performance, index, context, message);
        return true;
    }
    if (controller == kRotaryController)
    {
        if (mRoot != nullptr && mRoot->GetOrgan().IsActive())
            mRoot->GetOrgan().HandleControllerMessage(context.device, message);
        return true;
    }
    // Controllers 102 to 110 become drawbars 0 to 8, so 105 moves drawbar 3. This range check is
    // what keeps SendDrawbar inside its nine-entry arrays.
    if (controller >= kFirstDrawbarController && controller <= kLastDrawbarController)
    {
        SendDrawbar(controller - kFirstDrawbarController, value);
        return true;
    }
    if (controller == kMatrixTargetController)
    {
        // Rebinding the bars takes the matrix's lock and talks to the panel.
        Engine* engine = Engine::GetInstanceWithoutCreating();
        if (value <= MatrixControl::TargetEQ && mRoot != nullptr && engine != nullptr)
        {
            MatrixControl* matrix = &mRoot->GetMatrixControl();
            engine->GetBackgroundTaskQueue().Push([matrix, value] { matrix->SetTarget(value); });
        }
        return true;
    }
    if (controller == kDrawbarSelectController)
    {
        if (value <= 1 && mRoot != nullptr)
            mRoot->GetOrgan().SetDrawbarSelect(value);
        return true;
    }
    return false;
}

// The halves use different divisors so that both ends and the middle are exact: 127 gives 0.5 +
// 63/126 = 1.0 and 0 gives 0.5 - 64/128 = 0.0. A single division by 127 would put 64 slightly
// above the middle.
float MidiRouter::CentredPosition(int value)
{
    if (value >= 64)
        return 0.5f + static_cast<float>(value - 64) / 126.0f;
    return 0.5f - static_cast<float>(64 - value) / 128.0f;
}

// Picks the object by the current touch-bar target and lets that object's descriptor turn the
// position into a value. An unbound target, or one without a descriptor, is left alone. The
// drawbar must be 0 to 8.
void MidiRouter::SendDrawbar(int drawbar, int value)
{
    if (mRoot == nullptr)
        return;
    Object* target = nullptr;
    float position = CentredPosition(value);
    switch (RouterValueOf(mMatrixTarget, MatrixControl::TargetOrgan))
    {
    case MatrixControl::TargetOrgan:
        // The organ section binds its drawbars to the playing organ's by the
        // same table and manual, on this thread.
        target = mRoot->GetOrgan().GetDrawbarTarget(drawbar);
        // Organ drawbars have no centre, so the plain 0 to 127 scale replaces the centred taper:
        // 64 gives about 0.504 rather than 0.5.
        position = static_cast<float>(value) / 127.0f;
        break;
    case MatrixControl::TargetKeyLayer:
        target = mKeyLayerBars[drawbar];
        // Bars 7 and 8 belong to assignables 0 and 1. With type 1 or 2 the bar acts as a switch:
        // 63 gives 0.0 and 64 gives 1.0.
        if (drawbar >= 7)
        {
            const int type = RouterValueOf(mAssignableTypes[drawbar - 7], 0);
            if (type == 1 || type == 2)
                position = value < 64 ? 0.0f : 1.0f;
        }
        break;
    case MatrixControl::TargetEQ:
        target = mEqBands[drawbar];
        break;
    default:
        break;
    }
    if (target == nullptr)
        return;
    if (const ParameterDescriptor* descriptor = target->GetParameterDescriptor())
        target->SetValue(descriptor->TransformControlPositionToValue(position), ChangeTypeUser, false);
}

// Programs 0 to 15 are split into two indices of four each, so program 6 chooses (1, 2). Higher
// programs are ignored, as are all of them during a demo song.
void MidiRouter::HandleProgramChangeMessage(const MidiMessage& message)
{
    if (!IsEnabled() || mRoot == nullptr || message.GetRawDataSize() < 2 || IsDemoPlaying())
        return;
    const int program = message.GetRawData()[1];
    if (program > kMaxSceneProgram)
        return;
    // Choosing a scene stops the section's timers and selects a performance:
    // work for the background thread, not the sub-rate thread.
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine == nullptr)
        return;
    SceneSection* scenes = &mRoot->GetSceneControl();
    engine->GetBackgroundTaskQueue().Push([scenes, program]
                                          { scenes->ChooseScene(program / 4, program % 4); });
}

bool MidiRouter::HandleChannelPressureMessage(const MidiMessageContext&, const MidiMessage&, Performance*)
{
    return false;
}

bool MidiRouter::HandlePolyAfterMessage(const MidiMessageContext&, const MidiMessage&, Performance*)
{
    return false;
}

// Accepts only a universal real-time master coarse-tuning message addressed to this device or to
// 7F, which means all devices. The output is written only on success.
bool MidiRouter::DecodeCoarseTuning(const MidiMessage& message, int globalChannel, int& transpose)
{
    const uint8_t* data = message.GetRawData();
    if (message.GetRawDataSize() < 8 || data[0] != 0xF0 || data[1] != 0x7F)
        return false;
    if (data[2] != 0x7F && data[2] != globalChannel)
        return false;
    if (data[3] != 0x04 || data[4] != 0x04 || data[5] > 0x7F || data[6] > 0x7F)
        return false;
    // The two 7-bit data bytes form a 14-bit number centred on 8192, and the shift leaves whole
    // semitones: 00 42 gives 8448 - 8192 = 256, or +2, and 00 3F gives -128, or -1.
    transpose = ((data[5] | (data[6] << 7)) - 8192) >> 7;
    return true;
}

// Returns 1 once the message is recognised, even if no performance is there to take the transpose.
int MidiRouter::HandleSysExMessage(const MidiMessageContext& /*context*/, const MidiMessage& message)
{
    int transpose = 0;
    if (!IsEnabled() || !DecodeCoarseTuning(message, RouterValueOf(mGlobalChannel, 0), transpose))
        return 0;
    if (Performance* performance = GetCurrentPerformance())
        performance->GetTranspose().SetValue(ParameterValue(transpose), ChangeTypeInternal, false);
    return 1;
}

// Forgets the pointer without removing the listener, since the object is already going away. When
// the root goes, the slots stay until their own objects report deletion.
void MidiRouter::ObjectDeleted(Object* object)
{
    if (object == mRoot)
    {
        mRoot = nullptr;
        return;
    }
    ForEachWatched(
        [object](Object*& slot)
        {
            if (slot == object)
                slot = nullptr;
        });
}

// Runs before the change so that the old target can still be read. While the wah is on, leaving
// the automatic target restores the last pedal value to the instrument tracks, say 40; coming from
// any other target sends 127, so they play at full level while the pedal sweeps the wah.
void MidiRouter::ObjectValueAboutToChange(Object* object)
{
    if (object != mControlPedalTarget || RouterValueOf(mControlPedalConnected, 0) == 0 ||
        RouterValueOf(mEffectType, 0) != kWahEffectType || RouterValueOf(mInsertEffectOnOff, 0) != 1)
        return;
    // The target is about to turn from what it is now.
    ResetExpression(RouterValueOf(mControlPedalTarget, kControlPedalAuto) != kControlPedalAuto
                        ? 127
                        : mLastExpression.load());
}

void MidiRouter::ObjectValueChanged(Object* object)
{
    if (object == nullptr)
        return;
    if (object == mEffectType || object == mInsertEffectOnOff)
    {
        // Matters only when a connected pedal has the automatic target; in other cases the effect
        // does not change what the pedal controls. Wah on opens the instrument tracks to 127, wah
        // off gives them back the last pedal value.
        if (RouterValueOf(mControlPedalTarget, -1) == kControlPedalAuto &&
            RouterValueOf(mControlPedalConnected, 0) != 0)
            ResetExpression(RouterValueOf(mEffectType, 0) == kWahEffectType &&
                                    RouterValueOf(mInsertEffectOnOff, 0) == 1
                                ? 127
                                : mLastExpression.load());
        return;
    }
    for (Object* onOff : mSectionOnOff)
        if (object == onOff)
        {
            UpdatePitchBendToKeyLayer();
            return;
        }
}

// Without an engine the work is dropped. The callable is copied into the task, so it must capture
// by value whatever it needs later.
template <class F> void MidiRouter::RunOnSubRate(F&& work)
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine == nullptr)
        return;
    // Counted before the push, because the task may run and count down before Push returns. A
    // refused push takes the count back, otherwise the destructor would wait for a task that never
    // comes.
    ++mQueuedTasks;
    if (!engine->GetSubRateTaskQueue().Push(
            [this, work]
            {
                work();
                --mQueuedTasks;
            }))
        --mQueuedTasks;
}

void MidiRouter::UpdatePitchBendToKeyLayer()
{
    const bool keyLayerAlone =
        RouterValueOf(mSectionOnOff[3], 0) != 0 && RouterValueOf(mSectionOnOff[0], 0) == 0 &&
        RouterValueOf(mSectionOnOff[1], 0) == 0 && RouterValueOf(mSectionOnOff[2], 0) == 0;
    if (keyLayerAlone)
    {
        mPitchBendToKeyLayer.store(true);
        return;
    }
    // The exchange lets only the change from true to false go on, so switching further sections
    // does not send the centre again.
    if (!mPitchBendToKeyLayer.exchange(false))
        return;
    // The key/layer track had the bend alone: centre it once another section plays.
    RunOnSubRate(
        [this]
        {
            Performance* performance = GetCurrentPerformance();
            // A pitch bend of 00 40 is 64 * 128 = 8192, the middle of the 14-bit range.
            const uint8_t centre[3] = {0xE0, 0x00, 0x40};
            SendToTrack(performance, kKeyLayerTrack, MidiMessageContext{}, MidiMessage(centre, 3));
        });
}

// The performance is fetched when the task runs, not when it is queued, so the value reaches
// whichever performance is current by then. The effect track is left out, as the pedal may be
// driving it.
void MidiRouter::ResetExpression(int value)
{
    RunOnSubRate(
        [this, value]
        {
            Performance* performance = GetCurrentPerformance();
            if (performance == nullptr)
                return;
            const uint8_t bytes[3] = {0xB0, kExpressionController,
                                      static_cast<uint8_t>(std::clamp(value, 0, 127))};
            for (int index = 0; index <= kKeyLayerTrack; ++index)
                SendToTrack(performance, index, MidiMessageContext{}, MidiMessage(bytes, 3));
        });
}
} // namespace Quorvane::M27350
