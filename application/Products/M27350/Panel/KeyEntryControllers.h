#pragma once

#include <string>

#include "UI/PanelDriver/EventHandlerBase.h"
#include "Util/SharedThreadTimer.h"

namespace Quorvane::M27350
{
// Which value-entry gesture the held switches make; while one is held the
// product stops sounding note-ons, so the entry key stays silent.
class IgnoreKeyController
{
  public:
    enum Gesture : int
    {
        kNoGesture = 0,
        kTransposeEntry = 1,
        kSplitPointEntry = 2,
    };

    static constexpr int kOctaveUpSwitchId = 5;
    static constexpr int kOctaveDownSwitchId = 6;
    static constexpr int kOrganSplitSwitchId = 15;
    static constexpr const char* kOrganSplitPath = "|M27350|Organ|Organ Split";
    static constexpr const char* kIgnoreNoteOnPath = "|M27350|Keyboard|Ignore Note On";

    int JudgeIgnoreKeySwitchState();
    // Also writes whether a gesture is held to the product's note-on flag.
    int JudgeIgnoreKey();
};

// The playing mode's keyboard handler: the key struck during a gesture is
// the value it enters. The product's keyboard object plays the notes.
class KeyboardHandler_BuiltIn : public EventHandlerBase::KeyboardHandlerBase, public IgnoreKeyController
{
  public:
    static constexpr int kKeyboardId = 0;
    static constexpr const char* kTransposeState = "Transpose";
    static constexpr const char* kSplitPointState = "Organ Split Point";
    static constexpr const char* kTransposeValuePath = "|M27350|Transpose|Value";
    static constexpr const char* kTransposeOnOffPath = "|M27350|Transpose|On/Off";
    static constexpr const char* kOctavePath = "|M27350|Scene Control|Octave";
    static constexpr const char* kSplitPointPath = "|M27350|Organ|Organ Split Point";

    KeyboardHandler_BuiltIn();

    bool HandleEvent(const TavuProtocolMessage::KeyboardEvent& event) override;

  private:
    void EnterTranspose(int note);
    void EnterSplitPoint(int note);

    int mTransposeValueIndex;
    int mTransposeOnOffIndex;
    int mOctaveIndex;
    std::string mSplitPointState = kSplitPointState;
};

// Holding both bank switches for two seconds opens the demo song mode.
class EnterDemoController : public SharedThreadTimer
{
  public:
    static constexpr int kBankDownSwitchId = 31;
    static constexpr int kBankUpSwitchId = 32;
    static constexpr int kHoldMs = 2000;
    static constexpr int kDemoSongMode = 20;
    static constexpr const char* kPanelModePath = "|M27350|Panel Mode";

    EnterDemoController() = default;
    ~EnterDemoController() override;

    bool JudgeEnterDemo();

  protected:
    void TimerCallback() override;
    void ResetTimer_sub() override {}
};
} // namespace Quorvane::M27350
