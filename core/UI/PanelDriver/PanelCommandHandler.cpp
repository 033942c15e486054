#include "UI/PanelDriver/PanelCommandHandler.h"

#include "API/Message/PanelMessages.pb.h"

namespace Quorvane
{
void PanelCommandHandler::DispatchPanelCommand(const TavuProtocolMessage::PanelCommand& command)
{
    using C = TavuProtocolMessage::PanelCommand;
    switch (command.panel_command_type_case())
    {
    case C::kSetLedState:
    {
        const auto& r = command.set_led_state();
        SetLedState(r.id(), r.state(), r.brightness(), r.blink_rate());
        break;
    }
    case C::kAllLedOff:
        AllLedOff();
        break;
    case C::kSetLedBarValue:
    {
        const auto& r = command.set_led_bar_value();
        SetLedBarValue(r.line_index(), r.bar_type(), r.value());
        break;
    }
    case C::kSetLedBarBehavior:
        SetLedBarBehavior(command.set_led_bar_behavior().bar_type());
        break;
    case C::kSetVolumeLedValue:
    {
        const auto& r = command.set_volume_led_value();
        SetVolumeLedValue(r.id(), r.value());
        break;
    }
    case C::kSetCharacterDisplayText:
    {
        const auto& r = command.set_character_display_text();
        SetCharacterDisplayText(r.id(), r.text().c_str(), r.brightness());
        break;
    }
    case C::kRequestSwitchStatus:
        RequestSwitchStatus(command.request_switch_status().id());
        break;
    case C::kRequestAnalogValue:
        RequestAnalogValue(command.request_analog_value().channel());
        break;
    case C::kRequestAudioEventStatus:
        RequestAudioEventStatus(command.request_audio_event_status().type());
        break;
    case C::kCycleLed:
    {
        const auto& r = command.cycle_led();
        CycleLed(r.id(), r.pattern(), r.freq_hz_q12());
        break;
    }
    case C::kDrawLcdDisplayString:
    {
        const auto& r = command.draw_lcd_display_string();
        DrawLcdDisplayString(r.id(), r.form(), r.color(), r.font(), r.x_pos(), r.y_pos(), r.x_size(),
                             r.y_size(), r.text().c_str());
        break;
    }
    case C::kDrawLcdBoxFill:
    {
        const auto& r = command.draw_lcd_box_fill();
        DrawLcdBoxFill(r.id(), r.round_u_l(), r.round_u_r(), r.round_d_l(), r.round_d_r(), r.color(),
                       r.x_pos(), r.y_pos(), r.x_size(), r.y_size());
        break;
    }
    case C::kDrawLcdSetContrast:
    {
        const auto& r = command.draw_lcd_set_contrast();
        DrawLcdSetContrast(r.id(), r.contrast());
        break;
    }
    case C::PANEL_COMMAND_TYPE_NOT_SET:
        break;
    }
}
} // namespace Quorvane
