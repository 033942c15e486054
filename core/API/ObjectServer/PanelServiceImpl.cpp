/*
 * Carries panel commands and panel events between API clients and the panel event manager. A
 * client's command rpc goes through AnswerEmpty to the manager, and the bridge driver registered
 * there turns the driver calls it receives into a PanelCommand broadcast by the server. For
 * events, SendPanelEvent feeds a client's event into the bridge driver, while the Handle methods
 * wrap the events they are given in a PanelEvent and broadcast that. The constructor hooks both
 * the service and its driver into the manager, and the destructor has to unhook both while the
 * driver still exists.
 */
#include "API/ObjectServer/PanelServiceImpl.h"

#include "API/Message/PanelMessages.pb.h"
#include "API/Message/ServerMessages.pb.h"
#include "API/ObjectServer/Server.h"
#include "UI/PanelDriver/Event/AudioEvent.pb.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/PanelEventManager.h"

namespace Quorvane
{
using namespace TavuProtocolMessage;

namespace
{
// The empty answer goes out whatever the command did: a failing panel
// path must not leave the client waiting.
template <class Response, class Body> void AnswerEmpty(rpcz::reply<Response>& reply, Body body)
{
    // The try block covers the manager lookup as well as the body, so an exception from either one
    // ends here and still leads to the answer below.
    try
    {
        // With no manager the body is skipped and the client gets the same empty answer, so an
        // answer is no proof that a command reached a panel.
        if (PanelEventManager* manager = PanelEventManager::GetInstance())
            body(*manager);
    }
    catch (...)
    {
    }
    // Sent after the try block, not inside it: both the normal and the failing path pass here
    // once, so a call gets one answer and not two.
    reply.send(Response());
}
} // namespace

// --- the bridge driver ---------------------------------------------------------------

void PanelServiceImpl::RpcBridgeDriver::PublishPanelCommand(PanelCommand& command)
{
    // The shared last step of the driver's overrides: each fills one PanelCommand and hands it
    // over here to be wrapped and published.
    ServerPublishMessage message;
    // The message carries the broadcast identifier in place of a particular object's, because a
    // panel command belongs to no single server object.
    message.set_object_id(ObjectID::ServerBroadcast.GetValue());
    // Swap hands over the contents without a deep copy and leaves the caller's command empty. That
    // suits the callers here, which pass a local and do not read it again; a new caller must not
    // expect its command to survive.
    message.mutable_panel_command()->mutable_command()->Swap(&command);
    mServer.PublishMessage(message);
}

// The other overrides follow this pattern: take the submessage that names the command, copy the
// arguments into its fields, publish. The values go out as given, with no range check or clipping
// at this point.
void PanelServiceImpl::RpcBridgeDriver::SetLedState(int id, LedState state, int brightness,
                                                    LedBlinkRate blinkRate)
{
    PanelCommand command;
    // The mutable accessor creates the submessage and marks it present, which is how a receiver
    // can tell which command the PanelCommand holds.
    SetLedStateRequest* r = command.mutable_set_led_state();
    r->set_id(id);
    r->set_state(state);
    r->set_brightness(brightness);
    r->set_blink_rate(blinkRate);
    PublishPanelCommand(command);
}

void PanelServiceImpl::RpcBridgeDriver::AllLedOff()
{
    PanelCommand command;
    // This command has no arguments, so the accessor is called just for its side effect of marking
    // the submessage present. Without the line an empty PanelCommand would go out and nobody could
    // tell what it asked for.
    command.mutable_all_led_off();
    PublishPanelCommand(command);
}

void PanelServiceImpl::RpcBridgeDriver::SetLedBarValue(int line, LedBarType type, int value)
{
    PanelCommand command;
    SetLedBarValueRequest* r = command.mutable_set_led_bar_value();
    // Both the line and the value are plain ints, so swapping them would still compile; the field
    // names are the check.
    r->set_line_index(line);
    r->set_bar_type(type);
    r->set_value(value);
    PublishPanelCommand(command);
}

void PanelServiceImpl::RpcBridgeDriver::SetLedBarBehavior(LedBarType type)
{
    PanelCommand command;
    command.mutable_set_led_bar_behavior()->set_bar_type(type);
    PublishPanelCommand(command);
}

void PanelServiceImpl::RpcBridgeDriver::SetVolumeLedValue(int id, int value)
{
    PanelCommand command;
    // The second accessor call returns the submessage the first one created, so both fields end up
    // in the same request.
    command.mutable_set_volume_led_value()->set_id(id);
    command.mutable_set_volume_led_value()->set_value(value);
    PublishPanelCommand(command);
}

void PanelServiceImpl::RpcBridgeDriver::SetCharacterDisplayText(int id, const char* text, int brightness)
{
    PanelCommand command;
    SetCharacterDisplayTextRequest* r = command.mutable_set_character_display_text();
    r->set_id(id);
    r->set_brightness(brightness);
    // A null text is sent as an empty string, since a string field cannot be set from a null
    // pointer.
    r->set_text(text == nullptr ? "" : text);
    PublishPanelCommand(command);
}

void PanelServiceImpl::RpcBridgeDriver::RequestSwitchStatus(int id)
{
    PanelCommand command;
    // Publishes only the question. Nothing is returned here, and the override does not wait for a
    // status.
    command.mutable_request_switch_status()->set_id(id);
    PublishPanelCommand(command);
}

void PanelServiceImpl::RpcBridgeDriver::RequestAnalogValue(int channel)
{
    PanelCommand command;
    command.mutable_request_analog_value()->set_channel(channel);
    PublishPanelCommand(command);
}

void PanelServiceImpl::RpcBridgeDriver::RequestAudioEventStatus(AudioEvent::Type type)
{
    PanelCommand command;
    command.mutable_request_audio_event_status()->set_type(type);
    PublishPanelCommand(command);
}

void PanelServiceImpl::RpcBridgeDriver::CycleLed(int id, CycleLedPattern pattern, int frequencyQ12)
{
    PanelCommand command;
    CycleLedRequest* r = command.mutable_cycle_led();
    r->set_id(id);
    r->set_pattern(pattern);
    // The frequency is passed on as the integer it came in as. The CycleLed rpc below does the
    // same in the other direction, so neither side may start scaling it alone.
    r->set_freq_hz_q12(frequencyQ12);
    PublishPanelCommand(command);
}

void PanelServiceImpl::RpcBridgeDriver::DrawLcdDisplayString(int id, DrawLcdForm form, DrawLcdColor color,
                                                             DrawLcdFont font, int x, int y, int width,
                                                             int height, const char* text)
{
    PanelCommand command;
    DrawLcdDisplayStringRequest* r = command.mutable_draw_lcd_display_string();
    r->set_id(id);
    r->set_form(form);
    r->set_color(color);
    r->set_font(font);
    // Position and size are four ints in a row, and width and height become x_size and y_size. The
    // rpc of the same name reads them back in the same order, so a change here needs the matching
    // change there.
    r->set_x_pos(x);
    r->set_y_pos(y);
    r->set_x_size(width);
    r->set_y_size(height);
    // Null becomes an empty string here too, as for the character display.
    r->set_text(text == nullptr ? "" : text);
    PublishPanelCommand(command);
}

void PanelServiceImpl::RpcBridgeDriver::DrawLcdBoxFill(int id, DrawLcdRound upperLeft,
                                                       DrawLcdRound upperRight, DrawLcdRound lowerLeft,
                                                       DrawLcdRound lowerRight, DrawLcdColor color, int x,
                                                       int y, int width, int height)
{
    PanelCommand command;
    DrawLcdBoxFillRequest* r = command.mutable_draw_lcd_box_fill();
    r->set_id(id);
    // The message names the corners by u or d and then l or r: upperLeft goes to u_l, lowerLeft to
    // d_l. All four have the same type, so a mixed-up pair would compile and just round the wrong
    // corner.
    r->set_round_u_l(upperLeft);
    r->set_round_u_r(upperRight);
    r->set_round_d_l(lowerLeft);
    r->set_round_d_r(lowerRight);
    r->set_color(color);
    r->set_x_pos(x);
    r->set_y_pos(y);
    r->set_x_size(width);
    r->set_y_size(height);
    PublishPanelCommand(command);
}

void PanelServiceImpl::RpcBridgeDriver::DrawLcdSetContrast(int id, int contrast)
{
    PanelCommand command;
    command.mutable_draw_lcd_set_contrast()->set_id(id);
    // Adds to the submessage created by the line before; it does not start a new one.
    command.mutable_draw_lcd_set_contrast()->set_contrast(contrast);
    PublishPanelCommand(command);
}

// --- the service -----------------------------------------------------------------------

PanelServiceImpl::PanelServiceImpl(Server& server)
    : EventHandlerBase(""), mServer(server), mBridgeDriver(std::make_unique<RpcBridgeDriver>(server))
{
    // The driver is already built by the member initialisers at this point, so it can be
    // registered at once. If there is no manager the service is still constructed, but it is then
    // hooked up to nothing.
    if (PanelEventManager* manager = PanelEventManager::GetInstance())
    {
        // The callback kind given here has to be the one the destructor passes when it removes the
        // handler.
        manager->AddEventHandler(this, PanelEventManager::kCallbackImmediate);
        // The manager gets a raw pointer while the unique_ptr member keeps ownership, which is why
        // the destructor must unregister the driver.
        manager->RegisterDriver(mBridgeDriver.get(), false);
    }
}

// Uses the lookup that does not create, so that tearing down a service late cannot bring a new
// manager into being.
PanelServiceImpl::~PanelServiceImpl()
{
    // The manager may outlive the service (several servers in one process):
    // the driver leaves its list before it goes.
    if (PanelEventManager* manager = Singleton<PanelEventManager, true>::GetInstanceWithoutCreating())
    {
        // Takes the service out as a handler before its members go, so that no event is delivered
        // to a half-destroyed object.
        manager->RemoveEventHandler(this, PanelEventManager::kCallbackImmediate);
        // The destructor body runs before the members are destroyed, so the driver is still alive
        // while it is being unregistered.
        manager->UnregisterDriver(mBridgeDriver.get());
    }
}

// The command rpcs from here to DrawLcdSetContrast share one form: a lambda unpacks the request
// into a single manager call, and AnswerEmpty runs it and replies. Capturing by reference is fine
// because the lambda runs before AnswerEmpty returns.
void PanelServiceImpl::SetLedState(const SetLedStateRequest& request, rpcz::reply<SetLedStateResponse> reply)
{
    AnswerEmpty(
        reply, [&](PanelEventManager& manager)
        { manager.SetLedState(request.id(), request.state(), request.brightness(), request.blink_rate()); });
}

void PanelServiceImpl::AllLedOff(const AllLedOffRequest&, rpcz::reply<AllLedOffResponse> reply)
{
    // The request has no fields to read, so its parameter is unnamed and the lambda captures
    // nothing.
    AnswerEmpty(reply, [](PanelEventManager& manager) { manager.AllLedOff(); });
}

void PanelServiceImpl::SetLedBarValue(const SetLedBarValueRequest& request,
                                      rpcz::reply<SetLedBarValueResponse> reply)
{
    AnswerEmpty(reply, [&](PanelEventManager& manager)
                { manager.SetLedBarValue(request.line_index(), request.bar_type(), request.value()); });
}

void PanelServiceImpl::SetLedBarBehavior(const SetLedBarBehaviorRequest& request,
                                         rpcz::reply<SetLedBarBehaviorResponse> reply)
{
    AnswerEmpty(reply, [&](PanelEventManager& manager) { manager.SetLedBarBehavior(request.bar_type()); });
}

void PanelServiceImpl::SetVolumeLedValue(const SetVolumeLedValueRequest& request,
                                         rpcz::reply<SetVolumeLedValueResponse> reply)
{
    AnswerEmpty(reply, [&](PanelEventManager& manager)
                { manager.SetVolumeLedValue(request.id(), request.value()); });
}

void PanelServiceImpl::SetCharacterDisplayText(const SetCharacterDisplayTextRequest& request,
                                               rpcz::reply<SetCharacterDisplayTextResponse> reply)
{
    // The pointer from c_str belongs to the request and holds for the duration of the call. The
    // text is passed without a length, so it ends at its first zero byte.
    AnswerEmpty(
        reply, [&](PanelEventManager& manager)
        { manager.SetCharacterDisplayText(request.id(), request.text().c_str(), request.brightness()); });
}

void PanelServiceImpl::RequestSwitchStatus(const RequestSwitchStatusRequest& request,
                                           rpcz::reply<RequestSwitchStatusResponse> reply)
{
    // The reply says nothing about the switch: it is the same empty answer as for the other
    // commands and carries no status.
    AnswerEmpty(reply, [&](PanelEventManager& manager) { manager.RequestSwitchStatus(request.id()); });
}

void PanelServiceImpl::RequestAnalogValue(const RequestAnalogValueRequest& request,
                                          rpcz::reply<RequestAnalogValueResponse> reply)
{
    AnswerEmpty(reply, [&](PanelEventManager& manager) { manager.RequestAnalogValue(request.channel()); });
}

void PanelServiceImpl::RequestAudioEventStatus(const RequestAudioEventStatusRequest& request,
                                               rpcz::reply<RequestAudioEventStatusResponse> reply)
{
    AnswerEmpty(reply, [&](PanelEventManager& manager) { manager.RequestAudioEventStatus(request.type()); });
}

void PanelServiceImpl::CycleLed(const CycleLedRequest& request, rpcz::reply<CycleLedResponse> reply)
{
    AnswerEmpty(reply, [&](PanelEventManager& manager)
                { manager.CycleLed(request.id(), request.pattern(), request.freq_hz_q12()); });
}

void PanelServiceImpl::DrawLcdDisplayString(const DrawLcdDisplayStringRequest& request,
                                            rpcz::reply<DrawLcdDisplayStringResponse> reply)
{
    AnswerEmpty(reply,
                [&](PanelEventManager& manager)
                {
                    // The argument order mirrors the bridge driver's override: position first,
                    // then size, with the text last as a pointer into the request.
                    manager.DrawLcdDisplayString(request.id(), request.form(), request.color(),
                                                 request.font(), request.x_pos(), request.y_pos(),
                                                 request.x_size(), request.y_size(), request.text().c_str());
                });
}

void PanelServiceImpl::DrawLcdBoxFill(const DrawLcdBoxFillRequest& request,
                                      rpcz::reply<DrawLcdBoxFillResponse> reply)
{
    AnswerEmpty(reply,
                [&](PanelEventManager& manager)
                {
                    // The corners go in the order upper left, upper right, lower left, lower
                    // right, matching the driver's parameters.
                    manager.DrawLcdBoxFill(request.id(), request.round_u_l(), request.round_u_r(),
                                           request.round_d_l(), request.round_d_r(), request.color(),
                                           request.x_pos(), request.y_pos(), request.x_size(),
                                           request.y_size());
                });
}

void PanelServiceImpl::DrawLcdSetContrast(const DrawLcdSetContrastRequest& request,
                                          rpcz::reply<DrawLcdSetContrastResponse> reply)
{
    AnswerEmpty(reply, [&](PanelEventManager& manager)
                { manager.DrawLcdSetContrast(request.id(), request.contrast()); });
}

void PanelServiceImpl::SendPanelEvent(const SendPanelEventRequest& request,
                                      rpcz::reply<SendPanelEventResponse> reply)
{
    // Has its own try block because the call goes to the bridge driver and needs no manager
    // pointer, while AnswerEmpty would skip it when there is no manager. The rule is the same:
    // exceptions are swallowed and one empty answer follows.
    try
    {
        mBridgeDriver->NotifyEvent(request.event());
    }
    catch (...)
    {
    }
    reply.send(SendPanelEventResponse());
}

// --- the immediate handlers --------------------------------------------------------------

void PanelServiceImpl::PublishPanelEvent(PanelEvent& event)
{
    // The counterpart of PublishPanelCommand for events, with the same broadcast identifier but a
    // different notification field.
    ServerPublishMessage message;
    message.set_object_id(ObjectID::ServerBroadcast.GetValue());
    // Empties the caller's event, so the handlers pass a wrapper of their own and not the event
    // they were given.
    message.mutable_panel_event()->mutable_event()->Swap(&event);
    mServer.PublishMessage(message);
}

bool PanelServiceImpl::HandleKeyboard(const KeyboardEvent& event)
{
    // The incoming event is const and belongs to the caller, so it is copied into a local wrapper,
    // which may then be emptied by the publishing. The other four handlers work the same way.
    PanelEvent wrapped;
    *wrapped.mutable_keyboard_event() = event;
    PublishPanelEvent(wrapped);
    // The result is a constant in all five handlers and does not depend on what happened to the
    // notification.
    return false;
}

bool PanelServiceImpl::HandleSwitch(const SwitchEvent& event)
{
    PanelEvent wrapped;
    *wrapped.mutable_switch_event() = event;
    PublishPanelEvent(wrapped);
    return false;
}

bool PanelServiceImpl::HandleEncoder(const EncoderEvent& event)
{
    PanelEvent wrapped;
    *wrapped.mutable_encoder_event() = event;
    PublishPanelEvent(wrapped);
    return false;
}

bool PanelServiceImpl::HandleAnalogValue(const AnalogValueEvent& event)
{
    PanelEvent wrapped;
    *wrapped.mutable_analog_value_event() = event;
    PublishPanelEvent(wrapped);
    return false;
}

bool PanelServiceImpl::HandleAudioEvent(const AudioEvent& event)
{
    PanelEvent wrapped;
    *wrapped.mutable_audio_event() = event;
    PublishPanelEvent(wrapped);
    // The audio event passes through whole; neither its type nor its contents are looked at on the
    // way.
    return false;
}
} // namespace Quorvane
