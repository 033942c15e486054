#pragma once

#include "CostProfile/Cost.h"
#include "Object/ServerObject.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Fx/Effect.pb.h"

#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

// One insert effect of an effect rack, whose algorithm is chosen at run
// time. What a rack needs of it: a DSP effect slot while it is active, its
// slot number in the rack's list, its position and its stored form. The
// algorithms, their costs and their records come with the effect framework.
class DynamicInsertEffect : public StorableServerObject<TavuProtocolMessage::Effect, ServerObject, true>
{
  public:
    static constexpr uint8_t kNoEffectSlot = 255;

    explicit DynamicInsertEffect(const char* name, ServerObject* group = nullptr);
    ~DynamicInsertEffect() override;

    // Takes a DSP effect slot for the performance slot; none when all are taken.
    void Activate(int performanceSlot);
    void Deactivate();
    // Writes the DSP effect-slot number, 255 without one.
    void ProcessSubRate(const ModulationSourceData* data, int8_t* listEntry);
    Cost GetTotalFixedCost(bool projected) const;
    void SetEffectRackElementIndex(int index) { mRackElementIndex = index; }
    int GetEffectRackElementIndex() const { return mRackElementIndex; }
    int GetEffectSlot() const { return mEffectSlot; }
    bool IsActive() const { return mActive; }
    ServerObject* GetGroup() const { return mGroup; }

    void Store(TavuProtocolMessage::Effect& message) const override;
    void Recall(const TavuProtocolMessage::Effect& message) override;

  private:
    ServerObject* mGroup;
    int mRackElementIndex = 0;
    int mEffectSlot = -1;
    bool mActive = false;
};
} // namespace Quorvane
