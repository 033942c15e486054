#pragma once

namespace Quorvane
{
class EventHandlerBase;
}

namespace Quorvane::M27350
{
// Registers the playing mode's section, type, variation, organ,
// touch-target, shift, scene, bank, scene-write, on/off, octave, cancel-exec
// and tap switches and its keyboard handler in the set, in the order the set
// builds them.
void AddPlayingModeSwitches(EventHandlerBase& set);
// The same in the runs that the analog controls come between (the scene
// switches, AddSceneSwitches, run between the touch bars and the knobs).
void AddSectionAndTouchSwitches(EventHandlerBase& set);   // 7 to 10, types, variations, 28, 29
void AddOnOffAndOctaveSwitches(EventHandlerBase& set);    // 4, 43, 5, 6
void AddEffectSwitchesAndKeyboard(EventHandlerBase& set); // 37 to 42, keyboard 0
} // namespace Quorvane::M27350
