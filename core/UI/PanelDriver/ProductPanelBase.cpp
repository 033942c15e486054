#include "UI/PanelDriver/ProductPanelBase.h"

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
    if (manager != nullptr)
        manager->AllLedOff();
    EventHandlerBase* handler = nullptr;
    {
        const PanelObjectClient::ModeBuild build;
        handler = MakeHandler(GetCurrentMode());
    }
    // Returns once no delivery runs the placeholder or a retired set.
    if (manager != nullptr)
        manager->ReplacePanelEventHandler(handler);
    std::unique_ptr<EventHandlerBase> previous;
    std::vector<std::unique_ptr<EventHandlerBase>> retired;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        retired.swap(mRetired);
        previous = std::move(mModeHandler);
        mModeHandler.reset(handler);
    }
    previous.reset();
    retired.clear();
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
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mModeHandler)
        {
            mModeHandler->ResetPanelParamConnection();
            mModeHandler->ResetLedParamConnection();
            mModeHandler->ResetMiniLcdParamConnection();
        }
    }
    RecallHardAnalogValue();
    OnPerformanceChanged();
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
