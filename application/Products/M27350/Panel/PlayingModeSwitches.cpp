/*
 * Creates the playing mode's switch handlers and its keyboard handler and registers them in the
 * given set. The work is split into runs, so that a caller can register other controls between
 * them, while AddPlayingModeSwitches does them in one go with the scene switches in second place.
 * A caller uses one way or the other, as both together would register the same ids twice.
 */
#include "PlayingModeSwitches.h"

#include "KeyEntryControllers.h"
#include "OctaveOnOffSwitches.h"
#include "OrganSwitches.h"
#include "SceneSwitches.h"
#include "SectionSelectSwitches.h"
#include "TapTempoSwitches.h"
#include "VariationSwitches.h"

namespace Quorvane::M27350
{
namespace
{
struct VariationPair
{
    int up;
    int down;
};
constexpr VariationPair kVariationPairs[] = {{11, 12}, {19, 20}, {22, 23}, {25, 26}};
constexpr int kTypeSwitchIds[] = {13, 21, 24, 27};
constexpr int kEffectTypeSwitchId = 37;
constexpr int kOnOffSwitchIds[] = {4, 43};
constexpr int kCancelExecSwitchIds[] = {38, 39, 40};
constexpr int kMasterEqSwitchId = 41;

// Takes the id from the handler itself, so the registration cannot disagree with it. The cast
// selects the handler's switch-event base, the form in which the set receives it.
template <class Handler> void AddSwitch(EventHandlerBase& set, Handler* handler)
{
    set.AddHandler(
        handler->GetId(),
        static_cast<EventHandlerBase::AbstractHandler<TavuProtocolMessage::SwitchEvent>*>(handler));
}
} // namespace

void AddSectionAndTouchSwitches(EventHandlerBase& set)
{
    AddSwitch(set, new SwitchHandler_PartSelect_Organ);
    AddSwitch(set, new SwitchHandler_PartSelect_E_Piano);
    AddSwitch(set, new SwitchHandler_PartSelect_Piano);
    AddSwitch(set, new SwitchHandler_PartSelect_KeyLayer);
    for (int id : kTypeSwitchIds)
        AddSwitch(set, new SwitchHandler_Section_Type(id));
    for (const VariationPair& pair : kVariationPairs)
    {
        // Each pair makes two handlers with the ids swapped: {11, 12} gives (false, 11, 12) and
        // (true, 12, 11).
        AddSwitch(set, new SwitchHandler_Section_Variation(false, pair.up, pair.down));
        AddSwitch(set, new SwitchHandler_Section_Variation(true, pair.down, pair.up));
    }
    AddSwitch(set, new SwitchHandler_Organ_Percussion);
    AddSwitch(set, new SwitchHandler_Organ_Rotary);
    AddSwitch(set, new SwitchHandler_Organ_Split);
    AddSwitch(set, new SwitchHandler_Organ_UpperLower);
    AddSwitch(set, new SwitchHandler_Organ_VibCho);
    AddSwitch(set, new SwitchHandler_TouchController_ControlMode);
    AddSwitch(set, new SwitchHandler_TouchController_TransposeShift);
}

void AddOnOffAndOctaveSwitches(EventHandlerBase& set)
{
    for (int id : kOnOffSwitchIds)
        AddSwitch(set, new SwitchHandler_OnOff(id));
    AddSwitch(set, new SwitchHandler_Master_OctaveUp);
    AddSwitch(set, new SwitchHandler_Master_OctaveDown);
}

void AddEffectSwitchesAndKeyboard(EventHandlerBase& set)
{
    AddSwitch(set, new SwitchHandler_Section_Type(kEffectTypeSwitchId));
    for (int id : kCancelExecSwitchIds)
        AddSwitch(set, new SwitchHandler_OnOff_CancelExec(id));
    // The same class as switches 4 and 43, but registered here to keep this run's order.
    AddSwitch(set, new SwitchHandler_OnOff(kMasterEqSwitchId));
    AddSwitch(set, new SwitchHandler_TapTempo);
    // AddSwitch casts to the switch-event base, so the keyboard handler needs its own cast to the
    // keyboard-event one.
    set.AddHandler(KeyboardHandler_BuiltIn::kKeyboardId,
                   static_cast<EventHandlerBase::AbstractHandler<TavuProtocolMessage::KeyboardEvent>*>(
                       new KeyboardHandler_BuiltIn));
}

void AddPlayingModeSwitches(EventHandlerBase& set)
{
    AddSectionAndTouchSwitches(set);
    AddSceneSwitches(set);
    AddOnOffAndOctaveSwitches(set);
    AddEffectSwitchesAndKeyboard(set);
}
} // namespace Quorvane::M27350
