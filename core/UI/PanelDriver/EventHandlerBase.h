#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UI/PanelDriver/Event/AnalogValueEvent.pb.h"
#include "UI/PanelDriver/Event/EncoderEvent.pb.h"
#include "UI/PanelDriver/Event/KeyboardEvent.pb.h"
#include "UI/PanelDriver/Event/SwitchEvent.pb.h"
#include "UI/PanelDriver/HandlerData.h"
#include "UI/PanelDriver/LEDKeeperBase.h"
#include "UI/PanelDriver/MiniLCDKeeperBase.h"

namespace TavuProtocolMessage
{
class AudioEvent;
class SensorCalibrationEvent;
} // namespace TavuProtocolMessage

namespace Quorvane
{
// One panel mode's handler set: its keyboard, switch, encoder and analog
// handlers by hardware id, and the LEDs it shows. The registries are filled
// while the set is built and stay unchanged once it is handed to the panel
// event manager, so dispatch takes no lock. Every edit is a user change
// written without waiting.
class EventHandlerBase : public LEDKeeperBase, public MiniLCDKeeperBase
{
  public:
    using ObjectRef = HandlerData::ObjectRef;

    template <class Event> class AbstractHandler : public HandlerData
    {
      public:
        explicit AbstractHandler(int id) : HandlerData(id) {}
        virtual bool HandleEvent(const Event& event) = 0;
    };

    class SwitchHandlerBase : public AbstractHandler<TavuProtocolMessage::SwitchEvent>
    {
      public:
        using AbstractHandler::AbstractHandler;

        bool HandleEvent(const TavuProtocolMessage::SwitchEvent& event) override;
        virtual bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) = 0;

        // Steps the integer value; with wrap past one end to the other,
        // without it clamped. Written also when unchanged.
        bool EditParameterSub(const ObjectRef& object, int step, bool wrap);
        // Only on the edge onRelease selects: the release when true, else the press.
        bool Increment(const TavuProtocolMessage::SwitchEvent& event, const ObjectRef& object, bool wrap,
                       bool onRelease);
        bool Decrement(const TavuProtocolMessage::SwitchEvent& event, const ObjectRef& object, bool wrap,
                       bool onRelease);
        bool DefaultEdit(const TavuProtocolMessage::SwitchEvent& event, const ObjectRef& object,
                         bool onRelease);
        // A press steps every object of the current state up, wrapping.
        bool DefaultEdit(const TavuProtocolMessage::SwitchEvent& event);
    };

    class EncoderHandlerBase : public AbstractHandler<TavuProtocolMessage::EncoderEvent>
    {
      public:
        enum EncoderCurve : int
        {
            kCurveLinear = 0,
            kCurveSquare = 1,
            kCurveExponential = 2,
            kCurveScaled = 3,
        };

        using AbstractHandler::AbstractHandler;

        bool HandleEvent(const TavuProtocolMessage::EncoderEvent& event) override;
        bool DefaultEdit(const TavuProtocolMessage::EncoderEvent& event, const ObjectRef& object);
        // The control position the clicks lead to.
        float CurvedValue(EncoderCurve curve, const TavuProtocolMessage::EncoderEvent& event,
                          const ObjectRef& object, bool wrap);
        // The integer value the clicks lead to from value (or from the object's value).
        int AddClicks(EncoderCurve curve, const TavuProtocolMessage::EncoderEvent& event, int value,
                      const ObjectRef& object, bool wrap);
        int AddClicks(EncoderCurve curve, const TavuProtocolMessage::EncoderEvent& event,
                      const ObjectRef& object, bool wrap);
    };

    class AnalogValueHandlerBase : public AbstractHandler<TavuProtocolMessage::AnalogValueEvent>
    {
      public:
        static constexpr float kFullScale = 1023.0f;

        using AbstractHandler::AbstractHandler;

        bool HandleEvent(const TavuProtocolMessage::AnalogValueEvent& event) override;
        bool DefaultEdit(const TavuProtocolMessage::AnalogValueEvent& event, const ObjectRef& object);
    };

    class KeyboardHandlerBase : public AbstractHandler<TavuProtocolMessage::KeyboardEvent>
    {
      public:
        using AbstractHandler::AbstractHandler;

        bool HandleEvent(const TavuProtocolMessage::KeyboardEvent& event) override;
        bool DefaultEdit(const TavuProtocolMessage::KeyboardEvent& event, const ObjectRef& object);
    };

    // Which registry took a handler.
    enum class HandlerKind : int
    {
        kKeyboard = 0,
        kSwitch = 1,
        kEncoder = 2,
        kAnalogValue = 3,
    };
    struct HandlerEntry
    {
        HandlerKind kind;
        int id;
        bool operator==(const HandlerEntry& other) const = default;
    };

    explicit EventHandlerBase(std::string name);
    ~EventHandlerBase() override;

    virtual bool HandleKeyboard(const TavuProtocolMessage::KeyboardEvent& event);
    virtual bool HandleSwitch(const TavuProtocolMessage::SwitchEvent& event);
    virtual bool HandleEncoder(const TavuProtocolMessage::EncoderEvent& event);
    virtual bool HandleAnalogValue(const TavuProtocolMessage::AnalogValueEvent& event);
    virtual bool HandleAudioEvent(const TavuProtocolMessage::AudioEvent& event);
    virtual bool HandleSensorCalibrationEvent(const TavuProtocolMessage::SensorCalibrationEvent& event);

    // Registers and takes the handler only when id is its own id; otherwise
    // the caller keeps it. A second handler for a registered id is deleted.
    void AddHandler(int id, AbstractHandler<TavuProtocolMessage::KeyboardEvent>* handler);
    void AddHandler(int id, AbstractHandler<TavuProtocolMessage::SwitchEvent>* handler);
    void AddHandler(int id, AbstractHandler<TavuProtocolMessage::EncoderEvent>* handler);
    void AddHandler(int id, AbstractHandler<TavuProtocolMessage::AnalogValueEvent>* handler);

    AbstractHandler<TavuProtocolMessage::KeyboardEvent>* GetKeyboardEventHandler(int id) const;
    AbstractHandler<TavuProtocolMessage::SwitchEvent>* GetSwitchEventHandler(int id) const;
    AbstractHandler<TavuProtocolMessage::AnalogValueEvent>* GetAnalogValueEventHandler(int id) const;
    // The handlers taken, in the order they were added.
    const std::vector<HandlerEntry>& GetHandlerOrder() const { return mHandlerOrder; }

    // False when no handler is registered for the id.
    bool SetCurrentSwitchState(int id, const std::string& state);
    bool SetCurrentEncoderState(int id, const std::string& state);
    bool SetCurrentAnalogState(int id, const std::string& state);

    // Every handler resolves its paths again.
    bool ResetPanelParamConnection();

    const std::string& GetName() const { return mName; }
    void SetName(std::string name) { mName = std::move(name); }
    const TavuProtocolMessage::KeyboardEvent& GetLastKeyboardEvent() const { return mLastKeyboardEvent; }

  private:
    template <class Event> using Registry = std::map<int, std::unique_ptr<AbstractHandler<Event>>>;

    // True when the registry took the handler.
    template <class Event>
    static bool Register(Registry<Event>& registry, int id, AbstractHandler<Event>* handler);
    template <class Event> static bool Dispatch(Registry<Event>& registry, int key, const Event& event);
    template <class Event> static bool SetState(Registry<Event>& registry, int id, const std::string& state);

    std::string mName;
    Registry<TavuProtocolMessage::KeyboardEvent> mKeyboardHandlers;
    Registry<TavuProtocolMessage::SwitchEvent> mSwitchHandlers;
    Registry<TavuProtocolMessage::EncoderEvent> mEncoderHandlers;
    Registry<TavuProtocolMessage::AnalogValueEvent> mAnalogValueHandlers;
    std::vector<HandlerEntry> mHandlerOrder;
    TavuProtocolMessage::KeyboardEvent mLastKeyboardEvent;
};
} // namespace Quorvane
