// The acoustic piano's voice requests at a note-on: string resonance on with
// 20 held keys (a struck key and its sympathetic resonance voices) against
// string resonance off (the struck key alone), in the same run, on a piano
// track of a performance. The initial states go back to their pool in the
// loop in both. "HeapCalls" per iteration must be 0.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Bank/DynamicTrack.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/PCM/SampleBankManager.h"
#include "Bank/PCM/tests/FlatBankTestSupport.h"
#include "Bank/Performance.h"
#include "Bank/Program.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "HeapCallCounter.h"
#include "MIDI/ChannelValues.h"
#include "Object/TavuUuid.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VLD1/ProgramPatchVLD1.h"
#include "SubRate/VoiceModels/VLD1/VoiceModelVLD1.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"

using namespace Quorvane;

namespace
{
// The constructor adds the sample bank under this number, the velocity zones refer to it and the
// destructor deletes it, so all three must use the same value.
constexpr uint16_t kPianoBenchBank = 62;
// HoldKeys spaces the keys 3 apart from 25, so the last of the 20 is 25 + 3 * 19 = 82. A much
// larger count would run past 127, the highest MIDI note number.
constexpr int kPianoBenchHeldKeys = 20;
// The struck key must not be one of the held ones. 60 - 25 = 35 is not a multiple of 3, so it
// falls between the held keys 58 and 61.
constexpr int kPianoBenchNote = 60;

void SetPianoBenchValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Appends one velocity zone covering bottom to top, both set as parameters, and points it at
// multi-sample 0 of the bench bank. The constructor adds that bank before it calls this.
void AddPianoBenchLayer(MultiSampleSet& set, int bottom, int top)
{
    MultiSampleSetVelocityZone* zone = set.AddVelocityZone();
    SetPianoBenchValue(zone->GetVelocityZone().GetBottomParameter(), bottom);
    SetPianoBenchValue(zone->GetVelocityZone().GetTopParameter(), top);
    zone->SelectMultiSample(TavuUuid(0, TavuUuid::KindMultiSample, kPianoBenchBank, 0).ToPocoUuid());
}

// A performance with one piano track, ticked by hand without a DSP.
class PianoBenchTrack
{
  public:
    // Builds everything a note needs, in dependency order: model, bank, cost, engine, performance,
    // track, patch. If the track or the patch has another type than expected, it returns early
    // with mSounding still null, which IsSounding reports. The destructor still works then,
    // because the host, the performance and the previous cost are set before the first return.
    PianoBenchTrack()
    {
        VoiceModelManager* registry = VoiceModelManager::GetInstance();
        // The registry is a singleton that outlives this object, while the benchmark library may
        // call a benchmark function several times. Index 0 is taken as not registered, so the
        // model is registered only the first time.
        if (registry->GetVoiceModelIndex(5) == 0)
            registry->RegisterNewVoiceModel(VoiceModelVLD1::GetInstance());
        const int pianoIndex = registry->GetVoiceModelIndex(5);

        Testing::TestBankBuilder builder;
        builder.AddSourceSample();
        builder.AddSimpleMultiSample();
        SampleBankManager::GetInstance()->AddBank(
            kPianoBenchBank,
            std::make_unique<SampleBankFlat>(Testing::ToBuffer(builder.Finish(kPianoBenchBank))));

        CpuInfo::GetInstance()->Initialize(720, 430);
        mCost.SetCpuInfo(CpuInfo::GetInstance());
        mCost.InitializeCpuUsageThreshold();
        mCost.SetFixedCostStealingEnabled(false);
        // Tick increments before it does its work, so the first hand-made tick is 101.
        AudioTick::sCurrent = 100;
        mHost = std::make_unique<DspSharedMemHostInterface>();
        mHost->GetWorkingParams().Initialize();
        mEngine = Engine::GetInstance();
        // Read before SetCurrent replaces it, so that the destructor can put it back. Without
        // that, the current cost would point into this object after its end.
        mPreviousCost = SystemCost::GetCurrent();
        SystemCost::SetCurrent(&mCost);
        mPerformance = std::make_unique<Performance>();
        mPerformance->Activate(0, true);

        TrackList& tracks = mPerformance->GetTracks();
        tracks.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
        // The new slot is looked up as the last child, so it is found whatever number of tracks
        // the performance already had.
        DynamicTrack* slot = tracks.GetChild(tracks.GetNumChildObjects() - 1);
        slot->SetType(TrackTypeInstrument);
        mTrack = dynamic_cast<InstrumentTrack*>(slot->GetTrack());
        if (mTrack == nullptr)
            return;
        Program::PatchList& patches = mTrack->GetProgram()->GetPatches();
        patches.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
        patches.GetPatch(0)->SetType(pianoIndex);
        mPiano = dynamic_cast<ProgramPatchVLD1*>(patches.GetPatch(0)->GetPatch());
        if (mPiano == nullptr)
            return;
        VldPianoType& type = mPiano->GetPianoType();
        // The two piano layers split the velocities at 64, so the benchmark's velocity of 100
        // falls in the upper one. The resonance oscillator has a single layer for the whole range.
        AddPianoBenchLayer(type.GetPianoOsc().GetMultiSampleSet(), 1, 63);
        AddPianoBenchLayer(type.GetPianoOsc().GetMultiSampleSet(), 64, 127);
        AddPianoBenchLayer(type.GetResonanceOsc().GetMultiSampleSet(), 1, 127);
        // The sounding data is looked at only after these ticks, which run the engine tasks and
        // the performance's sub-rate processing on the newly built track.
        for (int i = 0; i < 12; ++i)
            Tick();
        // Sounding data without a mixer channel does not count: mSounding stays null and the
        // benchmark is skipped instead of measuring a silent track.
        if (mTrack->GetSoundingTrackData() != nullptr && mTrack->GetSoundingTrackData()->HoldsMixerChannel())
            mSounding = static_cast<SoundingInstrumentTrackData*>(mTrack->GetSoundingTrackData());
    }
    // The queues are drained before the performance goes and again afterwards, for what its
    // destruction may have queued. The previous cost comes back while mCost is still alive, and
    // the bank goes last because the piano's zones refer to it.
    ~PianoBenchTrack()
    {
        Drain();
        mPerformance.reset();
        Drain();
        SystemCost::SetCurrent(mPreviousCost);
        mHost.reset();
        SampleBankManager::GetInstance()->DeleteBank(kPianoBenchBank, nullptr);
    }
    PianoBenchTrack(const PianoBenchTrack&) = delete;
    PianoBenchTrack& operator=(const PianoBenchTrack&) = delete;

    bool IsSounding() const { return mSounding != nullptr && mPiano != nullptr; }
    ProgramPatchVLD1& Piano() { return *mPiano; }
    // Keys 25, 28, ..., 82: below the dampers' end, none the struck key.
    void HoldKeys()
    {
        ChannelValuesBase& channel = mSounding->GetMutableChannelValues();
        // 0x90 is a note-on for the first MIDI channel. The bytes go straight to the channel
        // values, so the keys become held without a voice request from this loop.
        for (int i = 0; i < kPianoBenchHeldKeys; ++i)
            channel.HandleMidiBytes(0x90, static_cast<uint8_t>(25 + 3 * i), 100);
    }
    int GetNumHeldKeys() const { return mSounding->GetChannelValues().GetHeldNotes().GetNumNotes(); }

  private:
    void Drain() { Testing::DrainEngineQueues(*mEngine); }
    // Runs one sub-rate tick by hand. The counter moves first and is copied to the working
    // parameters, so both show the same tick to all that follows. Stolen voices are freed before
    // pending and delayed triggers are processed, and voices start only after the performance has
    // been processed and the mixer channel list rebuilt.
    void Tick()
    {
        ++AudioTick::sCurrent;
        mHost->GetWorkingParams().tick = AudioTick::sCurrent;
        Testing::RunSubRateTasks(*mEngine);
        VoicePool& pool = VoicePool::mInstance;
        pool.FreeStolenVoices();
        pool.ProcessPendingVoiceTriggers();
        pool.ProcessDelayedVoiceTriggers();
        mPerformance->ProcessSubRate();
        Testing::RebuildChangedMixerChannelList(*mPerformance);
        pool.StaggerStartVoices();
        pool.IncrementSubRateModuloIndex();
    }

    // Members are destroyed in reverse order, so the platform root, declared first, outlasts the
    // others.
    Testing::TempPlatformRoot mRoot;
    SystemCost mCost;
    SystemCost* mPreviousCost = nullptr;
    Engine* mEngine = nullptr;
    std::unique_ptr<DspSharedMemHostInterface> mHost;
    std::unique_ptr<Performance> mPerformance;
    InstrumentTrack* mTrack = nullptr;
    SoundingInstrumentTrackData* mSounding = nullptr;
    ProgramPatchVLD1* mPiano = nullptr;
};

// Both variants hold the same 20 keys and differ only in the string resonance parameter, so the
// difference in their times comes from that setting.
void RunPianoRequests(benchmark::State& state, bool stringResonance)
{
    PianoBenchTrack track;
    if (!track.IsSounding())
    {
        state.SkipWithError("the piano track does not sound");
        return;
    }
    SetPianoBenchValue(track.Piano().GetStringResonance(), stringResonance ? 1 : 0);
    track.HoldKeys();
    // With fewer held keys the resonance figure would be for a smaller load, so the run is
    // reported as an error instead.
    if (track.GetNumHeldKeys() != kPianoBenchHeldKeys)
    {
        state.SkipWithError("the keys are not held");
        return;
    }
    const MidiMessage note = MidiMessage::NoteOn(1, kPianoBenchNote, 100);
    std::vector<VoiceInitialState*> states;
    // Reserved outside the loop so that appending does not allocate. More than 32 states would
    // make the vector grow and show up in "HeapCalls".
    states.reserve(32);
    long heapCalls = 0;
    std::size_t voices = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        // The pointers left here were freed in the previous iteration. Clearing drops them but
        // keeps the capacity.
        states.clear();
        track.Piano().DoAppendRequiredVoiceInfo(note, states);
        voices = states.size();
        // Each state is handed back in the iteration that took it, so the pool does not run down
        // however many iterations are made.
        for (VoiceInitialState* initial : states)
            VoiceInitialStatePool::mInstance.Free(initial);
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::ClobberMemory();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["HeapCalls"] = benchmark::Counter(static_cast<double>(heapCalls) / iterations);
    // This is the count of the last iteration, not a sum: it shows how many voices one note-on
    // asked for.
    state.counters["Voices"] = benchmark::Counter(static_cast<double>(voices));
}

void BM_PianoRequestWithoutStringResonance(benchmark::State& state)
{
    RunPianoRequests(state, false);
}

void BM_PianoRequestWithStringResonanceAnd20HeldKeys(benchmark::State& state)
{
    RunPianoRequests(state, true);
}
} // namespace

BENCHMARK(BM_PianoRequestWithoutStringResonance);
BENCHMARK(BM_PianoRequestWithStringResonanceAnd20HeldKeys);
BENCHMARK_MAIN();
