#pragma once

#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/PanelDriverBase.h"
#include "Util/SharedThreadTimer.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Quorvane
{
// A panel driver made of software elements: commands go to the registered
// elements, and elements or callers emit events as if the device had sent
// them. Elements belong to their creators; the lists only point at them.
// One recursive mutex guards the lists and is held while an element acts,
// so a derived driver can hold it across one whole input message.
class PanelDriverEmulator : public PanelDriverBase
{
  public:
    class Switch
    {
      public:
        explicit Switch(PanelDriverEmulator* emulator) : mEmulator(emulator) {}
        virtual ~Switch();
        virtual int GetSwitchID() const = 0;

        void NotifySwitchOnOff(bool on);
        void NotifySwitchStatus();
        bool IsOn() const { return mOn; }

      protected:
        PanelDriverEmulator* mEmulator;

      private:
        bool mOn = false;
    };

    class AnalogValue
    {
      public:
        explicit AnalogValue(PanelDriverEmulator* emulator) : mEmulator(emulator) {}
        virtual ~AnalogValue();
        virtual int GetAnalogValueChannel() const = 0;

        void NotifyAnalogValue();
        void SetStoredAnalogValue(int value) { mValue = value; }
        int GetStoredAnalogValue() const { return mValue; }

      protected:
        PanelDriverEmulator* mEmulator;

      private:
        int mValue = 0;
    };

    // Never listed: its users send steps through NotifyEncoderValue.
    class Encoder
    {
      public:
        virtual int GetEncoderID() const = 0;

      protected:
        ~Encoder() = default;
    };

    class Led : public SharedThreadTimer
    {
      public:
        static constexpr int kRectStepMs = 16;

        explicit Led(PanelDriverEmulator* emulator) : mEmulator(emulator) {}
        ~Led() override;
        virtual int GetLedID() const = 0;
        virtual void SetLedOutput(TavuProtocolMessage::LedState state, int brightness,
                                  TavuProtocolMessage::LedBlinkRate blinkRate) = 0;

        void StartCycling(TavuProtocolMessage::CycleLedPattern pattern, int frequencyQ12);
        void StopCycling() { StopTimer(); }

      protected:
        void TimerCallback() override;
        // Every (re)start of the cycle goes through here.
        virtual void StartCycleTimer(int intervalMs) { StartTimer(intervalMs); }
        // From the timer's own callback, which must not wait for itself.
        virtual void StopCycleTimerFromCallback() { StopTimerInternal(false); }

        PanelDriverEmulator* mEmulator;

      private:
        TavuProtocolMessage::CycleLedPattern mPattern = TavuProtocolMessage::CYCLE_LED_MOMENT;
        int mOnIntervalMs = 0;
        int mOffIntervalMs = 0;
        int mIntervalMs = 0;
        bool mPhase = false;
        int mStepCount = 0;
        int mStepCounter = 0;
    };

    class LedBar
    {
      public:
        virtual ~LedBar() = default;
        virtual int GetLineIndex() const = 0;
        virtual void SetBarValue(TavuProtocolMessage::LedBarType type, int value) = 0;
        virtual void SetBarBehavior(TavuProtocolMessage::LedBarType type) = 0;
    };

    class VolumeLed
    {
      public:
        virtual ~VolumeLed() = default;
        virtual int GetVolumeLedID() const = 0;
        virtual void SetVolumeValue(int value) = 0;
    };

    class CharacterDisplay
    {
      public:
        virtual ~CharacterDisplay() = default;
        virtual int GetDisplayID() const = 0;
        virtual void SetDisplayText(const char* text, int brightness) = 0;
    };

    class Lcd
    {
      public:
        virtual ~Lcd() = default;
        virtual int GetLcdID() const = 0;
        virtual void DisplayString(TavuProtocolMessage::DrawLcdForm form,
                                   TavuProtocolMessage::DrawLcdColor color,
                                   TavuProtocolMessage::DrawLcdFont font, int x, int y, int width, int height,
                                   const std::string& text) = 0;
        virtual void
        BoxFill(TavuProtocolMessage::DrawLcdRound upperLeft, TavuProtocolMessage::DrawLcdRound upperRight,
                TavuProtocolMessage::DrawLcdRound lowerLeft, TavuProtocolMessage::DrawLcdRound lowerRight,
                TavuProtocolMessage::DrawLcdColor color, int x, int y, int width, int height) = 0;
        virtual void SetContrast(int contrast) = 0;
    };

    static constexpr uint32_t kEncoderMergeMs = 50;

    PanelDriverEmulator();
    ~PanelDriverEmulator() override = default;

    // --- commands ---------------------------------------------------------------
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

    // --- events -----------------------------------------------------------------
    void NotifyKeyboardEvent(int note, int velocity, bool on);
    void NotifySwitchEvent(int switchId, bool on);
    void NotifyAnalogValue(int channel, int value);
    // Steps that follow each other within kEncoderMergeMs wait and leave
    // summed with the next later step.
    void NotifyEncoderValue(int encoderId, int delta);

    // --- element lists (an element already listed is not added again) ----------
    void AddSwitch(Switch* element);
    void RemoveSwitch(Switch* element);
    void AddAnalogValue(AnalogValue* element);
    void RemoveAnalogValue(AnalogValue* element);
    void AddLed(Led* element);
    void RemoveLed(Led* element);
    void AddLedBar(LedBar* element);
    void RemoveLedBar(LedBar* element);
    void AddVolumeLed(VolumeLed* element);
    void RemoveVolumeLed(VolumeLed* element);
    void AddCharacterDisplay(CharacterDisplay* element);
    void RemoveCharacterDisplay(CharacterDisplay* element);
    void AddLcd(Lcd* element);
    void RemoveLcd(Lcd* element);

    std::recursive_mutex& GetElementMutex() const { return mElementMutex; }

  protected:
    // The millisecond counter the encoder merge measures with.
    virtual uint32_t GetMillisecondCounter() const;

  private:
    std::vector<Switch*> mSwitches;
    std::vector<AnalogValue*> mAnalogValues;
    std::vector<Led*> mLeds;
    std::vector<LedBar*> mLedBars;
    std::vector<VolumeLed*> mVolumeLeds;
    std::vector<CharacterDisplay*> mCharacterDisplays;
    std::vector<Lcd*> mLcds;

    // Built once and refilled under the element mutex, so that emitting an
    // event allocates nothing.
    TavuProtocolMessage::PanelEvent mKeyboardEvent;
    TavuProtocolMessage::PanelEvent mSwitchEvent;
    TavuProtocolMessage::PanelEvent mEncoderEvent;
    TavuProtocolMessage::PanelEvent mAnalogEvent;

    int32_t mPendingEncoderDelta = 0;
    uint32_t mMsSinceEncoderSend = 0;
    uint32_t mPreviousEncoderCallMs = 0;

    mutable std::recursive_mutex mElementMutex;
};
} // namespace Quorvane
