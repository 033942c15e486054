/*
 * Turns presses and releases of the four section switches into track enables of the current
 * performance. HandleEventSub cancels the keyboard split on a press and passes the event to
 * HandleEventLocal, which may open a setting mode under shift and otherwise calls
 * HandleEventPartSelect. That method moves between a solo state and a layering state, and sets the
 * new state on all four switches so that they agree. Which switches are held is asked of
 * PlayingMode each time, not counted from events.
 */
#include "SectionSelectSwitches.h"

#include <string>

#include "PlayingModeAccess.h"

namespace Quorvane::M27350
{
using TavuProtocolMessage::SwitchEvent;

namespace
{
// The order is the section number, which also serves as track number and as offset from the first
// section switch. Reordering one without the others would select the wrong track.
constexpr const char* kSectionOnOffPaths[] = {
    "|M27350|Organ|Section On/Off",
    "|M27350|Electric Piano|Section On/Off",
    "|M27350|Acoustic Piano|Section On/Off",
    "|M27350|Key/Layer|Section On/Off",
};
// These values go to the panel mode on a shifted press of the organ, acoustic piano and key/layer
// switches, in that order. The electric piano switch has none.
constexpr int kJexLogoMode = 5;
constexpr int kKeyVelocityCurveMode = 6;
constexpr int kOrganTriggerMode = 7;

// Track 2 gives "|Current Performance|Object|Tracks|2|Object|Enable".
std::string TrackEnablePath(int track)
{
    return std::string(SwitchHandler_PartSelectBase::kPerformancePath) + "|Tracks|" + std::to_string(track) +
           "|Object|Enable";
}

// The whole path goes to the client, so the server resolves the current
// performance's tracks as it publishes them; a proxy's own children may not
// be known yet. Tracks whose path does not resolve are skipped.
void WriteTrackEnable(int track, int value)
{
    PlayingMode::WriteInteger(TrackEnablePath(track), value, Object::ChangeTypeUser, false);
}
} // namespace

SwitchHandler_PartSelectBase::SwitchHandler_PartSelectBase(int switchId) : SwitchHandlerBase(switchId)
{
    for (int i = 0; i < kNumSections; ++i)
        mCommonIndices[i] = AddCommonParameter(kSectionOnOffPaths[i]);
    // The panel mode takes the slot after the sections, where HandleWithShiftMode looks for it.
    mCommonIndices[kNumSections] = AddCommonParameter(kPanelModePath);
    AddState(kNormalState);
    AddState(kCombiState);
    SetCurrentState(kNormalState, false);
}

// Holding switches 7 and 9 gives {1, 0, 1, 0}.
void SwitchHandler_PartSelectBase::GetAllStates(std::array<int, kNumSections>& states)
{
    for (int i = 0; i < kNumSections; ++i)
        states[i] = PlayingMode::IsSwitchDown(kFirstSectionSwitchId + i) ? 1 : 0;
}

int SwitchHandler_PartSelectBase::CountButtonOn()
{
    std::array<int, kNumSections> states{};
    GetAllStates(states);
    int count = 0;
    for (int state : states)
        count += state;
    return count;
}

// The count covers all five entries, panel mode included.
int SwitchHandler_PartSelectBase::CountBoundCommonParameters() const
{
    int bound = 0;
    for (int index : mCommonIndices)
        bound += GetCommonParameter(index) ? 1 : 0;
    return bound;
}

void SwitchHandler_PartSelectBase::SetAllSectionStates(const char* state)
{
    if (EventHandlerBase* set = PlayingMode::CurrentSet())
        for (int i = 0; i < kNumSections; ++i)
            set->SetCurrentSwitchState(kFirstSectionSwitchId + i, state);
}

// In the normal state a press solos this switch's section, unless two or more switches are held,
// which moves all four to the combination state. They return to normal when a release leaves none
// held. A disabled state returns false; the other paths report the event as handled.
bool SwitchHandler_PartSelectBase::HandleEventPartSelect(const SwitchEvent& event, const char* normalState,
                                                         const char* combinationState, bool /*flag*/,
                                                         int /*unused*/)
{
    const bool press = event.type() == SwitchEvent::TYPE_ON;
    bool combinationChanged = false;
    if (press)
    {
        if (GetCurrentStateEnable() && GetCurrentStateName() == normalState && CountButtonOn() >= 2)
        {
            SetAllSectionStates(combinationState);
            combinationChanged = true;
        }
    }
    else if (GetCurrentStateEnable() && GetCurrentStateName() == combinationState && CountButtonOn() == 0)
    {
        // The tracks keep their last setting.
        SetAllSectionStates(normalState);
        return true;
    }
    // In the combination state an event changes the layers only when exactly two switches are
    // held. A third press therefore leaves the tracks alone, and releasing one of the three layers
    // the remaining pair.
    if (GetCurrentStateName() == combinationState && CountButtonOn() == 2)
        combinationChanged = true;
    if (!GetCurrentStateEnable())
        return false;

    // The state is read again because SetAllSectionStates may have changed it above.
    if (GetCurrentStateName() == normalState)
    {
        if (!press || CountBoundCommonParameters() < kNumSections)
            return true;
        // The lookup only checks that a performance exists; the writes below go by path.
        const PlayingMode::ObjectRef performance = PlayingMode::Lookup(kPerformancePath);
        if (!performance)
            return true;
        // The other tracks go off before this one goes on, so a solo does not overlap them. Switch
        // 9 is section 2: tracks 0, 1 and 3 go off, then 2 goes on.
        for (int track = 0; track < kNumSections; ++track)
            if (track != mButtonSection)
                WriteTrackEnable(track, 0);
        WriteTrackEnable(mButtonSection, 1);
        return true;
    }
    if (GetCurrentStateName() == combinationState && combinationChanged)
    {
        std::array<int, kNumSections> states{};
        GetAllStates(states);
        const PlayingMode::ObjectRef performance = PlayingMode::Lookup(kPerformancePath);
        if (!performance)
            return true;
        // Off first, so two layered sections never sound with a third.
        for (int track = 0; track < kNumSections; ++track)
            if (states[track] == 0)
                WriteTrackEnable(track, 0);
        for (int track = 0; track < kNumSections; ++track)
            if (states[track] == 1)
                WriteTrackEnable(track, 1);
    }
    return true;
}

// The split is cleared before the section logic runs, and on shifted presses too.
bool SwitchHandler_NormalPartSelectBase::HandleEventSub(const SwitchEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    if (event.type() == SwitchEvent::TYPE_ON)
        PlayingMode::WriteInteger(kKeyboardSplitPath, 0, Object::ChangeTypeInternal, false);
    return HandleEventLocal(event);
}

// While shift is held, presses and releases are both consumed here and no track changes. The mode
// is written only on a press in the normal state.
bool SwitchHandler_NormalPartSelectBase::HandleWithShiftMode(const SwitchEvent& event, int mode)
{
    if (!GetCurrentStateEnable())
        return false;
    if (PlayingMode::IsSwitchDown(PlayingMode::kShiftSwitchId))
    {
        if (GetCurrentStateName() == kNormalState && event.type() == SwitchEvent::TYPE_ON)
            PlayingMode::WriteInteger(GetCommonParameter(mCommonIndices[kNumSections]), mode,
                                      Object::ChangeTypeInternal, false);
        return true;
    }
    return HandleEventPartSelect(event, kNormalState, kCombiState, false, -1);
}

SwitchHandler_PartSelect_Organ::SwitchHandler_PartSelect_Organ() : SwitchHandler_NormalPartSelectBase(7)
{
    // The section number must be the switch id minus 7, as GetAllStates assumes; the other three
    // constructors follow the same rule.
    SetButtonSection(0);
}

bool SwitchHandler_PartSelect_Organ::HandleEventLocal(const SwitchEvent& event)
{
    return HandleWithShiftMode(event, kJexLogoMode);
}

SwitchHandler_PartSelect_E_Piano::SwitchHandler_PartSelect_E_Piano() : SwitchHandler_NormalPartSelectBase(8)
{
    SetButtonSection(1);
}

bool SwitchHandler_PartSelect_E_Piano::HandleEventLocal(const SwitchEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    // Shift is not checked for this switch, so a shifted press selects the section like a plain
    // one.
    return HandleEventPartSelect(event, kNormalState, kCombiState, false, -1);
}

SwitchHandler_PartSelect_Piano::SwitchHandler_PartSelect_Piano() : SwitchHandler_NormalPartSelectBase(9)
{
    SetButtonSection(2);
}

bool SwitchHandler_PartSelect_Piano::HandleEventLocal(const SwitchEvent& event)
{
    return HandleWithShiftMode(event, kKeyVelocityCurveMode);
}

SwitchHandler_PartSelect_KeyLayer::SwitchHandler_PartSelect_KeyLayer()
    : SwitchHandler_NormalPartSelectBase(10)
{
    SetButtonSection(3);
}

bool SwitchHandler_PartSelect_KeyLayer::HandleEventLocal(const SwitchEvent& event)
{
    return HandleWithShiftMode(event, kOrganTriggerMode);
}
} // namespace Quorvane::M27350
