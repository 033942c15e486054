#pragma once

#include "Bank/PerformanceSignalList.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"

#include <memory>
#include <string>
#include <vector>

namespace TavuProtocolMessage
{
class MixerSignalIdentifier;
}

namespace Quorvane
{
class Bus;
class MixerSignalSelector;
class Performance;

// The selectors whose current value selects one bus or aux track.
class MixerSignalSelectorReferringParameterList
{
  public:
    ~MixerSignalSelectorReferringParameterList();
    void Add(MixerSignalSelector* selector);
    void Remove(MixerSignalSelector* selector);
    const std::vector<MixerSignalSelector*>& GetSelectors() const { return mSelectors; }

  private:
    std::vector<MixerSignalSelector*> mSelectors;
};

// An integer parameter choosing one mixer signal: off, an input, a bus, an
// output or an aux track, presented as one flat list. It is its own
// descriptor, stores its choice so that it survives re-ordering, and keeps
// pointing at the same signal while buses come and go.
class MixerSignalSelector : public IntParameter,
                            public IntParameterDescriptor,
                            public Object::Listener,
                            private PerformanceSignalListListener
{
  public:
    struct SourceSignalIdentifier
    {
        int group = 0;
        int signal = 0;
        int channel = 0;
        bool operator==(const SourceSignalIdentifier&) const = default;
    };

    class SourceGroup
    {
      public:
        virtual ~SourceGroup() = default;
        // byte 0 | byte 1 << 8 | byte 2 << 16
        virtual int GetMixerSignalIdentifier(const SourceSignalIdentifier& id) const = 0;
        virtual std::string GetSignalName(const SourceSignalIdentifier& id) const = 0;
        virtual void Store(TavuProtocolMessage::MixerSignalIdentifier& message,
                           const SourceSignalIdentifier& id) const = 0;
        virtual bool Recall(const TavuProtocolMessage::MixerSignalIdentifier& message,
                            SourceSignalIdentifier& id) const = 0;

        int mChannelsPerSignal = 1;
        int mNumSignals = 0;
    };

    // The codes written to the DSP.
    enum SignalCode : int
    {
        CodeOff = 0,
        CodeInput = 1,
        CodeAuxTrack = 2,
        CodeBus = 3,
        CodeOutput = 4
    };

    MixerSignalSelector(const char* descriptorName, const char* parameterName, Performance* performance,
                        int location, const char* offText);
    ~MixerSignalSelector() override;

    int GetNumSignals() const;
    SourceSignalIdentifier FindSignal(int flatIndex) const;
    int GetFlatSignalIndex(const SourceSignalIdentifier& id) const;
    std::string GetSignalName(int flatIndex) const;
    // The three-byte code of the current value.
    int GetMixerSignalIdentifier() const;
    void Store(TavuProtocolMessage::MixerSignalIdentifier& message) const;
    void Recall(const TavuProtocolMessage::MixerSignalIdentifier& message);
    void SetPerformance(Performance* performance);
    Performance* GetPerformance() const { return mPerformance; }
    int GetLocation() const { return mLocation; }
    bool ShouldTouchActiveMixerChannelListDirtyFlag() const { return mLocation == 1; }
    int GetSignalBusIndex(const SourceSignalIdentifier& id) const;
    bool HasPendingIdentifier() const { return mPending != nullptr; }
    MixerSignalSelectorReferringParameterList* GetReferringList() const { return mReferringList; }
    // A bus or track going away forgets its selectors first.
    void ForgetReferringList() { mReferringList = nullptr; }

    virtual bool IsAffectedByReferencedTrackType() const = 0;
    virtual int GetBusSignalTime() const = 0;
    virtual int GetSignalTrackIndex(const SourceSignalIdentifier& /*id*/) const { return -1; }

    // The descriptor.
    int GetMinValue() const override { return 0; }
    int GetMaxValue() const override { return std::max(0, GetNumSignals() - 1); }
    ParameterType GetParameterType() const override { return TypeStringList; }
    ParameterValue ConvertTextToValue(const std::string& text) const override;
    std::string ConvertValueToText(const ParameterValue& value) const override;
    void ClipValue(ParameterValue& value) const override;
    bool IsValidValue(const ParameterValue& value) const override;

    void ObjectValueChanged(Object* object) override;

  protected:
    class BusSourceGroup;
    class OutputSourceGroup;

    // Appended by the subclasses; then ConstructorCommon.
    void AddGroup(SourceGroup* group) { mGroups.push_back(group); }
    void ConstructorCommon();
    int GetBusGroupIndex() const { return mBusGroupIndex; }
    void SetBusGroupIndex(int index) { mBusGroupIndex = index; }
    void SetFlatValue(int value);

    std::vector<SourceGroup*> mGroups;
    std::vector<std::unique_ptr<SourceGroup>> mOwnedGroups;

  private:
    void SignalsAdded(int index, int count) override;
    void SignalsAboutToBeRemoved(int index, int count) override;
    void SignalsRemoved(int index, int count) override;
    void SignalsRearranged(const std::vector<int32_t>& newOrder) override;

    void InsertValues(int at, int count);
    void DeleteValues(int at, int count);
    void UpdateBusCount();
    int BusGroupBase() const;
    void AddPerformanceListeners();
    void RemovePerformanceListeners();
    void UpdateReferringList();
    MixerSignalSelectorReferringParameterList* GetNewReferencedObject() const;

    Performance* mPerformance = nullptr;
    int mLocation;
    int mBusGroupIndex = -1;
    MixerSignalSelectorReferringParameterList* mReferringList = nullptr;
    std::unique_ptr<TavuProtocolMessage::MixerSignalIdentifier> mPending;
    std::vector<Object*> mWatchedNames;
    bool mConstructed = false;
};

// The source of a voice's external input or an effect's side chain:
// off, inputs, buses, outputs.
class InputSignalSelector : public MixerSignalSelector
{
  public:
    class InputSourceGroup;

    InputSignalSelector(const char* parameterName, Performance* performance, int location,
                        const char* offText);
    bool IsAffectedByReferencedTrackType() const override { return false; }
    int GetBusSignalTime() const override;
};

// A track output's destination: off ("None"), outputs, buses, aux tracks.
class OutputBusSelector : public MixerSignalSelector
{
  public:
    class AuxTrackSourceGroup;

    OutputBusSelector(const char* parameterName, Performance* performance, ServerObject* track);
    bool IsAffectedByReferencedTrackType() const override { return true; }
    int GetBusSignalTime() const override { return 0; }
    void SetValueToMainOut();
    void SetValueToAux(int auxPosition);

  private:
    ServerObject* mTrack;
};
} // namespace Quorvane
