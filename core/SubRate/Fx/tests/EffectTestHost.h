#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "Bank/EffectInputSignalSelector.h"
#include "SubRate/Components/EffectOwnLfo/tests/LfoTestSupport.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

namespace Quorvane::EffectTest
{
// One effect of a registered type under a performance-like context that
// offers a fixed modulation source and a running clock, written into a
// whole 328-byte slot record as the slot does. Shared by the tests and the
// benchmark.
class EffectHost
{
  public:
    static constexpr ModulationSourceId kSource = 275;

    explicit EffectHost(EffectAlgorithmType type)
        : performance("Performance", nullptr, "Modulation Source Performance",
                      "Modulation Target Performance")
    {
        EffectAlgorithmRegistration::RegisterAll();
        EffectInputSignalSelector::Install();
        PerformanceModulationQueries::Install(&queries);
        LfoTest::SetClockTempo(120.0f);
        tree.root.AddChildObject(&performance);
        source = &performance.AddSource(kSource, "Perf LFO", 0);
        index = EffectAlgorithmManager::GetInstance().GetRegistryIndex(type);
        effect.reset(EffectAlgorithmManager::GetInstance().CreateEffect(
            index, EffectSlotConfiguration{nullptr, &performance, nullptr, nullptr}));
        performance.AddChildObject(effect.get());
        std::memset(&record, 0, sizeof record);
    }
    ~EffectHost()
    {
        effect.reset();
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&performance), 1, false);
        PerformanceModulationQueries::Install(nullptr);
        MidiSyncManager::GetInstance()->DisableActivePerfClock();
        MidiSyncManager::GetInstance()->SetClockSource(MidiSyncManager::Off);
    }

    // A parameter by its path below the effect ("LFO|Waveform").
    IntParameter& Child(const char* path)
    {
        Object* object = effect->GetMutableChildObjectByPath(path);
        auto* parameter = dynamic_cast<IntParameter*>(object);
        if (parameter == nullptr)
            throw std::invalid_argument(std::string("no parameter ") + path);
        return *parameter;
    }
    // Any modulatable parameter, switches too.
    ModulatableIntParameterBase& Parameter(const char* path)
    {
        auto* parameter =
            dynamic_cast<ModulatableIntParameterBase*>(effect->GetMutableChildObjectByPath(path));
        if (parameter == nullptr)
            throw std::invalid_argument(std::string("no parameter ") + path);
        return *parameter;
    }
    // Any parameter, switches included.
    void Set(const char* path, int value)
    {
        auto* parameter = dynamic_cast<ParameterBase*>(effect->GetMutableChildObjectByPath(path));
        if (parameter == nullptr)
            throw std::invalid_argument(std::string("no parameter ") + path);
        parameter->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
    // One tick; the effect block's bytes.
    const uint8_t* Tick()
    {
        effect->ProcessSubRate(&data, &record, Status(), true);
        return record.block;
    }
    // The DSP's status for the following ticks: the algorithm's halfwords,
    // in the record's slot; none again after ClearStatus.
    void SetStatus(std::initializer_list<uint16_t> halfwords)
    {
        std::memset(&status, 0, sizeof status);
        status.valid = 1;
        int i = 0;
        for (uint16_t h : halfwords)
            if (i < static_cast<int>(sizeof status.algorithmStatus / 2))
                std::memcpy(status.algorithmStatus + 2 * i++, &h, sizeof h);
        hasStatus = true;
    }
    void ClearStatus() { hasStatus = false; }
    // The status a tick passes: it names the record's algorithm and counter.
    const EffectSlotAudioRateStatus* Status()
    {
        if (!hasStatus)
            return nullptr;
        status.activationCounter = record.activationCounter;
        status.algorithmIndex = static_cast<uint16_t>(index);
        return &status;
    }
    int32_t Word(int offset) const
    {
        int32_t word;
        std::memcpy(&word, record.block + offset, sizeof word);
        return word;
    }
    template <class Block> const Block& TickAs() { return *reinterpret_cast<const Block*>(Tick()); }

    ModulationTest::Tree tree;
    ModulationTest::ContextOwner performance;
    LfoTest::SlotZeroQueries queries;
    LfoTest::PerformanceData data;
    ModulationTest::FixedSource* source = nullptr;
    std::unique_ptr<EffectBase> effect;
    EffectSlotAudioRateParams record;
    int index = -1;
    EffectSlotAudioRateStatus status{};
    bool hasStatus = false;
};
} // namespace Quorvane::EffectTest
