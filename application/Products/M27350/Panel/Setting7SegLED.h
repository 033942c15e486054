#pragma once

#include <string>

#include "M27350LEDGroups.h"

namespace Quorvane
{
class LEDKeeperBase;
}

namespace Quorvane::M27350
{
// The two-digit display of a setting mode: the setting's value as a number
// or as two characters, by setting kind.
class Setting7SegLED : public M27350LEDGroupFor7Seg
{
  public:
    // Segment units for set ids 7 (LEDs 113 to 128) and 13 (145 to 160).
    Setting7SegLED(LEDKeeperBase* keeper, std::string label, int setId, int kind);

    void UpdateLED() override;
    bool IsLEDEnable() override { return true; }
    // The last digit's dot marks a negative value.
    void UpdateDot(int value) override;

    void UpdateTwoDigitMidiChannnel(int value);
    void UpdateTwoDigitDisplay4hoursDisable(int value);
    void UpdateTwoDigitDisplayOnOff(int value);
    void UpdateTwoDigitOrganTrigger(int value);
    void UpdateTwoDigitPedalControlAssign(int value);

  private:
    // Value 0, value 1, anything else: 'E' 'r'.
    void UpdateTwoCharacters(int value, char off0, char off1, char on0, char on1);

    int mKind;
};
} // namespace Quorvane::M27350
