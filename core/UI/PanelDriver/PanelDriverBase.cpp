#include "UI/PanelDriver/PanelDriverBase.h"

#include "UI/PanelDriver/Event/PanelEvent.pb.h"

namespace Quorvane
{
// One copy per kind of event, each with its alternative set for good, so
// copying an event of that kind fills fields in place and allocates nothing.
struct PanelDriverBase::EventCopies
{
    TavuProtocolMessage::PanelEvent copies[TavuProtocolMessage::PanelEvent::kSensorCalibrationEvent + 1];

    EventCopies()
    {
        // Reflection builds its tables on first use: here, not in a pass.
        (void)TavuProtocolMessage::PanelEvent::GetReflection();
        copies[TavuProtocolMessage::PanelEvent::kKeyboardEvent].mutable_keyboard_event();
        copies[TavuProtocolMessage::PanelEvent::kSwitchEvent].mutable_switch_event();
        copies[TavuProtocolMessage::PanelEvent::kEncoderEvent].mutable_encoder_event();
        copies[TavuProtocolMessage::PanelEvent::kAnalogValueEvent].mutable_analog_value_event();
        copies[TavuProtocolMessage::PanelEvent::kAudioEvent].mutable_audio_event();
        auto* calibration = copies[TavuProtocolMessage::PanelEvent::kSensorCalibrationEvent]
                                .mutable_sensor_calibration_event();
        calibration->set_parameter(std::string(64, '\0'));
        calibration->clear_parameter();
    }

    // The kept copy of the event's kind filled from it, or null when the
    // event has no alternative or carries unknown fields.
    TavuProtocolMessage::PanelEvent* Fill(const TavuProtocolMessage::PanelEvent& event)
    {
        using TavuProtocolMessage::PanelEvent;
        TavuProtocolMessage::PanelEvent& copy = copies[event.panel_event_type_case()];
        switch (event.panel_event_type_case())
        {
        case PanelEvent::kKeyboardEvent:
            copy.mutable_keyboard_event()->CopyFrom(event.keyboard_event());
            break;
        case PanelEvent::kSwitchEvent:
            copy.mutable_switch_event()->CopyFrom(event.switch_event());
            break;
        case PanelEvent::kEncoderEvent:
            copy.mutable_encoder_event()->CopyFrom(event.encoder_event());
            break;
        case PanelEvent::kAnalogValueEvent:
            copy.mutable_analog_value_event()->CopyFrom(event.analog_value_event());
            break;
        case PanelEvent::kAudioEvent:
            copy.mutable_audio_event()->CopyFrom(event.audio_event());
            break;
        case PanelEvent::kSensorCalibrationEvent:
            copy.mutable_sensor_calibration_event()->CopyFrom(event.sensor_calibration_event());
            break;
        default:
            return nullptr;
        }
        return &copy;
    }
};

PanelDriverBase::PanelDriverBase() : mEventCopies(std::make_unique<EventCopies>()) {}

PanelDriverBase::~PanelDriverBase() = default;

void PanelDriverBase::NotifyEvent(const TavuProtocolMessage::PanelEvent& event)
{
    // One copy for all listeners, so none sees the producer change it. The
    // kept copies serve one notification at a time; one nested in it, or
    // from a second thread meanwhile, copies onto the heap instead.
    const bool unknownFields = !event.GetReflection()->GetUnknownFields(event).empty();
    if (!unknownFields && !mEventCopiesBusy.test_and_set(std::memory_order_acquire))
    {
        if (const TavuProtocolMessage::PanelEvent* copy = mEventCopies->Fill(event))
        {
            mListeners.Notify([copy](Listener* listener) { listener->HandlePanelDriverEvent(*copy); });
            mEventCopiesBusy.clear(std::memory_order_release);
            return;
        }
        mEventCopiesBusy.clear(std::memory_order_release);
    }
    const TavuProtocolMessage::PanelEvent copy(event);
    mListeners.Notify([&copy](Listener* listener) { listener->HandlePanelDriverEvent(copy); });
}
} // namespace Quorvane
