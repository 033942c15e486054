#pragma once

#include "UI/PanelDriver/CycleLedPattern.pb.h"
#include "UI/PanelDriver/DrawLcdCommand.pb.h"
#include "UI/PanelDriver/Event/AudioEvent.pb.h"
#include "UI/PanelDriver/LedBarType.pb.h"
#include "UI/PanelDriver/LedState.pb.h"

namespace TavuProtocolMessage
{
class PanelCommand;
}

namespace Quorvane
{
// The set of panel commands. Commands never fail towards their callers.
class PanelCommandHandler
{
  public:
    virtual ~PanelCommandHandler() = default;

    virtual void SetLedState(int id, TavuProtocolMessage::LedState state, int brightness,
                             TavuProtocolMessage::LedBlinkRate blinkRate) = 0;
    virtual void AllLedOff() = 0;
    virtual void SetLedBarValue(int line, TavuProtocolMessage::LedBarType type, int value) = 0;
    virtual void SetLedBarBehavior(TavuProtocolMessage::LedBarType type) = 0;
    virtual void SetVolumeLedValue(int id, int value) = 0;
    virtual void SetCharacterDisplayText(int id, const char* text, int brightness) = 0;
    virtual void RequestSwitchStatus(int id) = 0;
    virtual void RequestAnalogValue(int channel) = 0;
    virtual void RequestAudioEventStatus(TavuProtocolMessage::AudioEvent::Type type) = 0;
    virtual void CycleLed(int id, TavuProtocolMessage::CycleLedPattern pattern, int frequencyQ12) = 0;
    virtual void DrawLcdDisplayString(int id, TavuProtocolMessage::DrawLcdForm form,
                                      TavuProtocolMessage::DrawLcdColor color,
                                      TavuProtocolMessage::DrawLcdFont font, int x, int y, int width,
                                      int height, const char* text) = 0;
    virtual void DrawLcdBoxFill(int id, TavuProtocolMessage::DrawLcdRound upperLeft,
                                TavuProtocolMessage::DrawLcdRound upperRight,
                                TavuProtocolMessage::DrawLcdRound lowerLeft,
                                TavuProtocolMessage::DrawLcdRound lowerRight,
                                TavuProtocolMessage::DrawLcdColor color, int x, int y, int width,
                                int height) = 0;
    virtual void DrawLcdSetContrast(int id, int contrast) = 0;

    // Calls the operation of the message's alternative; none set: nothing.
    void DispatchPanelCommand(const TavuProtocolMessage::PanelCommand& command);
};
} // namespace Quorvane
