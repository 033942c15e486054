/*
 * Builds the panel handler set for each of the twelve setting modes from a constant table of
 * switch ids, LED ids and labels. MakeSettingModeHandler picks a class by mode number, the class
 * hands its row to the shared base, and Initialize creates the switches, indicators and display.
 * The two effect-type modes also switch the delay and reverb sections when built and put them back
 * when destroyed, so such a set must live exactly as long as its mode.
 */
#include "SettingModes.h"

#include <iterator>

#include "M27350LEDGroups.h"
#include "Parameter/ParameterValue.h"
#include "Setting7SegLED.h"
#include "SettingModeHandlers.h"
#include "UI/PanelDriver/LED.h"
#include "UI/PanelDriver/PanelObjectClient.h"

namespace Quorvane::M27350
{
namespace
{
using Row = SettingModeRow;

// Cancels in the ordinary rows, where it is the cancelId, and is the one leave switch of rows 9
// and 10.
constexpr int kShiftSwitchId = 29;

// clang-format off
constexpr SettingModeRow kSettingModeRows[] = {
    {1, "M27350 Master Tuning", 29, 33, Row::kRepeat, {31, 32, 11, 12}, {6}, 7, "Master Tuning Value", true, 0, 0},
    {2, "M27350 Midi Channel", 29, 34, Row::kRepeatMidiChannel, {31, 32, 11, 12}, {7}, 7, "Midi Channel Value", true, 0, 0},
    {3, "M27350 Lower Midi Channel", 29, 35, Row::kRepeatMidiChannel, {31, 32, 11, 12}, {8}, 7, "Lower Midi Channel Value", true, 0, 0},
    {4, "M27350 Auto Power Off", 29, 36, Row::kSingleStep, {31, 32, 11, 12}, {9}, 7, "Auto Power On/Off", true, 0, 0},
    {5, "M27350 JEX Logo", 29, 7, Row::kSingleStep, {31, 32, 11, 12}, {4}, 7, "JEX Logo On/Off", true, 0, 0},
    {6, "M27350 Key Velocity Curve", 29, 9, Row::kRepeat, {31, 32, 11, 12}, {2}, 7, "Key Velocity Curve Value", false, 0, 0},
    {7, "M27350 Organ Trigger", 29, 10, Row::kSingleStep, {31, 32, 11, 12}, {5}, 7, "Organ Trigger Value", false, 0, 0},
    {8, "M27350 Pedal Control Assign", 29, 38, Row::kSingleStep, {31, 32, 11, 12}, {32}, 7, "Pedal Control Assign Value", false, 0, 0},
    {9, "M27350 Reverb Type", 0, 29, Row::kSingleStep, {25, 26}, {33, 18}, 13, "Reverb Type Value", false, 40, 11},
    {10, "M27350 Delay Type", 0, 29, Row::kSingleStep, {25, 26}, {31, 18}, 13, "Delay Type Value", false, 39, 10},
    {11, "M27350 Local Control", 29, 43, Row::kSingleStep, {31, 32, 11, 12}, {233}, 7, "Local Control Value", false, 0, 0},
    {12, "M27350 Vortelle", 29, 18, Row::kSingleStep, {31, 32, 11, 12}, {29}, 7, "Vortelle Value", false, 0, 0},
};
// clang-format on

constexpr int kTubeLampIds[] = {1, 234, 235};
constexpr const char* kSettingLogoPath = "|M27350|JEX Logo LED";
// An argument of the LED constructor, not a row of the setting kinds, where 3 is the lower MIDI
// channel.
constexpr int kSettingLogoKind = 3;
constexpr int kSettingLogoThreshold = 50;

// Has no range check, as it is called only with the constants 1 to 12 below. FindSettingModeRow is
// the checked way in for other mode numbers.
const SettingModeRow& SettingRowOf(int mode)
{
    return kSettingModeRows[mode - 1];
}

// Whether it was on, then writes the solo state; nothing when not found.
bool SoloSection(const char* path, int value)
{
    PanelObjectClient* client = PanelObjectClient::GetInstalled();
    HandlerData::ObjectRef section = client != nullptr ? client->GetObjectInternal(path) : nullptr;
    if (!section)
        return false;
    // Read before the write, or the solo value itself would come back as the old state.
    const bool wasOn = PanelIsSet(section);
    section->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    return wasOn;
}

void RestoreSection(const char* path, bool on)
{
    PanelObjectClient* client = PanelObjectClient::GetInstalled();
    if (HandlerData::ObjectRef section = client != nullptr ? client->GetObjectInternal(path) : nullptr)
        section->SetValue(ParameterValue(on ? 1 : 0), Object::ChangeTypeInternal, false);
}
} // namespace

const SettingModeRow* FindSettingModeRow(int mode)
{
    if (mode < 1 || mode > static_cast<int>(std::size(kSettingModeRows)))
        return nullptr;
    return &kSettingModeRows[mode - 1];
}

SettingModePanelEventHandler::SettingModePanelEventHandler(const SettingModeRow& row) : EventHandlerBase("")
{
    SetName(row.name);
    Initialize(row);
}

SettingModePanelEventHandler::~SettingModePanelEventHandler()
{
    // Stopped here, while the whole set still exists, because a tick can reach its partner through
    // the set. Entries stay null in the single-step modes.
    for (SwitchHandler_Repeat* repeat : mRepeatSwitches)
        if (repeat != nullptr)
            repeat->StopTimer();
}

void SettingModePanelEventHandler::Initialize(const SettingModeRow& row)
{
    const int kind = row.kind;
    // Rows with a cancel id get two ways out: cancel restores the setting, return keeps it.
    if (row.cancelId != 0)
        AddHandler(row.cancelId, new SwitchHandler_SettingCancel(row.cancelId, kind));
    // True for rows 9 and 10 only. Elsewhere the return switch is the setting's own, such as 33
    // for the master tuning.
    if (row.returnId == kShiftSwitchId && row.cancelId == 0)
        AddHandler(row.returnId, new SwitchHandler_Process(row.returnId, kind));
    else
        AddHandler(row.returnId, new SwitchHandler_SettingReturn(row.returnId));
    // The count is tested before the entry is read, since a full list of four has no closing 0.
    // Rows 9 and 10 stop after two switches.
    for (int i = 0; i < Row::kMaxStepSwitches && row.stepIds[i] != 0; ++i)
    {
        const int id = row.stepIds[i];
        // Even places step up and odd ones down, and neighbours are partners: in {31, 32, 11, 12},
        // 31 pairs with 32 and 11 with 12. The ids must therefore come in whole pairs; a lone up
        // switch would get 0 as its partner.
        const bool up = i % 2 == 0;
        const int partner = row.stepIds[up ? i + 1 : i - 1];
        const auto operation = up ? SwitchHandler_Repeat::kIncrement : SwitchHandler_Repeat::kDecrement;
        switch (row.stepping)
        {
        case Row::kRepeat:
            // Kept in the array as well, so that the destructor can stop its timer.
            mRepeatSwitches[i] = new SwitchHandler_Repeat(id, kind, operation, partner);
            AddHandler(id, mRepeatSwitches[i]);
            break;
        case Row::kRepeatMidiChannel:
            mRepeatSwitches[i] = new SwitchHandler_Repeat_MidiChannel(id, kind, operation, partner);
            AddHandler(id, mRepeatSwitches[i]);
            break;
        // These handlers take no partner and have no timer, so nothing goes into mRepeatSwitches.
        case Row::kSingleStep:
            if (up)
                AddHandler(id, new SwitchHandler_SettingInc(id, kind));
            else
                AddHandler(id, new SwitchHandler_SettingDec(id, kind));
            break;
        }
    }
    // The two ids must belong together, because SwitchHandler_Control_Shift works out the knob
    // from its own switch id: 40 goes with knob 11 and 39 with knob 10.
    if (row.knobSwitchId != 0)
    {
        AddHandler(row.knobSwitchId, new SwitchHandler_Control_Shift(row.knobSwitchId));
        AddHandler(row.knobId, new AnalogValueHandler_Delay_Reverb(row.knobId));
    }
    // Places left out in the table are 0 and are skipped, so {6} adds one indicator and {33, 18}
    // adds two.
    for (int id : row.indicatorIds)
        if (id != 0)
            AddLED(id, static_cast<LEDUnit*>(new TriMannerBinaryLED(id, kind)));
    AddLEDSet(row.displaySetId, new Setting7SegLED(this, row.displayLabel, row.displaySetId, kind));
    AddLED(0, new LED(kSettingLogoKind, 0, kSettingLogoThreshold), kSettingLogoPath);
    if (row.tubeLeds)
        for (int id : kTubeLampIds)
            AddLED(id, static_cast<LEDUnit*>(new TubeLevelLED(id)));
}

EffectTypeSettingPanelEventHandler::EffectTypeSettingPanelEventHandler(const SettingModeRow& row,
                                                                       bool delaySolo)
    : SettingModePanelEventHandler(row)
{
    // The base has already built the set by now. With delaySolo false the delay gets 0 and the
    // reverb 1, and the states found before are kept for the destructor.
    mDelayWasOn = SoloSection(kDelayOnPath, delaySolo ? 1 : 0);
    mReverbWasOn = SoloSection(kReverbOnPath, delaySolo ? 0 : 1);
}

EffectTypeSettingPanelEventHandler::~EffectTypeSettingPanelEventHandler()
{
    // Runs before the base destructor. If the delay was on and the reverb off at the start, they
    // get 1 and 0 again, whatever was switched in between.
    RestoreSection(kDelayOnPath, mDelayWasOn);
    RestoreSection(kReverbOnPath, mReverbWasOn);
}

// The number fixes the class's row and must agree with the case that creates it in
// MakeSettingModeHandler; the same holds for the classes below.
MasterTuningPanelEventHandler::MasterTuningPanelEventHandler() : SettingModePanelEventHandler(SettingRowOf(1))
{
}
MidiChannelPanelEventHandler::MidiChannelPanelEventHandler() : SettingModePanelEventHandler(SettingRowOf(2))
{
}
LowerMidiChannelPanelEventHandler::LowerMidiChannelPanelEventHandler()
    : SettingModePanelEventHandler(SettingRowOf(3))
{
}
AutoPowerOffPanelEventHandler::AutoPowerOffPanelEventHandler() : SettingModePanelEventHandler(SettingRowOf(4))
{
}
JEXLogoPanelEventHandler::JEXLogoPanelEventHandler() : SettingModePanelEventHandler(SettingRowOf(5)) {}
KeyVelocityCurvePanelEventHandler::KeyVelocityCurvePanelEventHandler()
    : SettingModePanelEventHandler(SettingRowOf(6))
{
}
OrganTriggerPanelEventHandler::OrganTriggerPanelEventHandler() : SettingModePanelEventHandler(SettingRowOf(7))
{
}
PedalControlPanelEventHandler::PedalControlPanelEventHandler() : SettingModePanelEventHandler(SettingRowOf(8))
{
}
// The false makes the reverb the section that stays on; the delay class passes true.
ReverbTypePanelEventHandler::ReverbTypePanelEventHandler()
    : EffectTypeSettingPanelEventHandler(SettingRowOf(9), false)
{
}
DelayTypePanelEventHandler::DelayTypePanelEventHandler()
    : EffectTypeSettingPanelEventHandler(SettingRowOf(10), true)
{
}
LocalControlPanelEventHandler::LocalControlPanelEventHandler()
    : SettingModePanelEventHandler(SettingRowOf(11))
{
}
VortellePanelEventHandler::VortellePanelEventHandler() : SettingModePanelEventHandler(SettingRowOf(12)) {}

// Creating a set already has effects: a cancel switch saves the setting's current value, and modes
// 9 and 10 change the sections. So build it only when the mode is entered, and after an earlier
// effect-type set is gone, whose destructor would otherwise overwrite the new section states.
EventHandlerBase* MakeSettingModeHandler(int mode)
{
    switch (mode)
    {
    case 1:
        return new MasterTuningPanelEventHandler;
    case 2:
        return new MidiChannelPanelEventHandler;
    case 3:
        return new LowerMidiChannelPanelEventHandler;
    case 4:
        return new AutoPowerOffPanelEventHandler;
    case 5:
        return new JEXLogoPanelEventHandler;
    case 6:
        return new KeyVelocityCurvePanelEventHandler;
    case 7:
        return new OrganTriggerPanelEventHandler;
    case 8:
        return new PedalControlPanelEventHandler;
    case 9:
        return new ReverbTypePanelEventHandler;
    case 10:
        return new DelayTypePanelEventHandler;
    case 11:
        return new LocalControlPanelEventHandler;
    case 12:
        return new VortellePanelEventHandler;
    // Mode 0, which the leave switches write, ends up here too and has no setting handler.
    default:
        return nullptr;
    }
}
} // namespace Quorvane::M27350
