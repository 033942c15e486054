#pragma once

#include "CostProfile/Cost.h"
#include "Engine/AudioRateParams.h"
#include "Parameter/ParameterDescriptor.h"

#include <map>
#include <vector>

namespace Quorvane
{
class EffectBase;
struct EffectSlotConfiguration;

// One kind of effect: its type number, display name, DSP block size and
// fixed cost, and the factory of its instances.
class EffectAlgorithmBase
{
  public:
    // The effect block may hold no more than this, wet/dry header included.
    static constexpr unsigned kMaxBlockSize = 296;

    virtual ~EffectAlgorithmBase() = default;

    virtual EffectBase* CreateEffect(const EffectSlotConfiguration& configuration) const = 0;
    virtual EffectAlgorithmType GetEffectAlgorithmType() const = 0;
    virtual const char* GetEffectAlgorithmName() const = 0;
    virtual unsigned GetEffectAlgorithmSpecificAudioRateParamsSize() const = 0;
    virtual Cost GetEffectAlgorithmCost() const = 0;

    int GetRegistryIndex() const { return mRegistryIndex; }
    void SetRegistryIndex(int index) { mRegistryIndex = index; }

  private:
    int mRegistryIndex = 0;
};

// The registry: algorithms numbered in registration order. The number is
// the value of every "Effect Type" parameter and the index the DSP looks the
// type up with.
class EffectAlgorithmManager
{
  public:
    struct EffectAlgorithmInfo
    {
        EffectAlgorithmBase* algorithm;
        bool internalOnly;
    };

    static EffectAlgorithmManager& GetInstance();
    ~EffectAlgorithmManager();
    EffectAlgorithmManager(const EffectAlgorithmManager&) = delete;
    EffectAlgorithmManager& operator=(const EffectAlgorithmManager&) = delete;

    // False when the type is registered already or the DSP's table is full;
    // the registry then keeps nothing of the algorithm (the caller owns it).
    bool RegisterNewEffectAlgorithm(EffectAlgorithmBase* algorithm, bool internalOnly);

    // Index lookups throw std::out_of_range beyond the registry.
    EffectAlgorithmBase* GetEffectAlgorithm(int index) const;
    // An unregistered type gives the bypass.
    EffectAlgorithmBase* GetEffectAlgorithm(EffectAlgorithmType type) const;
    EffectAlgorithmType GetEffectAlgorithmType(int index) const;
    EffectBase* CreateEffect(int index, const EffectSlotConfiguration& configuration) const;

    int GetNumEffectAlgorithms() const { return static_cast<int>(mAlgorithms.size()); }
    bool IsInternalOnly(int index) const;
    // -1 when the type is not registered (the bypass is at 0).
    int GetRegistryIndex(EffectAlgorithmType type) const;
    // "" for an index beyond the registry.
    const char* GetEffectAlgorithmNameOrEmpty(int index) const;

  private:
    EffectAlgorithmManager();

    std::vector<EffectAlgorithmInfo> mAlgorithms;
    std::map<EffectAlgorithmType, int> mTypeToIndex;
};

// "Effect Type": the registry index of an insert's effect.
class ParameterDescriptorEffectType : public IntParameterDescriptor
{
  public:
    ParameterDescriptorEffectType();

    int GetMinValue() const override { return 0; }
    int GetMaxValue() const override;
    ParameterType GetParameterType() const override { return TypeStringList; }
    int GetMaxTextLength() const override { return 0; }
    bool IsAsynchronous() const override { return true; }
    std::string ConvertValueToText(const ParameterValue& value) const override;
    bool IsValidValue(const ParameterValue& value) const override;

    static const ParameterDescriptorEffectType Instance;
};

} // namespace Quorvane
