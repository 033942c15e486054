/*
 * Declares an rpc service that is at the same time an event handler, together with the nested
 * driver it owns. Rpc calls come in through the generated service interface, events through the
 * handler interface and commands through the driver interface, and the last two leave again
 * through the same Server. Service and driver each keep a plain reference to that Server, so it
 * must outlive both. The manager is reached by singleton lookup and is not stored.
 */
#pragma once

#include "API/Message/PanelMessages.rpcz.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "UI/PanelDriver/PanelDriverBase.h"

#include <memory>

namespace TavuProtocolMessage
{
// Forward declarations are enough for these two, because the header names them only as reference
// parameters of the publish helpers.
class PanelCommand;
class PanelEvent;
} // namespace TavuProtocolMessage

namespace Quorvane
{
// Held and passed by reference only, so the full server header is needed just where messages are
// published.
class Server;

// The panel over the API in both directions: a client's commands go to the
// panel event manager like the panel application's, a client's events are
// handled like the hardware's, and every event the manager receives and
// every command it sends reaches all clients as a notification. It is an
// immediate handler set of the manager, and its bridge driver is one of the
// manager's drivers.
class PanelServiceImpl : public TavuProtocolMessage::PanelService, public EventHandlerBase
{
  public:
    // Turns the commands it is given into notifications and client events
    // into driver events.
    class RpcBridgeDriver : public PanelDriverBase
    {
      public:
        // Only stores the reference. Registering with the manager is left to the service's
        // constructor, so a driver built on its own receives no commands from it.
        explicit RpcBridgeDriver(Server& server) : mServer(server) {}

        // This and the overrides below drive no hardware: each packs its arguments into one
        // PanelCommand and publishes it. A new driver command needs an override here, a submessage
        // to carry it and normally an rpc in the outer class.
        void SetLedState(int id, TavuProtocolMessage::LedState state, int brightness,
                         TavuProtocolMessage::LedBlinkRate blinkRate) override;
        void AllLedOff() override;
        void SetLedBarValue(int line, TavuProtocolMessage::LedBarType type, int value) override;
        void SetLedBarBehavior(TavuProtocolMessage::LedBarType type) override;
        void SetVolumeLedValue(int id, int value) override;
        // The text may be null and is then published as an empty string; DrawLcdDisplayString
        // treats its text the same way.
        void SetCharacterDisplayText(int id, const char* text, int brightness) override;
        // The three Request methods return nothing. They pass the question on, so a caller must
        // not look for a status or value here.
        void RequestSwitchStatus(int id) override;
        void RequestAnalogValue(int channel) override;
        void RequestAudioEventStatus(TavuProtocolMessage::AudioEvent::Type type) override;
        void CycleLed(int id, TavuProtocolMessage::CycleLedPattern pattern, int frequencyQ12) override;
        void DrawLcdDisplayString(int id, TavuProtocolMessage::DrawLcdForm form,
                                  TavuProtocolMessage::DrawLcdColor color,
                                  TavuProtocolMessage::DrawLcdFont font, int x, int y, int width, int height,
                                  const char* text) override;
        void DrawLcdBoxFill(int id, TavuProtocolMessage::DrawLcdRound upperLeft,
                            TavuProtocolMessage::DrawLcdRound upperRight,
                            TavuProtocolMessage::DrawLcdRound lowerLeft,
                            TavuProtocolMessage::DrawLcdRound lowerRight,
                            TavuProtocolMessage::DrawLcdColor color, int x, int y, int width,
                            int height) override;
        void DrawLcdSetContrast(int id, int contrast) override;

      private:
        // Takes a non-const reference because the contents are swapped out: the command is empty
        // afterwards.
        void PublishPanelCommand(TavuProtocolMessage::PanelCommand& command);

        Server& mServer;
    };

    // Registers this object's address with the manager, if there is one, so the service must stay
    // where it was built until its destructor runs.
    explicit PanelServiceImpl(Server& server);
    // Undoes both registrations if a manager still exists, and does not create one for the
    // purpose.
    ~PanelServiceImpl() override;

    // The rpcs take the reply by value and send one empty response on it, whether the panel call
    // worked, threw or found no manager. A client therefore cannot learn of a failure from the
    // response.
    void SetLedState(const TavuProtocolMessage::SetLedStateRequest& request,
                     rpcz::reply<TavuProtocolMessage::SetLedStateResponse> reply) override;
    void AllLedOff(const TavuProtocolMessage::AllLedOffRequest& request,
                   rpcz::reply<TavuProtocolMessage::AllLedOffResponse> reply) override;
    void SetLedBarValue(const TavuProtocolMessage::SetLedBarValueRequest& request,
                        rpcz::reply<TavuProtocolMessage::SetLedBarValueResponse> reply) override;
    void SetLedBarBehavior(const TavuProtocolMessage::SetLedBarBehaviorRequest& request,
                           rpcz::reply<TavuProtocolMessage::SetLedBarBehaviorResponse> reply) override;
    void SetVolumeLedValue(const TavuProtocolMessage::SetVolumeLedValueRequest& request,
                           rpcz::reply<TavuProtocolMessage::SetVolumeLedValueResponse> reply) override;
    void
    SetCharacterDisplayText(const TavuProtocolMessage::SetCharacterDisplayTextRequest& request,
                            rpcz::reply<TavuProtocolMessage::SetCharacterDisplayTextResponse> reply) override;
    void RequestSwitchStatus(const TavuProtocolMessage::RequestSwitchStatusRequest& request,
                             rpcz::reply<TavuProtocolMessage::RequestSwitchStatusResponse> reply) override;
    void RequestAnalogValue(const TavuProtocolMessage::RequestAnalogValueRequest& request,
                            rpcz::reply<TavuProtocolMessage::RequestAnalogValueResponse> reply) override;
    void
    RequestAudioEventStatus(const TavuProtocolMessage::RequestAudioEventStatusRequest& request,
                            rpcz::reply<TavuProtocolMessage::RequestAudioEventStatusResponse> reply) override;
    void CycleLed(const TavuProtocolMessage::CycleLedRequest& request,
                  rpcz::reply<TavuProtocolMessage::CycleLedResponse> reply) override;
    void DrawLcdDisplayString(const TavuProtocolMessage::DrawLcdDisplayStringRequest& request,
                              rpcz::reply<TavuProtocolMessage::DrawLcdDisplayStringResponse> reply) override;
    void DrawLcdBoxFill(const TavuProtocolMessage::DrawLcdBoxFillRequest& request,
                        rpcz::reply<TavuProtocolMessage::DrawLcdBoxFillResponse> reply) override;
    void DrawLcdSetContrast(const TavuProtocolMessage::DrawLcdSetContrastRequest& request,
                            rpcz::reply<TavuProtocolMessage::DrawLcdSetContrastResponse> reply) override;
    // The one rpc here that goes to the bridge driver directly instead of through the manager
    // pointer.
    void SendPanelEvent(const TavuProtocolMessage::SendPanelEventRequest& request,
                        rpcz::reply<TavuProtocolMessage::SendPanelEventResponse> reply) override;

    // The immediate handlers: each event is published to every client.
    bool HandleKeyboard(const TavuProtocolMessage::KeyboardEvent& event) override;
    // Like the other handlers it copies the event, publishes the copy and returns false.
    bool HandleSwitch(const TavuProtocolMessage::SwitchEvent& event) override;
    bool HandleEncoder(const TavuProtocolMessage::EncoderEvent& event) override;
    bool HandleAnalogValue(const TavuProtocolMessage::AnalogValueEvent& event) override;
    bool HandleAudioEvent(const TavuProtocolMessage::AudioEvent& event) override;

    // The driver is created in the constructor and kept for the service's lifetime, so the
    // reference is good until the service is destroyed, but no longer.
    RpcBridgeDriver& GetBridgeDriver() { return *mBridgeDriver; }

  private:
    // Leaves the passed event empty, as the driver's publish helper does with a command.
    void PublishPanelEvent(TavuProtocolMessage::PanelEvent& event);

    // Used for event notifications; the driver has its own reference to the same server for
    // commands.
    Server& mServer;
    // Sole owner of the driver. The manager knows it by raw pointer, so it must not be reset or
    // replaced without unregistering the old one first.
    std::unique_ptr<RpcBridgeDriver> mBridgeDriver;
};
} // namespace Quorvane
