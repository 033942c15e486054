#pragma once

#include "Parameter/ParameterBase.h"
#include "ProductBase/SectionElements/Sections/AuxSingleEffectSectionBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TavuProtocolMessage
{
class Modulator;
} // namespace TavuProtocolMessage

namespace google::protobuf
{
template <typename T> class RepeatedPtrField;
} // namespace google::protobuf

namespace Quorvane
{
class ParameterControlTaper;

namespace M27350
{
class Keyboard;

// The base of the effect, delay and reverb sections: presets are whole aux
// tracks (their modulators and rack), and the "Depth" and "Control" knobs
// drive the aux track's Number Generators 0 and 1.
class EffectSectionBase : public ProductSectionElements::AuxSingleEffectSectionBase
{
  public:
    using ModulatorList = google::protobuf::RepeatedPtrField<TavuProtocolMessage::Modulator>;

    // The two knobs.
    struct EffectKnob
    {
        IntParameter depth;
        IntParameter control;
    };
    // The targets a knob drives for one effect type.
    struct EffectParamList
    {
        int32_t type = -1;
        std::vector<Object*> targets;
    };

    // 0.0 -> 0, 0.5 -> 5000, 1.0 -> 10000.
    static const ParameterControlTaper& GetKnobTaper();

    EffectSectionBase(const std::string& presetFolder, int trackIndex, const char* name,
                      const char* const* presetNames, int numPresets,
                      const ParameterDescriptor* effectTypeDescriptor, int defaultEffectType,
                      bool trackSwitch);
    ~EffectSectionBase() override;

    Object* GetDepthParameter(int type, int index);
    Object* GetControlParameter(int type, int index);
    void AddDepthParameter(const char* name);
    void AddControlParameter(const char* name);

    IntParameter& GetDepth() { return mKnob.depth; }
    IntParameter& GetControl() { return mKnob.control; }
    // The modulators of preset `type`; null outside the presets.
    const ModulatorList* GetPresetModulators(int type) const;

  protected:
    virtual void RecallDepth();
    virtual void RecallControl();
    virtual void HandleDepthParameters();
    virtual void HandleControlParameters();
    virtual void ConnectDepthParameters() {}
    virtual void ConnectControlParameters() {}

    void PreSettingsRecallEffectParameters() override;
    void RecallEffectParameters(int type) override;
    bool SubHandleEffectParameterChanged(Object* object, ChangeType changeType) override;
    void UpdateEffectParameters(int type) override;
    void PreSettingsUpdateEffectSettings(int type) override;
    void LoadEffectSettings(const char* const* names) override;

    bool IsTypeUpdate() const { return mTypeUpdate != 0; }
    // A knob value read back from its target, as an internal change that
    // drives nothing (a read-back must not move the target by rounding).
    void SetKnobQuietly(IntParameter& knob, const ParameterValue& value);
    void SetKnobQuietly(IntParameter& knob, int value) { SetKnobQuietly(knob, ParameterValue(value)); }

  private:
    Object* GetKnobTarget(EffectParamList& list, int type, int index, bool depth);
    void AddKnobTarget(EffectParamList& list, const char* name);
    void DriveKnobTarget(IntParameter& knob, Object* target);
    void RecallKnob(IntParameter& knob, Object* target);

    uint8_t mTypeUpdate = 0;
    bool mReadingBackKnob = false;
    EffectKnob mKnob;
    EffectParamList mDepthList;
    EffectParamList mControlList;
    std::vector<std::unique_ptr<ModulatorList>> mPresetModulators;
};

// "Effect": the modulation/drive effect on aux track 4, with its own
// "Insert Effect On/Off".
class EffectSection : public EffectSectionBase
{
  public:
    static constexpr int kTrackIndex = 4;
    static constexpr int kNumTypes = 6;
    static constexpr int kWahType = 5;
    static const char* const kTypeNames[kNumTypes];

    explicit EffectSection(const std::string& presetFolder);
    ~EffectSection() override;

    // Binds the control pedal's "Connected" and "Target".
    void Initialize(Keyboard& keyboard);
    void UpdateWahSweepMode();

  protected:
    void SubUpdateTrack() override;
    void UpdateEffectParameters(int type) override;
    void UpdateTrackChild() override;
    void ObjectValueChanged(Object* object) override;
    void ObjectDeleted(Object* object) override;

  private:
    void ReleasePedal();

    const Object* mPedalConnected = nullptr;
    Object* mPedalTarget = nullptr;
};
} // namespace M27350
} // namespace Quorvane
