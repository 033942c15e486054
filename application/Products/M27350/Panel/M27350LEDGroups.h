#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "UI/PanelDriver/LED.h"
#include "UI/PanelDriver/LEDGroup.h"
#include "UI/PanelDriver/LEDGroupForVolume.h"

namespace Quorvane::M27350
{
// A cycling LED's rate for the panel: hertz in 20.12 fixed point, truncated
// toward zero. The panel carries it unsigned in 16 bits, so rates of 16 Hz
// and more are clamped, and a negative or unknown rate is 0.
int ToCycleFrequencyQ12(double hertz);

// The integer value of a bound object: 0 when it is missing or not an integer.
int PanelIntegerOf(const HandlerData::ObjectRef& object);
// Bound and holding a non-zero integer.
bool PanelIsSet(const HandlerData::ObjectRef& object);

// Puts the unit in the group: with a keeper, the keeper owns it and the
// group only lights it.
void AddGroupUnit(LEDGroup& group, LEDKeeperBase* keeper, int led, LEDUnit* unit);

// A single LED shown in one of four manners instead of following a
// parameter.
class QuadMannerBinaryLED : public LED
{
  public:
    enum QuadManner : int32_t
    {
        kOff = 0,
        kOn = 1,
        kBlink = 2,
        kFastBlink = 3,
    };

    // The mode number picks the first manner.
    QuadMannerBinaryLED(int id, int mode);

    void SetManner(QuadManner manner);
    QuadManner GetManner() const { return mManner.load(std::memory_order_acquire); }

    int GetNewBrightness() override;
    TavuProtocolMessage::LedBlinkRate GetNewBlinkRate() override;

  private:
    // Set from the panel thread, read by whichever thread resends.
    std::atomic<QuadManner> mManner;
};

// A single LED shown off, on or blinking.
class TriMannerBinaryLED : public LED
{
  public:
    enum TriManner : int32_t
    {
        kOff = 0,
        kOn = 1,
        kBlink = 2,
    };

    // The mode number (and for modes 9 and 10 the id) picks the first manner.
    TriMannerBinaryLED(int id, int mode);

    void SetManner(TriManner manner);
    TriManner GetManner() const { return mManner.load(std::memory_order_acquire); }

    int GetNewBrightness() override;
    TavuProtocolMessage::LedBlinkRate GetNewBlinkRate() override;

  private:
    std::atomic<TriManner> mManner;
};

// One colour channel of the valve lamp (LEDs 1, 234, 235): lit in
// proportion to the valve-drive depth, scaled by the lamp's colour value.
class TubeLevelLED : public LED
{
  public:
    static constexpr const char* kDepthPath = "|Main Output|Valve Drive|ValveDrive Depth";
    static constexpr const char* kEnablePath = "|Main Output|Valve Drive|Enable";

    explicit TubeLevelLED(int id);

    bool IsLEDEnable() override;
    int GetNewBrightness() override;

  private:
    int mEnableIndex;
    // -1 for an LED that is no colour channel.
    int mColorIndex = -1;
};

// A one- or two-digit 7-segment display whose layout follows its LED-set
// id: 7 and 13 have two digits, 9 and 11 one; other ids draw nothing.
class M27350LEDGroupFor7Seg : public LEDGroupFor7Seg
{
  public:
    M27350LEDGroupFor7Seg(std::string name, int id);

    void UpdateLED() override;
    int CalcDisableBrightness(bool enabled, int brightness) override;
    void UpdateCharacter(char first, char second) override;
    void UpdateHexValue(int high, int low) override;
    // Switches the last digit's dot off; the value is for subclasses.
    virtual void UpdateDot(int value);

    bool IsTwoDigit() const;
    bool IsOneDigit() const;
    // The member that is the last digit's dot.
    int GetDotIndex() const { return IsTwoDigit() ? 15 : 7; }

    // Added to the set's value before it is shown.
    int32_t mValueOffset = 0;
};

// The LED bar beside a touch bar, with user-set brightnesses for its
// zero-position LED and for a disabled bar.
class M27350LEDGroupForMatrixControl : public LEDGroupForMatrixControl
{
  public:
    static constexpr const char* kZeroOnBrightnessPath =
        "|M27350|Matrix Control|Matrix LED Zero On Brightness";
    static constexpr const char* kZeroOffBrightnessPath =
        "|M27350|Matrix Control|Matrix LED Zero Off Brightness";
    static constexpr const char* kOffBrightnessPath = "|M27350|Matrix Control|Matrix LED Off Brightness";

    M27350LEDGroupForMatrixControl(std::string name, int id);

    int CalcDisableBrightness(bool enabled, int brightness) override;
    void ObjectValueChanged(Object* object) override;
    int ZeroLEDBrightness() override;

  protected:
    bool IsCommonObject(int index, const Object* object) const;

  private:
    int mZeroOnIndex;
    int mZeroOffIndex;
    int mOffIndex;
};

// A level bar whose first LED marks the zero position.
class M27350LEDGroupForVolume : public LEDGroupForVolume
{
  public:
    M27350LEDGroupForVolume(std::string name, int id);

    int GetEmissionVariation() override { return kNormalWithZeroPositionLED; }
};
} // namespace Quorvane::M27350
