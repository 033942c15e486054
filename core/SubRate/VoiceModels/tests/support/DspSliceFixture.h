#pragma once

// What the voice-model tests share: the engine's slice with the voice pool as
// its voice steps, against the DSP stand-in in virtual time, and a loaded
// performance made current, so that notes enter the engine's MIDI input and
// the ring shows the voices they start; and the pieces the hand-ticked
// fixtures use too (a quiet cost profile, a track playing one patch, a
// velocity layer of a sample set).

#include "Bank/DynamicTrack.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/PCM/MultiSampleSet.h"
#include "Bank/Performance.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SstManager.h"
#include "MIDI/MidiSyncManager.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"
#include "Util/CpuCycleCount.h"
#include "platform/DspLink/DspLinkControl.h"

#include <Poco/UUID.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace Quorvane::Testing
{
// A new instrument track at the end of the performance with one patch of
// the model; nullptr (and a failure) when one could not be made.
inline InstrumentTrack* NewInstrumentTrack(Performance& performance, int model)
{
    TrackList& tracks = performance.GetTracks();
    if (tracks.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal) != 1)
    {
        ADD_FAILURE() << "the performance takes no further track";
        return nullptr;
    }
    DynamicTrack* slot = tracks.GetChild(tracks.GetNumChildObjects() - 1);
    slot->SetType(TrackTypeInstrument);
    auto* track = dynamic_cast<InstrumentTrack*>(slot->GetTrack());
    if (track == nullptr)
    {
        ADD_FAILURE() << "the new track is no instrument track";
        return nullptr;
    }
    Program::PatchList& patches = track->GetProgram()->GetPatches();
    if (patches.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal) != 1)
    {
        ADD_FAILURE() << "the track's program takes no patch";
        return nullptr;
    }
    patches.GetPatch(0)->SetType(model);
    return track;
}

// The model's registry index, registered the first time; 0 when the shared
// registry is gone or takes no further model.
inline int RegisterVoiceModelOnce(VoiceModelType type, VoiceModelBase* model)
{
    VoiceModelManager* registry = VoiceModelManager::GetInstance();
    if (registry == nullptr)
        return 0;
    if (registry->GetVoiceModelIndex(type) == 0)
        registry->RegisterNewVoiceModel(model);
    return registry->GetVoiceModelIndex(type);
}

inline bool TrackHoldsMixerChannel(const InstrumentTrack& track)
{
    return track.GetSoundingTrackData() != nullptr && track.GetSoundingTrackData()->HoldsMixerChannel();
}

// A velocity layer bottom..top of the set playing the multisample.
inline MultiSampleSetVelocityZone* AddVelocityLayer(MultiSampleSet& set, const Poco::UUID& multiSample,
                                                    int bottom, int top)
{
    MultiSampleSetVelocityZone* zone = set.AddVelocityZone();
    if (zone == nullptr)
    {
        ADD_FAILURE() << "the set takes no further velocity zone";
        return nullptr;
    }
    zone->SelectMultiSample(multiSample);
    SetTestValue(zone->GetVelocityZone().GetTopParameter(), top);
    SetTestValue(zone->GetVelocityZone().GetBottomParameter(), bottom);
    return zone;
}

class DspSliceFixture : public ::testing::Test
{
  protected:
    explicit DspSliceFixture(std::string performanceName) : mPerformanceName(std::move(performanceName)) {}

    // Starts the slice against the DSP stand-in; with no shared host (one a
    // test environment keeps, say for the sample heap over the DSP's pool)
    // the fixture maps one of its own.
    void StartSlice(DspSharedMemHostInterface* sharedHost = nullptr)
    {
        // Every step takes no time, so no budget runs out.
        CpuCycleCount::SetCounterSourceForTests(&NoElapsedCycles);
        Platform::DspLinkControl::Reset();
        Platform::DspLinkControl::SetVirtualTime(true);
        AudioTick::sCurrent = 1;
        if (sharedHost == nullptr)
        {
            ownHost = std::make_unique<DspSharedMemHostInterface>();
            sharedHost = ownHost.get();
        }
        host = sharedHost;
        ASSERT_TRUE(host->IsMapped());
        host->GetWorkingParams().Initialize();
        engine = Engine::GetInstance();
        engine->SetVoices(&VoicePool::mInstance);
        SystemCost& cost = engine->GetSystemCost();
        // A test before may have put a budget of its own in the engine's place.
        SystemCost::SetCurrent(&cost);
        ConfigureTestCost(cost);
        // The slice leaves out the cost's tick, so what the voices of the
        // tests before started never faded: the engine's would, with nothing
        // sounding. Left standing, it steals voices a test on its own keeps.
        const auto faded = [&cost]
        {
            return cost.GetAddedCost() == Cost::Zero && cost.GetStolenCost() == Cost::Zero &&
                   cost.GetCurrentAverageSystemCost() == Cost::Zero;
        };
        for (int i = 0; i < 200 && !faded(); ++i)
            cost.AssessCurrentSystemCost(Cost::Zero, 0, 0);
        ASSERT_TRUE(faded());
        // The slice's own steps: the transition manager takes the notes.
        engine->InitializeSubRate();
        Platform::DspLinkControl::QueueTicks(1);
        ::testing::internal::CaptureStdout();
        const bool woke = DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(woke);
        performance = std::make_unique<Performance>(mPerformanceName.c_str());
        performance->SetStatus(PoolObject::StatusLoaded);
        SstManager::GetInstance()->ChangeCurrentPerformance(performance.get());
    }
    void TearDown() override
    {
        if (engine == nullptr)
            return;
        SstManager::GetInstance()->Shutdown();
        performance.reset();
        engine->SetVoices(nullptr);
        ::testing::internal::CaptureStdout();
        DspIf::ShutdownDsp(0);
        ::testing::internal::GetCapturedStdout();
        host = nullptr;
        ownHost.reset();
        Platform::DspLinkControl::Reset();
        CpuCycleCount::SetCounterSourceForTests(nullptr);
        EXPECT_EQ(VoicePool::mInstance.GetNumFreeVoices(), VoicePool::kNumVoices);
    }

    // The slice's steps in its order; the DSP runs a tick before each slice
    // but the first. midSlice runs where the note-ons of the slice steal.
    void Tick(const std::function<void()>& midSlice = {}) { Slice(true, midSlice); }
    // A slice before which the DSP does not run: its status stays that of
    // the tick before.
    void TickWithoutDsp() { Slice(false, {}); }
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

    // Ticks until the track holds its mixer channel.
    bool TickUntilSounding(const InstrumentTrack& track)
    {
        for (int i = 0; i < 30 && !TrackHoldsMixerChannel(track); ++i)
            Tick();
        return TrackHoldsMixerChannel(track);
    }
    // A new instrument track of the performance with one patch of the
    // model, once it holds its mixer channel.
    InstrumentTrack* AddSoundingInstrumentTrack(int model)
    {
        InstrumentTrack* track = NewInstrumentTrack(*performance, model);
        if (track != nullptr)
        {
            EXPECT_TRUE(TickUntilSounding(*track));
        }
        return track;
    }
    // Three bytes as the keybed's port hands them to the engine.
    void Keyboard(uint8_t status, int note, int velocity)
    {
        const uint8_t bytes[3] = {status, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity)};
        engine->HandleMidiMessage(nullptr, bytes, 3);
    }

    // The slice also runs the queued sub-rate tasks, and the MIDI clock.
    bool runTasks = false;
    bool runMidiSync = false;
    Engine* engine = nullptr;
    DspSharedMemHostInterface* host = nullptr;
    std::unique_ptr<Performance> performance;
    int ticks = 0;

  private:
    void Slice(bool dspRuns, const std::function<void()>& midSlice)
    {
        if (ticks++ > 0 && dspRuns)
        {
            ASSERT_TRUE(Platform::DspLinkControl::RunTicks(1));
        }
        host->ReceiveAudioRateStatusFromDsp();
        if (runTasks)
            while (engine->GetSubRateTaskQueue().ExecuteOne())
            {
            }
        SubrateEventProcessor& events = engine->GetEventProcessor();
        events.Process(VoicePool::mInstance.GetPendingVoiceRequestCount(), false);
        if (midSlice)
            midSlice();
        if (runMidiSync)
            MidiSyncManager::GetInstance()->ProcessSubRate();
        SstManager::GetInstance()->ProcessSubRate();
        events.ProcessStaggerStartVoices();
        VoicePool::mInstance.ProcessVoices();
        EXPECT_TRUE(host->SendAudioRateParamsToDsp());
        ++AudioTick::sCurrent;
        VoicePool::mInstance.IncrementSubRateModuloIndex();
        host->GetWorkingParams().SynchronizeToAudioTick();
    }
    static uint32_t NoElapsedCycles() { return 0; }

    std::unique_ptr<DspSharedMemHostInterface> ownHost;
    std::string mPerformanceName;
};
} // namespace Quorvane::Testing
