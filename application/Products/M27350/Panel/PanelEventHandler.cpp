/*
 * Assembles the panel's event handler: on construction it registers the control handlers, then the
 * single LEDs, then the LED sets, all on one EventHandlerBase. LEDs that merely show one parameter
 * come from the constant tables through AddPlainLed, while those with logic of their own are
 * separate classes created in Initialize. The tables are split up so that these classes can be
 * registered between them.
 */
#include "PanelEventHandler.h"

#include "AnalogValueHandlers.h"
#include "LEDGroupFactory.h"
#include "M27350LEDGroups.h"
#include "OrganLEDs.h"
#include "PlayingModeSwitches.h"
#include "SceneSwitches.h"
#include "SectionLEDs.h"
#include "UI/PanelDriver/LED.h"
#include "UI/PanelDriver/LEDGroup.h"

namespace Quorvane::M27350
{
namespace
{
// LED kinds of the framework's parameter LED.
constexpr int kLitWhenNotZero = 0;
constexpr int kProportional = 3;
constexpr int kUnusedThreshold = 50;

// One table row for an LED that needs no class of its own: the kind and id go to the LED
// constructor, the path to AddLED.
struct PlainPanelLed
{
    int id;
    int kind;
    const char* path;
};

// The valve lamp's colour channels.
constexpr int kTubeLampLedIds[] = {1, 234, 235};
constexpr int kTapTempoLedId = 52;

// In registration order, with the model's own LED classes between them.
constexpr PlainPanelLed kLogoLed = {0, kProportional, "|M27350|JEX Logo LED"};
constexpr PlainPanelLed kOutputLeds[] = {
    {14, kLitWhenNotZero, "|Main Output|Valve Drive|Enable"},
    {233, kLitWhenNotZero, "|M27350|Dynamics|Enable"},
};
// Row order is registration order, not id order: 4, 3, 2, 5.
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

// Passes the same id to the set and to the LED, so the two cannot disagree. The new LED is handed
// to the set and no pointer to it is kept here.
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
    AddSectionLevelSliders(*this);
    AddSectionAndTouchSwitches(*this);
    AddTouchBars(*this);
    AddSceneSwitches(*this);
    AddOutputKnobs(*this);
    AddOnOffAndOctaveSwitches(*this);
    AddEffectKnobs(*this);
    AddEffectSwitchesAndKeyboard(*this);
    AddPlainLed(*this, kLogoLed);
    // One TubeLevelLED for each channel id, so three objects together drive the lamp.
    for (int id : kTubeLampLedIds)
        AddLED(id, static_cast<LEDUnit*>(new TubeLevelLED(id)));
    for (const PlainPanelLed& led : kOutputLeds)
        AddPlainLed(*this, led);
    // Added without a path, unlike the table LEDs: the octave LEDs depend on two parameters, the
    // octave and the transpose switch, whose paths their base class names.
    AddLED(OctaveDownLED::kId, static_cast<LEDUnit*>(new OctaveDownLED));
    AddLED(OctaveUpLED::kId, static_cast<LEDUnit*>(new OctaveUpLED));
    for (const PlainPanelLed& led : kSectionLeds)
        AddPlainLed(*this, led);
    AddLED(UpperLowerLED::kId, static_cast<LEDUnit*>(new UpperLowerLED));
    AddLED(SplitLED::kId, static_cast<LEDUnit*>(new SplitLED));
    AddLED(OrganPercussionMTBLED::kId, static_cast<LEDUnit*>(new OrganPercussionMTBLED));
    AddLED(OrganRotaryLED::kId, static_cast<LEDUnit*>(new OrganRotaryLED));
    AddLED(OrganVibratoChorusLED::kId, static_cast<LEDUnit*>(new OrganVibratoChorusLED));
    for (const PlainPanelLed& led : kEffectLeds)
        AddPlainLed(*this, led);
    // Has its own class but follows a single parameter, so the path is passed here as for a plain
    // LED.
    AddLED(kTapTempoLedId, new TapTempoLED(kTapTempoLedId), TapTempoLED::kTempoPath);
    // Registered with no path, so no parameter is bound to it here.
    AddLED(kUnusedLedId, static_cast<LEDUnit*>(new LED(kLitWhenNotZero, kUnusedLedId, kUnusedThreshold)));
    LEDGroupFactory* factory = LEDGroupFactory::GetInstance();
    // The loop index serves both as the factory's group selector and as the set number, so the
    // factory's numbering must match the panel's; set 7, for instance, is the organ's two-digit
    // display.
    for (int id = 0; id < LEDGroupFactory::kNumGroups; ++id)
        AddLEDSet(id, factory->createLEDGroup(id, this));
}
} // namespace Quorvane::M27350
