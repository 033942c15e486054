#pragma once

#include <atomic>

#include "MIDI/MidiDevice.h"
#include "Object/ObjectGroup.h"
#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "ProductBase/SectionElements/AnalogControllerBase.h"
#include "ServerObject/Components/Controllers/M27350Keyboard.pb.h"
#include "Storage/StorableServerObject.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "application/Products/M27350/Panel/M27350ExternalMidiMessageSender.h"

namespace TavuProtocolMessage
{
class AnalogValueEvent;
class AudioEvent;
class KeyboardEvent;
class PanelEvent;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class Performance;

namespace M27350
{
// "Keyboard": the keybed, pedals and bend lever as the MIDI input "Keyboard"
// of the engine's "Internal MIDI" group, and the keyboard settings (split,
// lower part, lower MIDI channel, organ trigger) with the pedal and lever
// calibrations.
//
// Key, analog and jack events arrive on the panel driver's thread, as a
// handler set on the panel event manager's immediate list; the settings
// they read are atomics, and no path is looked up there.
class Keyboard : public StorableServerObject<TavuProtocolMessage::M27350::Keyboard, ServerObject, false>,
                 public MidiInputDevice,
                 private Object::Listener,
                 private EventHandlerBase
{
  public:
    using Message = TavuProtocolMessage::M27350::Keyboard;

    enum OrganTrigger : int
    {
        OrganTriggerLo = 0,
        OrganTriggerHi = 1,
    };
    enum ControlPedalTarget : int
    {
        ControlPedalTargetAuto = 0,
        ControlPedalTargetExpression = 1,
    };

    static constexpr int kNumLowerParts = 4;
    static constexpr int kDemoSongPanelMode = 20;
    static constexpr int kDamperChannel = 0;
    static constexpr int kControlPedalChannel = 1;
    static constexpr int kRotorSpeedChannel = 2;
    static constexpr int kBendLeverChannel = 12;
    static constexpr int kDamperController = 64;
    static constexpr int kRotorSpeedController = 82;
    static constexpr int kControlPedalController = 11;
    static constexpr int kBendLeverCenter = 8192;
    static constexpr int kHighOrganTriggerChannelIndex = 15;
    // The organ section publishes its rotary speed switch: this while it is
    // not active or has none bound, else 0 (slow) or 1 (fast).
    static constexpr int kNoOrganRotarySpeedSwitch = -1;

    // Gives its controllers their MIDI output.
    class ProductMidiControllerBase : public ExternalMidiMessageSenderForServer
    {
      public:
        explicit ProductMidiControllerBase(Keyboard& keyboard) : mKeyboard(keyboard) {}

      protected:
        Keyboard& mKeyboard;
    };

    class Pedal : public ProductSectionElements::PedalBase, public ProductMidiControllerBase
    {
      public:
        explicit Pedal(Keyboard& keyboard) : ProductMidiControllerBase(keyboard) {}
        void SubHandleCalibratedValue(int value) override;
    };

    class ControlPedal : public Pedal
    {
      public:
        using Pedal::Pedal;
        void SubSendDefaultValue() override { SubHandleCalibratedValue(127); }
    };

    class PolarizedPedal : public ProductSectionElements::PolarizedPedalBase, public ProductMidiControllerBase
    {
      public:
        explicit PolarizedPedal(Keyboard& keyboard) : ProductMidiControllerBase(keyboard) {}
        void SubHandleCalibratedValue(int value) override;
    };

    // Each press toggles the organ's rotary speed.
    class RotorSpeedPedal : public PolarizedPedal
    {
      public:
        using PolarizedPedal::PolarizedPedal;
        bool IsBool() const override { return true; }
        void SubSendDefaultValue() override {}
        void SubHandleCalibratedValue(int value) override;

      private:
        std::atomic<int> mPreviousValue{0};
    };

    class DamperPedal : public ProductSectionElements::DamperPedalBase, public ProductMidiControllerBase
    {
      public:
        explicit DamperPedal(Keyboard& keyboard) : ProductMidiControllerBase(keyboard) {}
        void SubHandleCalibratedValue(int value) override;
    };

    class BendLever : public ProductSectionElements::ZeroCenterAnalogControllerBase,
                      public ProductMidiControllerBase
    {
      public:
        explicit BendLever(Keyboard& keyboard) : ProductMidiControllerBase(keyboard) {}
        void SubSendDefaultValue() override;
        void SubHandleCalibratedValue(int value) override;
    };

    // root: the product's root object, which holds "Panel Mode".
    explicit Keyboard(ServerObject* root);
    ~Keyboard() override;
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    using ServerObject::GetName;

    void Store(Message& message) const override;
    void Recall(const Message& message) override;
    void ObjectValueChanged(Object* object) override;

    // One panel event from the panel event manager's immediate list, on the
    // driver's thread: passes key, analog and jack events on. False: the
    // event stays for the other handlers.
    bool HandlePanelEvent(const TavuProtocolMessage::PanelEvent& event);
    bool HandleKeyboard(const TavuProtocolMessage::KeyboardEvent& event) override;
    bool HandleAnalogValue(const TavuProtocolMessage::AnalogValueEvent& event) override;
    bool HandleAudioEvent(const TavuProtocolMessage::AudioEvent& event) override;

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    // The split settings applied to the current performance's first tracks.
    void RefreshKeyZones();
    void RefreshKeyZones(Performance& performance);

    void InitializeExternalMidiMessageSender();
    void ResendControllerValues();
    // Finds "Panel Mode" below the root object, which may add it after the
    // keyboard; the root calls it again once its children are complete.
    void BindPanelMode();
    bool IsInDemoSongMode() const;
    void PublishOrganRotarySpeedSwitch(int state)
    {
        mOrganRotarySpeedSwitch.store(state, std::memory_order_release);
    }
    int GetOrganRotarySpeedSwitch() const { return mOrganRotarySpeedSwitch.load(std::memory_order_acquire); }

    int GetLowerMidiChannelIndex() const { return mLowerMidiChannel.GetInt(); }
    int GetOrganTriggerChannelIndex() const
    {
        return mOrganTriggerChannelIndex.load(std::memory_order_acquire);
    }

    BoolParameter& GetSplit() { return mSplit; }
    IntParameter& GetSplitPoint() { return mSplitPoint; }
    BoolParameter& GetLowerPart(int role) { return mLowerPart.GetChild(role); }
    IntParameter& GetLowerMidiChannel() { return mLowerMidiChannel; }
    IntParameter& GetOrganTrigger() { return mOrganTrigger; }
    IntParameter& GetControlPedalTarget() { return mControlPedalTarget; }
    ReadOnlyBoolParameter& GetIgnoreNoteOn() { return mIgnoreNoteOn; }
    DamperPedal& GetDamperPedal() { return mDamper; }
    RotorSpeedPedal& GetRotorSpeedPedal() { return mRotorSpeed; }
    ControlPedal& GetControlPedal() { return mControl; }
    BendLever& GetBendLever() { return mBendLever; }

    // The controllers' MIDI output, published as this device.
    void PublishControlChange(int controller, int value);
    void PublishPitchBend(int value);

    static const ParameterDescriptor* GetOrganTriggerDescriptor();
    static const ParameterDescriptor* GetControlPedalTargetDescriptor();

  private:
    void RemoveChildrenFromTree();

    ServerObject* mRoot;
    BoolParameter mSplit;
    IntParameter mSplitPoint;
    FixedSizeObjectGroup<BoolParameter, kNumLowerParts> mLowerPart{"Lower Part"};
    IntParameter mLowerMidiChannel;
    IntParameter mOrganTrigger;
    ServerObject mPedals{"Pedals"};
    DamperPedal mDamper{*this};
    RotorSpeedPedal mRotorSpeed{*this};
    ControlPedal mControl{*this};
    IntParameter mControlPedalTarget;
    BendLever mBendLever{*this};
    ReadOnlyBoolParameter mIgnoreNoteOn;

    std::atomic<int> mOrganTriggerChannelIndex{0};
    std::atomic<Object*> mPanelMode{nullptr};
    std::atomic<int> mOrganRotarySpeedSwitch{kNoOrganRotarySpeedSwitch};
};
} // namespace M27350
} // namespace Quorvane
