#include "UI/PanelDriver/PanelEventManager.h"

#include <algorithm>
#include <string>

#include "API/Client/QDMClient.h"
#include "Engine/Engine.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "UI/PanelDriver/PanelSwitchBase.h"

namespace Quorvane
{
namespace
{
// Deliveries running on this thread, per handler list, and driver
// notifications: a removal made from inside one does not wait for itself.
thread_local int tListDeliveryDepth[PanelEventManager::kNumCallbackTypes] = {0, 0};
thread_local int tDriverCallDepth = 0;
// What this thread last sent to the lamps (GetLampMarkOfThisThread).
thread_local PanelEventManager::LampMark tLampMark;
thread_local std::uint64_t tLastAllLedOff = 0;
std::atomic<std::uint64_t> sAllLedOffs{0};

// Read once the command has gone out: an all-off counted later was sent after it.
void CountLampCommand()
{
    ++tLampMark.lampCommands;
    tLampMark.allOffsBefore = sAllLedOffs.load(std::memory_order_acquire);
}

bool ResetsAutoPowerOff(TavuProtocolMessage::PanelEvent::PanelEventTypeCase type)
{
    using TavuProtocolMessage::PanelEvent;
    return type == PanelEvent::kKeyboardEvent || type == PanelEvent::kSwitchEvent ||
           type == PanelEvent::kEncoderEvent || type == PanelEvent::kAnalogValueEvent;
}
} // namespace

PanelEventManager::PanelEventManager() : Thread("Front Panel") {}

PanelEventManager::~PanelEventManager()
{
    PanelEventManager* self = this;
    _singletonInstance.compare_exchange_strong(self, nullptr);
    Stop();
    // Drivers that outlive the manager never reach it again.
    mClosing.store(true, std::memory_order_release);
    std::vector<PanelDriverBase*> drivers;
    {
        std::lock_guard<std::mutex> lock(mDriversMutex);
        drivers.swap(mDrivers);
    }
    for (PanelDriverBase* driver : drivers)
        driver->RemoveListener(this);
    while (mDriverCallsInFlight.load(std::memory_order_acquire) > tDriverCallDepth)
        Thread::yield();
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mQueue.clear();
    }
    mOwnedDrivers.clear();
}

void PanelEventManager::Start()
{
    if (IsThreadRunning() && !mStopping.load(std::memory_order_acquire))
        return;
    mStopping.store(false, std::memory_order_release);
    StartThread(kThreadPriority, SchedulingPolicy::OTHER);
}

void PanelEventManager::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mStopping.store(true, std::memory_order_release);
        mWakeUpSignalled = true;
    }
    mWakeUp.notify_all();
    StopThread(kStopTimeoutMs);
}

void PanelEventManager::RegisterDriver(PanelDriverBase* driver, bool owned)
{
    if (driver == nullptr)
        return;
    driver->AddListener(this);
    std::lock_guard<std::mutex> lock(mDriversMutex);
    if (std::find(mDrivers.begin(), mDrivers.end(), driver) == mDrivers.end())
        mDrivers.push_back(driver);
    const bool alreadyOwned = std::any_of(mOwnedDrivers.begin(), mOwnedDrivers.end(),
                                          [driver](const auto& entry) { return entry.get() == driver; });
    if (owned && !alreadyOwned)
        mOwnedDrivers.emplace_back(driver);
}

void PanelEventManager::UnregisterDriver(PanelDriverBase* driver)
{
    if (driver == nullptr)
        return;
    driver->RemoveListener(this);
    {
        std::lock_guard<std::mutex> lock(mDriversMutex);
        mDrivers.erase(std::remove(mDrivers.begin(), mDrivers.end(), driver), mDrivers.end());
        auto owned = std::find_if(mOwnedDrivers.begin(), mOwnedDrivers.end(),
                                  [driver](const auto& entry) { return entry.get() == driver; });
        if (owned != mOwnedDrivers.end())
        {
            (void)owned->release();
            mOwnedDrivers.erase(owned);
        }
    }
    while (mDriverCallsInFlight.load(std::memory_order_acquire) > tDriverCallDepth)
        Thread::yield();
}

void PanelEventManager::ReplacePanelEventHandler(EventHandlerBase* handler)
{
    EventHandlerBase* previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(mModeMutex);
        if (handler == mCurrentModeHandler)
            return;
        previous = mCurrentModeHandler;
        if (previous != nullptr)
            mHandlerLists[kCallbackQueued].Remove(previous);
        if (handler != nullptr)
            mHandlerLists[kCallbackQueued].Add(handler);
        mCurrentModeHandler = handler;
    }
    if (previous != nullptr)
        WaitForDeliveries(kCallbackQueued);
}

EventHandlerBase* PanelEventManager::GetCurrentModeHandler() const
{
    std::lock_guard<std::mutex> lock(mModeMutex);
    return mCurrentModeHandler;
}

EventHandlerBase* PanelEventManager::GetEventHandler(const char* /*name*/, CallbackType type) const
{
    // A walk that calls no handler: it only notes the last one listed.
    EventHandlerBase* last = nullptr;
    mHandlerLists[type].Notify([&last](EventHandlerBase* handler) { last = handler; });
    return last;
}

void PanelEventManager::AddEventHandler(EventHandlerBase* handler, CallbackType type)
{
    mHandlerLists[type].Add(handler);
}

void PanelEventManager::RemoveEventHandler(EventHandlerBase* handler, CallbackType type)
{
    if (handler == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(mModeMutex);
        if (type == kCallbackQueued && handler == mCurrentModeHandler)
            mCurrentModeHandler = nullptr;
        mHandlerLists[type].Remove(handler);
    }
    WaitForDeliveries(type);
}

void PanelEventManager::WaitForDeliveries(CallbackType type)
{
    // From inside a delivery of the list the caller is that delivery.
    if (tListDeliveryDepth[type] > 0)
        return;
    DeliveryCount& count = mDeliveries[type];
    std::unique_lock<std::mutex> lock(count.mutex);
    count.ended.wait(lock, [&count] { return count.running == 0; });
}

void PanelEventManager::RegisterSwitchIdDefinitions(PanelSwitchBase* definition)
{
    if (definition != nullptr)
        mSwitchStates.RegisterSwitchDefinition(definition);
}

void PanelEventManager::ResetLed()
{
    if (EventHandlerBase* handler = GetCurrentModeHandler())
        handler->ResendLedStatus();
}

bool PanelEventManager::MakePanelConnection()
{
    QDMClient* client = QDMClient::GetInstance();
    if (client == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(mConnectionMutex);
    if (client->IsConnected())
        return true;
    const int port = GetObjectServerPort();
    if (port > 0)
        return client->Connect(kPanelClientName, "127.0.0.1", port);
    if (mObjectServerRpcEndpoint.empty())
        return false;
    return client->Connect(kPanelClientName, mObjectServerRpcEndpoint, mObjectServerPublishEndpoint);
}

void PanelEventManager::SetObjectServerEndpoints(const std::string& rpcEndpoint,
                                                 const std::string& publishEndpoint)
{
    std::lock_guard<std::mutex> lock(mConnectionMutex);
    mObjectServerRpcEndpoint = rpcEndpoint;
    mObjectServerPublishEndpoint = publishEndpoint;
}

template <class F> void PanelEventManager::ForEachDriver(F&& function)
{
    // Drivers only queue commands, so holding the list for the calls is short
    // and keeps a driver from being unregistered under a call.
    std::lock_guard<std::mutex> lock(mDriversMutex);
    for (PanelDriverBase* driver : mDrivers)
        function(driver);
}

PanelEventManager::LampMark PanelEventManager::GetLampMarkOfThisThread()
{
    return tLampMark;
}

std::uint64_t PanelEventManager::GetLastAllLedOffOfThisThread()
{
    return tLastAllLedOff;
}

void PanelEventManager::SetLedState(int id, TavuProtocolMessage::LedState state, int brightness,
                                    TavuProtocolMessage::LedBlinkRate blinkRate)
{
    ForEachDriver([&](PanelDriverBase* driver) { driver->SetLedState(id, state, brightness, blinkRate); });
    CountLampCommand();
}

void PanelEventManager::AllLedOff()
{
    // Counted before it goes out: a lamp command that sees the new count
    // may have come after it.
    tLastAllLedOff = sAllLedOffs.fetch_add(1, std::memory_order_acq_rel) + 1;
    ForEachDriver([](PanelDriverBase* driver) { driver->AllLedOff(); });
}

void PanelEventManager::SetLedBarValue(int line, TavuProtocolMessage::LedBarType type, int value)
{
    ForEachDriver([&](PanelDriverBase* driver) { driver->SetLedBarValue(line, type, value); });
    CountLampCommand();
}

void PanelEventManager::SetLedBarBehavior(TavuProtocolMessage::LedBarType type)
{
    ForEachDriver([&](PanelDriverBase* driver) { driver->SetLedBarBehavior(type); });
}

void PanelEventManager::SetVolumeLedValue(int id, int value)
{
    ForEachDriver([&](PanelDriverBase* driver) { driver->SetVolumeLedValue(id, value); });
    CountLampCommand();
}

void PanelEventManager::SetCharacterDisplayText(int id, const char* text, int brightness)
{
    const std::string source(text != nullptr ? text : "");
    ForEachDriver(
        [&](PanelDriverBase* driver)
        {
            // Each driver its own copy, so none sees another's changes.
            const std::string copy(source);
            driver->SetCharacterDisplayText(id, copy.c_str(), brightness);
        });
}

void PanelEventManager::RequestSwitchStatus(int id)
{
    ForEachDriver([&](PanelDriverBase* driver) { driver->RequestSwitchStatus(id); });
}

void PanelEventManager::RequestAnalogValue(int channel)
{
    ForEachDriver([&](PanelDriverBase* driver) { driver->RequestAnalogValue(channel); });
}

void PanelEventManager::RequestAudioEventStatus(TavuProtocolMessage::AudioEvent::Type type)
{
    ForEachDriver([&](PanelDriverBase* driver) { driver->RequestAudioEventStatus(type); });
}

void PanelEventManager::CycleLed(int id, TavuProtocolMessage::CycleLedPattern pattern, int frequencyQ12)
{
    ForEachDriver([&](PanelDriverBase* driver) { driver->CycleLed(id, pattern, frequencyQ12); });
    CountLampCommand();
}

void PanelEventManager::DrawLcdDisplayString(int id, TavuProtocolMessage::DrawLcdForm form,
                                             TavuProtocolMessage::DrawLcdColor color,
                                             TavuProtocolMessage::DrawLcdFont font, int x, int y, int width,
                                             int height, const char* text)
{
    const std::string source(text != nullptr ? text : "");
    ForEachDriver(
        [&](PanelDriverBase* driver)
        {
            const std::string copy(source);
            driver->DrawLcdDisplayString(id, form, color, font, x, y, width, height, copy.c_str());
        });
}

void PanelEventManager::DrawLcdBoxFill(int id, TavuProtocolMessage::DrawLcdRound upperLeft,
                                       TavuProtocolMessage::DrawLcdRound upperRight,
                                       TavuProtocolMessage::DrawLcdRound lowerLeft,
                                       TavuProtocolMessage::DrawLcdRound lowerRight,
                                       TavuProtocolMessage::DrawLcdColor color, int x, int y, int width,
                                       int height)
{
    ForEachDriver(
        [&](PanelDriverBase* driver) {
            driver->DrawLcdBoxFill(id, upperLeft, upperRight, lowerLeft, lowerRight, color, x, y, width,
                                   height);
        });
}

void PanelEventManager::DrawLcdSetContrast(int id, int contrast)
{
    ForEachDriver([&](PanelDriverBase* driver) { driver->DrawLcdSetContrast(id, contrast); });
}

void PanelEventManager::HandlePanelDriverEvent(const TavuProtocolMessage::PanelEvent& event)
{
    mDriverCallsInFlight.fetch_add(1, std::memory_order_acq_rel);
    ++tDriverCallDepth;
    if (!mClosing.load(std::memory_order_acquire))
    {
        if (event.has_switch_event())
            mReportedSwitchStates.SetSwitchState(event.switch_event());
        DeliverToList(kCallbackImmediate, event);
        {
            std::lock_guard<std::mutex> lock(mQueueMutex);
            mQueue.push_back(event);
            mWakeUpSignalled = true;
        }
        mWakeUp.notify_one();
    }
    --tDriverCallDepth;
    mDriverCallsInFlight.fetch_sub(1, std::memory_order_acq_rel);
}

void PanelEventManager::DeliverToList(CallbackType type, const TavuProtocolMessage::PanelEvent& event)
{
    using TavuProtocolMessage::PanelEvent;
    const PanelEvent::PanelEventTypeCase kind = event.panel_event_type_case();
    if (kind == PanelEvent::PANEL_EVENT_TYPE_NOT_SET)
        return;
    if (kind == PanelEvent::kSwitchEvent)
    {
        int unset = -1;
        mFirstSwitchId.compare_exchange_strong(unset, event.switch_event().switch_id(),
                                               std::memory_order_acq_rel);
    }

    DeliveryCount& count = mDeliveries[type];
    {
        std::lock_guard<std::mutex> lock(count.mutex);
        ++count.running;
    }
    ++tListDeliveryDepth[type];
    // Every handler sees the event; what each answers is not used.
    mHandlerLists[type].Notify(
        [&event, kind](EventHandlerBase* handler)
        {
            switch (kind)
            {
            case PanelEvent::kKeyboardEvent:
                (void)handler->HandleKeyboard(event.keyboard_event());
                break;
            case PanelEvent::kSwitchEvent:
                (void)handler->HandleSwitch(event.switch_event());
                break;
            case PanelEvent::kEncoderEvent:
                (void)handler->HandleEncoder(event.encoder_event());
                break;
            case PanelEvent::kAnalogValueEvent:
                (void)handler->HandleAnalogValue(event.analog_value_event());
                break;
            case PanelEvent::kAudioEvent:
                (void)handler->HandleAudioEvent(event.audio_event());
                break;
            case PanelEvent::kSensorCalibrationEvent:
                (void)handler->HandleSensorCalibrationEvent(event.sensor_calibration_event());
                break;
            default:
                break;
            }
        });
    --tListDeliveryDepth[type];
    {
        std::lock_guard<std::mutex> lock(count.mutex);
        --count.running;
    }
    count.ended.notify_all();
}

void PanelEventManager::Run()
{
    auto stopping = [this] { return IsStopRequested() || mStopping.load(std::memory_order_acquire); };
    while (!stopping())
    {
        {
            std::unique_lock<std::mutex> lock(mQueueMutex);
            mWakeUp.wait_for(lock, std::chrono::milliseconds(kWaitTimeoutMs),
                             [this] { return mWakeUpSignalled; });
            mWakeUpSignalled = false;
            if (mQueue.empty())
                continue;
        }
        for (;;)
        {
            const TavuProtocolMessage::PanelEvent* front = nullptr;
            {
                std::lock_guard<std::mutex> lock(mQueueMutex);
                if (mQueue.empty() || stopping())
                    break;
                // Appends leave the front element in place; only this thread removes.
                front = &mQueue.front();
            }
            if (front->has_switch_event())
                mSwitchStates.SetSwitchState(front->switch_event());
            DeliverToList(kCallbackQueued, *front);
            if (ResetsAutoPowerOff(front->panel_event_type_case()))
                if (Engine* engine = Singleton<Engine, true>::GetInstanceWithoutCreating())
                    engine->GetAutoPowerOffTicker().Reset();
            {
                std::lock_guard<std::mutex> lock(mQueueMutex);
                mQueue.pop_front();
            }
            Thread::yield();
        }
    }
}

std::size_t PanelEventManager::GetNumberOfQueuedEvents() const
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return mQueue.size();
}
} // namespace Quorvane
