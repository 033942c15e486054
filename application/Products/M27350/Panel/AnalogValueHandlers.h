#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "M27350ExternalMidiMessageSender.h"
#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane::M27350
{
// Raw 0..1023 with a detent of the given width round 512: the detent reads
// exactly 512, each side stretched to fill its half (1023 gives 1024).
int ConvertEventValueForCenterDeadZone(int value, int width);
// The width of every knob's and touch bar's centre detent.
constexpr int kDeadZoneWidth = 84;

// The touch-amount knob: its detent gives the same value over its width.
class AnalogValueHandler_CenterZero : public EventHandlerBase::AnalogValueHandlerBase
{
  public:
    AnalogValueHandler_CenterZero(int id, std::string path);

    static int ConvertEventValueForCenterDeadZone(int value, int width)
    {
        return M27350::ConvertEventValueForCenterDeadZone(value, width);
    }
    // True also when there is nothing to edit.
    bool HandleEvent(const TavuProtocolMessage::AnalogValueEvent& event) override;
};

// The valve-drive depth knob and the effect, delay and reverb knobs. While
// its on/off switch is held a section knob is in "Control" and edits the
// section's control; moving it then keeps the switch from toggling.
class AnalogValueHandler_Effects_Knob : public EventHandlerBase::AnalogValueHandlerBase
{
  public:
    static constexpr const char* kControlState = "Control";

    explicit AnalogValueHandler_Effects_Knob(int id);

    bool HandleEvent(const TavuProtocolMessage::AnalogValueEvent& event) override;
};

// A section level slider.
class AnalogValueHandler_SectionLevel : public EventHandlerBase::AnalogValueHandlerBase
{
  public:
    explicit AnalogValueHandler_SectionLevel(int id);

    bool HandleEvent(const TavuProtocolMessage::AnalogValueEvent& event) override;
};

// A touch bar (analog 13 to 21, bar 1 to 9): shapes the touch by the matrix
// view, writes its "Matrix Bar" parameter and echoes the touch as a control
// change when it differs from the last one sent.
class AnalogValueHandler_TouchSense : public EventHandlerBase::AnalogValueHandlerBase,
                                      public ExternalMidiMessageSenderForClient,
                                      public Object::Listener
{
  public:
    static constexpr int kFirstId = 13;
    static constexpr int kLastId = 21;
    static constexpr const char* kViewTypePath = "|M27350|Matrix Control|Matrix View Type";
    static constexpr const char* kAssignableType1Path = "|M27350|Key/Layer|Assignable Type 1";
    static constexpr const char* kAssignableType2Path = "|M27350|Key/Layer|Assignable Type 2";

    // Matrix view types.
    static constexpr int kLastDrawbarView = 3;
    static constexpr int kCompactMtbOnView = 4;
    static constexpr int kCompactMtbOffView = 5;
    static constexpr int kKeyLayerView = 6;
    static constexpr int kEqView = 7;

    explicit AnalogValueHandler_TouchSense(int id);
    ~AnalogValueHandler_TouchSense() override;

    static int ConvertEventValueForCenterDeadZone(int value, int width)
    {
        return M27350::ConvertEventValueForCenterDeadZone(value, width);
    }
    bool HandleEvent(const TavuProtocolMessage::AnalogValueEvent& event) override;
    // The bar as a switch: touched in its lower half on, else off.
    bool OnOffHandleEvent(const TavuProtocolMessage::AnalogValueEvent& event);
    // A change made elsewhere becomes the last sent value, so the next
    // touch on the same value is not echoed again.
    void ObjectValueChanged(Object* object) override;

    int GetLastSentTouchValue() const { return mLastSentTouchValue.load(std::memory_order_relaxed); }

  private:
    // Sends the touch value unless it was the last one sent.
    void EchoTouchValue(int value);

    int32_t mViewTypeIndex;
    int32_t mAssignableType1Index;
    int32_t mAssignableType2Index;
    // Written on "Front Panel" by the touches and on "Client" by the
    // notifications.
    std::atomic<int32_t> mLastSentTouchValue{0};
    // The objects listened to, as resolved when the handler was built.
    HandlerData::ObjectRef mListened[4];
};

// The playing mode's analog handlers, each group in its place of the
// mode's build order.
void AddSectionLevelSliders(EventHandlerBase& set); // 5 to 8
void AddTouchBars(EventHandlerBase& set);           // 13 to 21
void AddOutputKnobs(EventHandlerBase& set);         // 3, then 4
void AddEffectKnobs(EventHandlerBase& set);         // 9 to 11
// All four groups, in that order.
void AddPlayingModeAnalogHandlers(EventHandlerBase& set);
} // namespace Quorvane::M27350
