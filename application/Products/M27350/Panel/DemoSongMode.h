#pragma once

#include <string>

#include "CombinationController.h"
#include "M27350LEDGroups.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "UI/PanelDriver/LEDGroup.h"

namespace Quorvane::M27350
{
// Songs 1 to 16 in four categories (organ, electric piano, acoustic piano,
// key/layer) of four positions: number = 4 * category + position + 1.
struct DemoSongPaths
{
    static constexpr const char* kPlaying = "|M27350|Demo Song|Playing";
    static constexpr const char* kNumber = "|M27350|Demo Song|Demo Song Number";
    static constexpr const char* kRestartTrigger = "|M27350|Demo Song|Restart Trigger";
};

// Stops the demo on a press; the player then ends the mode.
class SwitchHandler_Exit_Demo : public EventHandlerBase::SwitchHandlerBase
{
  public:
    explicit SwitchHandler_Exit_Demo(int switchId);

    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
};

// One of the two scene-bank switches: it stops the demo only while its
// partner is held too.
class SwitchHandler_Combi_Exit_Demo : public SwitchHandler_Exit_Demo, public CombinationController
{
  public:
    SwitchHandler_Combi_Exit_Demo(int switchId, int partnerSwitchId);

    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;

  protected:
    void ProcessCombinationOn() override {}
    void ProcessCombinationOff() override {}
};

// A section switch: the same position in its category; the song that plays
// already is restarted.
class SwitchHandler_Select_Category : public EventHandlerBase::SwitchHandlerBase
{
  public:
    explicit SwitchHandler_Select_Category(int switchId);

    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
    void SelectSong(const TavuProtocolMessage::SwitchEvent& event);

  private:
    int mTriggerIndex;
};

// A scene switch: its position in the current category; the song that
// plays already is restarted.
class SwitchHandler_Select_Song : public EventHandlerBase::SwitchHandlerBase
{
  public:
    explicit SwitchHandler_Select_Song(int switchId);

    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
    void SelectSong(const TavuProtocolMessage::SwitchEvent& event);

  private:
    int mTriggerIndex;
};

// A section's type row as the demo sets it, dark while the section is off.
class LED_Demo_Song_Type : public LEDGroupForType
{
  public:
    // Set ids 0 to 3; another id makes an empty row.
    LED_Demo_Song_Type(std::string name, int id, LEDKeeperBase* keeper);

    bool IsLEDEnable() override;
    int CalcDisableBrightness(bool enabled, int brightness) override;

  private:
    int mOnOffIndex = -1;
};

// A section's preset variation, counted from 1, dark (not dimmed) while the
// section is off.
class LED_Demo_Song_7Seg : public M27350LEDGroupFor7Seg
{
  public:
    // Set ids 7, 9, 11, 13; another id makes an empty display.
    LED_Demo_Song_7Seg(std::string name, int id, LEDKeeperBase* keeper);

    bool IsLEDEnable() override;
    int CalcDisableBrightness(bool enabled, int brightness) override;

  private:
    int mOnOffIndex = -1;
};

// The selected song's position on the scene LEDs 6 to 9: it blinks, the
// other three glow.
class LED_Demo_Song_Position : public LEDGroupForScene
{
  public:
    static constexpr int kSetId = 23;

    LED_Demo_Song_Position(std::string name, int id, LEDKeeperBase* keeper);
    ~LED_Demo_Song_Position() override;

    int GetNewBrightness() override;
    TavuProtocolMessage::LedBlinkRate GetNewBlinkRate() override;
    // The position 0 to 3, or -1 (none lit) without an integer song number.
    int GetNewValue() override;
    void ObjectValueChanged(Object* object) override;
    int GetNewOffBrightness() override;
};

// The selected song's category on the section LEDs 4, 3, 2, 5: it blinks,
// the other three glow.
class LED_Demo_Song_Category : public LEDGroupForScene
{
  public:
    static constexpr int kSetId = 25;

    LED_Demo_Song_Category(std::string name, int id, LEDKeeperBase* keeper);
    ~LED_Demo_Song_Category() override;

    int GetNewBrightness() override;
    TavuProtocolMessage::LedBlinkRate GetNewBlinkRate() override;
    // The category 0 to 3, or 0 without an integer song number.
    int GetNewValue() override;
    void ObjectValueChanged(Object* object) override;
    int GetNewOffBrightness() override;
};

// Panel mode 20: plays the demo songs from entry until the player, once
// stopped, writes mode 0.
class DemoSongPanelEventHandler : public EventHandlerBase
{
  public:
    static constexpr const char* kName = "M27350 Demo Song";
    static constexpr int kMode = 20;

    DemoSongPanelEventHandler();

  private:
    void Initialize();
};
} // namespace Quorvane::M27350
