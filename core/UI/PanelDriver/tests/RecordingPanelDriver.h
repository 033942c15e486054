/*
 * Turns each panel command into one line of text, the command's name followed by its integer
 * arguments with spaces between, and keeps the lines in call order. The overrides hand their
 * arguments to Add, which appends under a mutex. A test reads the lines back with Calls and
 * empties the list with ClearCalls between steps. A callback, if set, runs when the driver is
 * destroyed, so a test can tell when its owner lets go of it.
 */
#pragma once

#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "UI/PanelDriver/PanelDriverBase.h"

namespace Quorvane::Testing
{
// A panel driver that records each command as text; commands may come
// from any thread.
class RecordingPanelDriver : public PanelDriverBase
{
  public:
    using LedState = TavuProtocolMessage::LedState;
    using LedBlinkRate = TavuProtocolMessage::LedBlinkRate;
    using LedBarType = TavuProtocolMessage::LedBarType;
    using CycleLedPattern = TavuProtocolMessage::CycleLedPattern;
    using DrawLcdForm = TavuProtocolMessage::DrawLcdForm;
    using DrawLcdColor = TavuProtocolMessage::DrawLcdColor;
    using DrawLcdFont = TavuProtocolMessage::DrawLcdFont;
    using DrawLcdRound = TavuProtocolMessage::DrawLcdRound;

    ~RecordingPanelDriver() override
    {
        // Calling an empty std::function throws, so the callback may stay unset. It runs before
        // the members are destroyed, so it can still read the recorded calls.
        if (onDestroyed)
            onDestroyed();
    }

    void SetLedState(int id, LedState state, int brightness, LedBlinkRate rate) override
    {
        Add("led", {id, state, brightness, rate});
    }
    void AllLedOff() override { Add("all off", {}); }
    void SetLedBarValue(int line, LedBarType type, int value) override { Add("bar", {line, type, value}); }
    void SetLedBarBehavior(LedBarType type) override { Add("behaviour", {type}); }
    void SetVolumeLedValue(int id, int value) override { Add("volume", {id, value}); }
    void SetCharacterDisplayText(int id, const char* text, int brightness) override
    {
        // The text becomes part of the name, ahead of the numbers: id 1, "12" and brightness 64
        // give "text 12 1 64". It must not be null, since it is appended to a std::string.
        Add(std::string("text ") + text, {id, brightness});
    }
    void RequestSwitchStatus(int id) override { Add("switch", {id}); }
    void RequestAnalogValue(int channel) override { Add("analog", {channel}); }
    void RequestAudioEventStatus(TavuProtocolMessage::AudioEvent::Type type) override
    {
        Add("audio", {type});
    }
    void CycleLed(int id, CycleLedPattern pattern, int frequency) override
    {
        Add("cycle", {id, pattern, frequency});
    }
    void DrawLcdDisplayString(int id, DrawLcdForm form, DrawLcdColor color, DrawLcdFont font, int x, int y,
                              int w, int h, const char* text) override
    {
        Add(std::string("string ") + text, {id, form, color, font, x, y, w, h});
    }
    void DrawLcdBoxFill(int id, DrawLcdRound a, DrawLcdRound b, DrawLcdRound c, DrawLcdRound d,
                        DrawLcdColor color, int x, int y, int w, int h) override
    {
        Add("box", {id, a, b, c, d, color, x, y, w, h});
    }
    void DrawLcdSetContrast(int id, int contrast) override { Add("contrast", {id, contrast}); }

    std::vector<std::string> Calls() const
    {
        // The copy is complete before the lock is released, so the caller can walk it while other
        // threads go on recording.
        std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCalls.clear();
    }

    std::function<void()> onDestroyed;

  private:
    void Add(std::string name, std::initializer_list<int> arguments)
    {
        // The line is built before locking, so the mutex covers just the append. An empty list
        // leaves the bare name, as for "all off".
        for (int a : arguments)
            name += " " + std::to_string(a);
        std::lock_guard<std::mutex> lock(mMutex);
        mCalls.push_back(name);
    }

    mutable std::mutex mMutex;
    std::vector<std::string> mCalls;
};
} // namespace Quorvane::Testing
