/*
 * Shows an IP address on the panel's two-digit displays, one of its four parts at a time. Switches
 * 33 to 36 put the same state on all the display sets, and each set then draws its own share of
 * the chosen part: the position, a leading digit or the last two digits. A watcher turns the
 * address text into a change number, so a new address can be noticed as a new integer. The mode's
 * constructor sets the address update parameter to 1 and its destructor sets it back to 0.
 */
#include "ShowIPAddressMode.h"

#include <cctype>
#include <cstdlib>

#include "M27350Panel.h"
#include "Parameter/ParameterValue.h"
#include "PreloadProgressMode.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/PanelObjectClient.h"

namespace Quorvane::M27350
{
namespace
{
// Far beyond any octet, and the digits shown stay those of a big number.
constexpr int64_t kIpPartLimit = 999999999;

// Reads leading spaces, one optional sign and then digits up to the first other character. So "
// 192x" gives 192, "-5" gives -5, and an empty part gives 0 instead of an error.
int64_t ParseIpPart(const std::string& part)
{
    std::size_t at = 0;
    while (at < part.size() && std::isspace(static_cast<unsigned char>(part[at])))
        ++at;
    bool negative = false;
    if (at < part.size() && (part[at] == '+' || part[at] == '-'))
        negative = part[at++] == '-';
    int64_t value = 0;
    // The limit is applied after every digit, so value * 10 stays far inside int64_t however long
    // the text is.
    for (; at < part.size() && std::isdigit(static_cast<unsigned char>(part[at])); ++at)
        value = std::min<int64_t>(value * 10 + (part[at] - '0'), kIpPartLimit);
    return negative ? -value : value;
}

void WriteIpModeInteger(const char* path, int value)
{
    // A path that doesn't resolve is skipped silently.
    if (HandlerData::ObjectRef object = PanelObjectClient::GetInstalled()->GetObjectInternal(path))
        object->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}
} // namespace

std::optional<std::array<int64_t, 4>> ParseIpAddressParts(const std::string& text)
{
    std::array<int64_t, 4> parts{};
    std::size_t start = 0;
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        // Tells a missing part from an empty one: "1.2.3" has start past the end at the fourth
        // turn and fails, while "1.2.3." has start at the end and yields 0.
        if (start > text.size())
            return std::nullopt;
        const std::size_t dot = text.find('.', start);
        const std::size_t end = dot == std::string::npos ? text.size() : dot;
        parts[i] = ParseIpPart(text.substr(start, end - start));
        // Without a further dot, start goes one past the size, which makes the next turn fail.
        start = dot == std::string::npos ? text.size() + 1 : dot + 1;
    }
    return parts;
}

// ShowIPAddressWatcher

ShowIPAddressWatcher::ShowIPAddressWatcher(std::string name, int id, LEDKeeperBase* keeper)
    : M27350LEDGroupFor7Seg(std::move(name), id)
{
    AddVersionDisplayUnits(*this, keeper);
    // Common to all states, since the state chooses only which part is shown, not which address is
    // read.
    mAddressIndex = AddCommonParameter(kAddressPath);
    for (const char* state : kStateNames)
        AddState(state);
    SetCurrentState(kStateNames[0], false);
}

std::string ShowIPAddressWatcher::ReadAddress()
{
    const ObjectRef address = GetCommonParameter(mAddressIndex);
    if (!address)
        return std::string();
    const ParameterValue value = address->GetValue();
    // A value that isn't a string counts as empty text, which ParseIpAddressParts rejects for want
    // of a second part.
    const bool text = value.GetType() == ParameterValue::TypeShortString ||
                      value.GetType() == ParameterValue::TypeLongString;
    return text ? value.GetString() : std::string();
}

// Stands in for the text with a number that grows by one each time the text differs from the last
// one seen. An unresolved address gives 0.
int ShowIPAddressWatcher::GetNewValue()
{
    if (!GetCommonParameter(mAddressIndex))
        return 0;
    const std::string text = ReadAddress();
    std::lock_guard<std::mutex> lock(mTextMutex);
    // A generation of 0 means nothing was read yet, so even an empty first text counts as new and
    // moves it to 1.
    if (mTextGeneration == 0 || text != mLastText)
    {
        mLastText = text;
        // Never 0, the value of an unresolved address.
        mTextGeneration = mTextGeneration == INT32_MAX ? 1 : mTextGeneration + 1;
    }
    return mTextGeneration;
}

// The lit dot takes the group's current brightness, so it matches the digits; 0 or less turns it
// off.
void ShowIPAddressWatcher::UpdateDot(int on)
{
    if (LEDUnit* dot = GetMember(GetDotIndex()))
        dot->SetCurrentBrightness(on > 0 ? GetCurrentBrightness() : 0, false);
}

void ShowIPAddressWatcher::ShowNoAddress()
{
    // Taken in id order, the sets spell "nonE", with set 7 left blank.
    switch (GetId())
    {
    case 7:
        SetCharacter(' ', ' ');
        break;
    case 9:
        SetCharacter('n', ' ');
        break;
    case 11:
        SetCharacter('o', ' ');
        break;
    case 13:
        SetCharacter('n', 'E');
        break;
    default:
        return;
    }
    UpdateDot(0);
}

void ShowIPAddressWatcher::ShowPart(int position, int64_t value)
{
    // The sign is dropped, so -5 shows as 5.
    const int64_t v = value < 0 ? -value : value;
    const int thousands = static_cast<int>(v / 1000 % 10);
    const int hundreds = static_cast<int>(v / 100 % 10);
    const int tens = static_cast<int>(v / 10 % 10);
    const int units = static_cast<int>(v % 10);
    auto digit = [](int d) { return static_cast<char>('0' + d); };
    // For 192 as the first part, set 7 shows 1, set 9 is blank, set 11 shows 1 and set 13 shows 92
    // with its dot lit. Set 11 blanks a zero only when the thousands are zero too, so 1005 keeps
    // its inner 0.
    switch (GetId())
    {
    case 7:
        UpdateTwoDigit(position);
        UpdateDot(0);
        break;
    case 9:
        SetCharacter(thousands == 0 ? ' ' : digit(thousands), ' ');
        UpdateDot(0);
        break;
    case 11:
        SetCharacter(thousands == 0 && hundreds == 0 ? ' ' : digit(hundreds), ' ');
        UpdateDot(0);
        break;
    case 13:
        // From 100 up the tens digit is shown even when it is 0, so 105 ends in "05", while 5
        // alone has a blank before it.
        if (v == 0)
            SetCharacter(' ', '0');
        else if (v >= 100)
            SetCharacter(digit(tens), digit(units));
        else
            SetCharacter(tens == 0 ? ' ' : digit(tens), digit(units));
        // The dot stands for the separator after a part, so the fourth part has none.
        UpdateDot(position < 4 ? 1 : 0);
        break;
    default:
        break;
    }
}

void ShowIPAddressWatcher::UpdateLED()
{
    if (!GetCurrentStateEnable() || GetNumMembers() == 0)
        return;
    const auto parts = GetCommonParameter(mAddressIndex) ? ParseIpAddressParts(ReadAddress()) : std::nullopt;
    if (!parts)
    {
        ShowNoAddress();
        return;
    }
    // The first state, or a name that isn't in the list, keeps position 1.
    int position = 1;
    const std::string state = GetCurrentStateName();
    for (int p = 2; p <= 4; ++p)
        if (state == kStateNames[p - 1])
            position = p;
    ShowPart(position, (*parts)[static_cast<std::size_t>(position - 1)]);
}

// SwitchHandler_Change_IP_State

bool SwitchHandler_Change_IP_State::HandleEventSub(const TavuProtocolMessage::SwitchEvent& event)
{
    // The id range also guards the index below: 33 to 36 become 0 to 3, so switch 35 selects the
    // third part.
    if (event.type() != TavuProtocolMessage::SwitchEvent::TYPE_ON || GetId() < 33 || GetId() > 36)
        return true;
    const char* state = ShowIPAddressWatcher::kStateNames[GetId() - 33];
    // Every set must get the same state, or the displays would mix digits of different parts.
    for (int id : kVersionDisplaySetIds)
        if (PanelEventManager* manager = PanelEventManager::GetInstance())
            if (EventHandlerBase* set = manager->GetEventHandler("", PanelEventManager::kCallbackQueued))
                set->SetLEDSetCurrentState(id, state);
    return true;
}

// SwitchHandler_Exit_IP_Mode

SwitchHandler_Exit_IP_Mode::SwitchHandler_Exit_IP_Mode(int id) : SwitchHandlerBase(id)
{
    // Common, so that the mode can be reached whatever the current state; the normal state itself
    // has no parameter.
    mPanelModeIndex = AddCommonParameter(M27350Panel::kPanelModePath);
    AddState(HandlerData::kNormalState);
    SetCurrentState(HandlerData::kNormalState, false);
}

bool SwitchHandler_Exit_IP_Mode::HandleEventSub(const TavuProtocolMessage::SwitchEvent& event)
{
    if (event.type() == TavuProtocolMessage::SwitchEvent::TYPE_ON && GetCurrentStateEnable())
        if (const ObjectRef mode = GetCommonParameter(mPanelModeIndex))
            mode->SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    return true;
}

// ShowIPAddressPanelEventHandler

ShowIPAddressPanelEventHandler::ShowIPAddressPanelEventHandler() : EventHandlerBase("")
{
    SetName(kName);
    Initialize();
    // Comes after Initialize, so the watchers already exist when updating is turned on.
    WriteIpModeInteger(kUpdateAddressPath, 1);
}

ShowIPAddressPanelEventHandler::~ShowIPAddressPanelEventHandler()
{
    WriteIpModeInteger(kUpdateAddressPath, 0);
}

void ShowIPAddressPanelEventHandler::Initialize()
{
    AddHandler(29, new SwitchHandler_Exit_IP_Mode(29));
    // These ids must stay within the range that SwitchHandler_Change_IP_State accepts.
    for (int id = 33; id <= 36; ++id)
        AddHandler(id, new SwitchHandler_Change_IP_State(id));
    static const char* const kWatcherNames[] = {"Show IP Organ", "Show IP EPiano", "Show IP Piano",
                                                "Show IP KeyLayer"};
    // Names and set ids are matched by position, and each watcher gets the id it is registered
    // under, since that id decides what it draws.
    for (int i = 0; i < 4; ++i)
        AddLEDSet(kVersionDisplaySetIds[i],
                  new ShowIPAddressWatcher(kWatcherNames[i], kVersionDisplaySetIds[i], this));
    AddServiceModeLogoLed(*this);
}
} // namespace Quorvane::M27350
