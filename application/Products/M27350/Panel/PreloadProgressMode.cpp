/*
 * Shows the product version on four displays and the preload's progress on nine touch bars until
 * the start-up performance is in place, then returns the panel to mode 0. The watchers draw the
 * version and listen to the current performance; the one with set id 13 alone may end the mode. It
 * does so when a child of the current performance is replaced, one second after entry if a stored
 * performance is already there, or when the fallback delay runs out with no preload item. The
 * meters only display and have no part in the ending.
 */
#include "PreloadProgressMode.h"

#include "Engine/Engine.h"
#include "Engine/EngineProduct.h"
#include "M27350Panel.h"
#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/LEDKeeperBase.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/PanelObjectClient.h"

namespace Quorvane::M27350
{
namespace
{
constexpr int kLogoLedId = 0;
constexpr int kLogoLedKind = 3;
constexpr int kLogoLedThreshold = 50;
constexpr const char* kLogoLedPath = "|M27350|JEX Logo LED";

struct VersionDisplayLayout
{
    int setId;
    int firstLed;
    int count;
};
constexpr VersionDisplayLayout kVersionDisplayLayouts[] = {
    {7, 113, 16},
    {9, 129, 8},
    {11, 137, 8},
    {13, 145, 16},
};

HandlerData::ObjectRef PreloadLookUp(const char* path)
{
    return PanelObjectClient::GetInstalled()->GetObjectInternal(path);
}
} // namespace

// Set 9, for example, gets units named 1 to 8 on LEDs 129 to 136; a group whose id is not in the
// table gets none.
void AddVersionDisplayUnits(LEDGroup& group, LEDKeeperBase* keeper)
{
    for (const VersionDisplayLayout& layout : kVersionDisplayLayouts)
    {
        if (layout.setId != group.GetId())
            continue;
        for (int k = 1; k <= layout.count; ++k)
        {
            const int number = layout.firstLed + k - 1;
            AddGroupUnit(group, keeper, number, new LEDUnit(std::to_string(k), number));
        }
    }
}

// Spreads the version over the four sets: major 2, minor 34 and build 5 put 2 on set 7, 3 on set
// 9, 4 on set 11 and 5 on set 13. Minor is split into tens and ones, which fits 0 to 99. Without
// an engine or product all the numbers are 0.
void DrawProductVersion(M27350LEDGroupFor7Seg& group)
{
    int major = 0;
    int minor = 0;
    int build = 0;
    if (Engine* engine = Engine::GetInstance())
        if (EngineProduct* product = engine->GetProduct())
        {
            major = product->GetMajorVersion();
            minor = product->GetMinorVersion();
            build = product->GetBuildVersion();
        }
    switch (group.GetId())
    {
    case 7:
        group.UpdateTwoDigit(major);
        group.UpdateDot(1);
        break;
    case 9:
        group.UpdateOneDigit(minor / 10);
        group.UpdateDot(0);
        break;
    case 11:
        group.UpdateOneDigit(minor % 10);
        group.UpdateDot(1);
        break;
    case 13:
        group.UpdateTwoDigit(build);
        group.UpdateDot(0);
        break;
    default:
        break;
    }
}

void AddServiceModeLogoLed(EventHandlerBase& set)
{
    set.AddLED(kLogoLedId, new LED(kLogoLedKind, kLogoLedId, kLogoLedThreshold), kLogoLedPath);
}

// PreloadProgressMeter

PreloadProgressMeter::PreloadProgressMeter(std::string name, int id, LEDKeeperBase* keeper)
    : M27350LEDGroupForMatrixControl(std::move(name), id)
{
    if (id >= 14 && id <= 22)
    {
        const int bar = id - 14;
        for (int k = 1; k <= 8; ++k)
        {
            // Units run downwards in LED number: bar 0 (id 14) has unit 1 at 168 and unit 8 at
            // 161, bar 8 (id 22) runs from 232 to 225.
            const int number = 169 + 8 * bar - k;
            AddGroupUnit(*this, keeper, number, new LEDUnit(std::to_string(k), number));
        }
    }
    AddMainParameter(kStateName, kItemPath);
    SetCurrentState(kStateName, false);
    mProgressRoot = PreloadLookUp(kProgressRootPath);
    if (mProgressRoot)
        mProgressRoot->AddListener(this);
}

PreloadProgressMeter::~PreloadProgressMeter()
{
    // Removal has to precede the wait below, or a new notice could still begin after the wait is
    // over.
    if (mProgressRoot)
        mProgressRoot->RemoveListener(this);
    // A notice the client's thread has begun (a progress item of an import
    // coming or going) ends while this part of the meter still exists.
    Object::WaitForNotificationsTo(this);
    mProgressRoot.reset();
}

void PreloadProgressMeter::ObjectValueChanged(Object* /*object*/)
{
    RunUpdate(false);
}

// The preload item is a child of this root and may come after the meter is built or go before it.
// The state's name stays the same; it is entered again with true, where the constructor passes
// false, because the item behind kItemPath may have changed.
void PreloadProgressMeter::ChildAdded(Object* parent, int /*index*/, int /*count*/)
{
    if (parent == mProgressRoot.get() && parent != nullptr)
        SetCurrentState(kStateName, true);
}

void PreloadProgressMeter::ChildRemoved(Object* parent, int /*index*/, int /*count*/)
{
    if (parent == mProgressRoot.get() && parent != nullptr)
        SetCurrentState(kStateName, true);
}

// PreloadProgressWatcher

std::atomic<int> PreloadProgressWatcher::sPreloadGoneFallbackMs{5000};

PreloadProgressWatcher::PreloadProgressWatcher(std::string name, int id, LEDKeeperBase* keeper)
    : M27350LEDGroupFor7Seg(std::move(name), id)
{
    AddVersionDisplayUnits(*this, keeper);
    mPanelModeIndex = AddCommonParameter(M27350Panel::kPanelModePath);
    AddState(kStateName);
    SetCurrentState(kStateName, false);
    mCurrentPerformance = PreloadLookUp(kCurrentPerformancePath);
    if (!mCurrentPerformance)
        return;
    mCurrentPerformance->AddListener(this);
    // A row id of 1 or more counts as a stored performance already in place, so no replacement is
    // awaited. Whichever sets start this timer, TimerCallback lets only set 13 end the mode.
    if (const ObjectRef performance = PreloadLookUp(kCurrentPerformanceObjectPath))
        if (performance->GetDatabaseRowId() >= 1)
            StartTimer(kStoredPerformanceDelayMs);
    if (id == kEndingSetId)
    {
        mProgressRoot = PreloadLookUp(PreloadProgressMeter::kProgressRootPath);
        if (mProgressRoot)
            mProgressRoot->AddListener(this);
        // The preload may be over, and the recall seen by no one, before
        // the mode was built: without a preload to follow the mode ends.
        if (!IsTimerRunning() && !PreloadLookUp(PreloadProgressMeter::kItemPath))
            StartFallback();
    }
}

PreloadProgressWatcher::~PreloadProgressWatcher()
{
    // A notice running elsewhere may start the timer again: it ends before
    // the timer stops for good.
    if (mProgressRoot)
        mProgressRoot->RemoveListener(this);
    if (mCurrentPerformance)
        mCurrentPerformance->RemoveListener(this);
    Object::WaitForNotificationsTo(this);
    StopTimer();
    mProgressRoot.reset();
    mCurrentPerformance.reset();
}

void PreloadProgressWatcher::UpdateLED()
{
    if (!GetCurrentStateEnable() || GetCurrentStateName() != kStateName)
        return;
    DrawProductVersion(*this);
}

// Lights the dot at the group's current brightness, so it matches the digits; a group without a
// dot unit is left alone.
void PreloadProgressWatcher::UpdateDot(int value)
{
    if (LEDUnit* dot = GetMember(GetDotIndex()))
        dot->SetCurrentBrightness(value > 0 ? GetCurrentBrightness() : 0, false);
}

// A replaced child of the current performance means the recall has happened. The timer stops
// first, so that a pending delay does not end the mode a second time.
void PreloadProgressWatcher::ChildChanged(Object* parent, int /*index*/, Object* /*oldChild*/)
{
    StopTimer();
    if (parent != nullptr && parent == mCurrentPerformance.get() && GetId() == kEndingSetId)
        EndMode();
}

// The flag tells ChildAdded that this timer may be cancelled. The delay is read here, so a later
// change to it counts from the next start.
void PreloadProgressWatcher::StartFallback()
{
    mFallbackArmed = true;
    StartTimer(sPreloadGoneFallbackMs.load());
}

void PreloadProgressWatcher::ChildAdded(Object* parent, int /*index*/, int /*count*/)
{
    // A preload under way: the mode follows it instead.
    if (parent != nullptr && parent == mProgressRoot.get() && mFallbackArmed &&
        PreloadLookUp(PreloadProgressMeter::kItemPath))
    {
        // The delay for a stored performance leaves the flag false, so a preload that appears does
        // not cancel it.
        mFallbackArmed = false;
        StopTimer();
    }
}

// A running timer will end the mode anyway and is not restarted. The lookup is needed because the
// child removed may be another progress item while the preload is still going on.
void PreloadProgressWatcher::ChildRemoved(Object* parent, int /*index*/, int /*count*/)
{
    if (parent == nullptr || parent != mProgressRoot.get() || IsTimerRunning())
        return;
    if (!PreloadLookUp(PreloadProgressMeter::kItemPath))
        StartFallback();
}

// Serves both the stored-performance delay and the fallback; in sets 7, 9 and 11 it just stops the
// timer.
void PreloadProgressWatcher::TimerCallback()
{
    StopTimerInternal(false);
    if (GetId() == kEndingSetId)
        EndMode();
}

void PreloadProgressWatcher::EndMode()
{
    // Only its own mode: one a client chose meanwhile stays, though this
    // set waits to be deleted until that mode's set is built.
    if (const ObjectRef mode = GetCommonParameter(mPanelModeIndex))
        if (mode->GetValue() == ParameterValue(PreloadProgressPanelEventHandler::kMode))
            mode->SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
}

// SwitchHandler_View_Date

bool SwitchHandler_View_Date::HandleEventSub(const TavuProtocolMessage::SwitchEvent& event)
{
    // Event types other than on and off leave the pointer null, and the displays keep their state.
    const char* state = nullptr;
    if (event.type() == TavuProtocolMessage::SwitchEvent::TYPE_ON)
        state = kViewDateState;
    else if (event.type() == TavuProtocolMessage::SwitchEvent::TYPE_OFF)
        state = PreloadProgressWatcher::kStateName;
    if (state == nullptr)
        return true;
    for (int id : kVersionDisplaySetIds)
        if (PanelEventManager* manager = PanelEventManager::GetInstance())
            if (EventHandlerBase* set = manager->GetEventHandler("", PanelEventManager::kCallbackQueued))
                set->SetLEDSetCurrentState(id, state);
    return true;
}

// PreloadProgressPanelEventHandler

PreloadProgressPanelEventHandler::PreloadProgressPanelEventHandler() : EventHandlerBase("")
{
    SetName(kName);
    Initialize();
}

void PreloadProgressPanelEventHandler::Initialize()
{
    AddHandler(29, new SwitchHandler_View_Date(29));
    static const char* const kWatcherNames[] = {"Preload Organ", "Preload EPiano", "Preload Piano",
                                                "Preload KeyLayer"};
    for (int i = 0; i < 4; ++i)
        AddLEDSet(kVersionDisplaySetIds[i],
                  new PreloadProgressWatcher(kWatcherNames[i], kVersionDisplaySetIds[i], this));
    // Bars 0 to 8 become set ids 14 to 22, the range for which the meter builds its units.
    for (int bar = 0; bar <= 8; ++bar)
        AddLEDSet(14 + bar,
                  new PreloadProgressMeter("Preload Matrix Control " + std::to_string(bar), 14 + bar, this));
    AddServiceModeLogoLed(*this);
}
} // namespace Quorvane::M27350
