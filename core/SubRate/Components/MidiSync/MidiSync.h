#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/MidiSync/MidiSync.pb.h"

namespace Quorvane
{
class ModulationSourceData;

// The tempo-sync settings of a periodic modulator. It only holds them; the
// owner turns them into a period of its performance's tempo clock:
// sBaseNoteClockTable[note length] x multiplier MIDI clocks.
class MidiSync : public StorableServerObject<TavuProtocolMessage::MidiSync, ServerObject, false>
{
  public:
    static constexpr int kDefaultNoteLength = 6; // "1/4"
    static const SharedInstance<BasicParameterDescriptor> m_paramDescNoteLengthMultiplier;

    explicit MidiSync(const char* name);
    ~MidiSync() override;

    // With modulations, rounded to whole values; the stored value without a
    // route. Sub-rate thread.
    int GetNoteLength(const ModulationSourceData* data) const;
    int GetLengthMultiplier(const ModulationSourceData* data) const;

    void Store(TavuProtocolMessage::MidiSync& message) const override;
    void Recall(const TavuProtocolMessage::MidiSync& message) override;

    BoolParameter& GetTempoSync() { return mTempoSync; }
    const BoolParameter& GetTempoSync() const { return mTempoSync; }
    IntParameter& GetNoteLengthParameter() { return mNoteLength; }
    const IntParameter& GetNoteLengthParameter() const { return mNoteLength; }
    IntParameter& GetMultiplierParameter() { return mMultiplier; }
    const IntParameter& GetMultiplierParameter() const { return mMultiplier; }

  private:
    BoolParameter mTempoSync;
    IntParameter mNoteLength;
    IntParameter mMultiplier;
};
} // namespace Quorvane
