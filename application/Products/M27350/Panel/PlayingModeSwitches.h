#pragma once

namespace Quorvane
{
class EventHandlerBase;
}

namespace Quorvane::M27350
{
// Registers the playing mode's section, type, variation, touch-target,
// shift, scene, bank, scene-write, on/off, octave, cancel-exec and tap
// switches and its keyboard handler in the set, in the order the set
// builds them.
void AddPlayingModeSwitches(EventHandlerBase& set);
} // namespace Quorvane::M27350
