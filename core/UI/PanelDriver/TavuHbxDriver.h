#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Object/Object.h"
#include "UI/PanelDriver/KeyVelocityConversion.h"
#include "UI/PanelDriver/PanelDriverBase.h"
#include "UI/PanelDriver/TavuHbx.h"
#include "Util/Mutex.h"
#include "Util/Thread.h"

namespace Quorvane
{
class RawMidiBackend;
class RawMidiPort;
class SystemPreferences;

// The main program's client of the panel device and, optionally, of the
// keybed's raw-MIDI input. Commands are queued from any thread and written
// by the polling job on the "High Priority" pool, which also reads events.
class TavuHbxDriver : public PanelDriverBase, public ThreadPoolJob, public Object::Listener
{
  public:
    class KeyboardType
    {
      public:
        virtual ~KeyboardType() = default;
        virtual int KeyIndexToNote(int key) const = 0;
    };
    static const KeyboardType& KeyboardTypeDefault;
    static const KeyboardType& KeyboardTypeBA_Mini_61;
    static const KeyboardType& KeyboardTypeLS_RC_61;
    static const KeyboardType& KeyboardTypeLS_RC_73_88;

    enum AudioControlTarget : uint8_t
    {
        AudioControlTarget2 = 2,
        AudioControlTarget5 = 5
    };
    using TestPatternIndex = uint8_t;

    static constexpr int kNumEventCodes = 17;
    static constexpr int kInputBufferSize = 256;
    static constexpr int kOutputBufferSize = 128;
    static constexpr int kMaxWriteErrors = 10;

    // Null preferences and pool are the engine's; a null backend is ALSA.
    explicit TavuHbxDriver(const char* keybedPortName, SystemPreferences* preferences = nullptr,
                           ThreadPool* pool = nullptr, std::shared_ptr<RawMidiBackend> backend = nullptr);
    ~TavuHbxDriver() override;

    void SetLedState(int id, TavuProtocolMessage::LedState state, int brightness,
                     TavuProtocolMessage::LedBlinkRate blinkRate) override;
    void AllLedOff() override;
    void SetLedBarValue(int line, TavuProtocolMessage::LedBarType type, int value) override;
    void SetLedBarBehavior(TavuProtocolMessage::LedBarType type) override;
    void SetVolumeLedValue(int id, int value) override;
    void SetCharacterDisplayText(int id, const char* text, int brightness) override;
    void RequestSwitchStatus(int id) override;
    void RequestAnalogValue(int channel) override;
    void RequestAudioEventStatus(TavuProtocolMessage::AudioEvent::Type type) override;
    void CycleLed(int id, TavuProtocolMessage::CycleLedPattern pattern, int frequencyQ12) override;
    void DrawLcdDisplayString(int id, TavuProtocolMessage::DrawLcdForm form,
                              TavuProtocolMessage::DrawLcdColor color, TavuProtocolMessage::DrawLcdFont font,
                              int x, int y, int width, int height, const char* text) override;
    void DrawLcdBoxFill(int id, TavuProtocolMessage::DrawLcdRound upperLeft,
                        TavuProtocolMessage::DrawLcdRound upperRight,
                        TavuProtocolMessage::DrawLcdRound lowerLeft,
                        TavuProtocolMessage::DrawLcdRound lowerRight, TavuProtocolMessage::DrawLcdColor color,
                        int x, int y, int width, int height) override;
    void DrawLcdSetContrast(int id, int contrast) override;

    // One polling pass: keybed, device events, queued commands.
    bool RunJob() override;

    void ObjectDeleted(Object* object) override;
    void ObjectValueChanged(Object* object) override;

    bool Open();
    void Close();
    bool IsOpen() const { return mDescriptor >= 0 || mKeybed != nullptr; }

    void QueueCommand(const TavuHbx::Command& command);

    // Sent through the driver last made; nothing when there is none.
    static void AudioControl(int value, AudioControlTarget target);
    static void StartSensorCalibration();
    static void RequestSensorCalibrationParameter(int index);
    static void SetSensorCalibrationParameter(int index, const std::string& block);
    static void StartShutdownLed();
    static void DrawTestPattern(int first, TestPatternIndex index);
    static void SensorCalibration1Line(int line);
    static void StopSensorCalibration();
    static void ResetSensorSmoother(int first, int second);

    // Null selects the default keybed.
    static void SetKeyboardType(const KeyboardType* type);
    static const KeyboardType& GetKeyboardType();
    static TavuHbxDriver* GetInstance() { return mInstance.load(std::memory_order_acquire); }

    IntervalConverter::KeyboardSpecificIntervalConverter& GetKeyboardSpecificIntervalConverter()
    {
        return *mKeyboardSpecificConverter;
    }
    Keyboard::TalvorToQuorvaneIntervalConverter& GetIntervalConverter() { return *mIntervalConverter; }
    Dynamics::DynamicsIntervalConverter& GetDynamicsConverter() { return *mDynamicsConverter; }
    PreMidiVelocity::IntervalToVelocityConverter& GetVelocityConverter() { return *mVelocityConverter; }

    // The converter chain for a mapped note.
    int ConvertIntervalToVelocity(int note, int interval, bool noteOn) const;
    int GetWriteErrorCount() const { return mWriteErrorCount.load(std::memory_order_relaxed); }

    // The whole key path, as the keybed and the device take it.
    void NotifyKeyboardEvent(int status, int key, int interval);

  private:
    using EventHandler = void (TavuHbxDriver::*)(const TavuHbx::EventData&, const uint8_t* payload, int size);

    void ReadKeybedAlsa();
    void ReadEvents();
    void WriteQueuedCommands();
    void ApplySettings();
    void StopOutput();
    void TryReopenDevice();

    void HandleKeyOn(const TavuHbx::EventData& data, const uint8_t* payload, int size);
    void HandleKeyOff(const TavuHbx::EventData& data, const uint8_t* payload, int size);
    void HandleSwitchOn(const TavuHbx::EventData& data, const uint8_t* payload, int size);
    void HandleSwitchOff(const TavuHbx::EventData& data, const uint8_t* payload, int size);
    void HandleEncoder(const TavuHbx::EventData& data, const uint8_t* payload, int size);
    void HandleAnalogValue(const TavuHbx::EventData& data, const uint8_t* payload, int size);
    void HandleAudioEvent(const TavuHbx::EventData& data, const uint8_t* payload, int size);
    void HandleSwitchStatus(const TavuHbx::EventData& data, const uint8_t* payload, int size);
    void HandleCalibrationFinished(const TavuHbx::EventData& data, const uint8_t* payload, int size);
    void HandleCalibrationParameter(const TavuHbx::EventData& data, const uint8_t* payload, int size);
    void HandleCalibrationFinished1Line(const TavuHbx::EventData& data, const uint8_t* payload, int size);
    void NotifySensorCalibration(int type, const uint8_t* payload, int size, int line);

    // One event message per kind, built once with its alternative set, so a
    // pass fills fields instead of allocating messages.
    struct EventMessages;
    std::unique_ptr<EventMessages> mEvents;

    const char* mKeybedPortName;
    int mDescriptor = -1;
    RawMidiPort* mKeybed = nullptr;
    EventHandler mEventHandlers[kNumEventCodes] = {};
    int32_t mPayloadSizes[kNumEventCodes] = {};
    int mWriteQueueIndex = 0;
    // First-in first-out: the drained queue is read from mDrainPosition and
    // emptied only at the swap, so its room is kept and the pass frees nothing.
    std::vector<TavuHbx::Command> mCommandQueues[2];
    std::size_t mDrainPosition = 0;
    Mutex mQueueMutex;
    uint8_t mEventCarry[kInputBufferSize] = {};
    int32_t mEventCarryCount = 0;
    uint8_t mKeybedCarry[kInputBufferSize] = {};
    int32_t mKeybedCarryCount = 0;
    uint8_t mPendingWrite[kOutputBufferSize] = {};
    int32_t mPendingWriteLength = 0;
    std::atomic<int32_t> mWriteErrorCount{0};

    std::unique_ptr<Dynamics::DynamicsIntervalConverter> mDynamicsConverter;
    std::unique_ptr<IntervalConverter::KeyboardSpecificIntervalConverter> mKeyboardSpecificConverter;
    std::unique_ptr<PreMidiVelocity::IntervalToVelocityConverter> mVelocityConverter;
    std::unique_ptr<Keyboard::TalvorToQuorvaneIntervalConverter> mIntervalConverter;

    // Watched: "Enable Dynamics", "Dynamics", "Velocity Curve Index",
    // "Convert Position", "Key Contact Interval Bias", "Key Contact Interval
    // Offset". Forgotten (null) when deleted.
    static constexpr int kNumWatched = 6;
    std::atomic<Object*> mWatched[kNumWatched] = {};
    Object* mLastOnVelocity = nullptr;
    Object* mLastOnInterval = nullptr;
    Object* mLastOffVelocity = nullptr;
    Object* mLastOffInterval = nullptr;

    ThreadPool* mPool = nullptr;
    bool mJobAdded = false;
    std::shared_ptr<RawMidiBackend> mBackend;
    std::unique_ptr<RawMidiPort> mKeybedPort;

    // Output that stopped after repeated failures reopens the device, each
    // attempt waiting longer, so a device that comes back is used again.
    bool mOutputStopped = false;
    bool mStopLogged = false;
    std::chrono::steady_clock::time_point mNextReopen{};
    std::chrono::milliseconds mReopenDelay{100};

    static std::atomic<TavuHbxDriver*> mInstance;
    static std::atomic<const KeyboardType*> mKeyboardType;
};
} // namespace Quorvane
