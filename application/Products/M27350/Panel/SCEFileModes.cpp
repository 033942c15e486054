/*
 * Builds the switch handlers, LEDs and displays of the panel's scene-file save and load modes.
 * Building a mode binds and starts its manager first, then adds the parts that work on it. Presses
 * step, decide or confirm the file according to the manager's phase, while the mode LED and the
 * displays listen to the manager and redraw from that phase. The dialogue ends when 0 is written
 * to the panel mode, either by the cancel switch or by the LED's timer after phase 8 or 9.
 */
#include "SCEFileModes.h"

#include <algorithm>
#include <array>

#include "M27350Panel.h"
#include "Parameter/ParameterValue.h"
#include "SCEFileManagers.h"
#include "UI/PanelDriver/LEDKeeperBase.h"
#include "UI/PanelDriver/PanelEventManager.h"

namespace Quorvane::M27350
{
namespace
{
using PanelElements::UserFileManagerBase;
using TavuProtocolMessage::SwitchEvent;

constexpr int kSCEFileCancelSwitch = 29;
constexpr int kSCEFileSaveReturnSwitch = 31;
constexpr int kSCEFileLoadReturnSwitch = 32;
constexpr int kSCEFileUpSwitch = 11;
constexpr int kSCEFileDownSwitch = 12;
constexpr int kSCEFileSaveLed = 10;
constexpr int kSCEFileLoadLed = 13;
constexpr int kSCEFileNumberSet = 7;
constexpr int kSCEFileTextSets[] = {9, 11, 13};
constexpr int kSCEFileTubeLeds[] = {1, 234, 235};
constexpr int kSCEFileLogoLed = 0;
constexpr const char* kSCEFileLogoPath = "|M27350|JEX Logo LED";
constexpr int kSCEFileSegmentKind = 3;
constexpr int kSCEFileSegmentThreshold = 50;
// The key/layer display spells two letters only with both digits there.
constexpr int kSCEFileTwoLetterUnits = 15;

// Ties a display set to its run of consecutive LED ids, given by the first id and a count: set 7
// has 113 to 128, set 9 has 129 to 136.
struct SCEFileDisplayLayout
{
    int setId;
    int firstLed;
    int count;
    // Counted LEDs on the two-digit displays, plain units on the others.
    bool counted;
};
constexpr SCEFileDisplayLayout kSCEFileDisplayLayouts[] = {
    {7, 113, 16, true},
    {9, 129, 8, false},
    {11, 137, 8, false},
    {13, 145, 16, true},
};

// The words, four characters over sets 9, 11 and 13; 0 is a dark digit.
constexpr char kSCEFileBlank[] = {0, 0, 0, 0};
constexpr char kSCEFileSave[] = {'S', 'A', 'V', 'E'};
constexpr char kSCEFileLoad[] = {'L', 'o', 'A', 'd'};
constexpr char kSCEFileSure[] = {'S', 'u', 'r', 'E'};
// The leading dark digit moves the word to the right: set 9 goes dark, set 11 shows the E and set
// 13 both r's.
constexpr char kSCEFileErr[] = {0, 'E', 'r', 'r'};

// Gives null for a mode other than these two, so callers test the result before they use it.
UserFileManagerBase* SCEFileManagerOf(int mode)
{
    if (mode == kSaveSCEFileMode)
        return SaveUserFileManager::GetInstance();
    if (mode == kLoadSCEFileMode)
        return LoadUserFileManager::GetInstance();
    return nullptr;
}

// A mode without a manager reads as phase 0, for which the text displays go dark.
unsigned SCEFilePhaseOf(int mode)
{
    UserFileManagerBase* manager = SCEFileManagerOf(mode);
    return manager != nullptr ? manager->GetCurrentPhase() : 0;
}

// Unit names count from 1 while LED ids count from the set's first: in set 9 unit "1" is LED 129
// and unit "8" is LED 136. A set that is not in the table gets no units, and the displays'
// UpdateLED then draws nothing.
void AddSCEFileDisplayUnits(LEDGroup& group, LEDKeeperBase* keeper)
{
    for (const SCEFileDisplayLayout& layout : kSCEFileDisplayLayouts)
    {
        if (layout.setId != group.GetId())
            continue;
        for (int n = 0; n < layout.count; ++n)
        {
            const int id = layout.firstLed + n;
            LEDUnit* unit = layout.counted
                                ? static_cast<LEDUnit*>(new LED(kSCEFileSegmentKind, std::to_string(n + 1),
                                                                id, kSCEFileSegmentThreshold))
                                : new LEDUnit(std::to_string(n + 1), id);
            AddGroupUnit(group, keeper, id, unit);
        }
    }
}

void WriteSCEFilePanelMode(const HandlerData::ObjectRef& mode, int value)
{
    if (mode)
        mode->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// May be null, for instance when there is no event manager. The combination callbacks then change
// their own switch alone.
EventHandlerBase* SCEFileCurrentHandlerSet()
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    return manager != nullptr ? manager->GetEventHandler("", PanelEventManager::kCallbackQueued) : nullptr;
}
} // namespace

// SwitchHandler_SCEFileCancel

SwitchHandler_SCEFileCancel::SwitchHandler_SCEFileCancel(int switchId, int /*mode*/)
    : SwitchHandlerBase(switchId)
{
    AddMainParameter(kSCEFileState, M27350Panel::kPanelModePath);
    SetCurrentState(kSCEFileState, false);
}

// Writes mode 0 at the press without asking for the phase. The release does nothing but is still
// consumed.
bool SwitchHandler_SCEFileCancel::HandleEventSub(const SwitchEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    if (event.type() == SwitchEvent::TYPE_ON)
        WriteSCEFilePanelMode(GetMainParameter(), 0);
    return true;
}

// SwitchHandler_SCEFileReturn

SwitchHandler_SCEFileReturn::SwitchHandler_SCEFileReturn(int switchId, int mode)
    : SwitchHandlerBase(switchId), mMode(mode)
{
    AddState(kSCEFileState);
    SetCurrentState(kSCEFileState, false);
}

// Saving decides the file and judges it within one press in phase 4, and a press in phase 5 or 6
// judges it again. Loading needs separate presses: one in phase 3 or 4 decides, and one in phase 5
// or 6 concludes. In other phases the press is consumed without effect.
bool SwitchHandler_SCEFileReturn::HandleEventSub(const SwitchEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    if (event.type() != SwitchEvent::TYPE_ON)
        return true;
    if (mMode == kSaveSCEFileMode)
    {
        SaveUserFileManager* manager = SaveUserFileManager::GetInstance();
        const unsigned phase = manager->GetCurrentPhase();
        if (phase == 4)
        {
            // The qualified name calls the base version directly, without virtual dispatch. The
            // file has to be decided before it is judged.
            manager->SaveUserFileManagerBase::SetFileDecided(true);
            manager->JudgeThenSave();
        }
        else if (phase == 5 || phase == 6)
            manager->JudgeThenSave();
    }
    else if (mMode == kLoadSCEFileMode)
    {
        LoadUserFileManager* manager = LoadUserFileManager::GetInstance();
        const unsigned phase = manager->GetCurrentPhase();
        if (phase == 3 || phase == 4)
            manager->SetFileDecided(true);
        else if (phase == 5 || phase == 6)
            manager->Conclude();
    }
    return true;
}

// SwitchHandler_SCEFileRepeat

SwitchHandler_SCEFileRepeat::SwitchHandler_SCEFileRepeat(int switchId, int mode, EOperation operation,
                                                         int partnerSwitchId)
    : SwitchHandlerBase(switchId), CombinationController(switchId, partnerSwitchId), mMode(mode),
      mOperation(operation)
{
    AddState(kSCEFileState);
    AddState(kCombinationState);
    SwitchHandler_SCEFileRepeat::SetCurrentState(kSCEFileState, false);
}

SwitchHandler_SCEFileRepeat::~SwitchHandler_SCEFileRepeat()
{
    // Stopped while this class's overrides still exist; a later tick would run on a switch already
    // being torn down.
    StopTimer();
}

// The pair is judged on a real change of state alone, and before the base class changes it, so the
// judgement still meets the old state. The combination callbacks come here with the pair lock
// held, so this must not take that lock: a std::mutex cannot be locked twice by one thread.
bool SwitchHandler_SCEFileRepeat::SetCurrentState(const std::string& name, bool force)
{
    if (name != GetCurrentStateName())
        JudgeCombinationState();
    return SwitchHandlerBase::SetCurrentState(name, force);
}

bool SwitchHandler_SCEFileRepeat::HandleEventSub(const SwitchEvent& event)
{
    // Waited for outside the pair lock: the tick takes it.
    if (event.type() == SwitchEvent::TYPE_OFF)
        StopTimer();
    std::lock_guard<std::mutex> lock(PairMutex());
    // The pair is asked before the enable check and before any step, so an event that belongs to a
    // combination neither steps the file nor starts the timer.
    if (ProcessCombination())
        return true;
    if (!GetCurrentStateEnable())
        return false;
    if (event.type() == SwitchEvent::TYPE_ON)
    {
        // The first step comes with the press itself, without waiting for the timer. The flag is
        // set before the timer starts so that the first tick finds it.
        ProcessOperation();
        mFirstRepeat = true;
        StartTimer(kFirstDelayMs);
    }
    return true;
}

void SwitchHandler_SCEFileRepeat::TimerCallback()
{
    std::lock_guard<std::mutex> lock(PairMutex());
    // Stopped while this tick waited for the lock: the release has the last word.
    if (!IsTimerRunning())
        return;
    if (ProcessCombination())
        return;
    // The first tick changes the period from 800 to 160 ms and then steps as well. A switch held
    // for 1200 ms thus steps four times, at about 0, 800, 960 and 1120 ms.
    if (mFirstRepeat)
    {
        mFirstRepeat = false;
        StartTimer(kRepeatMs);
    }
    if (GetCurrentStateEnable())
        ProcessOperation();
}

// Steps apply while a file can still be chosen: phase 4 when saving, 3 or 4 when loading. A switch
// held beyond that keeps ticking without moving anything. Saving changes the number and with it
// the name, while loading moves the manager's temporary choice by one.
void SwitchHandler_SCEFileRepeat::ProcessOperation()
{
    if (mMode == kSaveSCEFileMode)
    {
        SaveUserFileManager* manager = SaveUserFileManager::GetInstance();
        if (manager->GetCurrentPhase() != 4)
            return;
        if (mOperation == kIncrement)
            manager->IncFileNumber();
        else
            manager->DecFileNumber();
    }
    else if (mMode == kLoadSCEFileMode)
    {
        LoadUserFileManager* manager = LoadUserFileManager::GetInstance();
        const unsigned phase = manager->GetCurrentPhase();
        if (phase == 3 || phase == 4)
            manager->MoveTempUserFileNumber(mOperation == kIncrement ? 1 : -1);
    }
}

void SwitchHandler_SCEFileRepeat::ProcessCombinationOn()
{
    // Never waits: a tick of this switch may be waiting for the pair lock
    // held here, and it sees the stopped timer once it has it.
    StopTimerInternal(false);
    // The partner gets the combination state too, through the handler set, since this object knows
    // it by its switch id alone.
    if (EventHandlerBase* set = SCEFileCurrentHandlerSet())
        set->SetCurrentSwitchState(GetSecondSwitchId(), kCombinationState);
    SetCurrentState(kCombinationState, false);
}

// Puts both switches back into the stepping state. The timer is not started again, so the next
// repeat needs a new press.
void SwitchHandler_SCEFileRepeat::ProcessCombinationOff()
{
    SetCurrentState(kSCEFileState, false);
    if (EventHandlerBase* set = SCEFileCurrentHandlerSet())
        set->SetCurrentSwitchState(GetSecondSwitchId(), kSCEFileState);
}

// SCEFileQuadMannerLED

SCEFileQuadMannerLED::SCEFileQuadMannerLED(int ledId, int mode)
    : QuadMannerBinaryLED(ledId, mode), mMode(mode)
{
    AddMainParameter(kSCEFileState, M27350Panel::kPanelModePath);
    SetCurrentState(kSCEFileState, false);
    if (UserFileManagerBase* manager = SCEFileManagerOf(mode))
        manager->AddListener(this);
    // The manager was started before this LED existed, so the phase it has reached by now is taken
    // up here instead of waiting for the next notice.
    DisplayViewChanged();
}

SCEFileQuadMannerLED::~SCEFileQuadMannerLED()
{
    // No call may start the timer again once it is stopped.
    if (UserFileManagerBase* manager = SCEFileManagerOf(mMode))
        manager->RemoveListenerAndWait(this);
    StopTimer();
}

// Phases 8 and 9 leave the manner as it was, so an end that follows phase 7 keeps blinking fast
// until the mode is left. Further notices during that second do not restart the timer and cannot
// put off the return.
void SCEFileQuadMannerLED::DisplayViewChanged()
{
    const unsigned phase = SCEFilePhaseOf(mMode);
    if (phase == 7)
        SetManner(kFastBlink);
    else if (phase == 8 || phase == 9)
    {
        // The end is counted from the first time it is seen.
        if (!IsTimerRunning())
            StartTimer(kReturnDelayMs);
    }
    else
        SetManner(kBlink);
}

void SCEFileQuadMannerLED::DisplayFileNameChanged(bool /*nameChanged*/) {}

void SCEFileQuadMannerLED::TimerCallback()
{
    // One tick is enough, so the timer stops itself. It must not wait here: this is the tick it
    // would be waiting for.
    StopTimerInternal(false);
    // The phase is read again because it may have moved on during the delay. The mode is left only
    // if the dialogue is still at an end.
    const unsigned phase = SCEFilePhaseOf(mMode);
    if (phase == 8 || phase == 9)
        WriteSCEFilePanelMode(GetMainParameter(), 0);
}

// SCEFileText7SegLED

SCEFileText7SegLED::SCEFileText7SegLED(LEDKeeperBase* keeper, std::string name, int setId, int mode)
    : M27350LEDGroupFor7Seg(std::move(name), setId), mMode(mode)
{
    // The units come first: UpdateLED returns at once for a group without members, and the first
    // drawing at the end of this constructor would be lost.
    AddSCEFileDisplayUnits(*this, keeper);
    AddState(kSCEFileState);
    SetCurrentState(kSCEFileState, false);
    if (UserFileManagerBase* manager = SCEFileManagerOf(mode))
        manager->AddListener(this);
    RunUpdate(true);
}

SCEFileText7SegLED::~SCEFileText7SegLED()
{
    // Waits for a notice under way, which could otherwise redraw a display that is being
    // destroyed.
    if (UserFileManagerBase* manager = SCEFileManagerOf(mMode))
        manager->RemoveListenerAndWait(this);
}

// Picks the word from the phase, and null keeps what the displays show. A save seen in phases 4, 6
// and 7 thus shows SAVE, SurE and still SurE. Phase 3 is an error when saving, but when loading it
// counts like phase 4 and depends on whether there are files. Phase 5 differs too: SAVE for a
// save, SurE for a load.
const char* SCEFileText7SegLED::ChooseText() const
{
    const bool save = mMode == kSaveSCEFileMode;
    const auto hasFiles = [] { return LoadUserFileManager::GetInstance()->HasUserFiles(); };
    const unsigned phase = SCEFilePhaseOf(mMode);
    switch (phase)
    {
    case 0:
        return kSCEFileBlank;
    case 1:
    case 8:
        return kSCEFileErr;
    case 3:
    case 4:
        if (save)
            return phase == 3 ? kSCEFileErr : kSCEFileSave;
        return hasFiles() ? kSCEFileLoad : kSCEFileErr;
    case 5:
        return save ? kSCEFileSave : kSCEFileSure;
    case 6:
        return kSCEFileSure;
    case 9:
        // A finished save changes the word only when space ran short; otherwise the last word
        // stays until the mode ends.
        return save && !SaveUserFileManager::GetInstance()->HasEnoughSpace() ? kSCEFileErr : nullptr;
    default:
        return nullptr;
    }
}

// Each set draws its own part of the shared word. For SAVE, set 9 shows S, set 11 shows A, and set
// 13 shows V and E on its two digits.
void SCEFileText7SegLED::UpdateLED()
{
    if (GetNumMembers() == 0)
        return;
    const char* text = ChooseText();
    if (text == nullptr)
        return;
    switch (GetId())
    {
    case 9:
        UpdateOneCharacter(text[0], 0);
        break;
    case 11:
        UpdateOneCharacter(text[1], 0);
        break;
    case 13:
        if (GetNumMembers() >= kSCEFileTwoLetterUnits)
        {
            UpdateOneCharacter(text[2], 0);
            UpdateOneCharacter(text[3], kSecondDigitOffset);
        }
        break;
    default:
        break;
    }
}

void SCEFileText7SegLED::DisplayViewChanged()
{
    RunUpdate(true);
}

void SCEFileText7SegLED::DisplayFileNameChanged(bool /*nameChanged*/)
{
    RunUpdate(true);
}

// SCEFileValue7SegLED

SCEFileValue7SegLED::SCEFileValue7SegLED(LEDKeeperBase* keeper, std::string name, int setId, int mode)
    : M27350LEDGroupFor7Seg(std::move(name), setId), mMode(mode)
{
    AddSCEFileDisplayUnits(*this, keeper);
    AddState(kSCEFileState);
    SetCurrentState(kSCEFileState, false);
    if (UserFileManagerBase* manager = SCEFileManagerOf(mode))
        manager->AddListener(this);
    // Draws the name and phase the manager already has, as no notice need follow to bring them.
    RunUpdate(true);
}

SCEFileValue7SegLED::~SCEFileValue7SegLED()
{
    if (UserFileManagerBase* manager = SCEFileManagerOf(mMode))
        manager->RemoveListenerAndWait(this);
}

void SCEFileValue7SegLED::UpdateLED()
{
    UserFileManagerBase* manager = SCEFileManagerOf(mMode);
    // Both digits are drawn together, so the group must reach as far as the seventh segment of the
    // second digit.
    if (!IsTwoDigit() || manager == nullptr || GetNumMembers() < kSecondDigitOffset + 7)
        return;
    const unsigned phase = manager->GetCurrentPhase();
    // The digits are dark in phases 0 and 1, for a save also in phase 3, and for a load in phases
    // 3 and 4 when there are no files. In the load case the plain assignment loses nothing, since
    // blank is false in those two phases.
    bool blank = phase == 0 || phase == 1;
    if (mMode == kSaveSCEFileMode)
        blank = blank || phase == 3;
    else if (phase == 3 || phase == 4)
        blank = !LoadUserFileManager::GetInstance()->HasUserFiles();
    int number = 0;
    if (blank)
        UpdateCharacterTwoDigit(0, 0);
    // The name as the panel may show it: each byte outside printable ASCII,
    // or a whole multi-byte character, is one stand-in.
    else if (SCEFileNumberOf(manager->GetUserFileName(), number))
        UpdateTwoDigit(number);
    else
        UpdateCharacterTwoDigit('-', '-');
    // Hands on the phase read above, so that digits and dot of one drawing go by the same phase.
    UpdateDot(static_cast<int>(phase));
}

// The argument is the dialogue's phase, not a brightness. A load never touches the dot, and in
// phases not listed, such as 7, it keeps its last state while the file is written.
void SCEFileValue7SegLED::UpdateDot(int phase)
{
    if (mMode != kSaveSCEFileMode)
        return;
    LEDUnit* dot = GetMember(GetDotIndex());
    if (dot == nullptr)
        return;
    switch (phase)
    {
    case 0:
    case 1:
    case 3:
    case 8:
        dot->SetCurrentBrightness(0, false);
        break;
    case 4:
    case 5:
    case 6:
    case 9:
        dot->SetCurrentBrightness(SaveUserFileManager::GetInstance()->IsOverwrite() ? kMaxBrightness : 0,
                                  false);
        break;
    default:
        break;
    }
}

void SCEFileValue7SegLED::DisplayViewChanged()
{
    RunUpdate(true);
}

void SCEFileValue7SegLED::DisplayFileNameChanged(bool /*nameChanged*/)
{
    RunUpdate(true);
}

// The handler sets

namespace
{
// The order matters: the manager is bound to the current objects, then started, and only then are
// the parts created, because their constructors already read its phase and draw.
void BuildSCEFileMode(EventHandlerBase& set, int mode)
{
    const bool save = mode == kSaveSCEFileMode;
    if (save)
    {
        SaveUserFileManager* manager = SaveUserFileManager::GetInstance();
        manager->BindIfStale();
        manager->StartProcess();
        // The number follows the name the dialogue starts from, even when
        // that name did not change since the number last moved.
        manager->SubLocalUserFileNameStrRecalled();
    }
    else
    {
        LoadUserFileManager* manager = LoadUserFileManager::GetInstance();
        manager->BindIfStale();
        manager->StartProcess();
    }
    set.AddHandler(kSCEFileCancelSwitch, new SwitchHandler_SCEFileCancel(kSCEFileCancelSwitch, mode));
    const int returnSwitch = save ? kSCEFileSaveReturnSwitch : kSCEFileLoadReturnSwitch;
    set.AddHandler(returnSwitch, new SwitchHandler_SCEFileReturn(returnSwitch, mode));
    // Up and Down name each other as partner, which lets either of them notice that both are held.
    set.AddHandler(kSCEFileUpSwitch, new SwitchHandler_SCEFileRepeat(kSCEFileUpSwitch, mode,
                                                                     SwitchHandler_SCEFileRepeat::kIncrement,
                                                                     kSCEFileDownSwitch));
    set.AddHandler(kSCEFileDownSwitch,
                   new SwitchHandler_SCEFileRepeat(
                       kSCEFileDownSwitch, mode, SwitchHandler_SCEFileRepeat::kDecrement, kSCEFileUpSwitch));
    const int led = save ? kSCEFileSaveLed : kSCEFileLoadLed;
    set.AddLED(led, static_cast<LEDUnit*>(new SCEFileQuadMannerLED(led, mode)));
    set.AddLEDSet(
        kSCEFileNumberSet,
        new SCEFileValue7SegLED(&set, save ? "Save File Value" : "Load File Value", kSCEFileNumberSet, mode));
    static const char* const kSaveTextNames[] = {"Save File Text 1", "Save File Text 2", "Save File Text 3"};
    static const char* const kLoadTextNames[] = {"Load File Text 1", "Load File Text 2", "Load File Text 3"};
    // The names run along with the sets: "Text 1" is set 9 with the first character, "Text 3" is
    // set 13 with the last two.
    for (int i = 0; i < 3; ++i)
        set.AddLEDSet(kSCEFileTextSets[i],
                      new SCEFileText7SegLED(&set, save ? kSaveTextNames[i] : kLoadTextNames[i],
                                             kSCEFileTextSets[i], mode));
    // This LED and the tube LEDs below take no mode, so they are the same for saving and loading.
    set.AddLED(kSCEFileLogoLed, new LED(kSCEFileSegmentKind, kSCEFileLogoLed, kSCEFileSegmentThreshold),
               kSCEFileLogoPath);
    for (int id : kSCEFileTubeLeds)
        set.AddLED(id, static_cast<LEDUnit*>(new TubeLevelLED(id)));
}
} // namespace

// Creating the set is not passive: Initialize starts the save process at once, so it should be
// created when the mode is entered.
SaveSCEFilePanelEventHandler::SaveSCEFilePanelEventHandler() : EventHandlerBase("")
{
    SetName(kName);
    Initialize();
}

SaveSCEFilePanelEventHandler::~SaveSCEFilePanelEventHandler() = default;

void SaveSCEFilePanelEventHandler::Initialize()
{
    BuildSCEFileMode(*this, kSaveSCEFileMode);
}

// As with the save set, creating this one starts the manager's process, here the load manager's.
LoadSCEFilePanelEventHandler::LoadSCEFilePanelEventHandler() : EventHandlerBase("")
{
    SetName(kName);
    Initialize();
}

LoadSCEFilePanelEventHandler::~LoadSCEFilePanelEventHandler() = default;

void LoadSCEFilePanelEventHandler::Initialize()
{
    BuildSCEFileMode(*this, kLoadSCEFileMode);
}
} // namespace Quorvane::M27350
