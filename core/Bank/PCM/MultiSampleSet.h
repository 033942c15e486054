#pragma once

#include "Bank/PCM/MultiSampleSet.pb.h"
#include "Bank/PCM/VelocityLayerParameterTypes.h"
#include "Engine/PoolObject.h"
#include "Object/DatabaseObject.h"
#include "Object/ObjectGroup.h"
#include "Parameter/DiscreteRange.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"

#include <cstdint>

namespace Quorvane
{
class MultiSampleBase;
class MultiSampleSet;

// One velocity layer: a multisample chosen by UUID with a velocity range and
// fades, level, detune, start offsets, reverse one-shot playback and a
// channel choice. While its patch sounds, a layer whose bank does not
// preload its start caches holds one use of every start cache a note may
// start from; otherwise it only suggests them.
class MultiSampleSetVelocityZone
    : public StorableServerObject<TavuProtocolMessage::MultiSampleSet_VelocityZone, ServerObject, false>
{
  public:
    explicit MultiSampleSetVelocityZone(const char* name);
    ~MultiSampleSetVelocityZone() override;

    void Store(TavuProtocolMessage::MultiSampleSet_VelocityZone& message) const override;
    void Recall(const TavuProtocolMessage::MultiSampleSet_VelocityZone& message) override;

    void SelectMultiSample(const Poco::UUID& uuid);
    void UpdateMultiSampleSelection();
    void ClearMultiSampleSelection(int startIndex, int alternateIndex, bool reverseOneShot, bool immediately);
    void UsePcmForMultiSample(PoolObject::LoadStatusListener* listener);
    void ReleasePcmForMultiSample(int startIndex, int alternateIndex, bool reverseOneShot, bool immediately);
    void SuggestMultiSample();
    void DeactivatePcm();
    void ActivatePcm(PoolObject::LoadStatusListener* listener, bool reselect);
    bool IsDataLoadedForNote(int note) const;
    // Q15 weight of the velocity times level and relative level: 32767 at
    // full weight, level 100 and relative level 0.
    uint32_t CalcLevelCoeff(int velocity, int relativeLevelPercent) const;
    // The instrument track of the layer's patch while that patch is active
    // or deactivating, as the listener of the loads it makes; null otherwise.
    PoolObject::LoadStatusListener* GetSoundingInstrumentTrackIfActive() const;
    static const ParameterDescriptor* GetMultiSampleSelectParameterDescriptor();

    void HandleChildValueAboutToChange(Object* child, ParameterValue& newValue) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    void HandleChildValueSuggested(Object* child, ParameterValue& value) override;

    const MultiSampleBase* GetSelectedMultiSample() const { return mSelected; }
    bool ShouldManagePcmReferenceCounts() const { return mManagePcm; }
    bool IsPlayableForVelocity(int velocity) const;

    UuidParameter& GetMultiSampleParameter() { return mMultiSample; }
    ReadOnlyBoolParameter& GetHasReverseSampleParameter() { return mHasReverseSample; }
    IntParameter& GetChannelSelectParameter() { return mChannelSelect; }
    IntParameter& GetStartOffsetParameter() { return mStartOffset; }
    IntParameter& GetAlternateStartOffsetParameter() { return mAlternateStartOffset; }
    IntParameter& GetLevelParameter() { return mLevel; }
    BoolParameter& GetReverseOneShotParameter() { return mReverseOneShot; }
    IntParameter& GetDetuneParameter() { return mDetune; }
    SlopedDiscreteRange& GetVelocityZone() { return mVelocityZone; }
    const StartOffsetParameterDescriptor& GetStartOffsetDescriptor() const { return mStartOffsetDescriptor; }

  private:
    bool IsSelectionChild(const Object* child) const;
    MultiSampleSet* GetParentSet() const;
    Poco::UUID GetMultiSampleUuid() const;

    StartOffsetParameterDescriptor mStartOffsetDescriptor;
    UuidParameter mMultiSample;
    ReadOnlyBoolParameter mHasReverseSample;
    IntParameter mChannelSelect;
    IntParameter mStartOffset;
    IntParameter mAlternateStartOffset;
    IntParameter mLevel;
    BoolParameter mReverseOneShot;
    IntParameter mDetune;
    SlopedDiscreteRange mVelocityZone;

    // Under the zone mutex.
    const MultiSampleBase* mSelected = nullptr;
    bool mLoading = false;
    bool mManagePcm = false;
    // Uses taken and not yet given back: a release gives back only these, so
    // it never takes a use another holder counts on, and a layer deleted
    // after its patch stopped still gives back what it holds.
    int mHeldUses = 0;
};

// What a PCM oscillator plays: its velocity layers "0", "1", ... A sound
// database record of type 3, loadable also from a multisample row (type 2).
class MultiSampleSet : public StorableServerObject<TavuProtocolMessage::MultiSampleSet, DatabaseObject, true>,
                       public PoolObject
{
  public:
    static constexpr int kStorageVersion = 1;

    using VelocityLayers = DynamicSizeObjectGroup<MultiSampleSetVelocityZone, 0>;

    explicit MultiSampleSet(const char* name = "MultiSample Set");
    ~MultiSampleSet() override;

    int GetStorageVersion() const override { return kStorageVersion; }
    const int* GetAssociatedDatabaseTypes() const override;
    void Store(TavuProtocolMessage::MultiSampleSet& message) const override;
    void Recall(const TavuProtocolMessage::MultiSampleSet& message) override;
    bool CopyFromDatabase(std::int64_t rowId, ChangeType changeType) override;
    Status DoBackgroundLoad(bool* cancel) override;

    MultiSampleSetVelocityZone* AddVelocityZone();
    void ActivatePcm(PoolObject::LoadStatusListener* listener, bool reselect);
    void DeactivatePcm();
    void UpdateShouldManagePcmReferenceCounts();
    bool ShouldManagePcmReferenceCounts() const { return mManagePcm; }

    int GetNumVelocityZones() const { return mLayers.GetNumChildObjects(); }
    MultiSampleSetVelocityZone* GetVelocityZone(int index) const { return mLayers.GetChild(index); }
    // The first layer in index order that can play the velocity, or null.
    MultiSampleSetVelocityZone* GetPlayableVelocityZone(int velocity) const;
    StringParameter& GetNameParameter() { return mName; }
    VelocityLayers& GetVelocityLayers() { return mLayers; }

  private:
    StringParameter mName;
    VelocityLayers mLayers;
    bool mManagePcm = false;
};
} // namespace Quorvane
