#pragma once

#include "Parameter/ParameterBase.h"
#include "ProductBase/SectionElements/Sections/SectionListenTrackChangeBase.h"

namespace Quorvane
{
class AuxTrack;
class EffectBase;

namespace M27350
{
// "Dynamics": one switch and one signed amount that move the key-velocity
// table, the key contact bias and an exciter/enhancer in the dynamics track
// (aux track 7) together.
class Dynamics : public ProductSectionElements::SectionListenTrackChangeBase
{
  public:
    static constexpr int kTrackIndex = 7;
    static constexpr int kExciterStoredType = 13;

    Dynamics();
    ~Dynamics() override;

    // The followed track while it is an aux track, else null.
    AuxTrack* GetTrack() const;
    // Slot 0's effect of that track while it is the exciter/enhancer.
    EffectBase* GetExciterEnhancer() const;
    void SetDynamicsEnable(bool on);

    BoolParameter& GetEnable() { return mEnable; }
    IntParameter& GetAmount() { return mAmount; }

  protected:
    void SubHandleChildValueChanged(Object* child, ChangeType changeType) override;
    void SubUpdateTrack() override;
    void ObjectValueChanged(Object* object) override;

  private:
    void ApplyEnable();
    void ApplyAmount();

    BoolParameter mEnable;
    IntParameter mAmount;
    IntParameter mMinTableIndex;
    IntParameter mMaxTableIndex;
    IntParameter mMinBias;
    IntParameter mCenterBias;
    IntParameter mMaxBias;
    IntParameter mMinEffectTableIndex;
    IntParameter mMaxEffectTableIndex;
};
} // namespace M27350
} // namespace Quorvane
