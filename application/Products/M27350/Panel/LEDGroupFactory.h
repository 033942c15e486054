#pragma once

#include "UI/PanelDriver/AbstractLEDGroupFactory.h"

namespace Quorvane::M27350
{
// Makes the playing mode's LED groups 0 to 24 (type rows, level bars,
// 7-segment displays, touch-bar bars, scene and bank rows) with their LED
// units, which it hands to the keeper, and binds each to its parameter.
class LEDGroupFactory : public AbstractLEDGroupFactory
{
  public:
    static constexpr int kNumGroups = 25;

    // One for the process, made on first use and never deleted.
    static LEDGroupFactory* GetInstance();

    LEDGroupFactory() = default;
    ~LEDGroupFactory() override = default;

    // Null, and nothing kept, for an id outside 0..24 or without a keeper.
    LEDGroup* createLEDGroup(int id, LEDKeeperBase* keeper) override;
};
} // namespace Quorvane::M27350
