/*
 * Keeps the registry that gives an effect algorithm its index and lets effects be looked up and
 * created by it. A vector holds the algorithms in index order with the bypass at 0, and a map
 * leads from type to index; registration updates both, then tells the DSP. The effect-type
 * parameter takes its range, texts and validity from the same registry, so its values are registry
 * indices and depend on registration order.
 */
#include "SubRate/Fx/EffectAlgorithmBase.h"

#include "Engine/DspSharedMemHostInterface.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/Fx/EffectBypass.h"
#include "SubRate/Fx/EffectStorageUtil.h"

#include <stdexcept>

namespace Quorvane
{
EffectAlgorithmManager& EffectAlgorithmManager::GetInstance()
{
    static EffectAlgorithmManager instance;
    return instance;
}

EffectAlgorithmManager::EffectAlgorithmManager()
{
    // The bypass sits at index 0 and leaves the DSP's word 0 at its type, 0.
    EffectAlgorithmBypass& bypass = EffectAlgorithmBypass::GetInstance();
    bypass.SetRegistryIndex(0);
    mAlgorithms.push_back({&bypass, false});
}

// Deletes in reverse order of registration; a registered algorithm belongs to the manager.
EffectAlgorithmManager::~EffectAlgorithmManager()
{
    // The bypass singleton outlives the registry.
    for (auto it = mAlgorithms.rbegin(); it != mAlgorithms.rend(); ++it)
        if (it->algorithm != &EffectAlgorithmBypass::GetInstance())
            delete it->algorithm;
}

// On true the manager takes ownership; on false nothing has changed and the caller still owns the
// object, because the checks come before the first write.
bool EffectAlgorithmManager::RegisterNewEffectAlgorithm(EffectAlgorithmBase* algorithm, bool internalOnly)
{
    if (algorithm == nullptr)
        return false;
    const EffectAlgorithmType type = algorithm->GetEffectAlgorithmType();
    // The bypass is registered by construction; a second one would shadow it.
    if (type == 0 || mTypeToIndex.count(type) != 0)
        return false;
    // The count includes the bypass, so the first algorithm registered here gets index 1.
    const int index = GetNumEffectAlgorithms();
    // The DSP's table ends at index 87; the word after it is the DSP's own.
    if (index >= kMaxEffectAlgorithms)
        return false;
    if (algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize() > EffectAlgorithmBase::kMaxBlockSize)
        return false;
    algorithm->SetRegistryIndex(index);
    mAlgorithms.push_back({algorithm, internalOnly});
    mTypeToIndex[type] = index;
    // Without a DSP interface the registration still succeeds, but no type is sent.
    if (DspSharedMemHostInterface* dsp = DspSharedMemHostInterface::GetInstance())
        dsp->SetEffectAlgorithmType(index, type);
    return true;
}

EffectAlgorithmBase* EffectAlgorithmManager::GetEffectAlgorithm(int index) const
{
    // An index that is too high throws the same exception type from at().
    if (index < 0)
        throw std::out_of_range("vector::_M_range_check");
    return mAlgorithms.at(static_cast<size_t>(index)).algorithm;
}

EffectAlgorithmBase* EffectAlgorithmManager::GetEffectAlgorithm(EffectAlgorithmType type) const
{
    // Unlike the lookup by index, an unknown type gives the bypass instead of an exception.
    const int index = GetRegistryIndex(type);
    return mAlgorithms[static_cast<size_t>(index < 0 ? 0 : index)].algorithm;
}

EffectAlgorithmType EffectAlgorithmManager::GetEffectAlgorithmType(int index) const
{
    return GetEffectAlgorithm(index)->GetEffectAlgorithmType();
}

EffectBase* EffectAlgorithmManager::CreateEffect(int index,
                                                 const EffectSlotConfiguration& configuration) const
{
    return GetEffectAlgorithm(index)->CreateEffect(configuration);
}

bool EffectAlgorithmManager::IsInternalOnly(int index) const
{
    return index >= 0 && index < GetNumEffectAlgorithms() &&
           mAlgorithms[static_cast<size_t>(index)].internalOnly;
}

int EffectAlgorithmManager::GetRegistryIndex(EffectAlgorithmType type) const
{
    // The bypass is not in the map, so type 0 needs its own answer.
    if (type == 0)
        return 0;
    const auto it = mTypeToIndex.find(type);
    return it != mTypeToIndex.end() ? it->second : -1;
}

const char* EffectAlgorithmManager::GetEffectAlgorithmNameOrEmpty(int index) const
{
    if (index < 0 || index >= GetNumEffectAlgorithms())
        return "";
    return mAlgorithms[static_cast<size_t>(index)].algorithm->GetEffectAlgorithmName();
}

namespace
{
int IndexOrZero(const ParameterValue& value)
{
    // A value of another type counts as index 0 and so shows the bypass's name.
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}
} // namespace

ParameterDescriptorEffectType::ParameterDescriptorEffectType()
    : IntParameterDescriptor("Effect Type", nullptr, &EffectTypeStorageConverter::GetInstance())
{
}

int ParameterDescriptorEffectType::GetMaxValue() const
{
    // Read on each call, so the maximum grows as algorithms are registered; with the bypass alone
    // it is 0.
    return EffectAlgorithmManager::GetInstance().GetNumEffectAlgorithms() - 1;
}

std::string ParameterDescriptorEffectType::ConvertValueToText(const ParameterValue& value) const
{
    // Called from client threads: an index beyond the registry has no text
    // rather than an exception.
    return EffectAlgorithmManager::GetInstance().GetEffectAlgorithmNameOrEmpty(IndexOrZero(value));
}

bool ParameterDescriptorEffectType::IsValidValue(const ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32)
        return false;
    const int index = value.GetInt32();
    if (index < GetMinValue() || index > GetMaxValue())
        return false;
    // An internal-only algorithm still has an index and a text but is not accepted as a value.
    return !EffectAlgorithmManager::GetInstance().IsInternalOnly(index);
}

const ParameterDescriptorEffectType ParameterDescriptorEffectType::Instance;

} // namespace Quorvane
