#pragma once

#include <string>

#include "LEDBaseForOrganType.h"
#include "M27350LEDGroups.h"

namespace Quorvane::M27350
{
// A section's variation display, dimmed to a sixth while the section is off.
class SectionLED7Seg : public M27350LEDGroupFor7Seg
{
  public:
    static constexpr const char* kControlledBySwitchState = "Controlled by Switch";

    SectionLED7Seg(std::string name, int id);

    bool IsLEDEnable() override;
    void ObjectValueChanged(Object* object) override;

  private:
    int mOnOffIndex = -1;
};

// A section's level bar, dimmed to an eighth while the section is off.
class SectionLEDVolume : public M27350LEDGroupForVolume
{
  public:
    SectionLEDVolume(std::string name, int id);

    bool IsLEDEnable() override;

  private:
    int mOnOffIndex = -1;
};

// The LED bar beside a touch bar; its drawing style and the section that
// enables it follow the matrix view type.
class SectionLEDMatrixControl : public M27350LEDGroupForMatrixControl
{
  public:
    static constexpr const char* kViewTypePath = "|M27350|Matrix Control|Matrix View Type";
    // The LED sets of touch bars 8 and 9.
    static constexpr int kBarEightId = 21;
    static constexpr int kBarNineId = 22;

    SectionLEDMatrixControl(std::string name, int id);

    int GetEmissionVariation() override;
    bool IsLEDEnable() override;
    void ObjectValueChanged(Object* object) override;

  private:
    int mViewTypeIndex;
    int mOrganOnOffIndex;
    int mKeyLayerOnOffIndex;
    int mEqEnableIndex;
    int mAssignableType1Index;
    int mAssignableType2Index;
};

// The scene row: the current scene's LED blinks while the scene has
// unsaved edits.
class SceneLED : public LEDGroupForScene
{
  public:
    static constexpr const char* kSceneEditedPath = "|M27350|Scene Control|Scene Edited";

    SceneLED(std::string name, int id);

    TavuProtocolMessage::LedBlinkRate GetNewBlinkRate() override;
    void ObjectValueChanged(Object* object) override;

  private:
    int mEditedIndex;
};

// The split LED (27): lit for the keyboard split, else the organ's own
// split, dark in "Thru" on the compact organ.
class SplitLED : public LED
{
  public:
    static constexpr int kId = 27;
    static constexpr const char* kKeyboardSplitPath = "|M27350|Keyboard|Split";
    static constexpr const char* kOrganSplitPath = "|M27350|Organ|Organ Split";

    SplitLED();

    int GetNewBrightness() override;
    void SetOrganSplit();

  private:
    int mKeyboardSplitIndex;
    // Set while the brightness computation selects a state: the update that
    // selection runs computes once more, and selects nothing again.
    bool mSelectingState = false;
};

// The upper/lower LED (28): lit on the lower manual, blinking on "Show
// Lower", dark on the compact organ.
class UpperLowerLED : public LEDBaseForOrganType
{
  public:
    static constexpr int kId = 28;
    static constexpr const char* kUpperLowerPath = "|M27350|Organ|UpperLower";

    UpperLowerLED();
    ~UpperLowerLED() override;

    void ResetParameter() override;
    int GetNewBrightness() override;
    TavuProtocolMessage::LedBlinkRate GetNewBlinkRate() override;
};

// The tap-tempo LED, cycled by the panel at the beat frequency.
class TapTempoLED : public LED
{
  public:
    static constexpr const char* kTempoPath = "|System Preferences|Current System Tempo";

    explicit TapTempoLED(int id);

    void UpdateLED() override;
    void ObjectValueChanged(Object* object) override;
};
} // namespace Quorvane::M27350
