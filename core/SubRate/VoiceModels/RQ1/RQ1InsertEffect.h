#pragma once

#include "Bank/TrackEffectRack.h"
#include "CostProfile/Cost.h"
#include "Object/DynamicTypedObject.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Fx/DelayedDynamicEffectEnablement.h"
#include "SubRate/Fx/EffectBase.h"

#include <map>
#include <string>

// Declared only: the generated header of a message that holds others
// pulls in all of theirs.
namespace TavuProtocolMessage
{
class Effect;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class ModulationSourceData;
class ProgramPatchBase;
class SoundingTrackData;
class Track;

// "Type" of the electric piano's panel insert: 0 to 9 over the insert list,
// shown as the effect's name and stored as the effect's case of the Effect
// message.
class InsertEffectTypeParameterDescriptor : public IntParameterDescriptor
{
  public:
    class StorageConverter : public ParameterStorageConverter
    {
      public:
        ParameterValue ConvertValueToStorage(const ParameterDescriptor& descriptor,
                                             const ParameterValue& value) const override;
        // A case outside the list recalls "Off".
        ParameterValue ConvertValueFromStorage(const ParameterDescriptor& descriptor,
                                               const ParameterValue& stored) const override;
    };

    InsertEffectTypeParameterDescriptor();

    int GetMinValue() const override { return 0; }
    int GetMaxValue() const override { return 9; }
    ParameterType GetParameterType() const override { return TypeStringList; }
    bool IsAsynchronous() const override { return true; }
    int GetMaxTextLength() const override { return 0; }
    std::string ConvertValueToText(const ParameterValue& value) const override;

    static const StorageConverter sStorageConverter;
    static const InsertEffectTypeParameterDescriptor Instance;
};

// The electric piano's own insert effect, the patch's child "Panel Insert
// Effect": an insert slot over a fixed list of ten effects whose record lies
// in the patch block and whose cost is the patch's fixed cost. Sub-rate
// thread, apart from the parameters.
class RQ1InsertEffect
    : public StorableServerObject<TavuProtocolMessage::Effect,
                                  DynamicTypedObject<EffectBase, int, TypeChangeAction>, true>,
      public InsertEffectContainerInfo,
      public Object::Listener
{
  public:
    using RQ1InsertEffectId = int;
    using InsertEffectMap = std::map<RQ1InsertEffectId, EffectAlgorithmType>;
    static const InsertEffectMap sInsertEffectMap;
    static constexpr const char* kInsufficientCostReason = "Insufficient Fixed Cost For RQ-1 Insert Effect";

    RQ1InsertEffect(ProgramPatchBase* patch, const char* name);
    ~RQ1InsertEffect() override;

    // --- the list and the registry -----------------------------------------
    // An id outside the list counts as 0.
    static EffectAlgorithmType GetAlgorithmTypeOfId(RQ1InsertEffectId id);
    // A type not registered counts as index 0.
    static int GetRegistryIndexOfId(RQ1InsertEffectId id);
    // The first id with the index's type; 0 when none.
    static RQ1InsertEffectId GetIdOfRegistryIndex(int index);

    // --- the typed holder ----------------------------------------------------
    EffectBase* CreateObjectOfType(int id) override;
    void AboutToDeleteOldObject(EffectBase* old) override;
    void CompleteNewObjectInitialization(EffectBase* created) override;
    void Store(TavuProtocolMessage::Effect& message) const override;
    void Recall(const TavuProtocolMessage::Effect& message) override;
    void ObjectValueChanged(Object* object) override;

    // --- the patch's calls ----------------------------------------------------
    Cost GetEffectAlgorithmCost() const;
    // True: the cost the effect needs while on; false: what is held now.
    Cost GetTotalFixedCost(bool projected) const;
    void Initialize(const SoundingTrackData* data, EffectSlotAudioRateParams* record);
    void ProcessSubRate(const ModulationSourceData* data, EffectSlotAudioRateParams* record,
                        const EffectSlotAudioRateStatus* status);
    void Deactivate();
    void HandleAdoptionByTrack(Track* track);

    // --- the enablement's host hooks -----------------------------------------
    EffectBase* GetEffect() const { return GetObject(); }
    void CompleteEnabling();
    void CompleteDisabling();
    void HandleCostIncreaseFailure();

    bool IsActive() const { return mActive; }
    const DelayedDynamicEffectEnablement<RQ1InsertEffect>& GetEnablement() const { return mEnablement; }

  private:
    EffectSlotConfiguration GetSlotConfiguration();

    ProgramPatchBase* const mPatch;
    DelayedDynamicEffectEnablement<RQ1InsertEffect> mEnablement;
    EffectEnableListening mEnableListening{this};
    bool mActive = false;
};
} // namespace Quorvane
