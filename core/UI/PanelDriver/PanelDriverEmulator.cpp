#include "UI/PanelDriver/PanelDriverEmulator.h"

#include "Util/TimeUtil.h"

#include <algorithm>
#include <limits>

namespace Quorvane
{
namespace
{
template <class T> void AddEmulatorElement(std::vector<T*>& list, T* element)
{
    if (element != nullptr && std::find(list.begin(), list.end(), element) == list.end())
        list.push_back(element);
}

template <class T> void RemoveEmulatorElement(std::vector<T*>& list, T* element)
{
    list.erase(std::remove(list.begin(), list.end(), element), list.end());
}

template <class T, class Id, class F>
void ForFirstEmulatorElement(const std::vector<T*>& list, Id id, int wanted, F&& f)
{
    for (T* element : list)
        if ((element->*id)() == wanted)
        {
            f(element);
            return;
        }
}

constexpr int kPeriodNumeratorQ12 = 4096000;
} // namespace

// --- elements -------------------------------------------------------------------

PanelDriverEmulator::Switch::~Switch()
{
    if (mEmulator != nullptr)
        mEmulator->RemoveSwitch(this);
}

void PanelDriverEmulator::Switch::NotifySwitchOnOff(bool on)
{
    if (on == mOn)
        return;
    mOn = on;
    if (mEmulator != nullptr)
        mEmulator->NotifySwitchEvent(GetSwitchID(), on);
}

void PanelDriverEmulator::Switch::NotifySwitchStatus()
{
    if (mEmulator != nullptr)
        mEmulator->NotifySwitchEvent(GetSwitchID(), mOn);
}

PanelDriverEmulator::AnalogValue::~AnalogValue()
{
    if (mEmulator != nullptr)
        mEmulator->RemoveAnalogValue(this);
}

void PanelDriverEmulator::AnalogValue::NotifyAnalogValue()
{
    if (mEmulator != nullptr)
        mEmulator->NotifyAnalogValue(GetAnalogValueChannel(), mValue);
}

PanelDriverEmulator::Led::~Led()
{
    StopTimer();
    if (mEmulator != nullptr)
        mEmulator->RemoveLed(this);
}

void PanelDriverEmulator::Led::StartCycling(TavuProtocolMessage::CycleLedPattern pattern, int frequencyQ12)
{
    StopTimer();
    mPattern = pattern;
    mPhase = true;
    // A frequency of 0 (or below) has no period: the LED stays dark.
    const int period = frequencyQ12 > 0 ? kPeriodNumeratorQ12 / frequencyQ12 : 0;
    switch (pattern)
    {
    case TavuProtocolMessage::CYCLE_LED_MOMENT:
        if (period <= 0)
        {
            SetLedOutput(TavuProtocolMessage::LED_STATE_ON, 0, TavuProtocolMessage::LED_BLINK_RATE_NONE);
            return;
        }
        mOnIntervalMs = std::max(1, period / 4);
        mOffIntervalMs = std::max(1, period - period / 4);
        StartCycleTimer(mOnIntervalMs);
        break;
    case TavuProtocolMessage::CYCLE_LED_RECT:
        mStepCount = period / 32;
        mStepCounter = 0;
        mIntervalMs = kRectStepMs;
        StartCycleTimer(kRectStepMs);
        break;
    default:
        if (mIntervalMs > 0)
            StartCycleTimer(mIntervalMs);
        break;
    }
}

void PanelDriverEmulator::Led::TimerCallback()
{
    if (mPattern == TavuProtocolMessage::CYCLE_LED_MOMENT)
    {
        StopCycleTimerFromCallback();
        if (!mPhase)
        {
            SetLedOutput(TavuProtocolMessage::LED_STATE_ON, TavuProtocolMessage::LED_MAX_BRIGHTNESS,
                         TavuProtocolMessage::LED_BLINK_RATE_NONE);
            mPhase = true;
            StartCycleTimer(mOnIntervalMs);
        }
        else
        {
            SetLedOutput(TavuProtocolMessage::LED_STATE_ON, 0, TavuProtocolMessage::LED_BLINK_RATE_NONE);
            mPhase = false;
            StartCycleTimer(mOffIntervalMs);
        }
        return;
    }
    if (mPattern != TavuProtocolMessage::CYCLE_LED_RECT)
        return;
    const int d = mStepCount;
    if (mPhase)
    {
        if (++mStepCounter >= d)
            mPhase = false;
    }
    else if (--mStepCounter <= 0)
    {
        mPhase = true;
    }
    int brightness = 0;
    if (d != 0)
    {
        const int64_t c = mStepCounter;
        const int64_t q = ((c - d) * (mPhase ? c : -c) * 2) / d;
        const int64_t b = static_cast<int64_t>(static_cast<double>(q) + d / 2.0) * 127 / d;
        brightness = static_cast<int>(std::clamp<int64_t>(b, 0, TavuProtocolMessage::LED_MAX_BRIGHTNESS));
    }
    SetLedOutput(TavuProtocolMessage::LED_STATE_ON, brightness, TavuProtocolMessage::LED_BLINK_RATE_NONE);
}

// --- the emulator ---------------------------------------------------------------

PanelDriverEmulator::PanelDriverEmulator()
{
    mKeyboardEvent.mutable_keyboard_event();
    mSwitchEvent.mutable_switch_event();
    mEncoderEvent.mutable_encoder_event();
    mAnalogEvent.mutable_analog_value_event();
}

uint32_t PanelDriverEmulator::GetMillisecondCounter() const
{
    return TimeUtil::GetMillisecondCounter();
}

void PanelDriverEmulator::NotifyKeyboardEvent(int note, int velocity, bool on)
{
    std::lock_guard<std::recursive_mutex> lock(mElementMutex);
    auto* key = mKeyboardEvent.mutable_keyboard_event();
    key->set_type(on ? TavuProtocolMessage::KeyboardEvent::TYPE_ON
                     : TavuProtocolMessage::KeyboardEvent::TYPE_OFF);
    key->set_note(note);
    key->set_velocity(velocity);
    key->set_keyboard_id(0);
    NotifyEvent(mKeyboardEvent);
}

void PanelDriverEmulator::NotifySwitchEvent(int switchId, bool on)
{
    std::lock_guard<std::recursive_mutex> lock(mElementMutex);
    auto* event = mSwitchEvent.mutable_switch_event();
    event->set_switch_id(switchId);
    event->set_type(on ? TavuProtocolMessage::SwitchEvent::TYPE_ON
                       : TavuProtocolMessage::SwitchEvent::TYPE_OFF);
    NotifyEvent(mSwitchEvent);
}

void PanelDriverEmulator::NotifyAnalogValue(int channel, int value)
{
    std::lock_guard<std::recursive_mutex> lock(mElementMutex);
    auto* event = mAnalogEvent.mutable_analog_value_event();
    event->set_channel(channel);
    event->set_value(value);
    NotifyEvent(mAnalogEvent);
}

void PanelDriverEmulator::NotifyEncoderValue(int encoderId, int delta)
{
    std::lock_guard<std::recursive_mutex> lock(mElementMutex);
    const uint32_t now = GetMillisecondCounter();
    mPendingEncoderDelta = static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(mPendingEncoderDelta) + delta,
                            std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    // Unsigned differences stay right across the counter's wrap.
    const uint32_t elapsed = now - mPreviousEncoderCallMs;
    mMsSinceEncoderSend = elapsed > std::numeric_limits<uint32_t>::max() - mMsSinceEncoderSend
                              ? std::numeric_limits<uint32_t>::max()
                              : mMsSinceEncoderSend + elapsed;
    mPreviousEncoderCallMs = now;
    if (mMsSinceEncoderSend <= kEncoderMergeMs)
        return;
    auto* event = mEncoderEvent.mutable_encoder_event();
    event->set_encoder_id(encoderId);
    event->set_value(mPendingEncoderDelta);
    mPendingEncoderDelta = 0;
    mMsSinceEncoderSend = 0;
    NotifyEvent(mEncoderEvent);
}

void PanelDriverEmulator::SetLedState(int id, TavuProtocolMessage::LedState state, int brightness,
                                      TavuProtocolMessage::LedBlinkRate blinkRate)
{
    std::lock_guard<std::recursive_mutex> lock(mElementMutex);
    ForFirstEmulatorElement(mLeds, &Led::GetLedID, id,
                            [&](Led* led)
                            {
                                led->StopCycling();
                                led->SetLedOutput(state, brightness, blinkRate);
                            });
}

void PanelDriverEmulator::AllLedOff()
{
    std::lock_guard<std::recursive_mutex> lock(mElementMutex);
    for (Led* led : mLeds)
    {
        led->StopCycling();
        led->SetLedOutput(TavuProtocolMessage::LED_STATE_OFF, 0, TavuProtocolMessage::LED_BLINK_RATE_NONE);
    }
}

void PanelDriverEmulator::SetLedBarValue(int line, TavuProtocolMessage::LedBarType type, int value)
{
    std::lock_guard<std::recursive_mutex> lock(mElementMutex);
    ForFirstEmulatorElement(mLedBars, &LedBar::GetLineIndex, line,
                            [&](LedBar* bar) { bar->SetBarValue(type, value); });
}

void PanelDriverEmulator::SetLedBarBehavior(TavuProtocolMessage::LedBarType type)
{
    std::lock_guard<std::recursive_mutex> lock(mElementMutex);
    for (LedBar* bar : mLedBars)
        bar->SetBarBehavior(type);
}

void PanelDriverEmulator::SetVolumeLedValue(int id, int value)
{
    std::lock_guard<std::recursive_mutex> lock(mElementMutex);
    ForFirstEmulatorElement(mVolumeLeds, &VolumeLed::GetVolumeLedID, id,
                            [&](VolumeLed* led) { led->SetVolumeValue(value); });
}

void PanelDriverEmulator::SetCharacterDisplayText(int id, const char* text, int brightness)
{
    std::lock_guard<std::recursive_mutex> lock(mElementMutex);
    ForFirstEmulatorElement(mCharacterDisplays, &CharacterDisplay::GetDisplayID, id,
                            [&](CharacterDisplay* display)
                            { display->SetDisplayText(text != nullptr ? text : "", brightness); });
}

void PanelDriverEmulator::RequestSwitchStatus(int id)
{
    std::lock_guard<std::recursive_mutex> lock(mElementMutex);
    ForFirstEmulatorElement(mSwitches, &Switch::GetSwitchID, id,
                            [](Switch* element) { element->NotifySwitchStatus(); });
}

void PanelDriverEmulator::RequestAnalogValue(int channel)
{
    std::lock_guard<std::recursive_mutex> lock(mElementMutex);
    ForFirstEmulatorElement(mAnalogValues, &AnalogValue::GetAnalogValueChannel, channel,
                            [](AnalogValue* element) { element->NotifyAnalogValue(); });
}

void PanelDriverEmulator::RequestAudioEventStatus(TavuProtocolMessage::AudioEvent::Type) {}

void PanelDriverEmulator::CycleLed(int id, TavuProtocolMessage::CycleLedPattern pattern, int frequencyQ12)
{
    std::lock_guard<std::recursive_mutex> lock(mElementMutex);
    ForFirstEmulatorElement(mLeds, &Led::GetLedID, id,
                            [&](Led* led) { led->StartCycling(pattern, frequencyQ12); });
}

void PanelDriverEmulator::DrawLcdDisplayString(int id, TavuProtocolMessage::DrawLcdForm form,
                                               TavuProtocolMessage::DrawLcdColor color,
                                               TavuProtocolMessage::DrawLcdFont font, int x, int y, int width,
                                               int height, const char* text)
{
    std::lock_guard<std::recursive_mutex> lock(mElementMutex);
    const std::string copy(text != nullptr ? text : "");
    for (Lcd* lcd : mLcds)
        if (lcd->GetLcdID() == id)
            lcd->DisplayString(form, color, font, x, y, width, height, copy);
}

void PanelDriverEmulator::DrawLcdBoxFill(int id, TavuProtocolMessage::DrawLcdRound upperLeft,
                                         TavuProtocolMessage::DrawLcdRound upperRight,
                                         TavuProtocolMessage::DrawLcdRound lowerLeft,
                                         TavuProtocolMessage::DrawLcdRound lowerRight,
                                         TavuProtocolMessage::DrawLcdColor color, int x, int y, int width,
                                         int height)
{
    std::lock_guard<std::recursive_mutex> lock(mElementMutex);
    for (Lcd* lcd : mLcds)
        if (lcd->GetLcdID() == id)
            lcd->BoxFill(upperLeft, upperRight, lowerLeft, lowerRight, color, x, y, width, height);
}

void PanelDriverEmulator::DrawLcdSetContrast(int id, int contrast)
{
    std::lock_guard<std::recursive_mutex> lock(mElementMutex);
    for (Lcd* lcd : mLcds)
        if (lcd->GetLcdID() == id)
            lcd->SetContrast(contrast);
}

#define QUORVANE_EMULATOR_LIST(Type, list)                                                                   \
    void PanelDriverEmulator::Add##Type(Type* element)                                                       \
    {                                                                                                        \
        std::lock_guard<std::recursive_mutex> lock(mElementMutex);                                           \
        AddEmulatorElement(list, element);                                                                   \
    }                                                                                                        \
    void PanelDriverEmulator::Remove##Type(Type* element)                                                    \
    {                                                                                                        \
        std::lock_guard<std::recursive_mutex> lock(mElementMutex);                                           \
        RemoveEmulatorElement(list, element);                                                                \
    }

QUORVANE_EMULATOR_LIST(Switch, mSwitches)
QUORVANE_EMULATOR_LIST(AnalogValue, mAnalogValues)
QUORVANE_EMULATOR_LIST(Led, mLeds)
QUORVANE_EMULATOR_LIST(LedBar, mLedBars)
QUORVANE_EMULATOR_LIST(VolumeLed, mVolumeLeds)
QUORVANE_EMULATOR_LIST(CharacterDisplay, mCharacterDisplays)
QUORVANE_EMULATOR_LIST(Lcd, mLcds)
#undef QUORVANE_EMULATOR_LIST
} // namespace Quorvane
