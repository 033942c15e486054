#pragma once

#include <cstdint>
#include <string>

#include "UI/PanelDriver/LEDGroup.h"

namespace Quorvane
{
// A level bar: the control position of the main parameter drawn over the
// members in one of fourteen display variations.
class LEDGroupForVolume : public LEDGroup
{
  public:
    // Where on the bar a member counts as reached.
    enum LEDGroupAlign : int32_t
    {
        kAlignCenter = 0,
        kAlignTop = 1,
        kAlignBottom = 2,
    };

    enum EmissionVariation : int
    {
        kSingle = 0,
        kNormal = 1,
        kInvert = 2,
        kFromCenter = 3,
        kNormalGradient = 4,
        kInvertGradient = 5,
        kFromCenterGradient = 6,
        kOnWhenNonZero = 7,
        kOnWhenZero = 8,
        kNormalWithZeroPositionLED = 9,
        kOnWhenPositive = 10,
        kFromCenterWithZeroPositionLED = 11,
        kOnAboveHalf = 12,
        kOnNotAboveHalf = 13,
        kNumEmissionVariations = 14,
    };

    LEDGroupForVolume(std::string name, int id, LEDGroupAlign align)
        : LEDGroup(std::move(name), id), mAlign(align)
    {
    }

    void UpdateLED() override;
    void ObjectEnablementChanged(Object* object) override;

    virtual int GetEmissionVariation() { return kNormal; }
    virtual void IndicateNoParameter() { UpdateLEDAllOff(); }
    virtual int ZeroLEDBrightness() { return 0; }

    // The threshold of member i (1 to N) by the alignment.
    float CalcLEDPosition(int i, float step) const;
    void UpdateLEDAllOff() { AllLEDOff(); }
    LEDGroupAlign GetAlign() const { return mAlign; }

    void UpdateLEDForNormal(float position, float step);
    void UpdateLEDForInvert(float position, float step);
    void UpdateLEDForSingle(float position, float step);
    void UpdateLEDForFromCenter(float position, float step);
    void UpdateLEDForNormalGradient(float position, float step);
    void UpdateLEDForInvertGradient(float position, float step);
    void UpdateLEDForFromCenterGradient(int value, float position, float step);
    void UpdateLEDForOnOff(bool on);
    void UpdateLEDForNormalWithZeroPositionLED(float position);
    void UpdateLEDForFromCenterWithZeroPositionLED(int value, float position, float step);

  private:
    // Member i (1 to N) gets the brightness, clamped to 0 .. 127.
    void SetMember(int i, int brightness);
    template <class Rule> void DrawEach(Rule&& rule);
    void DrawBar(float position, float step, bool inverted, bool gradient);
    void DrawFromCenter(float position, float step, bool strict, bool gradient);

    const LEDGroupAlign mAlign;
};

// The touch bars: centred thresholds.
class LEDGroupForMatrixControl : public LEDGroupForVolume
{
  public:
    LEDGroupForMatrixControl(std::string name, int id) : LEDGroupForVolume(std::move(name), id, kAlignCenter)
    {
    }
};

// A bar whose single members can also be lit directly.
class LEDGroupForCharacterDisplay : public LEDGroupForMatrixControl
{
  public:
    using LEDGroupForMatrixControl::LEDGroupForMatrixControl;

    // Member index (from 0) at the group brightness; other indexes are ignored.
    void LEDOn(int index);
};
} // namespace Quorvane
