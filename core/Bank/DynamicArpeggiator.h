#pragma once

#include "Bank/ArpeggiatorSlot.h"
#include "Bank/DynamicArpeggiator.pb.h"
#include "Object/DynamicTypedObject.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/SharedInstance.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "Storage/StorableServerObject.h"

namespace Quorvane
{
class InstrumentTrack;
class MidiInputDevice;
class MidiMessage;

enum DynamicArpeggiatorType : int
{
    ArpeggiatorTypeOff = 0,
    ArpeggiatorTypeStandard = 1,
};

// "Arpeggiator Type": "Off" stored as no alternative, "Standard" as the
// alternative 10; any other stored case reads as "Off". A sounding slot's
// type changes later, as a sub-rate task.
class ParameterDescriptorArpeggiatorType : public FixedStringListParameterDescriptor
{
  public:
    using StorageConverter = StringListTable<TavuProtocolMessage::DynamicArpeggiator::ArpeggiatorTypeCase,
                                             DynamicArpeggiatorType, 2, ArpeggiatorTypeOff>;

    ParameterDescriptorArpeggiatorType();
    bool IsAsynchronous() const override { return true; }

    static const StorageConverter sStorageConverter;
};

extern const SharedInstance<ParameterDescriptorArpeggiatorType> sParamDescArpeggiatorType;

// A track's arpeggiator slot "Arpeggiator": no arpeggiator ("Off") or the
// standard one ("Standard", the child "Object"), to which every call goes.
class DynamicArpeggiator
    : public StorableServerObject<
          TavuProtocolMessage::DynamicArpeggiator,
          DynamicTypedObject<ArpeggiatorSlot, DynamicArpeggiatorType, TypeChangeAction>, true>
{
  public:
    explicit DynamicArpeggiator(InstrumentTrack* track, const char* name = "Arpeggiator");

    // The type "Off".
    void Initialize();
    ArpeggiatorSlot* CreateObjectOfType(DynamicArpeggiatorType type) override;
    bool ShouldPreserveValuesAcrossTypeChange() const override { return true; }
    void AboutToDeleteOldObject(ArpeggiatorSlot* old) override;

    void Activate();
    void Deactivate();
    void ProcessSubRate();
    void Panic();
    void HandleChannelValuesFilterChange();
    // True when the message goes on to the track's sounding data.
    bool HandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message);
    bool IsRunning() const;
    bool AreAllKeysAndPedalsReleased() const;

    void Store(TavuProtocolMessage::DynamicArpeggiator& message) const override;
    void Recall(const TavuProtocolMessage::DynamicArpeggiator& message) override;

    ArpeggiatorSlot* GetSlot() const { return GetObject(); }
    bool IsActivated() const { return mActivated; }

  private:
    InstrumentTrack* mTrack;
    bool mActivated = false;
};
} // namespace Quorvane
