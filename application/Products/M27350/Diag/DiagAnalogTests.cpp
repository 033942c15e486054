// The knob, pedal, bend-lever and touch-bar tests.
#include "PanelEventHandler.h"

#include <algorithm>

#include "Engine/Engine.h"
#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/Event/SensorCalibrationEvent.pb.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/PanelObjectClient.h"
#include "UI/PanelDriver/TavuHbxDriver.h"

namespace Quorvane::M27350::Diag
{
namespace
{
// A tap on this switch ends the bend-lever test.
constexpr int kAnalogTapSwitch = 42;
// The lever and touch-bar ids index the same handler table as the pedals (0 to 2) and the knobs (3
// to 11), so the ranges must not overlap.
constexpr int kAnalogLeverId = 12;
constexpr int kAnalogFirstTouchBar = 13;
constexpr int kAnalogLastTouchBar = 21;
// The bar lamps form nine columns of eight, numbered column by column from 161 to 232. Column 3
// begins at 161 + 3 * 8 = 185.
constexpr int kAnalogFirstBarLamp = 161;
// Touch-bar columns 3 to 5, where the position display goes.
constexpr int kAnalogPositionLamp = 185;

void AnalogSetLed(int id, TavuProtocolMessage::LedState state, int brightness)
{
    if (PanelEventManager* manager = PanelEventManager::GetInstance())
        manager->SetLedState(id, state, brightness, TavuProtocolMessage::LED_BLINK_RATE_NONE);
}

// Puts a handler that does nothing in place of each bar's own. Nothing here puts the old ones
// back.
void AnalogSilenceTouchBars()
{
    for (int id = kAnalogFirstTouchBar; id <= kAnalogLastTouchBar; ++id)
        PanelEventHandler::AdFuncTable[id] = PanelEventHandler::VolumeNop;
}

// Leaves the thresholds and the recorded extremes alone; each setup function sets those its test
// needs.
void AnalogClearProgress(DiagCtrl& control)
{
    control.adMaxDone = 0;
    control.adMinDone = 0;
    control.adCenterDone = 0;
    control.testStep = 0;
    control.cycleDone = 0;
}

// The sweep every knob test starts with: up to the top, then down to the
// bottom. True once the bottom is reached.
bool KnobSweptDown(DiagCtrl& control, int v)
{
    // A reading at the bottom counts for nothing until the top has been reached.
    if (control.testStep == 0)
    {
        if (v >= control.adHighThreshold)
        {
            control.adMaxDone = 1;
            control.testStep = 1;
        }
        return false;
    }
    // The step stays at 1 when the bottom is reached; the caller decides whether the test has
    // passed or goes on to step 2.
    if (control.testStep == 1 && v <= control.adLowThreshold)
    {
        control.adMinDone = 1;
        return true;
    }
    return false;
}
} // namespace

// Without an installed client, or without an object at the path, the value is dropped silently.
void PanelEventHandler::WriteIntSetting(const char* path, int value)
{
    PanelObjectClient* client = PanelObjectClient::GetInstalled();
    if (client == nullptr)
        return;
    if (HandlerData::ObjectRef object = client->GetObjectInternal(path))
        object->SetValue(ParameterValue(static_cast<int32_t>(value)), Object::ChangeTypeInternal, false);
}

void PanelEventHandler::RequestGlobalSettingsWrite()
{
    // A missing engine is not created just for this; the request is then dropped.
    if (Engine* engine = Engine::GetInstanceWithoutCreating())
        engine->WriteGlobalSettingsAsync();
}

// Knobs

void PanelEventHandler::SetupKnobTest(int id, AdFunc handler, int lamp)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    // Thresholds are compared with the reading divided by 4. The top is thus reached from 1020 on
    // and the bottom at 3 or below.
    control.adHighThreshold = 255;
    control.adLowThreshold = 0;
    AnalogClearProgress(control);
    control.adTestId = static_cast<uint8_t>(id);
    // From here on readings with this id go to the test handler, so the progress has to be cleared
    // first.
    AdFuncTable[id] = handler;
    if (PanelEventManager* manager = PanelEventManager::GetInstance())
        manager->SetLedState(lamp, TavuProtocolMessage::LED_STATE_BLINK, 127,
                             TavuProtocolMessage::LED_BLINK_RATE_4_HZ);
}

// Like the setups that follow, this one only names the knob's id, its handler and the lamp that
// blinks during the test.
void PanelEventHandler::SetupValveDriveKnobTest(bool)
{
    SetupKnobTest(3, AdTest_woCenter, 14);
}
// The one knob here that must also return to its centre, hence the other handler.
void PanelEventHandler::SetupTouchKnobTest(bool)
{
    SetupKnobTest(4, AdTest, 233);
}
void PanelEventHandler::SetupOrganLevelKnobTest(bool)
{
    SetupKnobTest(5, AdTest_woCenter, 59);
}
void PanelEventHandler::SetupEpLevelKnobTest(bool)
{
    SetupKnobTest(6, AdTest_woCenter, 74);
}
void PanelEventHandler::SetupApLevelKnobTest(bool)
{
    SetupKnobTest(7, AdTest_woCenter, 89);
}
void PanelEventHandler::SetupKeyLayerLevelKnobTest(bool)
{
    SetupKnobTest(8, AdTest_woCenter, 104);
}
void PanelEventHandler::SetupEffectLevelKnobTest(bool)
{
    SetupKnobTest(9, AdTest_woCenter, 32);
}
void PanelEventHandler::SetupDelayLevelKnobTest(bool)
{
    SetupKnobTest(10, AdTest_woCenter, 31);
}
void PanelEventHandler::SetupReverbLevelKnobTest(bool)
{
    SetupKnobTest(11, AdTest_woCenter, 33);
}

void PanelEventHandler::AdTest_woCenter(int value, int)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    if (KnobSweptDown(control, value >> 2))
    {
        // Saved before moving on, because the setup of a following test overwrites adTestId.
        control.adDoneId = control.adTestId;
        NextExtTest(true);
    }
    // Drawn after the step, so the passing value stays over the next test.
    DispAdVal(value);
}

void PanelEventHandler::AdTest(int value, int)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    const int v = value >> 2;
    // Then back to the centre.
    if (control.testStep == 2)
    {
        // The centre window of 123 to 131 corresponds to readings from 492 to 527.
        if (v >= 123 && v <= 131)
        {
            control.adDoneId = control.adTestId;
            NextExtTest(true);
        }
    }
    else if (KnobSweptDown(control, v))
        control.testStep = 2;
    DispAdVal(value);
}

void PanelEventHandler::DispAdVal(int value)
{
    const DiagCtrl& control = *m_DiagCtrlPtr;
    // The same byte is drawn at two places, together with the marks for the ends reached so far.
    const int v = (value >> 2) & 0xFF;
    DispHex8(v, 4, control.adMinDone, control.adMaxDone);
    DispHex8(v, 0, control.adMinDone, control.adMaxDone);
    DispAdMeter(value);
}

void PanelEventHandler::DispAdMeter(int value)
{
    // Scales the reading to 72 lamp steps, eight to a column. 512 gives 36: four full columns, and
    // the fifth at 4 * 127 / 8 = 63. At 1023 the result is 72, so all nine columns are full and
    // none is partial.
    const int q = std::clamp(value, 0, 1023) * 72 / 1023;
    const int full = q / 8;
    const int part = q % 8;
    for (int column = 0; column < 9; ++column)
    {
        const int first = kAnalogFirstBarLamp + 8 * column;
        for (int lamp = first; lamp < first + 8; ++lamp)
        {
            if (column < full)
                AnalogSetLed(lamp, TavuProtocolMessage::LED_STATE_ON, 127);
            else if (column == full)
                AnalogSetLed(lamp, TavuProtocolMessage::LED_STATE_ON, part * 127 / 8);
            else
                AnalogSetLed(lamp, TavuProtocolMessage::LED_STATE_OFF, 127);
        }
    }
}

// Pedals

void PanelEventHandler::SetupPedalTest(int id, int low, int high, AdFunc handler)
{
    // Sets everything the handler reads before installing it. The thresholds are in quarter units
    // and must fit a byte.
    DiagCtrl& control = *m_DiagCtrlPtr;
    AnalogClearProgress(control);
    control.adTestId = static_cast<uint8_t>(id);
    control.adLowThreshold = static_cast<uint8_t>(low);
    control.adHighThreshold = static_cast<uint8_t>(high);
    AdFuncTable[id] = handler;
}

void PanelEventHandler::SetupControlPedalTest(bool)
{
    // This pedal has to go down, up and down again. 64 and 192 mean readings up to 259 and from
    // 768 on.
    SetupPedalTest(1, 64, 192, AdTest_Expression);
}
void PanelEventHandler::SetupRotorSpeedPedalTest(bool)
{
    SetupPedalTest(2, 64, 192, AdTest_FsDp);
}
void PanelEventHandler::SetupDamplerPedalTest(bool)
{
    // The damper alone has the higher limits 115 and 225; low and then high is enough for it and
    // for the rotor pedal.
    SetupPedalTest(0, 115, 225, AdTest_FsDp);
}

// Called once the last end is reached. The pedal's handler is taken out first, so further movement
// cannot change the display or pass the test twice during the pause.
void PanelEventHandler::PassPedalTest(int id, int value)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    control.adDoneId = control.adTestId;
    AdFuncTable[id] = VolumeNop;
    DispPbTest(value);
    // The final position stays shown for half a second.
    DiagCycleLed::m_CycleProcPtr = ExitPedalTest;
    // Started after the callback is set, so that the timer finds ExitPedalTest when it fires.
    StartCycleTimer(500);
}

// Expects the low end first and then the high one. The position is drawn before the step is
// judged; PassPedalTest draws again so that the final mark shows.
void PanelEventHandler::AdTest_FsDp(int value, int id)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    const int v = value >> 2;
    DispPbTest(value);
    if (control.testStep == 0)
    {
        if (v <= control.adLowThreshold)
        {
            control.adMinDone = 1;
            control.testStep = 1;
        }
    }
    else if (control.testStep == 1 && v >= control.adHighThreshold)
    {
        control.adMaxDone = 1;
        control.testStep = 2;
        PassPedalTest(id, value);
    }
}

// The first low reading only arms the test and sets no mark. The bottom counts as done when the
// pedal comes back to it after the top.
void PanelEventHandler::AdTest_Expression(int value, int id)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    const int v = value >> 2;
    DispPbTest(value);
    if (control.testStep == 0)
    {
        if (v <= control.adLowThreshold)
            control.testStep = 1;
    }
    else if (control.testStep == 1)
    {
        if (v >= control.adHighThreshold)
        {
            control.adMaxDone = 1;
            control.testStep = 2;
        }
    }
    else if (control.testStep == 2 && v <= control.adLowThreshold)
    {
        control.adMinDone = 1;
        control.testStep = 3;
        PassPedalTest(id, value);
    }
}

void PanelEventHandler::ExitPedalTest()
{
    // Stopped before moving on, so that a timer started by the next test would not be cancelled
    // here.
    StopCycleTimer();
    NextExtTest(true);
}

void PanelEventHandler::DispPbTest(int value)
{
    const DiagCtrl& control = *m_DiagCtrlPtr;
    const int v = (value >> 2) & 0xFF;
    // Entry 0 is the top row and entry 7 the bottom one. With limits 64 and 192 a step is 16, so
    // 100 gives k = 2 and lights entry 5.
    bool p[8] = {};
    const int low = control.adLowThreshold;
    const int high = control.adHighThreshold;
    if (v <= low)
        p[7] = true;
    else if (v >= high)
        p[0] = true;
    else if (const int step = (high - low) / 8; step > 0)
    {
        // A span that is no multiple of 8 leaves its top values unmarked.
        const int k = (v - low) / step;
        // With limits 115 and 225 the step is 13, and values from 219 to 224 give k = 8, which has
        // no row.
        if (k <= 7)
            p[7 - k] = true;
    }
    // Ends already reached, and the centre, stay lit wherever the control is now.
    if (control.adMaxDone == 1)
        p[0] = true;
    if (control.adMinDone == 1)
        p[7] = true;
    if (control.adCenterDone == 1)
        p[3] = p[4] = true;
    DispHex8(v, 4, control.adMinDone, control.adMaxDone);
    for (int i = 0; i < 8; ++i)
        for (int column = 0; column < 3; ++column)
            SetLed(kAnalogPositionLamp + 8 * column + i, p[i]);
    // A finished end also lights its whole row across all nine columns: lamps 161, 169 and so on
    // for the top, 168, 176 and so on for the bottom.
    if (control.adMaxDone == 1)
        for (int column = 0; column < 9; ++column)
            SetLed(kAnalogFirstBarLamp + 8 * column, true);
    if (control.adMinDone == 1)
        for (int column = 0; column < 9; ++column)
            SetLed(kAnalogFirstBarLamp + 8 * column + 7, true);
}

// Bend lever

void PanelEventHandler::SetupBendLeverTest(bool)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    // ExitPbTest writes the measured limits to these paths when the test is passed.
    control.calibMaxPath = "|M27350|Keyboard|Bend Lever|Max";
    control.calibMinPath = "|M27350|Keyboard|Bend Lever|Min";
    control.calibCenterMaxPath = "|M27350|Keyboard|Bend Lever|Center Max";
    control.calibCenterMinPath = "|M27350|Keyboard|Bend Lever|Center Min";
    // The opposite extremes make the first reading replace both the maximum and the minimum.
    control.adMax = 0;
    control.adMin = 65535;
    control.adCenter = 65535;
    AnalogClearProgress(control);
    control.adTestId = kAnalogLeverId;
    AdFuncTable[kAnalogLeverId] = AdTest_PB;
    SwFuncTable[kAnalogTapSwitch] = ExitPbTest;
    // The bars next to the lever are touched while it moves.
    AnalogSilenceTouchBars();
}

// Works on the full reading, not on a quarter of it as the knob and pedal handlers do, because the
// extremes become calibration values.
void PanelEventHandler::AdTest_PB(int value, int)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    DispPbTest(value);
    const uint16_t position = static_cast<uint16_t>(std::clamp(value, 0, 65535));
    // The extreme is recorded at any height, but the end counts as reached only beyond 652, and at
    // the bottom only below 364.
    if (position >= control.adMax)
    {
        control.adMax = position;
        if (position > 652)
            control.adMaxDone = 1;
    }
    if (position <= control.adMin)
    {
        control.adMin = position;
        if (position < 364)
            control.adMinDone = 1;
    }
    // The centre is looked at only after both ends. Leaving the window of 383 to 639 withdraws it
    // again, so the lever must be resting in the middle when the test is ended.
    if (control.adMaxDone == 1 && control.adMinDone == 1)
    {
        if (position >= 383 && position <= 639)
        {
            control.adCenter = position;
            control.adCenterDone = 1;
        }
        else
        {
            control.adCenterDone = 0;
        }
    }
}

void PanelEventHandler::ExitPbTest(int)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    // A tap is ignored until both ends and the centre have been found.
    if (control.adCenterDone != 1)
        return;
    // The limits move 10 inwards and the centre becomes a band of 10 to each side. A maximum of
    // 1000, a minimum of 20 and a centre of 510 give 990, 30 and 500 to 520.
    WriteIntSetting(control.calibMaxPath, control.adMax - 10);
    WriteIntSetting(control.calibMinPath, control.adMin + 10);
    WriteIntSetting(control.calibCenterMaxPath, control.adCenter + 10);
    WriteIntSetting(control.calibCenterMinPath, control.adCenter - 10);
    control.adDoneId = control.adTestId;
    NextExtTest(true);
    // Requested after the four values are set, so that they are part of what is saved.
    RequestGlobalSettingsWrite();
}

// Touch bars

void PanelEventHandler::SetupSensorTest(int line)
{
    // Touching the bars during calibration must not operate their normal functions.
    AnalogSilenceTouchBars();
    m_DiagCtrlPtr->adDoneId = static_cast<uint8_t>(kAnalogFirstTouchBar + line);
    TavuHbxDriver::SensorCalibration1Line(line);
}

// The nine setups differ only in the line they calibrate; each test moves on when the event
// handler below learns that it has finished.
void PanelEventHandler::SetupSensorTest0(bool)
{
    SetupSensorTest(0);
}
void PanelEventHandler::SetupSensorTest1(bool)
{
    SetupSensorTest(1);
}
void PanelEventHandler::SetupSensorTest2(bool)
{
    SetupSensorTest(2);
}
void PanelEventHandler::SetupSensorTest3(bool)
{
    SetupSensorTest(3);
}
void PanelEventHandler::SetupSensorTest4(bool)
{
    SetupSensorTest(4);
}
void PanelEventHandler::SetupSensorTest5(bool)
{
    SetupSensorTest(5);
}
void PanelEventHandler::SetupSensorTest6(bool)
{
    SetupSensorTest(6);
}
void PanelEventHandler::SetupSensorTest7(bool)
{
    SetupSensorTest(7);
}
void PanelEventHandler::SetupSensorTest8(bool)
{
    SetupSensorTest(8);
}

bool PanelEventHandler::HandleSensorCalibrationEvent(const TavuProtocolMessage::SensorCalibrationEvent& event)
{
    // Copied out so that the lambda holds its own value and does not depend on how long the event
    // lives.
    const auto type = event.type();
    Serialised(
        [type]
        {
            switch (type)
            {
            // Both endings move to the next test, but only this one asks for the settings to be
            // saved.
            case TavuProtocolMessage::SensorCalibrationEvent::TYPE_FINISHED:
                NextExtTest(true);
                RequestGlobalSettingsWrite();
                break;
            case TavuProtocolMessage::SensorCalibrationEvent::TYPE_FINISHED1LINE:
                NextExtTest(true);
                break;
            default:
                break;
            }
        });
    // Types that are ignored above are reported as handled too.
    return true;
}
} // namespace Quorvane::M27350::Diag
