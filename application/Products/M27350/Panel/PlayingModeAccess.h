#pragma once

#include <string>

#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane::M27350::PlayingMode
{
using ObjectRef = HandlerData::ObjectRef;

constexpr int kShiftSwitchId = 29;

// The object's value when it holds a 32-bit integer, else 0 (also for none).
int IntegerOf(const ObjectRef& object);
// True when the object holds a non-zero 32-bit integer.
bool IsNonZeroInteger(const ObjectRef& object);
// The object at the path through the panel's client, or null.
ObjectRef Lookup(const std::string& path);
// Writes the integer when the object is there; false when it is not.
bool WriteInteger(const ObjectRef& object, int value, Object::ChangeType type, bool wait);
// Resolves the path first.
bool WriteInteger(const std::string& path, int value, Object::ChangeType type, bool wait);
// As the panel framework recorded it: pressed, never seen counts as up.
bool IsSwitchDown(int id);
// The current mode's handler set, or null.
EventHandlerBase* CurrentSet();
} // namespace Quorvane::M27350::PlayingMode
