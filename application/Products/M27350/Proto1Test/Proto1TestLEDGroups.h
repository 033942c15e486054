#pragma once

#include <string>

#include "UI/PanelDriver/AbstractLEDGroupFactory.h"
#include "UI/PanelDriver/LEDGroup.h"

namespace Quorvane::M27350::Proto1Test
{
// A row that shows its first parameter's value unless its second one (the
// all-LEDs-on test) holds it fully lit. Neither is its main parameter.
class LEDGroupForType_w_subParam : public LEDGroupForType
{
  public:
    LEDGroupForType_w_subParam(const std::string& name, int id);

    // Either parameter changed; which one does not matter.
    void ObjectValueChanged(Object* object) override;
};

// The output mode of a McBSP audio port: member 0 for "Normal (Synth)",
// member 1 for the three test signals (steady, 1 Hz, 4 Hz), member 2 for
// "Tube"; every other mode leaves the row dark.
class LEDGroupForMcBspOutput : public LEDGroupForType_w_subParam
{
  public:
    LEDGroupForMcBspOutput(const std::string& name, int id);

    void UpdateLED() override;

    // -1 when the mode lights no member.
    static int PositionOf(int mode);
    static TavuProtocolMessage::LedBlinkRate BlinkRateOf(int mode);
};

// The prototype's two rows: 0 "Scene" (LEDs 6, 7, 8) for McBSP1, 1 "Part"
// (LEDs 4, 3) for McBSP4.
class LEDGroupFactory : public AbstractLEDGroupFactory
{
  public:
    static constexpr int kSceneGroup = 0;
    static constexpr int kPartGroup = 1;

    // Made on first use and kept for the process.
    static LEDGroupFactory* GetInstance();

    // The caller owns the group; the keeper is not used.
    LEDGroup* createLEDGroup(int index, LEDKeeperBase* keeper) override;
};
} // namespace Quorvane::M27350::Proto1Test
