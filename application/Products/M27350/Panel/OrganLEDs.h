#pragma once

#include <mutex>
#include <string>

#include "LEDBaseForOrganType.h"
#include "SectionLEDs.h"
#include "Util/SharedThreadTimer.h"

namespace Quorvane
{
class LEDKeeperBase;
}

namespace Quorvane::M27350
{
// The rotary LED (29): cycled at the rotor frequency while the rotary
// speaker is on, a steady half light while the external rotary controller
// is in use.
class OrganRotaryLED : public LEDBaseForOrganType
{
  public:
    static constexpr int kId = 29;
    static constexpr const char* kEnableVortellePath = "|System Preferences|Enable Vortelle Controller";

    OrganRotaryLED();
    ~OrganRotaryLED() override;

    void ResetParameter() override;
    void ObjectValueChanged(Object* object) override;
    int GetNewBrightness() override;
    bool GetNewDimm() override;
    void UpdateLED() override;

  private:
    bool IsRotaryOn();

    int mEnableVortelleIndex;
};

// The percussion LED (26); dark on the JEX organ.
class OrganPercussionMTBLED : public LEDBaseForOrganType
{
  public:
    static constexpr int kId = 26;

    OrganPercussionMTBLED();
    ~OrganPercussionMTBLED() override;

    void ResetParameter() override;
};

// The vibrato/chorus LED (25).
class OrganVibratoChorusLED : public LEDBaseForOrganType
{
  public:
    static constexpr int kId = 25;

    OrganVibratoChorusLED();
    ~OrganVibratoChorusLED() override;

    void ResetParameter() override;
    void ObjectValueChanged(Object* object) override;

  private:
    int mUpperLowerIndex;
};

// The octave LEDs blink by how far the keyboard is shifted and light
// while the transpose is on.
class OctaveLEDBase : public LED
{
  public:
    static constexpr const char* kOctavePath = "|M27350|Scene Control|Octave";
    static constexpr const char* kTransposeOnPath = "|M27350|Transpose|On/Off";

    // Direction +1 for the up LED, -1 for the down LED.
    OctaveLEDBase(int id, int direction);

    int GetNewBrightness() override;
    TavuProtocolMessage::LedBlinkRate GetNewBlinkRate() override;

  private:
    int mDirection;
    int mTransposeIndex;
};

class OctaveUpLED : public OctaveLEDBase
{
  public:
    static constexpr int kId = 15;
    OctaveUpLED() : OctaveLEDBase(kId, 1) {}
};

class OctaveDownLED : public OctaveLEDBase
{
  public:
    static constexpr int kId = 16;
    OctaveDownLED() : OctaveLEDBase(kId, -1) {}
};

// The organ's two-digit display (LED set 7): the variation number, or for
// about five seconds the signed transpose, blinking, with the dot as the
// minus sign.
//
// Its display is reached from its timer, from notifications and from the
// panel thread, so it is serialised by one lock; a state change resolves
// its paths without it, as every LED's does. A redraw stops the timer and
// waits for a tick while holding that lock; the tick therefore only tries
// the lock and leaves its work to the next tick when it is taken.
class Organ7SegLED : public SectionLED7Seg, private SharedThreadTimer
{
  public:
    static constexpr int mRegularIntervalMilliseconds = 500;
    static constexpr int mStopTimerMilliseconds = 5000;
    static constexpr const char* kPresetState = "Preset";
    static constexpr const char* kTransposeState = "Transpose";
    static constexpr const char* kPresetVariationPath = "|M27350|Organ|Preset Variation";
    static constexpr const char* kTransposeValuePath = "|M27350|Transpose|Value";
    static constexpr int kFirstLedId = 113;
    static constexpr int kNumSegmentLeds = 16;

    Organ7SegLED(LEDKeeperBase* keeper, std::string name, int id);
    ~Organ7SegLED() override;

    void RunUpdate(bool force) override;
    void UpdateLED() override;
    bool IsLEDEnable() override;
    void ObjectValueChanged(Object* object) override;
    void UpdateDot(int value) override;

    bool IsBlinkTimerRunning() const { return IsTimerRunning(); }

  protected:
    void TimerCallback() override;

  private:
    bool InTranspose();
    void DrawSignedValue(int value);

    std::string mReturnState;
    int mPresetVariationIndex = -1;
    int mElapsedMilliseconds = 0;
    bool mShown = false;
    int mLastValue = 0;
};
} // namespace Quorvane::M27350
