/*
 * Bridges the panel device and an optional MIDI keybed port to the panel event system, as a job
 * polled by a thread pool. Each pass turns incoming bytes into events handed to NotifyEvent, then
 * writes the commands queued so far as room allows. Key contacts from either source pass through a
 * chain of interval converters whose settings follow watched preference objects. Commands cross
 * threads through two queues, one filled under a mutex while the pass drains the other. Repeated
 * write failures close the device, and later passes try to open it again with a growing delay.
 */
#include "UI/PanelDriver/TavuHbxDriver.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "Engine/DebugSettings.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "MIDI/AlsaRawMidiBackend.h"
#include "MIDI/RawMidiBackend.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "Util/Log.h"
#include "platform/PanelDevice/PanelDevice.h"

namespace Quorvane
{
namespace
{
class DefaultKeyboard final : public TavuHbxDriver::KeyboardType
{
  public:
    int KeyIndexToNote(int key) const override { return key; }
};
class BAMini61Keyboard final : public TavuHbxDriver::KeyboardType
{
  public:
    int KeyIndexToNote(int key) const override { return key <= 24 ? 96 - key : 99 - key; }
};
class LSRC61Keyboard final : public TavuHbxDriver::KeyboardType
{
  public:
    int KeyIndexToNote(int key) const override { return key + 33; }
};
class LSRC7388Keyboard final : public TavuHbxDriver::KeyboardType
{
  public:
    // Key 0 becomes note 21, the lowest A of an 88-key piano in MIDI numbering.
    int KeyIndexToNote(int key) const override { return key + 21; }
};
// Static objects, because the class's public references and its current keyboard pointer refer to
// them for the life of the program.
const DefaultKeyboard kDefaultKeyboard;
const BAMini61Keyboard kBAMini61Keyboard;
const LSRC61Keyboard kLSRC61Keyboard;
const LSRC7388Keyboard kLSRC7388Keyboard;

// These values index mWatched, so their order must match the array of objects in the constructor;
// a mismatch would feed one setting's value to another converter.
enum Watched
{
    WatchedEnableDynamics,
    WatchedDynamics,
    WatchedVelocityCurveIndex,
    WatchedConvertPosition,
    WatchedIntervalBias,
    WatchedIntervalOffset
};

constexpr auto kMaxReopenDelay = std::chrono::milliseconds(5000);
constexpr std::size_t kQueueReserve = 64;

// Keeps the low eight bits, so values out of range wrap instead of saturating: 300 becomes 44 and
// -1 becomes 255.
uint8_t Byte(int value)
{
    return static_cast<uint8_t>(value & 0xFF);
}
} // namespace

// One message per kind of event, reused for each event so that a pass need not build a new one.
// Its contents hold until the next event of the same kind overwrites them, so a handler has to set
// every field it reports.
struct TavuHbxDriver::EventMessages
{
    TavuProtocolMessage::PanelEvent keyboard;
    TavuProtocolMessage::PanelEvent switches;
    TavuProtocolMessage::PanelEvent encoder;
    TavuProtocolMessage::PanelEvent analog;
    TavuProtocolMessage::PanelEvent audio;
    TavuProtocolMessage::PanelEvent calibration;

    // Touching each submessage here creates it up front, before the first event arrives.
    EventMessages()
    {
        keyboard.mutable_keyboard_event();
        switches.mutable_switch_event();
        encoder.mutable_encoder_event();
        analog.mutable_analog_value_event();
        audio.mutable_audio_event();
        // The parameter block's room is taken now; later blocks reuse it.
        auto* event = calibration.mutable_sensor_calibration_event();
        event->set_parameter(std::string(HBX_PANEL_CALIBRATION_PARAM_SIZE, '\0'));
        event->clear_parameter();
    }
};

const TavuHbxDriver::KeyboardType& TavuHbxDriver::KeyboardTypeDefault = kDefaultKeyboard;
const TavuHbxDriver::KeyboardType& TavuHbxDriver::KeyboardTypeBA_Mini_61 = kBAMini61Keyboard;
const TavuHbxDriver::KeyboardType& TavuHbxDriver::KeyboardTypeLS_RC_61 = kLSRC61Keyboard;
const TavuHbxDriver::KeyboardType& TavuHbxDriver::KeyboardTypeLS_RC_73_88 = kLSRC7388Keyboard;

std::atomic<TavuHbxDriver*> TavuHbxDriver::mInstance{nullptr};
std::atomic<const TavuHbxDriver::KeyboardType*> TavuHbxDriver::mKeyboardType{&kDefaultKeyboard};

TavuHbxDriver::TavuHbxDriver(const char* keybedPortName, SystemPreferences* preferences, ThreadPool* pool,
                             std::shared_ptr<RawMidiBackend> backend)
    : mKeybedPortName(keybedPortName), mPool(pool), mBackend(std::move(backend))
{
    mEvents = std::make_unique<EventMessages>();
    mCommandQueues[0].reserve(kQueueReserve);
    mCommandQueues[1].reserve(kQueueReserve);
    mInstance.store(this, std::memory_order_release);
    mEventHandlers[HBX_EVT_KEY_ON] = &TavuHbxDriver::HandleKeyOn;
    mEventHandlers[HBX_EVT_KEY_OFF] = &TavuHbxDriver::HandleKeyOff;
    mEventHandlers[HBX_EVT_SWITCH_ON] = &TavuHbxDriver::HandleSwitchOn;
    mEventHandlers[HBX_EVT_SWITCH_OFF] = &TavuHbxDriver::HandleSwitchOff;
    mEventHandlers[HBX_EVT_ENCODER] = &TavuHbxDriver::HandleEncoder;
    mEventHandlers[HBX_EVT_ANALOG_VALUE] = &TavuHbxDriver::HandleAnalogValue;
    mEventHandlers[HBX_EVT_AUDIO_EVENT] = &TavuHbxDriver::HandleAudioEvent;
    mEventHandlers[HBX_EVT_SWITCH_STATUS] = &TavuHbxDriver::HandleSwitchStatus;
    mEventHandlers[HBX_EVT_SENSOR_CALIBRATION_FINISHED] = &TavuHbxDriver::HandleCalibrationFinished;
    mEventHandlers[HBX_EVT_SENSOR_CALIBRATION_PARAM] = &TavuHbxDriver::HandleCalibrationParameter;
    mEventHandlers[HBX_EVT_SENSOR_CALIBRATION_FINISHED_1LINE] =
        &TavuHbxDriver::HandleCalibrationFinished1Line;
    // ReadEvents needs this size to find where the next record starts, so a code that carries a
    // payload must have its size entered here even if nothing handles it.
    mPayloadSizes[HBX_EVT_SENSOR_CALIBRATION_PARAM] = HBX_PANEL_CALIBRATION_PARAM_SIZE;

    mDynamicsConverter = std::make_unique<Dynamics::DynamicsIntervalConverter>();
    mKeyboardSpecificConverter = std::make_unique<IntervalConverter::KeyboardSpecificIntervalConverter>();
    mVelocityConverter = std::make_unique<PreMidiVelocity::IntervalToVelocityConverter>();
    mIntervalConverter = std::make_unique<Keyboard::TalvorToQuorvaneIntervalConverter>();
    mIntervalConverter->SetBias(0);
    mIntervalConverter->SetOffset(0);
    mIntervalConverter->SetTableMode(3);

    // The caller's preferences and pool win, and the engine's fill in for those left null. Without
    // preferences the converters keep their initial settings and nothing is monitored; without a
    // pool, Open adds no job.
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (preferences == nullptr && engine != nullptr)
        preferences = engine->GetSystemPreferences();
    if (mPool == nullptr && engine != nullptr)
        mPool = &engine->GetHighPriorityThreadPool();
    if (preferences != nullptr)
    {
        DebugSettings& debug = preferences->GetDebugSettings();
        Object* watched[kNumWatched] = {
            &preferences->GetEnableDynamics(),     &preferences->GetDynamics(),
            &preferences->GetVelocityCurveIndex(), &preferences->GetConvertPosition(),
            &debug.GetKeyContactIntervalBias(),    &debug.GetKeyContactIntervalOffset()};
        // Each pointer is stored before its listener is added, so a deletion notice finds the slot
        // it has to clear.
        for (int i = 0; i < kNumWatched; ++i)
        {
            mWatched[i].store(watched[i], std::memory_order_relaxed);
            watched[i]->AddListener(this);
        }
        mLastOnVelocity = &debug.GetLastOnVelocity();
        mLastOnInterval = &debug.GetLastOnInterval();
        mLastOffVelocity = &debug.GetLastOffVelocity();
        mLastOffInterval = &debug.GetLastOffInterval();
    }
    // Listeners hear of later changes, so the values as they stand now have to be applied once by
    // hand.
    ApplySettings();
    mKeyboardSpecificConverter->SetKeyboardType(0);
    mKeyboardSpecificConverter->SetZA4KeyboardType(1);
    // Replaces the mode 3 set earlier, so table mode 0 is the one in force once the constructor
    // ends.
    mIntervalConverter->SetTableMode(0);
}

TavuHbxDriver::~TavuHbxDriver()
{
    TavuHbxDriver* self = this;
    // Clears the instance pointer if it still names this driver; one created later stays
    // registered. The copy is needed because a failed exchange writes the value it found into its
    // first argument.
    mInstance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    Close();
    for (auto& watched : mWatched)
    {
        // Taking the pointer out of the slot means that RemoveListener is called just for objects
        // whose deletion has not already emptied it.
        Object* object = watched.exchange(nullptr, std::memory_order_relaxed);
        if (object != nullptr)
            object->RemoveListener(this);
    }
}

// Reads all the watched values again, whichever of them changed, so it serves both the constructor
// and the change notice.
void TavuHbxDriver::ApplySettings()
{
    // Returns false and leaves the output alone when the slot is empty, so the converter concerned
    // keeps its last setting after its object is gone.
    auto value = [this](int which, int& out)
    {
        Object* object = mWatched[which].load(std::memory_order_relaxed);
        if (object == nullptr)
            return false;
        out = object->GetValue().GetInt32();
        return true;
    };
    int v = 0;
    if (value(WatchedEnableDynamics, v))
        mDynamicsConverter->SetOnOff(v == 1);
    if (value(WatchedDynamics, v))
        mDynamicsConverter->SetTableIndexParameter(v);
    if (value(WatchedVelocityCurveIndex, v))
        mVelocityConverter->SetIndex(v);
    // 0 selects the pre-MIDI conversion and 1 the other; a different value leaves the converter as
    // it was.
    if (value(WatchedConvertPosition, v) && (v == 0 || v == 1))
        mVelocityConverter->SetPreMidi(v == 0);
    if (value(WatchedIntervalBias, v))
        mIntervalConverter->SetBias(v);
    if (value(WatchedIntervalOffset, v))
        mIntervalConverter->SetOffset(v);
}

void TavuHbxDriver::ObjectDeleted(Object* object)
{
    for (auto& watched : mWatched)
    {
        // A failed exchange overwrites its expected value, so it is set afresh for each slot.
        // Slots that hold other objects are left untouched.
        Object* expected = object;
        watched.compare_exchange_strong(expected, nullptr, std::memory_order_relaxed);
    }
}

void TavuHbxDriver::ObjectValueChanged(Object* /*object*/)
{
    ApplySettings();
}

bool TavuHbxDriver::Open()
{
    // A repeated call changes nothing, which also keeps the job from being added to the pool
    // twice.
    if (IsOpen() || mJobAdded)
        return true;
    mWriteErrorCount.store(0, std::memory_order_relaxed);
    mOutputStopped = false;
    mStopLogged = false;
    mReopenDelay = std::chrono::milliseconds(100);
    mDescriptor = PanelDevice::Open();
    if (mKeybedPortName != nullptr && mKeybedPortName[0] != '\0')
    {
        // A backend given to the constructor is used as it is; ALSA is the fallback and is created
        // when a port is first needed.
        if (!mBackend)
            mBackend = std::make_shared<AlsaRawMidiBackend>();
        mKeybedPort = mBackend->Open(mKeybedPortName, true);
        mKeybed = mKeybedPort.get();
    }
    // One working input is enough: with a keybed but no panel device the job still runs, and
    // failed writes later lead to attempts to open the device.
    if (mDescriptor < 0 && mKeybed == nullptr)
        return false;
    if (mPool != nullptr)
    {
        mPool->AddNewJob(this);
        mJobAdded = true;
    }
    return true;
}

void TavuHbxDriver::Close()
{
    if (!IsOpen() && !mJobAdded)
        return;
    // The job leaves the pool before the descriptor and the port that its passes use are closed.
    if (mJobAdded && mPool != nullptr)
        mPool->RemoveJob(this);
    mJobAdded = false;
    PanelDevice::Close(mDescriptor);
    mKeybedPort.reset();
    mKeybed = nullptr;
    mDescriptor = -1;
}

// Input comes before output, so a command queued while this pass reads can go out in the same
// pass, provided the queue being drained is used up by then.
bool TavuHbxDriver::RunJob()
{
    ReadKeybedAlsa();
    ReadEvents();
    WriteQueuedCommands();
    return false;
}

void TavuHbxDriver::ReadEvents()
{
    if (mDescriptor < 0)
        return;
    uint8_t buffer[kInputBufferSize];
    // Bytes left over from the last pass go in front of the new ones, so a record split between
    // two reads is parsed as a whole.
    std::memcpy(buffer, mEventCarry, static_cast<std::size_t>(mEventCarryCount));
    const ssize_t n = PanelDevice::Read(mDescriptor, buffer + mEventCarryCount,
                                        static_cast<std::size_t>(kInputBufferSize - mEventCarryCount));
    // Nothing read leaves the carried bytes and their count as they were for the next pass.
    if (n <= 0)
        return;
    const int total = mEventCarryCount + static_cast<int>(n);
    int position = 0;
    while (total - position >= static_cast<int>(HBX_PANEL_RECORD_SIZE))
    {
        const int32_t code = static_cast<int32_t>(hbx_panel_get_be32(buffer + position));
        // Codes are signed: one outside the table has no handler and no payload.
        if (code < 0 || code >= kNumEventCodes)
        {
            position += HBX_PANEL_RECORD_SIZE;
            continue;
        }
        const int payloadSize = mPayloadSizes[code];
        // The record waits, header included, until its payload is complete, and its code is then
        // read again. A calibration block needs 8 + 64 = 72 bytes, so with 70 at hand all 70 are
        // carried.
        if (total - position < static_cast<int>(HBX_PANEL_RECORD_SIZE) + payloadSize)
            break;
        if (EventHandler handler = mEventHandlers[code])
        {
            const TavuHbx::EventData data{buffer[position + 4], buffer[position + 5], buffer[position + 6],
                                          buffer[position + 7]};
            (this->*handler)(data, buffer + position + HBX_PANEL_RECORD_SIZE, payloadSize);
        }
        // The position moves on even when the code has no handler, which keeps the following
        // records aligned.
        position += HBX_PANEL_RECORD_SIZE + payloadSize;
    }
    mEventCarryCount = total - position;
    std::memmove(mEventCarry, buffer + position, static_cast<std::size_t>(mEventCarryCount));
}

void TavuHbxDriver::ReadKeybedAlsa()
{
    if (mKeybed == nullptr)
        return;
    uint8_t buffer[kInputBufferSize];
    std::memcpy(buffer, mKeybedCarry, static_cast<std::size_t>(mKeybedCarryCount));
    const ssize_t n = mKeybed->Read(buffer + mKeybedCarryCount,
                                    static_cast<std::size_t>(kInputBufferSize - mKeybedCarryCount));
    if (n <= 0)
        return;
    const int total = mKeybedCarryCount + static_cast<int>(n);
    int position = 0;
    while (position < total)
    {
        const uint8_t first = buffer[position];
        // 0xFE is MIDI Active Sensing, a single byte without data. It has to be taken out before
        // the length check, which expects three-byte messages.
        if (first == 0xFE)
        {
            ++position;
            continue;
        }
        if (total - position < 3)
            break;
        // Note on and note off are accepted on channels 0 and 15. Other bytes are dropped one at a
        // time until a known status turns up, so the parser finds its place again after stray
        // data.
        if (first != 0x80 && first != 0x8F && first != 0x90 && first != 0x9F)
        {
            ++position;
            continue;
        }
        // A set top bit marks a status byte, so the message before it was cut short. Dropping just
        // the first byte lets that status start the next try: 90 90 3C 40 yields key 0x3C with
        // interval 0x40.
        if ((buffer[position + 1] & 0x80) != 0)
        {
            ++position;
            continue;
        }
        NotifyKeyboardEvent(first, buffer[position + 1], buffer[position + 2]);
        position += 3;
    }
    // At most two bytes remain here, the start of a message whose rest has not arrived.
    mKeybedCarryCount = total - position;
    std::memmove(mKeybedCarry, buffer + position, static_cast<std::size_t>(mKeybedCarryCount));
}

// Each stage takes the result of the one before, so their order matters: bias and offset first,
// then the correction for the keyboard, then dynamics, and last the velocity curve. Note on and
// note off part ways in the second and fourth stages.
int TavuHbxDriver::ConvertIntervalToVelocity(int note, int interval, bool noteOn) const
{
    const int i1 = mIntervalConverter->GetTableValue(note, interval);
    const int i2 = mKeyboardSpecificConverter->GetTableValue(note, i1, noteOn);
    const int i3 = mDynamicsConverter->GetTableValue(i2);
    return mVelocityConverter->GetTableValue(noteOn, i3);
}

void TavuHbxDriver::NotifyKeyboardEvent(int status, int key, int interval)
{
    // The status byte gives both the channel and the direction: 0x9F is a note on for channel 15
    // and 0x80 a note off for channel 0.
    const int channel = status & 0x0F;
    const bool noteOn = (status & 0xF0) == 0x90;
    const int note = GetKeyboardType().KeyIndexToNote(key);
    const int velocity = ConvertIntervalToVelocity(note, interval, noteOn);
    // The debug monitors follow channel 0 alone and show the interval as received, before
    // conversion. They are null when the driver was built without preferences.
    if (channel == 0)
    {
        Object* velocityMonitor = noteOn ? mLastOnVelocity : mLastOffVelocity;
        Object* intervalMonitor = noteOn ? mLastOnInterval : mLastOffInterval;
        if (velocityMonitor != nullptr)
            velocityMonitor->SetValue(ParameterValue(velocity), Object::ChangeTypeInternal, false);
        if (intervalMonitor != nullptr)
            intervalMonitor->SetValue(ParameterValue(interval), Object::ChangeTypeInternal, false);
    }
    TavuProtocolMessage::PanelEvent& event = mEvents->keyboard;
    auto* keyboard = event.mutable_keyboard_event();
    keyboard->set_type(noteOn ? TavuProtocolMessage::KeyboardEvent::TYPE_ON
                              : TavuProtocolMessage::KeyboardEvent::TYPE_OFF);
    keyboard->set_note(note);
    keyboard->set_velocity(velocity);
    keyboard->set_keyboard_id(channel);
    NotifyEvent(event);
}

void TavuHbxDriver::HandleKeyOn(const TavuHbx::EventData& data, const uint8_t*, int)
{
    // A zero d1 stands for channel 0. Otherwise d1 is the full status byte, and it decides between
    // on and off even if the record's code says something else.
    NotifyKeyboardEvent(data.d1 != 0 ? data.d1 : 0x90, data.d2, data.d3);
}

void TavuHbxDriver::HandleKeyOff(const TavuHbx::EventData& data, const uint8_t*, int)
{
    NotifyKeyboardEvent(data.d1 != 0 ? data.d1 : 0x80, data.d2, data.d3);
}

void TavuHbxDriver::HandleSwitchOn(const TavuHbx::EventData& data, const uint8_t*, int)
{
    TavuProtocolMessage::PanelEvent& event = mEvents->switches;
    event.mutable_switch_event()->set_type(TavuProtocolMessage::SwitchEvent::TYPE_ON);
    event.mutable_switch_event()->set_switch_id(data.d3);
    NotifyEvent(event);
}

void TavuHbxDriver::HandleSwitchOff(const TavuHbx::EventData& data, const uint8_t*, int)
{
    TavuProtocolMessage::PanelEvent& event = mEvents->switches;
    event.mutable_switch_event()->set_type(TavuProtocolMessage::SwitchEvent::TYPE_OFF);
    event.mutable_switch_event()->set_switch_id(data.d3);
    NotifyEvent(event);
}

void TavuHbxDriver::HandleEncoder(const TavuHbx::EventData& data, const uint8_t*, int)
{
    TavuProtocolMessage::PanelEvent& event = mEvents->encoder;
    event.mutable_encoder_event()->set_encoder_id(data.d2);
    // The step is signed, so a byte of 0xFF is reported as -1.
    event.mutable_encoder_event()->set_value(static_cast<int8_t>(data.d3));
    NotifyEvent(event);
}

void TavuHbxDriver::HandleAnalogValue(const TavuHbx::EventData& data, const uint8_t*, int)
{
    TavuProtocolMessage::PanelEvent& event = mEvents->analog;
    event.mutable_analog_value_event()->set_channel(data.d1);
    // The high byte comes first: d2 = 1 and d3 = 2 give 258.
    event.mutable_analog_value_event()->set_value(data.d2 * 256 + data.d3);
    NotifyEvent(event);
}

void TavuHbxDriver::HandleAudioEvent(const TavuHbx::EventData& data, const uint8_t*, int)
{
    TavuProtocolMessage::PanelEvent& event = mEvents->audio;
    // One byte carries both fields, the type in the upper four bits and an on flag in the lower:
    // 0x21 is type 2 on, 0x20 is type 2 off.
    event.mutable_audio_event()->set_type(static_cast<TavuProtocolMessage::AudioEvent::Type>(data.d3 >> 4));
    event.mutable_audio_event()->set_value((data.d3 & 0x0F) != 0);
    NotifyEvent(event);
}

// Here d2 tells on from off, not the record's code. The result goes out as an ordinary switch
// event, so receivers cannot tell it from a press or release.
void TavuHbxDriver::HandleSwitchStatus(const TavuHbx::EventData& data, const uint8_t*, int)
{
    TavuProtocolMessage::PanelEvent& event = mEvents->switches;
    event.mutable_switch_event()->set_type(data.d2 != 0 ? TavuProtocolMessage::SwitchEvent::TYPE_ON
                                                        : TavuProtocolMessage::SwitchEvent::TYPE_OFF);
    event.mutable_switch_event()->set_switch_id(data.d3);
    NotifyEvent(event);
}

void TavuHbxDriver::NotifySensorCalibration(int type, const uint8_t* payload, int size, int line)
{
    TavuProtocolMessage::PanelEvent& event = mEvents->calibration;
    auto* calibration = event.mutable_sensor_calibration_event();
    calibration->set_type(static_cast<TavuProtocolMessage::SensorCalibrationEvent::Type>(type));
    // The message is reused, so an event without a payload has to clear the parameter or it would
    // repeat the last calibration block.
    if (size > 0)
        calibration->mutable_parameter()->assign(reinterpret_cast<const char*>(payload),
                                                 static_cast<std::size_t>(size));
    else
        calibration->clear_parameter();
    calibration->set_line(line);
    NotifyEvent(event);
}

void TavuHbxDriver::HandleCalibrationFinished(const TavuHbx::EventData& data, const uint8_t*, int)
{
    NotifySensorCalibration(TavuProtocolMessage::SensorCalibrationEvent::TYPE_FINISHED, nullptr, 0, data.d3);
}

void TavuHbxDriver::HandleCalibrationParameter(const TavuHbx::EventData& data, const uint8_t* payload,
                                               int size)
{
    NotifySensorCalibration(TavuProtocolMessage::SensorCalibrationEvent::TYPE_PARAMETER, payload, size,
                            data.d3);
}

void TavuHbxDriver::HandleCalibrationFinished1Line(const TavuHbx::EventData& data, const uint8_t*, int)
{
    NotifySensorCalibration(TavuProtocolMessage::SensorCalibrationEvent::TYPE_FINISHED1LINE, nullptr, 0,
                            data.d3);
}

void TavuHbxDriver::QueueCommand(const TavuHbx::Command& command)
{
    // Once too many writes have failed, commands are dropped rather than piled up for a device
    // that is not taking them. The count returns to zero when the device reopens.
    if (mWriteErrorCount.load(std::memory_order_relaxed) > kMaxWriteErrors)
        return;
    MutexLock<Mutex> lock(mQueueMutex);
    // Callers fill the queue that is not being drained. The index changes under this same mutex,
    // so a command cannot land in the queue the polling pass reads without a lock.
    mCommandQueues[1 - mWriteQueueIndex].push_back(command);
}

// Closing the descriptor stops input from the panel as well, while the keybed port keeps working.
// Commands still in the queues are kept and go out after a reopen.
void TavuHbxDriver::StopOutput()
{
    if (!mStopLogged)
    {
        Logger::WriteFormattedToSystemLogger(
            "panel device: %d writes failed, output stopped until it reopens\n",
            mWriteErrorCount.load(std::memory_order_relaxed));
        mStopLogged = true;
    }
    mOutputStopped = true;
    PanelDevice::Close(mDescriptor);
    mDescriptor = -1;
    // What was half written belongs to the device that went away.
    mPendingWriteLength = 0;
    // The start of a record from the old connection would shift the parsing of everything the
    // reopened device sends.
    mEventCarryCount = 0;
    mNextReopen = std::chrono::steady_clock::now() + mReopenDelay;
}

void TavuHbxDriver::TryReopenDevice()
{
    const auto now = std::chrono::steady_clock::now();
    // Passes that come before the next attempt is due return at once, so a missing device is not
    // probed on every pass.
    if (now < mNextReopen)
        return;
    const int descriptor = PanelDevice::Open();
    if (descriptor < 0)
    {
        // The wait doubles with each failure up to the cap: 100 ms, 200, 400 and so on to 3200,
        // then 5000.
        mReopenDelay = std::min(mReopenDelay * 2, kMaxReopenDelay);
        mNextReopen = now + mReopenDelay;
        return;
    }
    mDescriptor = descriptor;
    mOutputStopped = false;
    mStopLogged = false;
    mReopenDelay = std::chrono::milliseconds(100);
    // Clearing the count lets QueueCommand accept commands again.
    mWriteErrorCount.store(0, std::memory_order_relaxed);
}

void TavuHbxDriver::WriteQueuedCommands()
{
    if (mOutputStopped)
    {
        TryReopenDevice();
        return;
    }
    if (mWriteErrorCount.load(std::memory_order_relaxed) > kMaxWriteErrors)
    {
        StopOutput();
        return;
    }
    // The queues trade places only when the current one is used up, which keeps commands in the
    // order they were queued. Emptying the vector keeps its storage, so later commands reuse it.
    if (mDrainPosition >= mCommandQueues[mWriteQueueIndex].size())
    {
        MutexLock<Mutex> lock(mQueueMutex);
        mCommandQueues[mWriteQueueIndex].clear();
        mDrainPosition = 0;
        mWriteQueueIndex = 1 - mWriteQueueIndex;
    }
    uint8_t buffer[kOutputBufferSize];
    // The unsent rest of the last write goes first, because it may begin in the middle of a
    // record.
    int length = mPendingWriteLength;
    std::memcpy(buffer, mPendingWrite, static_cast<std::size_t>(length));
    auto& queue = mCommandQueues[mWriteQueueIndex];
    while (length < kOutputBufferSize && mDrainPosition < queue.size())
    {
        const TavuHbx::Command& command = queue[mDrainPosition];
        const int size = static_cast<int>(command.GetSize());
        // A command that does not fit whole stays in the queue for the next pass.
        if (length + size > kOutputBufferSize)
            break;
        command.CopyTo(buffer + length);
        length += size;
        ++mDrainPosition;
    }
    if (length == 0)
        return;
    // With no device open the write counts as failed, and that is what leads to StopOutput and the
    // reopening attempts.
    const ssize_t n =
        mDescriptor >= 0 ? PanelDevice::Write(mDescriptor, buffer, static_cast<std::size_t>(length)) : -1;
    if (n > 0)
    {
        // The device may take fewer bytes than offered: if 40 were built and 24 taken, the last 16
        // are kept and lead the next write.
        mPendingWriteLength = length - static_cast<int>(n);
        std::memmove(mPendingWrite, buffer + n, static_cast<std::size_t>(mPendingWriteLength));
        return;
    }
    // An interrupted write is retried without being counted. The descriptor is checked too,
    // because errno means nothing when no write was made.
    const bool interrupted = n < 0 && errno == EINTR && mDescriptor >= 0;
    // The drain position has already passed these commands, so this copy is what allows them to be
    // sent again.
    std::memcpy(mPendingWrite, buffer, static_cast<std::size_t>(length));
    mPendingWriteLength = length;
    if (!interrupted)
        mWriteErrorCount.fetch_add(1, std::memory_order_relaxed);
}

// Commands.

void TavuHbxDriver::SetLedState(int id, TavuProtocolMessage::LedState state, int brightness,
                                TavuProtocolMessage::LedBlinkRate blinkRate)
{
    // The command code is computed from the state below, so an unknown state would come out as
    // some other command.
    if (state != TavuProtocolMessage::LED_STATE_OFF && state != TavuProtocolMessage::LED_STATE_ON &&
        state != TavuProtocolMessage::LED_STATE_BLINK)
        return;
    const int b = std::min(brightness, 127);
    // Negative brightness is sent as 0xFF, whatever the state. A blinking LED shares the byte with
    // its rate and has five bits left for brightness: rate 1 at 127 gives 0x20 | 0x1F = 0x3F.
    uint8_t p6;
    if (b < 0)
        p6 = 0xFF;
    else if (state == TavuProtocolMessage::LED_STATE_BLINK)
        p6 = Byte((static_cast<int>(blinkRate) << 5) | (b >> 2));
    else
        p6 = static_cast<uint8_t>(b);
    // The code is the state's number plus one, so the numbering of the states and the command
    // codes must stay in step.
    QueueCommand(TavuHbx::Command(static_cast<uint32_t>(state) + 1, 0, 0, p6, Byte(id)));
}

void TavuHbxDriver::AllLedOff()
{
    QueueCommand(TavuHbx::Command(cmd_all_led_off, 0, 0, 0, 0));
}

void TavuHbxDriver::SetLedBarValue(int line, TavuProtocolMessage::LedBarType type, int value)
{
    QueueCommand(TavuHbx::Command(cmd_disp_bar_led, 0, 0, Byte((static_cast<int>(type) << 4) | (line & 0x0F)),
                                  Byte(value)));
}

void TavuHbxDriver::SetLedBarBehavior(TavuProtocolMessage::LedBarType type)
{
    QueueCommand(TavuHbx::Command(cmd_set_led_behavior, 0, 0, 0, Byte(type)));
}

void TavuHbxDriver::SetVolumeLedValue(int id, int value)
{
    QueueCommand(TavuHbx::Command(cmd_volume_led, 0, 0, Byte(id), Byte(value)));
}

void TavuHbxDriver::SetCharacterDisplayText(int id, const char* text, int brightness)
{
    if (text == nullptr)
        text = "";
    // Text made up of hexadecimal digits fits in one record, while other text needs a record per
    // character. Empty text, and null treated as empty, takes the first way and sends a zero digit
    // byte.
    bool allHex = true;
    for (const char* c = text; *c != '\0'; ++c)
        allHex = allHex && TavuHbx::Set7SegCharacterCommandData::IsHexDigit(*c);
    if (allHex)
    {
        TavuHbx::Set7SegCharacterCommandData data;
        data.Initialize(Byte(id), text, static_cast<int8_t>(brightness));
        QueueCommand(TavuHbx::Command(cmd_7seg_character, data.p4, data.p5, data.p6, data.p7));
        return;
    }
    // Each display has its first character position: display 0 starts at 0, and displays 1, 2 and
    // 3 at 2, 3 and 4. "HI" on display 0 at brightness 127 sends 0x1F with H, then 0x3F with I.
    int position = id == 0 ? 0 : id == 1 ? 2 : id == 2 ? 3 : id == 3 ? 4 : 255;
    for (const char* c = text; *c != '\0'; ++c, ++position)
    {
        // The cast to unsigned char is required because toupper is undefined for negative values
        // other than EOF.
        const uint8_t character = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(*c)));
        QueueCommand(
            TavuHbx::Command(cmd_disp_7seg_font, 0, 0, Byte((position << 5) | (brightness >> 2)), character));
    }
}

void TavuHbxDriver::RequestSwitchStatus(int id)
{
    QueueCommand(TavuHbx::Command(cmd_request_switch_status, 0, 0, 0, Byte(id)));
}

void TavuHbxDriver::RequestAnalogValue(int channel)
{
    QueueCommand(TavuHbx::Command(cmd_request_analog_value, 0, 0, 0, Byte(channel)));
}

void TavuHbxDriver::RequestAudioEventStatus(TavuProtocolMessage::AudioEvent::Type type)
{
    QueueCommand(TavuHbx::Command(cmd_request_audio_event, 0, 0, 0, Byte(type)));
}

void TavuHbxDriver::CycleLed(int id, TavuProtocolMessage::CycleLedPattern pattern, int frequencyQ12)
{
    // The frequency is cut to 16 bits and sent high byte first. The pattern goes in bit 7 above a
    // seven-bit id, so id 5 with pattern 1 gives 0x85.
    const int frequency = frequencyQ12 & 0xFFFF;
    QueueCommand(TavuHbx::Command(cmd_cycle_led, 0, Byte((id & 0x7F) | (static_cast<int>(pattern) << 7)),
                                  Byte(frequency >> 8), Byte(frequency)));
}

void TavuHbxDriver::DrawLcdDisplayString(int id, TavuProtocolMessage::DrawLcdForm form,
                                         TavuProtocolMessage::DrawLcdColor color,
                                         TavuProtocolMessage::DrawLcdFont font, int x, int y, int width,
                                         int height, const char* text)
{
    TavuHbx::Command command(cmd_draw_lcd, 0, 0, Byte(id), TavuProtocolMessage::LCD_DISPLAY_STRINGS);
    char payload[22] = {};
    // The first byte counts those after it: five for style and geometry plus 16 of text.
    payload[0] = 21;
    payload[1] = static_cast<char>(Byte(font | (color << 4) | (form << 5)));
    payload[2] = static_cast<char>(Byte(x));
    payload[3] = static_cast<char>(Byte(y));
    // Sizes are sent less one, so a width of 128 becomes 127; a width or height of one or less is
    // sent as 0.
    payload[4] = static_cast<char>(width <= 1 ? 0 : Byte(width - 1));
    payload[5] = static_cast<char>(height <= 1 ? 0 : Byte(height - 1));
    // Shorter text is padded with zeros, and text of 16 characters or more fills the field without
    // a terminator, so its end is known from the length byte.
    if (text != nullptr)
        std::strncpy(payload + 6, text, 16);
    command.payload.assign(payload, sizeof(payload));
    QueueCommand(std::move(command));
}

void TavuHbxDriver::DrawLcdBoxFill(int id, TavuProtocolMessage::DrawLcdRound upperLeft,
                                   TavuProtocolMessage::DrawLcdRound upperRight,
                                   TavuProtocolMessage::DrawLcdRound lowerLeft,
                                   TavuProtocolMessage::DrawLcdRound lowerRight,
                                   TavuProtocolMessage::DrawLcdColor color, int x, int y, int width,
                                   int height)
{
    using TavuProtocolMessage::LCD_ROUND_ON;
    TavuHbx::Command command(cmd_draw_lcd, 0, 0, Byte(id), TavuProtocolMessage::LCD_BOX_FILL);
    // The rounded corners take bits 4 to 1 and the color starts at bit 0: upper left and lower
    // right rounded with color 1 give 0x10 | 0x02 | 0x01 = 0x13.
    const int flags = (upperLeft == LCD_ROUND_ON ? 0x10 : 0) | (upperRight == LCD_ROUND_ON ? 0x08 : 0) |
                      (lowerLeft == LCD_ROUND_ON ? 0x04 : 0) | (lowerRight == LCD_ROUND_ON ? 0x02 : 0) |
                      color;
    const char payload[6] = {5,
                             static_cast<char>(Byte(flags)),
                             static_cast<char>(Byte(x)),
                             static_cast<char>(Byte(y)),
                             static_cast<char>(width <= 1 ? 0 : Byte(width - 1)),
                             static_cast<char>(height <= 1 ? 0 : Byte(height - 1))};
    command.payload.assign(payload, sizeof(payload));
    QueueCommand(std::move(command));
}

void TavuHbxDriver::DrawLcdSetContrast(int id, int contrast)
{
    TavuHbx::Command command(cmd_draw_lcd, 0, 0, Byte(id), TavuProtocolMessage::LCD_SET_CONTRAST);
    const char payload[2] = {1, static_cast<char>(Byte(contrast))};
    command.payload.assign(payload, sizeof(payload));
    QueueCommand(std::move(command));
}

// Class-wide commands.

void TavuHbxDriver::AudioControl(int value, AudioControlTarget target)
{
    // Like the other class-wide commands, this does nothing when no driver is registered.
    if (TavuHbxDriver* driver = GetInstance())
        driver->QueueCommand(
            TavuHbx::Command(cmd_audio_control, 0, 0, 0, Byte((value << 4) | (target & 0x0F))));
}

void TavuHbxDriver::StartSensorCalibration()
{
    if (TavuHbxDriver* driver = GetInstance())
        driver->QueueCommand(TavuHbx::Command(cmd_start_sensor_calibration, 0, 0, 0, 0));
}

void TavuHbxDriver::RequestSensorCalibrationParameter(int index)
{
    if (TavuHbxDriver* driver = GetInstance())
        driver->QueueCommand(TavuHbx::Command(cmd_sensor_calibration_param_request, 0, 0, 0, Byte(index)));
}

void TavuHbxDriver::SetSensorCalibrationParameter(int index, const std::string& block)
{
    // A block of the wrong size is refused whole, because Payload would cut a longer one without
    // notice and a shorter one would go out incomplete.
    if (block.size() != HBX_PANEL_CALIBRATION_PARAM_SIZE)
        return;
    if (TavuHbxDriver* driver = GetInstance())
    {
        TavuHbx::Command command(cmd_set_sensor_calibration_param, 0, 0, 0, Byte(index));
        command.payload = block;
        driver->QueueCommand(std::move(command));
    }
}

void TavuHbxDriver::StartShutdownLed()
{
    if (TavuHbxDriver* driver = GetInstance())
        driver->QueueCommand(TavuHbx::Command(cmd_start_shutdown_led, 0, 0, 0, 0));
}

void TavuHbxDriver::DrawTestPattern(int first, TestPatternIndex index)
{
    if (TavuHbxDriver* driver = GetInstance())
        driver->QueueCommand(TavuHbx::Command(cmd_draw_test_pattern, 0, 0, Byte(first), index));
}

void TavuHbxDriver::SensorCalibration1Line(int line)
{
    if (TavuHbxDriver* driver = GetInstance())
        driver->QueueCommand(TavuHbx::Command(cmd_sensor_calibration_1line, 0, 0, 0, Byte(line)));
}

void TavuHbxDriver::StopSensorCalibration()
{
    if (TavuHbxDriver* driver = GetInstance())
        driver->QueueCommand(TavuHbx::Command(cmd_stop_sensor_calibration, 0, 0, 0, 0));
}

void TavuHbxDriver::ResetSensorSmoother(int first, int second)
{
    // The two arguments treat excess differently: a first of 300 wraps to 44, while a second of
    // 300 is held at 255.
    if (TavuHbxDriver* driver = GetInstance())
        driver->QueueCommand(TavuHbx::Command(cmd_reset_sensor_smoother, 0, 0, Byte(first),
                                              static_cast<uint8_t>(std::clamp(second, 0, 255))));
}

// The choice is shared by the whole class and can be made before a driver exists. Only the pointer
// is stored, so the object must outlive its use; null selects the default, which lets
// GetKeyboardType dereference without a check.
void TavuHbxDriver::SetKeyboardType(const KeyboardType* type)
{
    mKeyboardType.store(type != nullptr ? type : &kDefaultKeyboard, std::memory_order_release);
}

const TavuHbxDriver::KeyboardType& TavuHbxDriver::GetKeyboardType()
{
    return *mKeyboardType.load(std::memory_order_acquire);
}
} // namespace Quorvane
