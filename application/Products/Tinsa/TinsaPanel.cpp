#include "TinsaPanel.h"

#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/LED.h"

namespace Quorvane::Tinsa
{
namespace
{
// Every switch handler binds the panic parameter in "Normal" and starts there.
void BindPanic(HandlerData& handler)
{
    handler.AddParameter(HandlerData::kNormalState, MainProduct::VoicingToolPanelEventHandler::kPanicPath);
    handler.SetCurrentState(HandlerData::kNormalState, false);
}
} // namespace

VoicingToolPanelSwitch::VoicingToolPanelSwitch() : PanelSwitchBase({0, 1, 2, 3}, {}) {}

namespace MainProduct
{
TinsaPanel::TinsaPanel()
{
    SetPanelEventHandler(0, true);
    SetSwitchDefinitions(new VoicingToolPanelSwitch);
}

TinsaPanel::~TinsaPanel()
{
    // The timer must not build a mode of a panel that is going.
    StopModeSwitch();
}

EventHandlerBase* TinsaPanel::MakeHandler(int mode)
{
    return mode == 0 ? new VoicingToolPanelEventHandler : nullptr;
}

Tinsa_SwitchHandler_1::Tinsa_SwitchHandler_1() : SwitchHandlerBase(0)
{
    BindPanic(*this);
}

bool Tinsa_SwitchHandler_1::HandleEventSub(const TavuProtocolMessage::SwitchEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    for (int i = 0; i < GetCurrentParameterListSize(); ++i)
    {
        if (event.type() == TavuProtocolMessage::SwitchEvent::TYPE_ON)
        {
            if (ObjectRef panic = GetCurrentParameter(0))
                panic->SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
            if (led != nullptr)
                led->SetSupBrightness(0, false);
        }
        else if (led != nullptr)
        {
            led->SetSupBrightnessMax();
        }
    }
    return true;
}

Tinsa_SwitchHandler_2::Tinsa_SwitchHandler_2() : SwitchHandlerBase(1)
{
    BindPanic(*this);
}

Tinsa_SwitchHandler_3::Tinsa_SwitchHandler_3() : SwitchHandlerBase(2)
{
    BindPanic(*this);
}

Tinsa_SwitchHandler_4::Tinsa_SwitchHandler_4() : SwitchHandlerBase(3)
{
    BindPanic(*this);
}

VoicingToolPanelEventHandler::VoicingToolPanelEventHandler() : EventHandlerBase("")
{
    SetName("VoicingTool_Master");
    Initialize();
}

void VoicingToolPanelEventHandler::Initialize()
{
    auto* first = new Tinsa_SwitchHandler_1;
    AddHandler(0, first);
    AddHandler(1, new Tinsa_SwitchHandler_2);
    AddHandler(2, new Tinsa_SwitchHandler_3);
    AddHandler(3, new Tinsa_SwitchHandler_4);

    // Base LEDs, lit at their supplementary brightness, kept and resent by
    // the mode (a kind 3 LED without a parameter would never light).
    mLEDA = new LEDBase("LED A", 0);
    mLEDB = new LEDBase("LED B", 1);
    AddLED(0, mLEDA);
    AddLED(1, mLEDB);
    mLEDA->SetSupBrightness(LEDUnit::kMaxBrightness, true);
    mLEDB->SetSupBrightness(LEDUnit::kMaxBrightness, true);
    first->led = mLEDB;
}
} // namespace MainProduct
} // namespace Quorvane::Tinsa
