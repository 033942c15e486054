// One processing step of 128 voices of an ADSR and of a general envelope
// with routes on a level and a time, beside a loop doing only the curve
// interpolation over the same records, in the same run; with them one step
// of 128 voice LFOs of four kinds (continuous, stepped, random, synced) and
// of 128 voice step sequencers, whose declared costs (3500, 5000) compare
// with the ADSR's 3500.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "MIDI/MidiSyncManager.h"
#include "SubRate/Components/Modulator/EG/EnvelopeModulators.h"
#include "SubRate/Components/Modulator/LFO/LFO.h"
#include "SubRate/Components/Modulator/StepSeq/StepSeq.h"
#include "SubRate/Modulation/ChannelModulationSources.h"
#include "SubRate/Modulation/Modulation.h"
#include "SubRate/Modulation/ModulationContext.h"

using namespace Quorvane;

namespace
{
constexpr int kVoices = 128;

// Stands in as the modulation source of the routes. It ignores the data pointer, so every voice
// reads the same 6000 and the routed work is alike in each step.
class EnvelopeBenchSource : public ModulationSource
{
  public:
    EnvelopeBenchSource() : ModulationSource("Bench") {}
    int GetValueQ14(ModulationSourceData const*) const override { return value; }
    bool HasValidValue(ModulationSourceData const*) const override { return true; }
    int value = 6000;
};

// The owner that the modulators are built under, both as object tree parent and as the place where
// routes look up their source. The source is mutable because the lookup is const yet hands out a
// non-const pointer.
class EnvelopeBenchContext : public ServerObject, public ModulationContext
{
  public:
    EnvelopeBenchContext()
        : ServerObject("Bench"),
          ModulationContext(nullptr, {"Modulation Source Patch", "Modulation Target Patch"})
    {
    }
    ~EnvelopeBenchContext() override
    {
        // Runs first, while this object and its children are still whole; the children are
        // detached before the base destructors start.
        UninitializeModulationContext();
        RemoveChildObject(0, GetNumChildObjects(), false);
    }
    Object* GetContextOwnerObject() const override { return const_cast<EnvelopeBenchContext*>(this); }
    ModulationContext* GetModulationContext() const override
    {
        return const_cast<EnvelopeBenchContext*>(this);
    }
    ModulationSource* GetModulationSourceInContext(ModulationSourceId id) const override
    {
        // 275 is the id that AddBenchRoute selects, and the two must stay equal: with another id a
        // route would get nullptr and have no source.
        return id == 275 ? &source : nullptr;
    }
    mutable EnvelopeBenchSource source;
};

// Appends one route to the parameter, from the bench source at the given intensity. The cast
// relies on the parameter creating Modulation children.
void AddBenchRoute(IntParameter& parameter, int intensity)
{
    // Read before the creation, so it is the index of the child about to be appended: 0 on a
    // parameter without routes, 1 on one that has a route already.
    const int index = parameter.GetNumChildObjects();
    parameter.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    auto* route = static_cast<Modulation*>(parameter.GetMutableChildObject(index));
    route->GetSourceSelector().SetValue(ParameterValue(275), Object::ChangeTypeInternal, false);
    route->GetIntensityParameter().SetValue(ParameterValue(intensity), Object::ChangeTypeInternal, false);
}

// One envelope shared by 128 voices, whose running state lives in records[v] and data[v] under the
// same index. The context is declared before the envelope, so it is built first and destroyed
// last.
template <class Envelope> struct EnvelopeFixture
{
    explicit EnvelopeFixture(bool routes) : records(kVoices), data(kVoices)
    {
        eg = std::make_unique<Envelope>(&context, 1, true);
        context.AddChildObject(eg.get());
        // Long stages, so every step interpolates.
        eg->GetStage(EGBase::AttackGroup)
            .time.SetValue(ParameterValue(100000), Object::ChangeTypeInternal, false);
        // Added before the notes start, so note-on already runs with the routes in place.
        if (routes)
        {
            AddBenchRoute(eg->GetStage(EGBase::AttackGroup).level, 30);
            AddBenchRoute(eg->GetStage(EGBase::AttackGroup).time, 40);
        }
        for (int v = 0; v < kVoices; ++v)
            eg->ProcessNoteOn(&data[v], records[v]);
    }
    // The context was given a raw pointer while eg keeps the ownership, so the envelope leaves the
    // tree before the unique_ptr deletes it.
    ~EnvelopeFixture() { context.RemoveChildObject(context.GetIndexOfChildObject(eg.get()), 1, false); }
    EnvelopeBenchContext context;
    std::unique_ptr<Envelope> eg;
    std::vector<ModulatorBaseSubRateParams> records;
    std::vector<ChannelValuesModulationSourceData> data;
};

// Building the fixture and starting the notes stay outside the timed loop. An iteration steps each
// of the 128 voices once.
template <class Envelope> void EnvelopeStep(benchmark::State& state, bool routes)
{
    EnvelopeFixture<Envelope> f(routes);
    for (auto _ : state)
    {
        for (int v = 0; v < kVoices; ++v)
            f.eg->ProcessSubRate(&f.data[v], f.records[v]);
        // Makes the compiler treat the records as read here, so it can't drop the writes of a
        // step.
        benchmark::ClobberMemory();
    }
    // Counts voices, not ticks: 1000 iterations are 128000 items, so the rates of the rows compare
    // per voice.
    state.SetItemsProcessed(state.iterations() * kVoices);
}

void AdsrStep(benchmark::State& state)
{
    EnvelopeStep<AdsrEG>(state, false);
}
BENCHMARK(AdsrStep);

void GeneralEGStepWithRoutes(benchmark::State& state)
{
    EnvelopeStep<GeneralEG>(state, true);
}
BENCHMARK(GeneralEGStepWithRoutes);

// The lower bound for the envelope rows: the same fixture as AdsrStep, but the loop handles no
// stage change and no route.
void CurveInterpolationBaseline(benchmark::State& state)
{
    EnvelopeFixture<AdsrEG> f(false);
    for (auto _ : state)
    {
        for (int v = 0; v < kVoices; ++v)
        {
            EGSubRateParams& s = EGBase::StateOf(f.records[v]);
            // Keeps the low 31 bits, so the phase wraps to 0 after 2^31 - 1 and the loop can run
            // for any number of iterations.
            s.phase = (s.phase + s.phaseIncrement) & ((1u << 31) - 1);
            // The product is widened to 64 bits before the shift. A curve value of 65536 stands
            // for the whole delta: with a delta of 8000, a curve value of 32768 adds 4000 to the
            // start value.
            s.outputValue = static_cast<int16_t>(
                s.startValue + ((s.delta * static_cast<int64_t>(EGBase::InterpolateEGCurveValue(s))) >> 16));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVoices);
}
BENCHMARK(CurveInterpolationBaseline);
// The sync manager's internal clock at 120 BPM, advanced once a tick.
MidiSyncManager& BenchClock()
{
    // Set up once, at the first call. Later benchmarks in the run share the manager and find the
    // clock wherever the earlier ones left it.
    static MidiSyncManager* manager = []
    {
        MidiSyncManager* m = MidiSyncManager::GetInstance();
        m->SetClockSource(MidiSyncManager::Internal);
        m->EnableActivePerfClock(0, 120.0f);
        return m;
    }();
    return *manager;
}

// 128 voices started, then one tick of the clock and of every voice a
// benchmark iteration.
void RunVoicesOnTheClock(benchmark::State& state, MidiSyncManager& clock, const ModulatorBase& modulator)
{
    std::vector<ModulatorBaseSubRateParams> records(kVoices);
    std::vector<ChannelValuesModulationSourceData> data(kVoices);
    for (int v = 0; v < kVoices; ++v)
        modulator.ProcessNoteOn(&data[v], records[v]);
    for (auto _ : state)
    {
        // Advanced before the voices, so all 128 see the same clock state in an iteration. Its
        // cost is part of the measured time, spread over the 128 items.
        clock.ProcessSubRate();
        for (int v = 0; v < kVoices; ++v)
            modulator.ProcessSubRate(&data[v], records[v]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVoices);
}

void SetBench(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Sets the LFO up completely before RunVoicesOnTheClock starts the voices. The clock is advanced
// for unsynced waveforms too, so the synced row differs by the LFO's own work and not by the
// clock's.
void LfoStep(benchmark::State& state, int waveform, bool synced)
{
    MidiSyncManager& clock = BenchClock();
    EnvelopeBenchContext context;
    auto lfo = std::make_unique<LFO>(&context, 1, true);
    context.AddChildObject(lfo.get());
    SetBench(lfo->GetWaveform(), waveform);
    SetBench(lfo->GetShape(), 30);
    SetBench(lfo->GetMidiSync().GetTempoSync(), synced ? 1 : 0);
    RunVoicesOnTheClock(state, clock, *lfo);
    // Taken out of the tree while lfo still owns it; the unique_ptr, declared after the context,
    // is then destroyed before it.
    context.RemoveChildObject(context.GetIndexOfChildObject(lfo.get()), 1, false);
}

void LfoStepTriangle(benchmark::State& state)
{
    LfoStep(state, LFO::Triangle, false);
}
BENCHMARK(LfoStepTriangle);

void LfoStepStepTriangle6(benchmark::State& state)
{
    LfoStep(state, LFO::TriangleStep6, false);
}
BENCHMARK(LfoStepStepTriangle6);

void LfoStepRandom5(benchmark::State& state)
{
    LfoStep(state, LFO::RandomLevelTimeVector, false);
}
BENCHMARK(LfoStepRandom5);

void LfoStepSyncedSine(benchmark::State& state)
{
    LfoStep(state, LFO::Sine, true);
}
BENCHMARK(LfoStepSyncedSine);

// Measures the sequencer under the same clock and voice loop as the LFOs, with attack and decay
// set to nonzero values.
void StepSequencerStep(benchmark::State& state)
{
    MidiSyncManager& clock = BenchClock();
    EnvelopeBenchContext context;
    auto seq = std::make_unique<StepSeq>(&context, 1, true);
    context.AddChildObject(seq.get());
    StepSeqStepList& steps = seq->GetStepList();
    steps.CreateChildObjectsAt(-1, 8, Object::ChangeTypeInternal);
    // The index of the last of the eight steps just created, counted from 0. It has to follow the
    // number of steps if that changes.
    SetBench(seq->GetEndStepParameter(), 7);
    SetBench(seq->GetAttack(), 20);
    SetBench(seq->GetDecay(), 40);
    for (int i = 0; i < 8; ++i)
        SetBench(steps.GetChild(i)->GetDuration(), 0);
    RunVoicesOnTheClock(state, clock, *seq);
    context.RemoveChildObject(context.GetIndexOfChildObject(seq.get()), 1, false);
}
BENCHMARK(StepSequencerStep);
} // namespace

BENCHMARK_MAIN();
