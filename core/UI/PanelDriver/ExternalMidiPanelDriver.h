/*
 * Declares the driver and the kinds of assignment its list can hold. The list consists of
 * DynamicAssignment slots, and each slot creates an object of the kind its type selects. That
 * object files itself in the driver's controller map, through which incoming messages find it. It
 * must therefore leave the map before it is destroyed, and the list must be emptied while the map
 * is still alive.
 */
#pragma once

#include "MIDI/MidiDeviceSelector.h"
#include "Object/DynamicTypedObject.h"
#include "Object/ObjectGroup.h"
#include "Storage/StorableServerObject.h"
#include "UI/PanelDriver/ExternalMidi/MidiToPanelAssignment.pb.h"
#include "UI/PanelDriver/PanelDriverEmulator.h"

#include <map>

namespace Quorvane
{
// "MIDI -> Panel": a MIDI controller plays the front panel. Control changes
// on the selected input drive switches, analog values and encoders through
// a user-edited list of assignments; notes become keyboard events. The
// events leave through the emulator like the panel device's. It listens
// only while the panel injection gate is open.
class ExternalMidiPanelDriver
    : public StorableServerObject<TavuProtocolMessage::MidiToPanelAssignment, ServerObject, false>,
      public PanelDriverEmulator,
      public MidiInputDevice::Listener
{
  public:
    // The numbers are written to stored assignments and index the type labels, so renumbering
    // would change what existing data means.
    enum AssignmentType : int
    {
        kCCToSwitch = 0,
        kCCToAnalogValue = 1,
        kRelativeCCToEncoder = 2,
        kCCToEncoderUnidirectional = 3,
    };
    // Used as the exclusive upper bound when a type is stored or recalled, so it has to equal the
    // number of enumerators: 3 is accepted, 4 is ignored.
    static constexpr int kNumAssignmentTypes = 4;
    // Enough for every controller several times over; stored lists beyond
    // it are cut.
    static constexpr int kMaxAssignments = 512;
    // Longer stored device names are cut; no port name comes near it.
    static constexpr std::size_t kMaxDeviceNameLength = 256;

    // Holds what the kinds share: the controller number it answers to and the panel item it
    // drives. A concrete kind adds the conversion of a control change into a panel event.
    class Assignment : public StorableServerObject<TavuProtocolMessage::MidiToPanelAssignment_Assignment,
                                                   ServerObject, false>
    {
      public:
        explicit Assignment(ExternalMidiPanelDriver* driver);
        ~Assignment() override;

        void Store(TavuProtocolMessage::MidiToPanelAssignment_Assignment& message) const override;
        void Recall(const TavuProtocolMessage::MidiToPanelAssignment_Assignment& message) override;
        // A control change of this assignment's controller, value 0 to 127.
        virtual void HandleMidiMessage(const MidiMessage& message) = 0;
        // Empty for kinds that have nothing beyond the two common parameters. A kind that
        // overrides this must override RecallAdditionalParameters too and read the entries in the
        // order they were added.
        virtual void StoreAdditionalParameters(TavuProtocolMessage::MidiToPanelAssignment_Assignment&) const
        {
        }
        virtual void RecallAdditionalParameters(const TavuProtocolMessage::MidiToPanelAssignment_Assignment&)
        {
        }
        // Keeps the driver's map in step with mCCNumber; changes to other children pass through
        // untouched.
        void HandleChildValueAboutToChange(Object* child, ParameterValue& newValue) override;

        IntParameter& GetCCNumber() { return mCCNumber; }
        IntParameter& GetPanelItemID() { return mPanelItemID; }
        int GetPanelItem() const { return mPanelItemID.GetInt(); }

      protected:
        // Every concrete destructor calls it first, so no message reaches a
        // half-destroyed assignment.
        void Detach();

        // Not owned. The constructor and Detach accept null, in which case the assignment is in no
        // map and receives no messages from a driver.
        ExternalMidiPanelDriver* mDriver;

      private:
        // While the assignment is registered, this value is also its key in the driver's map.
        IntParameter mCCNumber;
        // Read as a switch ID, an analog channel or an encoder ID, depending on the concrete kind.
        IntParameter mPanelItemID;
        // Makes Detach idempotent, as both the concrete and the base destructor call it.
        bool mDetached = false;
    };

    // Assignment brings the controller number and storage, Switch brings the notification to the
    // panel, and GetSwitchID joins the two by returning the panel item.
    class CCToSwitchAssignment : public Assignment, public PanelDriverEmulator::Switch
    {
      public:
        explicit CCToSwitchAssignment(ExternalMidiPanelDriver* driver);
        ~CCToSwitchAssignment() override;
        int GetSwitchID() const override { return GetPanelItem(); }
        void HandleMidiMessage(const MidiMessage& message) override;
    };

    class CCToAnalogValueAssignment : public Assignment, public PanelDriverEmulator::AnalogValue
    {
      public:
        explicit CCToAnalogValueAssignment(ExternalMidiPanelDriver* driver);
        ~CCToAnalogValueAssignment() override;
        // Reads the parameter on every call, so a changed item ID applies from the next message
        // on, along with that channel's limits.
        int GetAnalogValueChannel() const override { return GetPanelItem(); }
        void HandleMidiMessage(const MidiMessage& message) override;
    };

    // Unlike the switch and analog kinds, the Encoder base is not given the driver; steps are sent
    // through mDriver->NotifyEncoderValue instead.
    class RelativeCCToEncoderAssignment : public Assignment, public PanelDriverEmulator::Encoder
    {
      public:
        explicit RelativeCCToEncoderAssignment(ExternalMidiPanelDriver* driver) : Assignment(driver) {}
        ~RelativeCCToEncoderAssignment() override { Detach(); }
        int GetEncoderID() const override { return GetPanelItem(); }
        void HandleMidiMessage(const MidiMessage& message) override;
    };

    // One step per non-zero value, in the direction "Direction" names.
    class CCToEncoderUnidirectionalAssignment : public Assignment, public PanelDriverEmulator::Encoder
    {
      public:
        explicit CCToEncoderUnidirectionalAssignment(ExternalMidiPanelDriver* driver);
        ~CCToEncoderUnidirectionalAssignment() override { Detach(); }
        int GetEncoderID() const override { return GetPanelItem(); }
        void HandleMidiMessage(const MidiMessage& message) override;
        void StoreAdditionalParameters(
            TavuProtocolMessage::MidiToPanelAssignment_Assignment& message) const override;
        void RecallAdditionalParameters(
            const TavuProtocolMessage::MidiToPanelAssignment_Assignment& message) override;

        IntParameter& GetDirection() { return mDirection; }

      private:
        // Index into the direction labels: 0 steps down, any other value steps up.
        IntParameter mDirection;
    };

    // One slot of the list. The slot stays while the object it holds depends on the selected type,
    // so code should fetch that object anew after a type change instead of keeping a pointer.
    class DynamicAssignment
        : public StorableServerObject<TavuProtocolMessage::MidiToPanelAssignment_Assignment,
                                      DynamicTypedObject<Assignment, AssignmentType, TypeChangeAction>, false>
    {
      public:
        DynamicAssignment(const char* name, ExternalMidiPanelDriver* driver);

        // Returns a freshly allocated object that nothing in this class deletes directly, or null
        // for an unknown type.
        Assignment* CreateObjectOfType(AssignmentType type) override;
        void Store(TavuProtocolMessage::MidiToPanelAssignment_Assignment& message) const override;
        void Recall(const TavuProtocolMessage::MidiToPanelAssignment_Assignment& message) override;

      private:
        ExternalMidiPanelDriver* mDriver;
    };

    class AssignmentList : public DynamicSizeObjectGroup<DynamicAssignment, kMaxAssignments>
    {
      public:
        explicit AssignmentList(ExternalMidiPanelDriver* driver);
        ~AssignmentList() override;
        Object* ConstructChildObject(int index) override;

      private:
        // Handed to each slot, which passes it on to the assignments it creates.
        ExternalMidiPanelDriver* mDriver;
    };

    // Null selects among the MIDI device manager's default type.
    explicit ExternalMidiPanelDriver(MidiDeviceType* type = nullptr);
    ~ExternalMidiPanelDriver() override;

    void Store(TavuProtocolMessage::MidiToPanelAssignment& message) const override;
    void Recall(const TavuProtocolMessage::MidiToPanelAssignment& message) override;
    void HandleMidiMessage(MidiInputDevice* device, const MidiMessage& message) override;

    // Both calls take the element mutex themselves and may be made with it already held.
    // Unregistering a pair that is not present does nothing.
    void RegisterAssignment(int ccNumber, Assignment* assignment);
    void UnregisterAssignment(int ccNumber, Assignment* assignment);

    MidiInputSelector& GetMidiInputDevice() { return mInput; }
    AssignmentList& GetAssignments() { return mAssignments; }

  private:
    using ControllerMap = std::multimap<int32_t, Assignment*>;
    ControllerMap::iterator FindPair(int ccNumber, Assignment* assignment);

    MidiInputSelector mInput;
    // Declared before mControllers and so destroyed after it, which is why the driver's destructor
    // empties the list explicitly.
    AssignmentList mAssignments;
    // Non-owning pointers by controller number. Several assignments may share a number, for
    // instance new ones that all start at 0. Access needs the element mutex.
    ControllerMap mControllers;
};
} // namespace Quorvane
