#pragma once

// A performance with one organ track, played through the engine's slice
// against the DSP stand-in in virtual time. The organs differ only in their
// model and patch classes, and in what their data needs before the track.

#include "Bank/InstrumentTrack.h"
#include "Bank/Program.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "SubRate/VoiceModels/tests/support/OrganGoldenBlocks.h"
#include "SubRate/VoiceModels/tests/support/VoicesWithDspFixture.h"
#include "Util/tests/support/HeapCallCounter.h"

#include <vector>

namespace Quorvane::Testing
{
template <class Model, class Patch> class OrganWithDspFixture : public VoicesWithDspFixture
{
  protected:
    explicit OrganWithDspFixture(const char* trackName) : VoicesWithDspFixture(trackName) {}

    // Before the shared test models, when one of them stands in for this
    // organ's type and must step aside for the real one.
    static void RegisterOrgan() { RegisterVoiceModelOnce(Model::kType, Model::GetInstance()); }

    // What the organ's data needs before the model plays (none by default).
    virtual void SetUpOrganData() {}

    void SetUp() override
    {
        VoicesWithDspFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SetUpOrganData();
        if (HasFatalFailure())
            return;
        RegisterOrgan();
        VoiceModelManager* registry = VoiceModelManager::GetInstance();
        organIndex = registry->GetVoiceModelIndex(Model::kType);
        ASSERT_NE(organIndex, 0);
        ASSERT_EQ(registry->GetVoiceModel(organIndex), Model::GetInstance());
        // The fixture's host was mapped after the registration: tell the DSP.
        ASSERT_TRUE(host->SetVoiceModelType(organIndex, Model::kType));
        // Each test starts at modulo index 0, whatever ran in this process before.
        Model* model = Model::GetInstance();
        while (model->GetCurrentModuloIndex() != 0)
            model->IncrementSubRateModuloIndex();
        track = AddSoundingInstrumentTrack(organIndex);
        ASSERT_NE(track, nullptr);
        patch = dynamic_cast<Patch*>(track->GetProgram()->GetPatches().GetPatch(0)->GetPatch());
        ASSERT_NE(patch, nullptr);
        Ticks(2);
        // The patch's first full tick comes later when a test before left
        // the pool busy: each scenario starts three ticks after it.
        ASSERT_TRUE(patch->IsPatchSubRateInitialized());
        const int lists = model->GetNumModuloLists();
        const auto sinceFirstFullTick = [&]
        { return (model->GetCurrentModuloIndex() - patch->GetModuloPhase() + lists) % lists; };
        while (lists > 0 && sinceFirstFullTick() != 3)
            Tick();
    }

    void TearDown() override
    {
        ReleaseOrganVoices();
        VoicesWithDspFixture::TearDown();
    }

    // Every key up, and the voices let go once the DSP says so.
    void ReleaseOrganVoices()
    {
        if (patch == nullptr)
            return;
        for (Voice* voice : OrganVoices())
            Keyboard(0x80 | static_cast<uint8_t>(voice->GetChannelIndex()), voice->GetNoteNumber(), 0);
        for (int i = 0; i < 60 && !OrganVoices().empty(); ++i)
            Tick();
        EXPECT_TRUE(OrganVoices().empty());
    }

    // The patch's started voices.
    std::vector<Voice*> OrganVoices() const
    {
        std::vector<Voice*> voices;
        for (int v = 0; v < VoicePool::kNumVoices; ++v)
        {
            Voice& voice = VoicePool::mInstance.GetVoice(v);
            if (voice.IsStarted() && voice.GetProgramPatch() == patch)
                voices.push_back(&voice);
        }
        return voices;
    }
    Voice* VoiceOf(int note) const
    {
        for (Voice* voice : OrganVoices())
            if (voice->GetNoteNumber() == note && voice->GetState() == Voice::Sounding)
                return voice;
        return nullptr;
    }

    // A struck key's voice, once the slice started it (null after four ticks).
    Voice* TickUntilVoiceOf(int note)
    {
        Voice* voice = nullptr;
        for (int i = 0; i < 4 && voice == nullptr; ++i)
        {
            Tick();
            voice = VoiceOf(note);
        }
        return voice;
    }

    // The ticks until the DSP reported every released voice done (at most limit).
    int TicksUntilVoicesFreed(int limit = 40)
    {
        int ticks = 0;
        while (!OrganVoices().empty() && ticks < limit)
        {
            Tick();
            ++ticks;
        }
        return ticks;
    }

    // The patch block goes out every 12th tick, marked with the organ's
    // index and the size of its area.
    void ExpectPatchBlockEveryTwelfthTick(int areaBytes)
    {
        std::vector<int32_t> updates;
        for (int i = 0; i < 40; ++i)
        {
            Tick();
            const int32_t update = Ring<int32_t>(PatchOffset() + 16);
            if (updates.empty() || updates.back() != update)
                updates.push_back(update);
        }
        // The first entry is the value the loop found.
        ASSERT_GE(updates.size(), 4u);
        for (std::size_t i = 2; i < updates.size(); ++i)
            EXPECT_EQ(updates[i] - updates[i - 1], 12);
        EXPECT_EQ(Ring<uint16_t>(PatchOffset() + 8), organIndex);
        EXPECT_EQ(Ring<uint16_t>(PatchOffset() + 12), areaBytes);
    }

    // Ticks with no heap call on the sub-rate side.
    void ExpectTicksAllocateNothing(int ticks)
    {
        StartCountingHeapCalls();
        Ticks(ticks);
        EXPECT_EQ(StopCountingHeapCalls(), 0);
    }

    // One tick, and the block the stand-in takes next into the golden dump.
    void RecordTick(OrganGoldenBlocks& golden)
    {
        Tick();
        golden.Record(*host->GetSharedMem(), patch->GetPatchSlot(), organIndex);
    }
    void RecordTicks(OrganGoldenBlocks& golden, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            RecordTick(golden);
    }

    // At a scenario's end: the stand-in took every block sent, and every
    // voice is free.
    void ExpectEveryBlockTakenAndVoicesFree()
    {
        ASSERT_TRUE(Platform::DspLinkControl::RunTicks(1));
        EXPECT_EQ(host->GetStatusMem()->consumedCounter, host->GetSharedMem()->writeCounter);
        EXPECT_TRUE(OrganVoices().empty());
    }

    std::size_t PatchOffset() const { return 40048 + 752 * static_cast<std::size_t>(patch->GetPatchSlot()); }
    static std::size_t VoiceOffset(const Voice* voice)
    {
        return 112 + 312 * static_cast<std::size_t>(voice->GetVoiceNumber());
    }

    int organIndex = 0;
    InstrumentTrack* track = nullptr;
    Patch* patch = nullptr;
};
} // namespace Quorvane::Testing
