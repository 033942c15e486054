#include "AutoImportMode.h"

#include "M27350Panel.h"
#include "Parameter/ParameterValue.h"
#include "PreloadProgressMode.h"
#include "UI/PanelDriver/LEDKeeperBase.h"
#include "UI/PanelDriver/PanelObjectClient.h"

namespace Quorvane::M27350
{
namespace
{
HandlerData::ObjectRef AutoImportLookUp(const char* path)
{
    return PanelObjectClient::GetInstalled()->GetObjectInternal(path);
}
} // namespace

// AutoImportMeter

AutoImportMeter::AutoImportMeter(std::string name, int id, LEDKeeperBase* keeper)
    : M27350LEDGroupForMatrixControl(std::move(name), id)
{
    if (id >= 14 && id <= 21)
    {
        const int row = id - 14;
        for (int k = 1; k <= 9; ++k)
        {
            const int number = 233 + row - 8 * k;
            AddGroupUnit(*this, keeper, number, new LEDUnit(std::to_string(k), number));
        }
    }
    AddMainParameter(kStateName, kItemPath);
    SetCurrentState(kStateName, false);
    mProgressRoot = AutoImportLookUp(PreloadProgressMeter::kProgressRootPath);
    if (mProgressRoot)
    {
        mItemConnected = static_cast<bool>(GetMainParameter());
        mProgressRoot->AddListener(this);
    }
}

AutoImportMeter::~AutoImportMeter()
{
    if (mProgressRoot)
        mProgressRoot->RemoveListener(this);
    // A notice the client's thread has begun (an import's progress item
    // coming or going) ends while this part of the meter still exists.
    Object::WaitForNotificationsTo(this);
    mProgressRoot.reset();
}

void AutoImportMeter::ObjectValueChanged(Object* /*object*/)
{
    RunUpdate(false);
}

void AutoImportMeter::Reconnect()
{
    SetCurrentState(kStateName, true);
    mItemConnected = static_cast<bool>(GetMainParameter());
}

void AutoImportMeter::ChildAdded(Object* parent, int /*index*/, int /*count*/)
{
    if (parent != nullptr && parent == mProgressRoot.get() && !mItemConnected)
        Reconnect();
}

void AutoImportMeter::ChildRemoved(Object* parent, int /*index*/, int /*count*/)
{
    if (parent != nullptr && parent == mProgressRoot.get())
        Reconnect();
}

// AutoImportWatcher

AutoImportWatcher::AutoImportWatcher(std::string name, int id, LEDKeeperBase* keeper)
    : M27350LEDGroupFor7Seg(std::move(name), id)
{
    AddVersionDisplayUnits(*this, keeper);
    mPanelModeIndex = AddCommonParameter(M27350Panel::kPanelModePath);
    AddState(kStateName);
    SetCurrentState(kStateName, false);
    mProgressRoot = AutoImportLookUp(PreloadProgressMeter::kProgressRootPath);
    if (!mProgressRoot)
        return;
    HoldItem();
    mProgressRoot->AddListener(this);
    if (!mItem)
    {
        CheckImportOver(mProgressRoot.get());
        StartTimer(PreloadProgressWatcher::sPreloadGoneFallbackMs.load());
    }
}

AutoImportWatcher::~AutoImportWatcher()
{
    {
        std::lock_guard<std::mutex> lock(mItemMutex);
        mGoing = true;
    }
    if (mProgressRoot)
        mProgressRoot->RemoveListener(this);
    // A notice running elsewhere may have taken the item, or start the timer
    // again: it ends first.
    Object::WaitForNotificationsTo(this);
    if (const ObjectRef item = Item())
        item->RemoveListener(this);
    Object::WaitForNotificationsTo(this);
    StopTimer();
    ObjectRef item;
    {
        std::lock_guard<std::mutex> lock(mItemMutex);
        item = std::move(mItem);
    }
    item.reset();
    mProgressRoot.reset();
}

HandlerData::ObjectRef AutoImportWatcher::Item() const
{
    std::lock_guard<std::mutex> lock(mItemMutex);
    return mItem;
}

void AutoImportWatcher::HoldItem()
{
    ObjectRef item = AutoImportLookUp(AutoImportMeter::kItemPath);
    if (!item)
        return;
    {
        std::lock_guard<std::mutex> lock(mItemMutex);
        if (mGoing || mItem)
            return;
        mItem = item;
        mItemListed = true;
    }
    item->AddListener(this);
}

void AutoImportWatcher::UpdateLED()
{
    if (!GetCurrentStateEnable() || GetCurrentStateName() != kStateName)
        return;
    DrawProductVersion(*this);
}

void AutoImportWatcher::UpdateDot(int value)
{
    if (LEDUnit* dot = GetMember(GetDotIndex()))
        dot->SetCurrentBrightness(value > 0 ? GetCurrentBrightness() : 0, false);
}

void AutoImportWatcher::ChildAdded(Object* parent, int /*index*/, int /*count*/)
{
    if (parent == nullptr || parent != mProgressRoot.get())
        return;
    const bool listed = parent->GetIndexOfChildObject(AutoImportMeter::kItemName) >= 0;
    {
        std::lock_guard<std::mutex> lock(mItemMutex);
        mItemListed = listed;
    }
    HoldItem();
    if (Item())
        StopTimerInternal(false);
    else
        CheckImportOver(parent);
}

void AutoImportWatcher::ChildRemoved(Object* parent, int /*index*/, int /*count*/)
{
    // An item that came and went before it could be held is never seen
    // deleted: its leaving the progress root ends the import as well.
    if (parent == nullptr || parent != mProgressRoot.get() || Item())
        return;
    const bool listed = parent->GetIndexOfChildObject(AutoImportMeter::kItemName) >= 0;
    bool gone = false;
    {
        std::lock_guard<std::mutex> lock(mItemMutex);
        gone = mItemListed && !listed;
        mItemListed = listed;
    }
    if (gone)
        EndMode();
    CheckImportOver(parent);
}

void AutoImportWatcher::CheckImportOver(Object* root)
{
    // The preload follows the import: once it runs, no import is pending.
    if (root != nullptr && !Item() && root->GetIndexOfChildObject(AutoImportMeter::kItemName) < 0 &&
        root->GetIndexOfChildObject(kPreloadItemName) >= 0)
        EndMode();
}

void AutoImportWatcher::TimerCallback()
{
    StopTimerInternal(false);
    if (!Item())
        EndMode();
}

void AutoImportWatcher::ObjectDeleted(Object* object)
{
    M27350LEDGroupFor7Seg::ObjectDeleted(object);
    ObjectRef item;
    {
        std::lock_guard<std::mutex> lock(mItemMutex);
        if (object == nullptr || object != mItem.get())
            return;
        item = std::move(mItem);
    }
    item->RemoveListener(this);
    item.reset();
    EndMode();
}

void AutoImportWatcher::EndMode()
{
    // Only its own mode, as the preload's watcher does.
    if (const ObjectRef mode = GetCommonParameter(mPanelModeIndex))
        if (mode->GetValue() == ParameterValue(AutoImportPanelEventHandler::kMode))
            mode->SetValue(ParameterValue(AutoImportPanelEventHandler::kPreloadProgressMode),
                           Object::ChangeTypeInternal, false);
}

// AutoImportPanelEventHandler

AutoImportPanelEventHandler::AutoImportPanelEventHandler() : EventHandlerBase("")
{
    SetName(kName);
    Initialize();
}

void AutoImportPanelEventHandler::Initialize()
{
    static const char* const kWatcherNames[] = {"Auto Import Organ", "Auto Import EPiano",
                                                "Auto Import Piano", "Auto Import KeyLayer"};
    for (int i = 0; i < 4; ++i)
        AddLEDSet(kVersionDisplaySetIds[i],
                  new AutoImportWatcher(kWatcherNames[i], kVersionDisplaySetIds[i], this));
    for (int row = 0; row <= 7; ++row)
        AddLEDSet(14 + row,
                  new AutoImportMeter("Auto Import Matrix Control " + std::to_string(row), 14 + row, this));
    AddServiceModeLogoLed(*this);
}
} // namespace Quorvane::M27350
