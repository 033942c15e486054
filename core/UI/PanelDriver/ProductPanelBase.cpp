#include "UI/PanelDriver/ProductPanelBase.h"

#include <algorithm>
#include <utility>

#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/PanelObjectClient.h"

namespace Quorvane
{
namespace
{
int PanelAppIntegerValueOf(const ParameterValue& value)
{
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}
} // namespace

ProductPanelBase::ProductPanelBase()
{
    RefreshCurrentPerformance();
}

ProductPanelBase::~ProductPanelBase()
{
    // The manager must not deliver to a set of this application again.
    if (PanelEventManager* manager = PanelEventManager::GetInstanceWithoutCreating())
    {
        EventHandlerBase* current = manager->GetCurrentModeHandler();
        bool ours = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            ours = current == &mPlaceholder || (current != nullptr && current == mModeHandler.get());
            for (const auto& retired : mRetired)
                ours = ours || current == retired.get();
        }
        if (ours)
            manager->ReplacePanelEventHandler(nullptr);
    }
    StopModeSwitch();
    if (mModeParameter)
        mModeParameter->RemoveListener(this);
    if (mCurrentPerformance)
        mCurrentPerformance->RemoveListener(this);
    mModeParameter.reset();
    mModeHandler.reset();
    mRetired.clear();
    mCurrentPerformance.reset();
}

bool ProductPanelBase::SetSwitchDefinitions(PanelSwitchBase* table)
{
    if (PanelEventManager* manager = PanelEventManager::GetInstance())
        manager->RegisterSwitchIdDefinitions(table);
    return true;
}

bool ProductPanelBase::SetModeParameter(const std::string& path)
{
    RefreshObject(mModeParameter, path);
    // A path that does not resolve leaves the mode as it was.
    if (mModeParameter)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCurrentMode = PanelAppIntegerValueOf(mModeParameter->GetValue());
    }
    return true;
}

bool ProductPanelBase::SetPanelEventHandler(int mode, bool force)
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mode == mCurrentMode && !force)
            return true;
    }
    if (manager != nullptr)
        manager->ReplacePanelEventHandler(&mPlaceholder);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Called from one of its handlers, the old set is still running.
        if (mModeHandler)
            mRetired.push_back(std::move(mModeHandler));
        mCurrentMode = mode;
        ++mSwitchRequests;
    }
    StartTimer(kModeSwitchDelayMs);
    return true;
}

void ProductPanelBase::StopModeSwitch()
{
    // A notice already begun may still ask for a switch: it ends first.
    if (mModeParameter)
        mModeParameter->RemoveListener(this);
    if (mCurrentPerformance)
        mCurrentPerformance->RemoveListener(this);
    Object::WaitForNotificationsTo(this);
    StopTimer();
    std::lock_guard<std::mutex> wait(mSwitchMutex);
}

void ProductPanelBase::TimerCallback()
{
    std::lock_guard<std::mutex> switching(mSwitchMutex);
    StopTimer();
    PanelEventManager* manager = PanelEventManager::GetInstance();
    std::uint64_t allOff = 0;
    if (manager != nullptr)
    {
        manager->AllLedOff();
        allOff = PanelEventManager::GetLastAllLedOffOfThisThread();
    }
    int mode = -1;
    std::uint64_t performanceChanges = 0;
    std::uint64_t request = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mode = mCurrentMode;
        performanceChanges = mPerformanceChanges;
        request = mSwitchRequests;
    }
    EventHandlerBase* handler = nullptr;
    {
        const PanelObjectClient::ModeBuild build;
        handler = MakeHandler(mode);
    }
    // Returns once no delivery runs the placeholder or a retired set.
    if (manager != nullptr)
        manager->ReplacePanelEventHandler(handler);
    std::shared_ptr<EventHandlerBase> current(handler);
    std::shared_ptr<EventHandlerBase> previous;
    std::vector<std::shared_ptr<EventHandlerBase>> retired;
    bool replacedMeanwhile = false;
    bool relight = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        retired.swap(mRetired);
        previous = std::move(mModeHandler);
        mModeHandler = current;
        mSwitchesDone = request;
        mShownAfterAllOff = allOff;
        replacedMeanwhile = performanceChanges != mPerformanceChanges;
        // Only lamps a retired set lit after this switch's all-off remain.
        relight = std::exchange(mRelightAfterSwitch, false) && mRetiredLitAfter >= allOff;
        mRetiredLitAfter = 0;
    }
    // A rebinding still running on one of them keeps it until it ends.
    previous.reset();
    retired.clear();
    // The performance was replaced during the build, whose lookups may have
    // found the old one's objects; a replacement from now on rebinds this set.
    if (replacedMeanwhile && current)
        RebindHandlerSet(*current);
    if (relight)
        Relight(current.get());
    RecallHardAnalogValue();
}

void ProductPanelBase::ObjectValueChanged(Object* object)
{
    if (object != nullptr && object == mModeParameter.get())
        SetPanelEventHandler(PanelAppIntegerValueOf(object->GetValue()), false);
}

void ProductPanelBase::ChildChanged(Object* object, int /*index*/, Object* /*oldChild*/)
{
    if (object == nullptr || object != mCurrentPerformance.get())
        return;
    std::shared_ptr<EventHandlerBase> handler;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mPerformanceChanges;
        handler = mModeHandler;
    }
    // Resolved without the lock: a mode switch meanwhile neither waits for
    // the lookups nor deletes the set under them.
    if (handler)
    {
        const std::uint64_t lampCommands = PanelEventManager::GetLampMarkOfThisThread().lampCommands;
        RebindHandlerSet(*handler);
        const PanelEventManager::LampMark mark = PanelEventManager::GetLampMarkOfThisThread();
        // A set retired meanwhile that lit lamps again after the next mode's
        // all-off may have lit them over that mode's: once that is in place
        // the panel shows only its own. Lamps lit before the all-off are
        // dark already.
        std::shared_ptr<EventHandlerBase> shown;
        bool relight = false;
        if (mark.lampCommands != lampCommands)
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (handler != mModeHandler)
            {
                if (mSwitchRequests != mSwitchesDone)
                {
                    // The switch's own all-off may still come, or have come.
                    mRelightAfterSwitch = true;
                    mRetiredLitAfter = std::max(mRetiredLitAfter, mark.allOffsBefore);
                }
                else
                {
                    relight = mark.allOffsBefore >= mShownAfterAllOff;
                }
                shown = mModeHandler;
            }
        }
        // The last owner of a retired set deletes it here.
        handler.reset();
        if (relight)
            Relight(shown.get());
    }
    RecallHardAnalogValue();
    OnPerformanceChanged();
}

void ProductPanelBase::Relight(EventHandlerBase* shown)
{
    if (PanelEventManager* manager = PanelEventManager::GetInstance())
        manager->AllLedOff();
    if (shown != nullptr)
        shown->ResendLedStatus();
}

void ProductPanelBase::RebindHandlerSet(EventHandlerBase& handler)
{
    handler.ResetPanelParamConnection();
    handler.ResetLedParamConnection();
    handler.ResetMiniLcdParamConnection();
}

void ProductPanelBase::ObjectDeleted(Object* object)
{
    if (object == mModeParameter.get())
        mModeParameter.reset();
    if (object == mCurrentPerformance.get())
        mCurrentPerformance.reset();
}

void ProductPanelBase::RefreshCurrentPerformance()
{
    RefreshObject(mCurrentPerformance, "|Current Performance");
}

void ProductPanelBase::OnPerformanceChanged()
{
    RefreshCurrentPerformance();
}

void ProductPanelBase::RefreshObject(HandlerData::ObjectRef& reference, const std::string& path)
{
    if (reference)
        reference->RemoveListener(this);
    PanelObjectClient* client = PanelObjectClient::GetInstalled();
    reference = client != nullptr ? client->GetObjectInternal(path) : nullptr;
    if (reference)
        reference->AddListener(this);
}

int ProductPanelBase::GetCurrentMode() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCurrentMode;
}

EventHandlerBase* ProductPanelBase::GetModeHandler() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mModeHandler.get();
}
} // namespace Quorvane
