#pragma once

#include "Bank/Arpeggiator.pb.h"
#include "Bank/Arpeggiator/Arpeggiator.h"
#include "Bank/ArpeggiatorPattern.h"
#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "SubRate/Modulation/ChannelModulationSources.h"
#include "Util/SystemHeapObject.h"

#include <cstdint>

namespace Quorvane
{
class InstrumentTrack;
class MidiInputDevice;
class MidiMessage;

// The keys and velocities the arpeggiator takes ("Scan Zone"). Its values
// reach the engine only in its sub-rate pass.
class ArpeggiatorScanZoneParams : public ServerObject
{
  public:
    explicit ArpeggiatorScanZoneParams(const char* name = "Scan Zone");
    ~ArpeggiatorScanZoneParams() override;

    void SetEngine(::Arpeggiator* engine) { mEngine = engine; }
    void HandleChildValueChanged(Object* /*child*/, ChangeType /*changeType*/) override {}
    void ProcessSubRate(const ModulationSourceData* data);

    void Store(TavuProtocolMessage::ArpeggiatorScanZoneParams& message) const;
    void Recall(const TavuProtocolMessage::ArpeggiatorScanZoneParams& message);

    IntParameter& GetKeyBottom() { return mKeyBottom; }
    IntParameter& GetKeyTop() { return mKeyTop; }
    IntParameter& GetVelocityBottom() { return mVelocityBottom; }
    IntParameter& GetVelocityTop() { return mVelocityTop; }

  private:
    IntParameter mKeyBottom;
    IntParameter mKeyTop;
    IntParameter mVelocityBottom;
    IntParameter mVelocityTop;
    ::Arpeggiator* mEngine = nullptr;
};

// The standard arpeggiator of an instrument track: between the MIDI that
// reaches the track and its sounding data. While it runs it takes the notes
// of its scan zone and sends its own note stream to the same sounding data.
// It derives the engine's parameter block every tick and drives the engine's
// clock from the performance's MIDI clock. Sub-rate thread only.
class ArpeggiatorSlot : public ServerObject, public ChannelValuesModulationSourceData, public ArpeggiatorOwner
{
  public:
    using SystemHeapObject::operator new;
    using SystemHeapObject::operator delete;
    // The modulation source's velocity, beside the parameter of that name.
    using ChannelValuesModulationSourceData::GetVelocity;

    static constexpr int kCountsPerQuarter = 480;
    static constexpr int kCountsPerMidiClock = 20;
    static constexpr int kModePattern = 5;

    ArpeggiatorSlot(InstrumentTrack* track, bool activated);
    ~ArpeggiatorSlot() override;

    // True when the message goes on to the track's sounding data.
    bool HandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message);
    void ProcessSubRate();
    void Activate();
    void Deactivate();
    void Panic();
    void HandleChannelValuesFilterChange();
    bool AreAllKeysAndPedalsReleased() const;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    Performance* GetPerformance() const override;

    void OnArpeggiatorNoteOn(int note, int velocity) override;
    void OnArpeggiatorNoteOff(int note, int velocity) override;

    void Store(TavuProtocolMessage::Arpeggiator& message) const;
    void Recall(const TavuProtocolMessage::Arpeggiator& message);

    // The engine's resolution code for "Resolution" r under step length
    // modulation m: a positive m shortens the steps, keeping triplets
    // triplets.
    static int ResolutionCode(int resolution, int m);

    ::Arpeggiator& GetEngine() { return mEngine; }
    const ::Arpeggiator& GetEngine() const { return mEngine; }
    bool IsActivated() const { return mActivated; }
    BoolParameter& GetEnable() { return mEnable; }
    BoolParameter& GetSort() { return mSort; }
    BoolParameter& GetLatch() { return mLatch; }
    BoolParameter& GetKeySync() { return mKeySync; }
    BoolParameter& GetKeyboard() { return mKeyboard; }
    IntParameter& GetGate() { return mGate; }
    BoolParameter& GetUseStepGate() { return mUseStepGate; }
    IntParameter& GetVelocity() { return mVelocity; }
    BoolParameter& GetUseKeyVelocity() { return mUseKeyVelocity; }
    BoolParameter& GetUseStepVelocity() { return mUseStepVelocity; }
    IntParameter& GetSwing() { return mSwing; }
    IntParameter& GetOctave() { return mOctave; }
    IntParameter& GetResolution() { return mResolution; }
    IntParameter& GetStepLengthModulation() { return mStepLengthModulation; }
    IntParameter& GetMode() { return mMode; }
    ArpeggiatorScanZoneParams& GetScanZone() { return mScanZone; }
    ArpeggiatorPatternParams& GetPattern() { return mPattern; }

  private:
    void HandleModeChange();
    void HandleVelocitySourceChange();
    void AdvanceClock();
    void SendNote(std::uint8_t status, int note, int velocity);

    InstrumentTrack* mTrack;
    bool mActivated = false;
    ::Arpeggiator mEngine{kCountsPerQuarter};
    // Counts times 48000 since the engine's last pass, and the engine's
    // answer in the same unit.
    double mClockAccumulator = 0.0;
    std::int32_t mClockThreshold = 0;
    // "Use Step Gate" and "Use Step Velocity" while away from "Pattern".
    std::int32_t mSavedUseStepGate = 0;
    std::int32_t mSavedUseStepVelocity = 0;

    BoolParameter mEnable;
    BoolParameter mSort;
    BoolParameter mLatch;
    BoolParameter mKeySync;
    BoolParameter mKeyboard;
    IntParameter mGate;
    BoolParameter mUseStepGate;
    IntParameter mVelocity;
    BoolParameter mUseKeyVelocity;
    BoolParameter mUseStepVelocity;
    IntParameter mSwing;
    IntParameter mOctave;
    IntParameter mResolution;
    IntParameter mStepLengthModulation;
    IntParameter mMode;
    ArpeggiatorScanZoneParams mScanZone;
    ArpeggiatorPatternParams mPattern;
};
} // namespace Quorvane
