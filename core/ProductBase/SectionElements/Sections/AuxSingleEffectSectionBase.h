#pragma once

#include "Parameter/ParameterBase.h"
#include "ProductBase/SectionElements/Sections/SectionListenTrackChangeBase.h"
#include "Util/SharedThreadTimer.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// Declared only: the generated header of a message that holds others
// pulls in all of theirs.
namespace TavuProtocolMessage
{
class TrackEffectRack;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class AuxTrack;
class InsertEffectGroup;
class ParameterDescriptor;
class TrackEffectRack;

namespace ProductSectionElements
{
// A front-panel section that shows an aux track's effect rack as one
// selectable "Effect Type": each type is a preset rack loaded into the
// track. With the track-switch flag the aux track's "Enable" is the
// section's switch and the track is muted while a preset loads; without it
// "Insert Effect On/Off" switches the track's insert effects.
class AuxSingleEffectSectionBase : public SectionListenTrackChangeBase
{
  public:
    static constexpr int kMuteDuringLoadMs = 80;
    static constexpr int kMuteAfterLoadMs = 100;

    // Mutes the aux track from the start of a load until shortly after it.
    class TemporaryTrackMuteTimer : public SharedThreadTimer
    {
      public:
        explicit TemporaryTrackMuteTimer(AuxSingleEffectSectionBase& section) : mSection(section) {}
        ~TemporaryTrackMuteTimer() override { StopTimer(); }

        // Sub-rate thread. A callback already waiting for that thread finds
        // itself outdated and leaves the mute on.
        void StartTrackMute();
        // Public so that the owner's clock can be driven by hand.
        void TimerCallback() override;

      private:
        AuxSingleEffectSectionBase& mSection;
        std::atomic<unsigned> mGeneration{0};
    };

    AuxSingleEffectSectionBase(const std::string& presetFolder, int trackIndex, const char* name,
                               const char* const* presetNames, int numPresets,
                               const ParameterDescriptor* effectTypeDescriptor, int defaultEffectType,
                               bool trackSwitch);
    ~AuxSingleEffectSectionBase() override;

    AuxTrack* GetTrack() const;
    TrackEffectRack* GetAuxTrackEffectRack() const;
    Object* GetEffectParameter(int index) const;
    static Object* GetEffectParameter(AuxTrack* auxTrack, int index);

    int GetCurrentEffectTypeByName(TrackEffectRack* rack) const;
    int GetCurrentEffectTypeByType(TrackEffectRack* rack) const;
    static void SetInsertEffectEnable(TavuProtocolMessage::TrackEffectRack& rack, bool on);
    void UpdateInsertEffectEnable(TrackEffectRack* rack);
    bool JudgeEffectEnable() const;

    void RecallEffect();
    void UpdateEffect();
    void UpdateEffect(TrackEffectRack* rack);
    bool HandleEffectParameterChanged(Object* object, ChangeType changeType);

    bool HasTrackSwitch() const { return mEffect.trackSwitch; }
    int GetNumPresets() const { return mNumPresets; }
    const char* const* GetPresetNames() const { return mPresetNames; }
    const std::string& GetPresetFolder() const { return mPresetFolder; }
    IntParameter& GetEffectType() { return mEffect.effectType; }
    // Null with the track-switch flag.
    BoolParameter* GetInsertEffectOnOff() { return mEffect.trackSwitch ? nullptr : &mInsertEffectOnOff; }
    TemporaryTrackMuteTimer& GetMuteTimer() { return mMuteTimer; }
    const std::vector<std::unique_ptr<TavuProtocolMessage::TrackEffectRack>>& GetPresets() const
    {
        return mEffect.presets;
    }

  protected:
    virtual void PreSettingsRecallEffectParameters() {}
    virtual void RecallEffectParameters(int /*type*/) {}
    virtual bool SubHandleEffectParameterChanged(Object* /*object*/, ChangeType /*changeType*/)
    {
        return false;
    }
    virtual void UpdateEffectParameters(int /*type*/) {}
    virtual void PreSettingsUpdateEffectSettings(int /*type*/) {}
    virtual int GetCurrentEffectType(TrackEffectRack* rack) { return GetCurrentEffectTypeByName(rack); }
    virtual void LoadEffectSettings(const char* const* names);

    // Replaces the presets (subclasses that read another file kind).
    void SetPresets(std::vector<std::unique_ptr<TavuProtocolMessage::TrackEffectRack>> presets);
    // Stops the mute timer and the binding's timers, waiting for their
    // callbacks; every subclass calls it first in its destructor, before its
    // own members go. Not on the sub-rate thread while a callback may wait
    // for it.
    void StopMuteTimer()
    {
        mInsertsPreparation.Stop();
        mMuteTimer.StopTimer();
        StopSectionTimers();
    }

    void ObjectDeleted(Object* object) override;
    void ChildChanged(Object* object, int index, Object* oldChild) override;
    void ChildAdded(Object* object, int index, int count) override;
    void ChildRemoved(Object* object, int index, int count) override;
    void ChildRearranged(Object* object, const std::vector<int>& newPositions) override;
    void SubObjectValueChanged(Object* object) override;
    void UpdateTrackChild() override;
    void SetSectionEnable() override;
    void SetSectionDisable() override;
    bool SubJudgeSectionEnable() override;
    void SubSetTrackEnable(bool /*enable*/) override {}
    void SubHandleChildValueChanged(Object* child, ChangeType changeType) override;

  private:
    friend class TemporaryTrackMuteTimer;

    InsertEffectGroup* GetBoundInsertEffects() const { return mInsertEffects; }
    void BindInsertEffects();
    void UnbindInsertEffects();
    void SetAllInsertEffectsEnable(bool on);
    void SetTrackMute(int mute);
    void LoadPreset(TrackEffectRack* rack);
    void RecallEffectOnSubRate();
    bool ReactToEffectParameter(Object* object, ChangeType changeType);
    // Room on a performance about to be chosen for the binding to its aux
    // track's inserts.
    void PrepareInsertsBinding(Performance& performance, ListenerRoom& room) const;

    TemporaryTrackMuteTimer mMuteTimer{*this};
    std::string mPresetFolder;
    InsertEffectGroup* mInsertEffects = nullptr;
    BoolParameter mInsertEffectOnOff;
    int mNumPresets;
    const char* const* mPresetNames;
    struct Effect
    {
        int trackIndex;
        bool trackSwitch;
        IntParameter effectType;
        std::vector<std::unique_ptr<TavuProtocolMessage::TrackEffectRack>> presets;
    } mEffect;
    PerformanceBindingPreparation mInsertsPreparation{[this](Performance& performance, ListenerRoom& room)
                                                      { PrepareInsertsBinding(performance, room); }};
};
} // namespace ProductSectionElements
} // namespace Quorvane
