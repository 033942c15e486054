#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "UI/PanelDriver/PanelDriverBase.h"
#include "UI/PanelDriver/SwitchStateManager.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/ListenerList.h"
#include "Util/Singleton.h"
#include "Util/Thread.h"

namespace Quorvane
{
class EventHandlerBase;
class PanelSwitchBase;

// The hub between panel drivers and panel code. On the driver's thread an
// event updates the switch table, reaches the immediate handlers and is
// queued; the "Front Panel" thread hands the queued copy to the queued
// handlers, the current mode's handler set among them. Every command sent to
// the manager goes to every registered driver.
class PanelEventManager : public PanelCommandHandler,
                          public Thread,
                          public PanelDriverBase::Listener,
                          public DeletedAtShutdown,
                          public Singleton<PanelEventManager, true>
{
  public:
    enum CallbackType : int
    {
        // Called on the "Front Panel" thread from the queue.
        kCallbackQueued = 0,
        // Called at once on the thread of the driver that produced the event.
        kCallbackImmediate = 1,
    };
    static constexpr int kNumCallbackTypes = 2;
    static constexpr int kThreadPriority = 5;
    static constexpr int kWaitTimeoutMs = 1000;
    static constexpr int kStopTimeoutMs = 5000;
    static constexpr const char* kPanelClientName = "PanelDriver";

    ~PanelEventManager() override;

    void Start();
    // Queued events stay undelivered.
    void Stop();

    // Adds the manager as the driver's listener and the driver to the list;
    // an owned driver is deleted with the manager. A driver already listed
    // stays listed once.
    void RegisterDriver(PanelDriverBase* driver, bool owned);
    // For a driver that the manager does not own and that goes away first:
    // it is no longer notified, and no delivery from it is running on return.
    void UnregisterDriver(PanelDriverBase* driver);

    // Installs the current mode's handler set in the queued list in place of
    // the previous one; null leaves none. Off the "Front Panel" thread it
    // returns once no delivery runs the previous handler set any more, so
    // the caller may delete that set.
    void ReplacePanelEventHandler(EventHandlerBase* handler);
    EventHandlerBase* GetCurrentModeHandler() const;
    // The last handler set of the list, or null; the name is not used.
    EventHandlerBase* GetEventHandler(const char* name, CallbackType type) const;

    void AddEventHandler(EventHandlerBase* handler, CallbackType type);
    // Off the delivering thread it returns once no delivery of that list
    // runs the handler set any more.
    void RemoveEventHandler(EventHandlerBase* handler, CallbackType type);
    ListenerList<EventHandlerBase>& GetHandlerList(CallbackType type) { return mHandlerLists[type]; }

    // The manager takes the definition.
    void RegisterSwitchIdDefinitions(PanelSwitchBase* definition);
    // The switches as the queued handlers have seen them so far, so a handler
    // reads each switch as it stood when its own event came, however many
    // events arrived behind it.
    SwitchStateManager& GetSwitchStateManager() { return mSwitchStates; }
    // The switches as the drivers last reported them, queued events included.
    SwitchStateManager& GetReportedSwitchStates() { return mReportedSwitchStates; }
    // -1 until the first switch event reached a handler list.
    int GetFirstSwitchId() const { return mFirstSwitchId.load(std::memory_order_acquire); }

    void ResetLed();

    // The object server's RPC port, given by the start-up code once the
    // server listens; 0 until then.
    void SetObjectServerPort(int port) { mObjectServerPort.store(port, std::memory_order_release); }
    int GetObjectServerPort() const { return mObjectServerPort.load(std::memory_order_acquire); }
    // Endpoints of a server served only inside the process, used while no
    // port is known (the network server disabled).
    void SetObjectServerEndpoints(const std::string& rpcEndpoint, const std::string& publishEndpoint);
    // Connects the in-process API client as "PanelDriver" to the object
    // server on 127.0.0.1 unless it is connected already; true when it is
    // connected on return.
    bool MakePanelConnection();

    // What the calling thread last sent to the lamps: how many lamp commands
    // it sent so far, and how many all-lamps-off commands had been counted
    // once its last one had gone out. A lamp command counted after an
    // all-off may have reached the panel after it.
    struct LampMark
    {
        std::uint64_t lampCommands = 0;
        std::uint64_t allOffsBefore = 0;
    };
    static LampMark GetLampMarkOfThisThread();
    // The number of the calling thread's last all-lamps-off command, counted
    // over all threads from 1 (0 before its first).
    static std::uint64_t GetLastAllLedOffOfThisThread();

    // The thirteen commands, each passed on to every driver in registration order.
    void SetLedState(int id, TavuProtocolMessage::LedState state, int brightness,
                     TavuProtocolMessage::LedBlinkRate blinkRate) override;
    void AllLedOff() override;
    void SetLedBarValue(int line, TavuProtocolMessage::LedBarType type, int value) override;
    void SetLedBarBehavior(TavuProtocolMessage::LedBarType type) override;
    void SetVolumeLedValue(int id, int value) override;
    void SetCharacterDisplayText(int id, const char* text, int brightness) override;
    void RequestSwitchStatus(int id) override;
    void RequestAnalogValue(int channel) override;
    void RequestAudioEventStatus(TavuProtocolMessage::AudioEvent::Type type) override;
    void CycleLed(int id, TavuProtocolMessage::CycleLedPattern pattern, int frequencyQ12) override;
    void DrawLcdDisplayString(int id, TavuProtocolMessage::DrawLcdForm form,
                              TavuProtocolMessage::DrawLcdColor color, TavuProtocolMessage::DrawLcdFont font,
                              int x, int y, int width, int height, const char* text) override;
    void DrawLcdBoxFill(int id, TavuProtocolMessage::DrawLcdRound upperLeft,
                        TavuProtocolMessage::DrawLcdRound upperRight,
                        TavuProtocolMessage::DrawLcdRound lowerLeft,
                        TavuProtocolMessage::DrawLcdRound lowerRight, TavuProtocolMessage::DrawLcdColor color,
                        int x, int y, int width, int height) override;
    void DrawLcdSetContrast(int id, int contrast) override;
    virtual void SetCustomCharacter(int /*id*/, int /*index*/, int /*pattern*/) {}

    void HandlePanelDriverEvent(const TavuProtocolMessage::PanelEvent& event) override;

    std::size_t GetNumberOfQueuedEvents() const;

  protected:
    void Run() override;

  private:
    friend class Singleton<PanelEventManager, true>;
    PanelEventManager();

    // Deliveries of one handler list in progress, so a handler set taken out
    // of the list from another thread is known to be idle afterwards.
    struct DeliveryCount
    {
        std::mutex mutex;
        std::condition_variable ended;
        int running = 0;
    };

    void DeliverToList(CallbackType type, const TavuProtocolMessage::PanelEvent& event);
    void WaitForDeliveries(CallbackType type);
    template <class F> void ForEachDriver(F&& function);

    std::mutex mDriversMutex;
    std::vector<PanelDriverBase*> mDrivers;
    std::vector<std::unique_ptr<PanelDriverBase>> mOwnedDrivers;

    mutable ListenerList<EventHandlerBase> mHandlerLists[kNumCallbackTypes];
    DeliveryCount mDeliveries[kNumCallbackTypes];
    mutable std::mutex mModeMutex;
    EventHandlerBase* mCurrentModeHandler = nullptr;

    SwitchStateManager mSwitchStates;
    SwitchStateManager mReportedSwitchStates;

    mutable std::mutex mQueueMutex;
    std::condition_variable mWakeUp;
    bool mWakeUpSignalled = false;
    std::deque<TavuProtocolMessage::PanelEvent> mQueue;
    std::atomic<bool> mStopping{false};

    std::atomic<int> mFirstSwitchId{-1};
    std::atomic<int> mObjectServerPort{0};
    // One connection attempt at a time.
    std::mutex mConnectionMutex;
    // Guarded by mConnectionMutex.
    std::string mObjectServerRpcEndpoint;
    std::string mObjectServerPublishEndpoint;
    // Driver notifications running now; the destructor waits for them.
    std::atomic<int> mDriverCallsInFlight{0};
    std::atomic<bool> mClosing{false};
};
} // namespace Quorvane
