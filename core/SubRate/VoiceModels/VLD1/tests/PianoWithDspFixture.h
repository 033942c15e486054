#pragma once

// The acoustic piano played as on the instrument: the sample environment
// (PCM heap over the DSP's pool, streaming device, loader) with the PCM
// oscillator's flat test bank, the engine's slice against the DSP stand-in
// in virtual time, and a performance whose track plays a piano patch. The
// piano plays looping samples (two normal layers 1..63 and 64..127, one
// una-corda layer, one resonance layer); its note-release and mechanical
// noises are one-shots.

#include "Bank/DynamicTrack.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/Performance.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/Engine.h"
#include "Engine/SstManager.h"
#include "SubRate/Components/PcmOsc/tests/PcmOscTestBank.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VLD1/ProgramPatchVLD1.h"
#include "SubRate/VoiceModels/VLD1/VLD1VoiceParams.h"
#include "SubRate/VoiceModels/VLD1/VoiceModelVLD1.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "Util/CpuCycleCount.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace Quorvane::Testing
{
inline SampleComponentEnvironment* const kVLD1Environment = static_cast<SampleComponentEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new SampleComponentEnvironment));

inline void SetPianoValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

inline void AddPianoTestLayer(MultiSampleSet& set, int multiSample, int bottom, int top)
{
    MultiSampleSetVelocityZone* zone = set.AddVelocityZone();
    ASSERT_NE(zone, nullptr);
    zone->SelectMultiSample(PcmOscTestBank::MultiSampleUuid(multiSample));
    SetPianoValue(zone->GetVelocityZone().GetTopParameter(), top);
    SetPianoValue(zone->GetVelocityZone().GetBottomParameter(), bottom);
}

class PianoWithDspFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        VoiceModelManager* registry = VoiceModelManager::GetInstance();
        if (registry == nullptr)
            GTEST_SKIP() << "the shared registry was deleted by an earlier test in this process";
        if (registry->GetVoiceModelIndex(VoiceModelType{5}) == 0)
            ASSERT_TRUE(registry->RegisterNewVoiceModel(VoiceModelVLD1::GetInstance()));
        modelIndex = registry->GetVoiceModelIndex(VoiceModelType{5});
        // Each test starts at modulo index 0, whatever ran before.
        VoiceModelVLD1* model = VoiceModelVLD1::GetInstance();
        while (model->GetCurrentModuloIndex() != 0)
            model->IncrementSubRateModuloIndex();
        CpuCycleCount::SetCounterSourceForTests(&NoElapsedCycles);
        Platform::DspLinkControl::Reset();
        Platform::DspLinkControl::SetVirtualTime(true);
        AudioTick::sCurrent = 1;
        host = kVLD1Environment->host.get();
        ASSERT_TRUE(host->IsMapped());
        host->GetWorkingParams().Initialize();
        engine = Engine::GetInstance();
        engine->SetVoices(&VoicePool::mInstance);
        ::testing::internal::CaptureStdout();
        CpuInfo::GetInstance()->Initialize(720, 430);
        ::testing::internal::GetCapturedStdout();
        SystemCost& cost = engine->GetSystemCost();
        SystemCost::SetCurrent(&cost);
        cost.SetCpuInfo(CpuInfo::GetInstance());
        cost.InitializeCpuUsageThreshold();
        cost.SetFixedCostStealingEnabled(false);
        engine->InitializeSubRate();
        Platform::DspLinkControl::QueueTicks(1);
        ::testing::internal::CaptureStdout();
        const bool woke = DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(woke);
        performance = std::make_unique<Performance>("Piano");
        performance->SetStatus(PoolObject::StatusLoaded);
        SstManager::GetInstance()->ChangeCurrentPerformance(performance.get());
        started = true;
        AddPianoTrack();
    }
    void TearDown() override
    {
        if (!started)
            return;
        SstManager::GetInstance()->Shutdown();
        performance.reset();
        engine->SetVoices(nullptr);
        ::testing::internal::CaptureStdout();
        DspIf::ShutdownDsp(0);
        ::testing::internal::GetCapturedStdout();
        Platform::DspLinkControl::Reset();
        CpuCycleCount::SetCounterSourceForTests(nullptr);
        EXPECT_EQ(VoicePool::mInstance.GetNumFreeVoices(), VoicePool::kNumVoices);
    }

    // One slice of the engine; the DSP runs a tick before each but the first
    // unless told not to (its status stays that of the tick before).
    void Tick(bool dspRuns = true)
    {
        if (ticks++ > 0 && dspRuns)
        {
            ASSERT_TRUE(Platform::DspLinkControl::RunTicks(1));
        }
        host->ReceiveAudioRateStatusFromDsp();
        while (engine->GetSubRateTaskQueue().ExecuteOne())
        {
        }
        SubrateEventProcessor& events = engine->GetEventProcessor();
        events.Process(VoicePool::mInstance.GetPendingVoiceRequestCount(), false);
        SstManager::GetInstance()->ProcessSubRate();
        events.ProcessStaggerStartVoices();
        VoicePool::mInstance.ProcessVoices();
        EXPECT_TRUE(host->SendAudioRateParamsToDsp());
        ++AudioTick::sCurrent;
        VoicePool::mInstance.IncrementSubRateModuloIndex();
        host->GetWorkingParams().SynchronizeToAudioTick();
    }
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            Tick();
    }

    // The newest block of the ring, as the DSP reads it.
    template <class T> T Ring(std::size_t offset) const
    {
        const DspSharedMem* shared = host->GetSharedMem();
        const AudioRateParams& block = shared->ring[(shared->writeCounter + 3) % 4];
        T value;
        std::memcpy(&value, reinterpret_cast<const unsigned char*>(&block) + offset, sizeof(T));
        return value;
    }
    static std::size_t VoiceOffset(const Voice* voice)
    {
        return 112 + 312 * static_cast<std::size_t>(voice->GetVoiceNumber());
    }
    std::size_t PatchOffset() const { return 40048 + 752 * static_cast<std::size_t>(piano->GetPatchSlot()); }
    template <class T> T VoiceByte(const Voice* voice, std::size_t offset) const
    {
        return Ring<T>(VoiceOffset(voice) + offset);
    }

    void AddPianoTrack()
    {
        TrackList& tracks = performance->GetTracks();
        ASSERT_EQ(tracks.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        DynamicTrack* slot = tracks.GetChild(tracks.GetNumChildObjects() - 1);
        slot->SetType(TrackTypeInstrument);
        track = dynamic_cast<InstrumentTrack*>(slot->GetTrack());
        ASSERT_NE(track, nullptr);
        Program::PatchList& patches = track->GetProgram()->GetPatches();
        ASSERT_EQ(patches.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        patches.GetPatch(0)->SetType(modelIndex);
        piano = dynamic_cast<ProgramPatchVLD1*>(patches.GetPatch(0)->GetPatch());
        ASSERT_NE(piano, nullptr);
        namespace Bank = PcmOscBank;
        VldPianoType& type = piano->GetPianoType();
        AddPianoTestLayer(type.GetPianoOsc().GetMultiSampleSet(), Bank::ShortMono, 1, 63);
        AddPianoTestLayer(type.GetPianoOsc().GetMultiSampleSet(), Bank::ShortMono, 64, 127);
        AddPianoTestLayer(type.GetPianoOsc().GetUnaCordaMultiSampleSet(), Bank::ShortMono, 1, 127);
        AddPianoTestLayer(type.GetResonanceOsc().GetMultiSampleSet(), Bank::ShortMono, 1, 127);
        AddPianoTestLayer(type.GetNoteReleaseOsc().GetMultiSampleSet(), Bank::OneShot, 1, 127);
        AddPianoTestLayer(type.GetNoteReleaseOsc().GetUnaCordaMultiSampleSet(), Bank::OneShot, 1, 127);
        AddPianoTestLayer(type.GetMechanicalNoiseOsc().GetMultiSampleSet(), Bank::OneShot, 1, 127);
        const auto holds = [this] {
            return track->GetSoundingTrackData() != nullptr &&
                   track->GetSoundingTrackData()->HoldsMixerChannel();
        };
        for (int i = 0; i < 30 && !holds(); ++i)
            Tick();
        ASSERT_TRUE(holds());
        sounding = static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData());
    }

    TimbreVoiceAllocator* Allocator() const { return sounding->GetVoiceAllocator(); }
    void Keyboard(uint8_t status, int note, int velocity)
    {
        const uint8_t bytes[3] = {status, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity)};
        engine->HandleMidiMessage(nullptr, bytes, 3);
    }
    void Damper(int value) { Keyboard(0xB0, ProgramPatchVLD1::kDamperController, value); }

    // The piano's started voices.
    std::vector<Voice*> PianoVoices() const
    {
        std::vector<Voice*> voices;
        for (int v = 0; v < VoicePool::kNumVoices; ++v)
        {
            Voice& voice = VoicePool::mInstance.GetVoice(v);
            if (voice.IsStarted() && voice.GetProgramPatch() == piano)
                voices.push_back(&voice);
        }
        return voices;
    }
    Voice* VoiceOf(int note, bool resonance = false) const
    {
        for (Voice* voice : PianoVoices())
            if (voice->GetNoteNumber() == note && piano->IsSympatheticResonanceVoice(voice) == resonance)
                return voice;
        return nullptr;
    }
    // Strikes a key and waits until its voice has been processed once.
    Voice* Strike(int note, int velocity)
    {
        Keyboard(0x90, note, velocity);
        Voice* voice = nullptr;
        for (int i = 0; i < 4 && voice == nullptr; ++i)
        {
            Tick();
            voice = VoiceOf(note);
        }
        Ticks(13);
        return voice;
    }
    static VLD1VoiceSubRateParams& StateOf(Voice* voice) { return *VLD1VoiceSubRateParams::Of(voice); }

    PcmOscTestBank bank;
    int modelIndex = 0;
    DspSharedMemHostInterface* host = nullptr;
    Engine* engine = nullptr;
    std::unique_ptr<Performance> performance;
    InstrumentTrack* track = nullptr;
    SoundingInstrumentTrackData* sounding = nullptr;
    ProgramPatchVLD1* piano = nullptr;
    int ticks = 0;
    bool started = false;

  private:
    static uint32_t NoElapsedCycles() { return 0; }
};
} // namespace Quorvane::Testing
