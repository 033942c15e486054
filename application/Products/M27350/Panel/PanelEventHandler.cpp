#include "PanelEventHandler.h"

#include "UI/PanelDriver/LED.h"

namespace Quorvane::M27350
{
namespace
{
// LED kinds of the framework's parameter LED.
constexpr int kLitWhenNotZero = 0;
constexpr int kProportional = 3;
constexpr int kUnusedThreshold = 50;

struct PlainPanelLed
{
    int id;
    int kind;
    const char* path;
};

// In registration order; the model's own LED classes go between them.
constexpr PlainPanelLed kLogoLed = {0, kProportional, "|M27350|JEX Logo LED"};
constexpr PlainPanelLed kOutputLeds[] = {
    {14, kLitWhenNotZero, "|Main Output|Valve Drive|Enable"},
    {233, kLitWhenNotZero, "|M27350|Dynamics|Enable"},
};
constexpr PlainPanelLed kSectionLeds[] = {
    {4, kLitWhenNotZero, "|M27350|Organ|Section On/Off"},
    {3, kLitWhenNotZero, "|M27350|Electric Piano|Section On/Off"},
    {2, kLitWhenNotZero, "|M27350|Acoustic Piano|Section On/Off"},
    {5, kLitWhenNotZero, "|M27350|Key/Layer|Section On/Off"},
};
constexpr PlainPanelLed kEffectLeds[] = {
    {32, kLitWhenNotZero, "|M27350|Effect|Insert Effect On/Off"},
    {31, kLitWhenNotZero, "|M27350|Delay|Section On/Off"},
    {33, kLitWhenNotZero, "|M27350|Reverb|Section On/Off"},
    {30, kLitWhenNotZero, "|Main Output|Master EQ|Enable"},
};

void AddPlainLed(EventHandlerBase& set, const PlainPanelLed& led)
{
    set.AddLED(led.id, new LED(led.kind, led.id, kUnusedThreshold), led.path);
}
} // namespace

PanelEventHandler::PanelEventHandler() : EventHandlerBase("")
{
    SetName(kName);
    Initialize();
}

void PanelEventHandler::Initialize()
{
    // Handlers (switches, analog controls, keyboard) come first once built.
    AddPlainLed(*this, kLogoLed);
    // The valve lamp's colour channels 1, 234, 235 go here.
    for (const PlainPanelLed& led : kOutputLeds)
        AddPlainLed(*this, led);
    // The octave LEDs 16, 15 go here.
    for (const PlainPanelLed& led : kSectionLeds)
        AddPlainLed(*this, led);
    // The organ LEDs 28, 27, 26, 29, 25 go here.
    for (const PlainPanelLed& led : kEffectLeds)
        AddPlainLed(*this, led);
    // The tap tempo LED 52 goes here.
    AddLED(kUnusedLedId, static_cast<LEDUnit*>(new LED(kLitWhenNotZero, kUnusedLedId, kUnusedThreshold)));
    // The LED groups 0 to 24 follow from the group factory.
}
} // namespace Quorvane::M27350
