#include "DemoSongMode.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

#include "PlayingModeAccess.h"
#include "UI/PanelDriver/LED.h"
#include "UI/PanelDriver/LEDKeeperBase.h"
#include "UI/PanelDriver/PanelObjectClient.h"

namespace Quorvane::M27350
{
namespace
{
using TavuProtocolMessage::SwitchEvent;

constexpr int kDemoShiftSwitchId = 29;
constexpr int kDemoBankDownSwitchId = 31;
constexpr int kDemoBankUpSwitchId = 32;
constexpr int kDemoFirstSceneSwitchId = 33;
constexpr int kDemoFirstSectionSwitchId = 7;
constexpr int kDemoSongsPerCategory = 4;
constexpr int kDemoSegmentKind = 3;
constexpr int kDemoSegmentThreshold = 50;
constexpr int kDemoIndicatorLedId = 18;
constexpr int kDemoTubeLedIds[] = {1, 234, 235};
constexpr const char* kDemoLogoPath = "|M27350|JEX Logo LED";
constexpr const char* kDemoPresetState = "Preset";
// The unselected LEDs of the position and category rows glow.
constexpr int kDemoGlowBrightness = 7;

struct DemoSectionRow
{
    int typeSetId;
    const char* typeName;
    int firstTypeLed;
    int numTypeLeds;
    const char* typePath;
    int displaySetId;
    const char* displayName;
    int firstDisplayLed;
    int numDisplayLeds;
    const char* variationPath;
    const char* onOffPath;
};

constexpr DemoSectionRow kDemoSections[] = {
    {0, "Demo Song Type Organ", 22, 3, "|M27350|Organ|Type", 7, "Demo Song 7Seg Organ", 113, 16,
     "|M27350|Organ|Preset Variation", "|M27350|Organ|Section On/Off"},
    {1, "Demo Song Type E.Piano", 34, 3, "|M27350|Electric Piano|Type", 9, "Demo Song 7Seg E.Piano", 129, 8,
     "|M27350|Electric Piano|Preset Variation", "|M27350|Electric Piano|Section On/Off"},
    {2, "Demo Song Type A.Piano", 37, 3, "|M27350|Acoustic Piano|Type", 11, "Demo Song 7Seg A.Piano", 137, 8,
     "|M27350|Acoustic Piano|Preset Variation", "|M27350|Acoustic Piano|Section On/Off"},
    {3, "Demo Song Type Key/Layer", 40, 6, "|M27350|Key/Layer|Type", 13, "Demo Song 7Seg Key/Layer", 145, 16,
     "|M27350|Key/Layer|Preset Variation", "|M27350|Key/Layer|Section On/Off"},
};

const DemoSectionRow* DemoSectionByTypeSet(int id)
{
    for (const DemoSectionRow& row : kDemoSections)
        if (row.typeSetId == id)
            return &row;
    return nullptr;
}

const DemoSectionRow* DemoSectionByDisplaySet(int id)
{
    for (const DemoSectionRow& row : kDemoSections)
        if (row.displaySetId == id)
            return &row;
    return nullptr;
}

constexpr int kDemoPositionLeds[kDemoSongsPerCategory] = {6, 7, 8, 9};
constexpr int kDemoCategoryLeds[kDemoSongsPerCategory] = {4, 3, 2, 5};

// The song number when it is an integer.
std::optional<int64_t> DemoSongNumberOf(const HandlerData::ObjectRef& object)
{
    if (!object)
        return std::nullopt;
    const ParameterValue value = object->GetValue();
    if (value.GetType() != ParameterValue::TypeInt32)
        return std::nullopt;
    return value.GetInt32();
}

// Unit "number" on the LED, kept by the keeper and registered in the group;
// an LED the keeper has already stays with its first owner.
void AddDemoUnit(LEDGroup& group, LEDKeeperBase* keeper, int number, int led, bool segmentLed)
{
    if (keeper == nullptr || keeper->GetLED(led) != nullptr)
        return;
    LEDUnit* unit = segmentLed ? static_cast<LEDUnit*>(new LED(kDemoSegmentKind, std::to_string(number), led,
                                                               kDemoSegmentThreshold))
                               : new LEDUnit(std::to_string(number), led);
    keeper->AddLED(led, unit);
    group.RegisterKeptLED(unit);
}

void AddDemoSceneUnits(LEDGroup& group, LEDKeeperBase* keeper, const int (&leds)[kDemoSongsPerCategory])
{
    for (int k = 0; k < kDemoSongsPerCategory; ++k)
        AddDemoUnit(group, keeper, k + 1, leds[k], false);
}

// Selects a song, or restarts it when it is the one selected now. The
// number is what the player plays; both writes are internal changes.
void WriteDemoSelection(const HandlerData::ObjectRef& number, const HandlerData::ObjectRef& trigger,
                        int64_t selected)
{
    if (!number)
        return;
    const std::optional<int64_t> current = DemoSongNumberOf(number);
    if (current && *current == selected)
    {
        PlayingMode::WriteInteger(trigger, 1, Object::ChangeTypeInternal, false);
        return;
    }
    const int clamped = static_cast<int>(std::clamp<int64_t>(selected, INT_MIN, INT_MAX));
    PlayingMode::WriteInteger(number, clamped, Object::ChangeTypeInternal, false);
}

bool IsDemoPress(const SwitchEvent& event)
{
    return event.type() == SwitchEvent::TYPE_ON;
}
} // namespace

// SwitchHandler_Exit_Demo

SwitchHandler_Exit_Demo::SwitchHandler_Exit_Demo(int switchId) : SwitchHandlerBase(switchId)
{
    AddMainParameter(kNormalState, DemoSongPaths::kPlaying);
    SetCurrentState(kNormalState, false);
}

bool SwitchHandler_Exit_Demo::HandleEventSub(const SwitchEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    if (IsDemoPress(event))
        PlayingMode::WriteInteger(GetMainParameter(), 0, Object::ChangeTypeInternal, false);
    return true;
}

// SwitchHandler_Combi_Exit_Demo

SwitchHandler_Combi_Exit_Demo::SwitchHandler_Combi_Exit_Demo(int switchId, int partnerSwitchId)
    : SwitchHandler_Exit_Demo(switchId), CombinationController(switchId, partnerSwitchId)
{
}

bool SwitchHandler_Combi_Exit_Demo::HandleEventSub(const SwitchEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    if (ProcessCombination())
        SwitchHandler_Exit_Demo::HandleEventSub(event);
    return true;
}

// SwitchHandler_Select_Category

SwitchHandler_Select_Category::SwitchHandler_Select_Category(int switchId)
    : SwitchHandlerBase(switchId), mTriggerIndex(-1)
{
    AddMainParameter(kNormalState, DemoSongPaths::kNumber);
    mTriggerIndex = AddParameter(kNormalState, DemoSongPaths::kRestartTrigger);
    SetCurrentState(kNormalState, false);
}

bool SwitchHandler_Select_Category::HandleEventSub(const SwitchEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    if (IsDemoPress(event) && GetCurrentStateName() == kNormalState)
        SelectSong(event);
    return true;
}

void SwitchHandler_Select_Category::SelectSong(const SwitchEvent& event)
{
    const int category = static_cast<int>(event.switch_id()) - kDemoFirstSectionSwitchId;
    if (category < 0 || category >= kDemoSongsPerCategory)
        return;
    const ObjectRef number = GetMainParameter();
    const std::optional<int64_t> current = DemoSongNumberOf(number);
    // The remainder keeps the dividend's sign, as the player counts.
    const int64_t position = current ? (*current - 1) % kDemoSongsPerCategory + 1 : 0;
    WriteDemoSelection(number, GetCurrentParameter(mTriggerIndex),
                       position + int64_t{kDemoSongsPerCategory} * category);
}

// SwitchHandler_Select_Song

SwitchHandler_Select_Song::SwitchHandler_Select_Song(int switchId)
    : SwitchHandlerBase(switchId), mTriggerIndex(-1)
{
    AddMainParameter(kNormalState, DemoSongPaths::kNumber);
    mTriggerIndex = AddParameter(kNormalState, DemoSongPaths::kRestartTrigger);
    SetCurrentState(kNormalState, false);
}

bool SwitchHandler_Select_Song::HandleEventSub(const SwitchEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    if (IsDemoPress(event) && GetCurrentStateName() == kNormalState)
        SelectSong(event);
    return true;
}

void SwitchHandler_Select_Song::SelectSong(const SwitchEvent& event)
{
    const int position = static_cast<int>(event.switch_id()) - kDemoFirstSceneSwitchId + 1;
    if (position < 1 || position > kDemoSongsPerCategory)
        return;
    const ObjectRef number = GetMainParameter();
    const std::optional<int64_t> current = DemoSongNumberOf(number);
    const int64_t base = current ? (*current - 1) / kDemoSongsPerCategory * kDemoSongsPerCategory : 0;
    WriteDemoSelection(number, GetCurrentParameter(mTriggerIndex), position + base);
}

// LED_Demo_Song_Type

LED_Demo_Song_Type::LED_Demo_Song_Type(std::string name, int id, LEDKeeperBase* keeper)
    : LEDGroupForType(std::move(name), id)
{
    const DemoSectionRow* row = DemoSectionByTypeSet(id);
    if (row == nullptr)
        return;
    for (int k = 0; k < row->numTypeLeds; ++k)
        AddDemoUnit(*this, keeper, k + 1, row->firstTypeLed + k, false);
    AddMainParameter(kNormalState, row->typePath);
    mOnOffIndex = AddCommonParameter(row->onOffPath);
    SetCurrentState(kNormalState, false);
}

bool LED_Demo_Song_Type::IsLEDEnable()
{
    return mOnOffIndex >= 0 && PanelIsSet(GetCommonParameter(mOnOffIndex));
}

int LED_Demo_Song_Type::CalcDisableBrightness(bool enabled, int brightness)
{
    return enabled ? brightness : 0;
}

// LED_Demo_Song_7Seg

LED_Demo_Song_7Seg::LED_Demo_Song_7Seg(std::string name, int id, LEDKeeperBase* keeper)
    : M27350LEDGroupFor7Seg(std::move(name), id)
{
    // Every display counts the variations from 1.
    mValueOffset = 1;
    const DemoSectionRow* row = DemoSectionByDisplaySet(id);
    if (row == nullptr)
        return;
    // The organ display's segments are full LEDs, as in the playing mode.
    const bool segmentLeds = id == 7;
    for (int k = 0; k < row->numDisplayLeds; ++k)
        AddDemoUnit(*this, keeper, k + 1, row->firstDisplayLed + k, segmentLeds);
    AddMainParameter(kDemoPresetState, row->variationPath);
    mOnOffIndex = AddCommonParameter(row->onOffPath);
    SetCurrentState(kDemoPresetState, false);
}

bool LED_Demo_Song_7Seg::IsLEDEnable()
{
    return mOnOffIndex >= 0 && PanelIsSet(GetCommonParameter(mOnOffIndex));
}

int LED_Demo_Song_7Seg::CalcDisableBrightness(bool enabled, int brightness)
{
    return enabled ? brightness : 0;
}

// LED_Demo_Song_Position

LED_Demo_Song_Position::LED_Demo_Song_Position(std::string name, int id, LEDKeeperBase* keeper)
    : LEDGroupForScene(std::move(name), id)
{
    AddDemoSceneUnits(*this, keeper, kDemoPositionLeds);
    AddMainParameter(kNormalState, DemoSongPaths::kNumber);
    SetCurrentState(kNormalState, false);
}

LED_Demo_Song_Position::~LED_Demo_Song_Position()
{
    // A resend must not run on a half-destroyed group.
    StopResendTimer();
}

int LED_Demo_Song_Position::GetNewBrightness()
{
    return kMaxBrightness;
}

TavuProtocolMessage::LedBlinkRate LED_Demo_Song_Position::GetNewBlinkRate()
{
    return TavuProtocolMessage::LED_BLINK_RATE_2_HZ;
}

int LED_Demo_Song_Position::GetNewValue()
{
    const std::optional<int64_t> number = DemoSongNumberOf(GetMainParameter());
    return number ? static_cast<int>((*number - 1) % kDemoSongsPerCategory) : -1;
}

void LED_Demo_Song_Position::ObjectValueChanged(Object* /*object*/)
{
    RunUpdate(true);
}

int LED_Demo_Song_Position::GetNewOffBrightness()
{
    return kDemoGlowBrightness;
}

// LED_Demo_Song_Category

LED_Demo_Song_Category::LED_Demo_Song_Category(std::string name, int id, LEDKeeperBase* keeper)
    : LEDGroupForScene(std::move(name), id)
{
    AddDemoSceneUnits(*this, keeper, kDemoCategoryLeds);
    AddMainParameter(kNormalState, DemoSongPaths::kNumber);
    SetCurrentState(kNormalState, false);
}

LED_Demo_Song_Category::~LED_Demo_Song_Category()
{
    StopResendTimer();
}

int LED_Demo_Song_Category::GetNewBrightness()
{
    return kMaxBrightness;
}

TavuProtocolMessage::LedBlinkRate LED_Demo_Song_Category::GetNewBlinkRate()
{
    return TavuProtocolMessage::LED_BLINK_RATE_2_HZ;
}

int LED_Demo_Song_Category::GetNewValue()
{
    const std::optional<int64_t> number = DemoSongNumberOf(GetMainParameter());
    return number ? static_cast<int>((*number - 1) / kDemoSongsPerCategory) : 0;
}

void LED_Demo_Song_Category::ObjectValueChanged(Object* /*object*/)
{
    RunUpdate(true);
}

int LED_Demo_Song_Category::GetNewOffBrightness()
{
    return kDemoGlowBrightness;
}

// DemoSongPanelEventHandler

DemoSongPanelEventHandler::DemoSongPanelEventHandler() : EventHandlerBase("")
{
    SetName(kName);
    Initialize();
}

void DemoSongPanelEventHandler::Initialize()
{
    AddHandler(kDemoShiftSwitchId, new SwitchHandler_Exit_Demo(kDemoShiftSwitchId));
    AddHandler(kDemoBankUpSwitchId,
               new SwitchHandler_Combi_Exit_Demo(kDemoBankUpSwitchId, kDemoBankDownSwitchId));
    AddHandler(kDemoBankDownSwitchId,
               new SwitchHandler_Combi_Exit_Demo(kDemoBankDownSwitchId, kDemoBankUpSwitchId));
    for (int k = 0; k < kDemoSongsPerCategory; ++k)
        AddHandler(kDemoFirstSceneSwitchId + k, new SwitchHandler_Select_Song(kDemoFirstSceneSwitchId + k));
    for (int k = 0; k < kDemoSongsPerCategory; ++k)
        AddHandler(kDemoFirstSectionSwitchId + k,
                   new SwitchHandler_Select_Category(kDemoFirstSectionSwitchId + k));

    for (const DemoSectionRow& row : kDemoSections)
        AddLEDSet(row.typeSetId, new LED_Demo_Song_Type(row.typeName, row.typeSetId, this));
    for (const DemoSectionRow& row : kDemoSections)
        AddLEDSet(row.displaySetId, new LED_Demo_Song_7Seg(row.displayName, row.displaySetId, this));
    AddLEDSet(LED_Demo_Song_Position::kSetId,
              new LED_Demo_Song_Position("Demo Song Position", LED_Demo_Song_Position::kSetId, this));
    AddLEDSet(LED_Demo_Song_Category::kSetId,
              new LED_Demo_Song_Category("Demo Song Category", LED_Demo_Song_Category::kSetId, this));

    AddLED(kDemoIndicatorLedId, static_cast<LEDUnit*>(new TriMannerBinaryLED(kDemoIndicatorLedId, kMode)));
    AddLED(0, new LED(kDemoSegmentKind, 0, kDemoSegmentThreshold), kDemoLogoPath);
    for (int id : kDemoTubeLedIds)
        AddLED(id, static_cast<LEDUnit*>(new TubeLevelLED(id)));

    // The player starts with song 1.
    if (PanelObjectClient* client = PanelObjectClient::GetInstalled())
        PlayingMode::WriteInteger(client->GetObjectInternal(DemoSongPaths::kPlaying), 1,
                                  Object::ChangeTypeInternal, false);
}
} // namespace Quorvane::M27350
