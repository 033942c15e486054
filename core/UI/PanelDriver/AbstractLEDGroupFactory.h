#pragma once

namespace Quorvane
{
class LEDGroup;
class LEDKeeperBase;

// Makes the product's LED groups by LED-set index while a mode is built.
class AbstractLEDGroupFactory
{
  public:
    virtual ~AbstractLEDGroupFactory() = default;
    // A new group whose id is the index, or null for an index it does not know.
    virtual LEDGroup* createLEDGroup(int index, LEDKeeperBase* keeper) = 0;
};
} // namespace Quorvane
