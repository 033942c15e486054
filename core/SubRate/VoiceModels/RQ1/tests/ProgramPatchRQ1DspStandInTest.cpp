#include "SubRate/VoiceModels/RQ1/tests/RQ1PatchFixture.h"

#include "CostProfile/SystemCost.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoicePool.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
using namespace Testing;
namespace Control = Platform::DspLinkControl;

class RQ1PatchWithDsp : public RQ1PatchFixture
{
  protected:
    // Insert() and Amp() are the byte offsets of two effect records with the same layout. The
    // tests read the activation counter at 0, the performance index at 9, the algorithm index at
    // 10, the enable byte at 14 and the enable change counter at 16.
    std::size_t Insert() const { return PatchOffset() + 80; }
    std::size_t Amp() const { return PatchOffset() + 408; }
    Voice* NewestVoice() const { return data->GetVoiceAllocator()->GetNewestVoiceForPatch(patch); }
    EffectBase& InsertEffectObject() const { return *patch->GetInsertEffect().GetObject(); }
};

TEST_F(RQ1PatchWithDsp, ThePatchBlockHoldsTheChainWhereTheDspReadsIt)
{
    Ticks(3);
    EXPECT_EQ(Ring<uint16_t>(PatchOffset() + 8), modelIndex);
    EXPECT_EQ(Ring<uint8_t>(PatchOffset() + 24), 0) << "tine";
    // 26214 is 0.8 of the 16-bit full scale: 0.8 * 32768 = 26214.4.
    EXPECT_EQ(Ring<int16_t>(PatchOffset() + 28), 26214) << "the preamp's volume 8.0";
    EXPECT_EQ(Ring<uint32_t>(Insert()), 1u);
    EXPECT_EQ(Ring<uint8_t>(Insert() + 9), data->GetSstPerformanceIndex());
    EXPECT_EQ(Ring<uint16_t>(Insert() + 10), 0) << "Off";
    // The index is looked up by type, so the test does not depend on the order in which algorithms
    // are registered.
    const int cabinet = EffectAlgorithmManager::GetInstance().GetRegistryIndex(EffectAlgorithmType{25});
    // Activation and enabling are separate: the counter is already 1 here while the enable byte
    // below is still 0.
    EXPECT_EQ(Ring<uint32_t>(Amp()), 1u);
    EXPECT_EQ(Ring<uint16_t>(Amp() + 10), cabinet);
    EXPECT_EQ(Ring<uint8_t>(Amp() + 14), 0) << "\"Enable\" is off, the stage active";
    // 0x7FFFFFFF is the largest 32-bit signed value, and the neighbouring word must be 0.
    EXPECT_EQ(Ring<int32_t>(Amp() + 32), 0x7FFFFFFF) << "wet only";
    EXPECT_EQ(Ring<int32_t>(Amp() + 36), 0);
    // The voice model's 728 patch bytes, counted from offset 8, end just before 736.
    EXPECT_EQ(Ring<uint8_t>(PatchOffset() + 736), data->GetMixerChannel());

    SetInternalValue(patch->GetAmpCabinet().GetEnable(), 1);
    // Two ticks leave time for the record to be written and for the DSP's answer to come back.
    Ticks(2);
    EXPECT_EQ(Ring<uint8_t>(Amp() + 14), 1);
    // The DSP answers both records inside the patch status.
    const RQ1PatchAudioRateStatus* status = patch->GetRQ1PatchStatus();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->ampCabinet.algorithmIndex, cabinet);
    EXPECT_EQ(status->ampCabinet.enableChangeCounter, Ring<uint32_t>(Amp() + 16));
    EXPECT_EQ(status->insertEffect.activationCounter, 1u);
}

TEST_F(RQ1PatchWithDsp, AModelTypeChangeSwapsTheDataAndTheCabinetOnTheNextTick)
{
    // The algorithm block is written while the stage is enabled.
    SetInternalValue(patch->GetAmpCabinet().GetEnable(), 1);
    Ticks(2);
    EXPECT_EQ(Ring<uint8_t>(Amp() + 32 + 20), 0);
    RQ1PreampBase* tine = patch->GetPreamp();
    // 64 serves as a marker: finding it after the switch shows that the preamp kept its setting as
    // well as its identity.
    SetInternalValue(tine->GetVolume(), 64);
    SetInternalValue(patch->GetModelTypeSelector(), 1);
    Ticks(2);
    EXPECT_EQ(patch->GetPreamp(), tine);
    EXPECT_EQ(tine->GetVolume().GetInt(), 64);
    ASSERT_NE(patch->GetWaveMotionData(), nullptr);
    EXPECT_EQ(patch->GetWaveMotionData()->GetPoolObjectId(), 1);
    // Model type 1 has cabinet type 1 in EPModelInfoTable. Both it and type 0 are tines, which is
    // why the preamp object survives.
    EXPECT_EQ(Ring<uint8_t>(Amp() + 32 + 20), 1);

    SetInternalValue(patch->GetModelTypeSelector(), 0);
    Ticks(2);
    // Type 4 crosses from tine to reed, so after a single tick the cabinet byte must be 2, the
    // class byte 1 and the data object 4.
    SetInternalValue(patch->GetModelTypeSelector(), 4);
    Tick(); // the change runs as the slice's task, before the patch
    EXPECT_EQ(Ring<uint8_t>(Amp() + 32 + 20), 2) << "without a parameter change";
    EXPECT_EQ(Ring<uint8_t>(PatchOffset() + 24), 1) << "reed";
    EXPECT_EQ(patch->GetWaveMotionData()->GetPoolObjectId(), 4);
}

TEST_F(RQ1PatchWithDsp, NotesWaitForTheDataThenSoundAndAStolenVoiceEndsAtTheStealTick)
{
    Keyboard(0x90, 60, 100);
    Ticks(3);
    EXPECT_EQ(data->GetVoiceAllocator()->GetVoiceCount(), 0) << "no data loaded: no voice";
    // The key is released before the data is loaded, so the voice found below belongs to the
    // second press.
    Keyboard(0x80, 60, 0);
    LoadData();
    Keyboard(0x90, 60, 100);
    Ticks(3);
    Voice* voice = NewestVoice();
    ASSERT_NE(voice, nullptr);
    const std::size_t block = VoiceOffset(voice);
    EXPECT_GT(Ring<int16_t>(block + 124), 0);
    EXPECT_EQ(Ring<uint8_t>(block + 129), 0);

    VoiceCluster* cluster = voice->GetCluster();
    // Taken before Tick, so that it names the tick in which the steal runs.
    const int32_t stealTick = AudioTick::sCurrent;
    // The steal happens inside the tick, and that same tick must already write level 0 and set the
    // byte at 129. The cluster is given back only in the tick after.
    Tick([cluster] { VoicePool::mInstance.Steal(cluster); });
    EXPECT_EQ(Ring<int16_t>(block + 124), 0);
    EXPECT_EQ(Ring<uint8_t>(block + 129), 1);
    EXPECT_EQ(ProgramPatchRQ1::VoiceState(voice)->amp.silentTick, stealTick);
    Tick();
    EXPECT_FALSE(VoicePool::mInstance.IsStolen(cluster));
    EXPECT_EQ(data->GetVoiceAllocator()->GetVoiceCount(), 0);
}

// The DSP reports a voice finished once its release noises have played
// out; a DSP that gives no such report (as the stand-in in virtual time
// unless asked to play) keeps the released voice.
TEST_F(RQ1PatchWithDsp, AReleasedVoiceEndsOnceTheDspHasPlayedItsReleaseNoises)
{
    // The same steps run without and then with playback, so the only difference is whether the DSP
    // reports the voice as finished.
    for (const bool playing : {false, true})
    {
        ASSERT_TRUE(Control::SetVoicePlayback(playing));
        LoadData();
        Keyboard(0x90, 60, 100);
        Ticks(3);
        Voice* voice = NewestVoice();
        ASSERT_NE(voice, nullptr);
        // Taken while the key is still down, as the reference for showing that the release itself
        // does not lower the level.
        const int16_t level = Ring<int16_t>(VoiceOffset(voice) + 124);
        Keyboard(0x80, 60, 64);
        bool finished = false;
        int ticks = 0;
        // The limit of 200 ends the pass without playback, where the voice is expected never to
        // finish.
        for (; ticks < 200 && data->GetVoiceAllocator()->GetVoiceCount() > 0; ++ticks)
        {
            const VoiceAudioRateStatus* status = voice->GetAudioRateStatus();
            // The flag is latched because the status can no longer be read through the voice once
            // it has been freed.
            finished = finished || (status != nullptr && status->modelStatus[0] != 0);
            if (data->GetVoiceAllocator()->GetVoiceCount() > 0)
                EXPECT_EQ(Ring<int16_t>(VoiceOffset(voice) + 124), level) << "no fade: the frames release it";
            Tick();
        }
        EXPECT_EQ(data->GetVoiceAllocator()->GetVoiceCount(), playing ? 0 : 1) << "playing " << playing;
        EXPECT_EQ(finished, playing);
        // The pass without playback leaves its voice sounding, and the next pass must start with
        // none.
        VoicePool::mInstance.StealAllVoices();
        Ticks(3);
    }
}

TEST_F(RQ1PatchWithDsp, AReedModelHoldsItsTopNotesAfterTheKeyIsReleased)
{
    SetInternalValue(patch->GetModelTypeSelector(), 4);
    Ticks(2);
    LoadData();
    // The two notes lie on either side of the damper limit: 91 is damped on release and 92 is not.
    for (int note : {91, 92})
        Keyboard(0x90, note, 100);
    Ticks(3);
    for (int note : {91, 92})
        Keyboard(0x80, note, 64);
    Ticks(2);
    Voice* held = nullptr;
    int released = 0;
    // Two voices are wanted, so the whole pool is searched, skipping those that belong to another
    // patch or have not started.
    for (int i = 0; i < VoicePool::kNumVoices; ++i)
    {
        Voice& voice = VoicePool::mInstance.GetVoice(i);
        if (voice.GetProgramPatch() != patch || !voice.IsStarted())
            continue;
        // Note 92 is picked out whatever its state, so that a wrong state fails the check below
        // instead of leaving held null.
        if (voice.GetNoteNumber() == 92)
            held = &voice;
        else if (voice.GetState() == Voice::Released)
            ++released;
    }
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetState(), Voice::Sounding) << "note 92 is not damped";
    EXPECT_EQ(released, 1) << "note 91 is";
    VoicePool::mInstance.StealAllVoices();
    Ticks(3);
}

TEST_F(RQ1PatchWithDsp, ARestrikeLowersTheOlderVoicesFloorByItsVelocity)
{
    LoadData();
    Keyboard(0x90, 60, 100);
    Ticks(3);
    Voice* voice = NewestVoice();
    ASSERT_NE(voice, nullptr);
    VoiceAmpSubRateParams& amp = ProgramPatchRQ1::VoiceState(voice)->amp;
    const int32_t gain = amp.restrikeLevelQ30;
    // Called directly, without a second key press, so that both ends of the velocity range can be
    // tried on one voice.
    patch->DoApplyRestrikeLevelScaling(voice, 127);
    EXPECT_EQ(amp.restrikeFloorQ30, gain) << "full velocity keeps the gain";
    patch->DoApplyRestrikeLevelScaling(voice, 0);
    // Velocity 0 lowers the floor to 0.666 of the gain. For a gain of 1.0 in Q30, 1073741824, that
    // is about 715112055.
    EXPECT_NEAR(static_cast<double>(amp.restrikeFloorQ30) / gain, 0.666, 1e-6);
    // A step of 0 would never bring the level down to its floor.
    EXPECT_GE(amp.restrikeStepQ30, 1);
    patch->DoQuickReleaseVoice(voice);
    // A quick release drops the floor to 0, so the voice can fade out completely.
    EXPECT_EQ(amp.restrikeFloorQ30, 0);
    Keyboard(0x80, 60, 0);
    VoicePool::mInstance.StealAllVoices();
    Ticks(3);
}

TEST_F(RQ1PatchWithDsp, TurningTheInsertOffFreesItsCostOnlyOnTheDspsEcho)
{
    // Id 6 is the EP Chorus, an effect with a cost of its own to hold and release.
    SetInternalValue(patch->GetInsertEffect().GetTypeParameter(), 6);
    Ticks(3);
    ASSERT_TRUE(InsertEffectObject().IsEffectEnabled());
    ASSERT_TRUE(patch->GetInsertEffect().GetEnablement().IsEnabled());
    EXPECT_EQ(Ring<uint8_t>(Insert() + 14), 1);
    const Cost cost = patch->GetInsertEffect().GetEffectAlgorithmCost();
    EXPECT_EQ(patch->GetInsertEffect().GetTotalFixedCost(false), cost);
    const uint32_t counter = Ring<uint32_t>(Insert() + 16);

    SetInternalValue(InsertEffectObject().GetEnableParameter(), 0);
    // The first tick writes the off record and raises the change counter by one, but the cost
    // stays held. The second sees the DSP's answer and frees it.
    Tick();
    EXPECT_EQ(Ring<uint8_t>(Insert() + 14), 0) << "inactive from the next tick";
    EXPECT_EQ(Ring<uint32_t>(Insert() + 16), counter + 1);
    EXPECT_EQ(patch->GetInsertEffect().GetTotalFixedCost(false), cost) << "held until the echo";
    Tick();
    EXPECT_EQ(patch->GetInsertEffect().GetTotalFixedCost(false), Cost::Zero);
    EXPECT_EQ(patch->GetInsertEffect().GetEnablement().GetActivationState(), DelayedActivationBase::Inactive);
}

TEST_F(RQ1PatchWithDsp, WithoutAnAnsweringStatusTheDisablingWaitsAndTheEffectRunsInactive)
{
    // This insert stands alone with a local record, so the test decides what status it receives
    // and when.
    RQ1InsertEffect insert(patch, "Test Insert");
    SetInternalValue(insert.GetTypeParameter(), 6);
    EffectSlotAudioRateParams record{};
    insert.Initialize(data, &record);
    insert.ProcessSubRate(data, &record, nullptr);
    ASSERT_EQ(record.enabled, 1);
    EXPECT_EQ(record.activationCounter, 1u);
    EXPECT_EQ(record.rackPosition, data->GetSstPerformanceIndex());

    SetInternalValue(insert.GetObject()->GetEnableParameter(), 0);
    EffectSlotAudioRateStatus stale{};
    stale.activationCounter = 2; // another activation's answer
    for (const EffectSlotAudioRateStatus* status : {static_cast<const EffectSlotAudioRateStatus*>(nullptr),
                                                    static_cast<const EffectSlotAudioRateStatus*>(nullptr),
                                                    static_cast<const EffectSlotAudioRateStatus*>(&stale)})
    {
        // The change counter is made to match, so in the last pass only the activation counter, 2
        // against the record's 1, keeps the answer from being accepted.
        stale.enableChangeCounter = record.enableChangeCounter;
        insert.ProcessSubRate(data, &record, status);
        EXPECT_EQ(record.enabled, 0);
        EXPECT_EQ(insert.GetEnablement().GetActivationState(), DelayedActivationBase::Deactivating);
        EXPECT_NE(insert.GetTotalFixedCost(false), Cost::Zero);
    }
    EffectSlotAudioRateStatus echo{};
    // With both counters equal to the record's, a single call completes the disabling and frees
    // the cost.
    echo.activationCounter = record.activationCounter;
    echo.enableChangeCounter = record.enableChangeCounter;
    insert.ProcessSubRate(data, &record, &echo);
    EXPECT_EQ(insert.GetEnablement().GetActivationState(), DelayedActivationBase::Inactive);
    EXPECT_EQ(insert.GetTotalFixedCost(false), Cost::Zero);
    insert.Deactivate();
    EXPECT_FALSE(insert.IsActive());
}

TEST_F(RQ1PatchWithDsp, ATrackShortOfTheWahsCostIsSwitchedOff)
{
    ASSERT_TRUE(track->IsEnabledOn());
    SystemCost& budget = engine->GetSystemCost();
    // Takes all that remains of the fixed budget except {1000, 1000}. With a threshold of 100000,
    // 30000 allocated and none reserved, left would be 69000.
    const Cost left = budget.GetFixedCostThreshold() - budget.GetAllocatedFixedCost() -
                      budget.GetReservedFixedCost() - Cost{1000, 1000};
    budget.AllocateFixedCost(left, false, "test");
    // A cost that does not fit is refused where stealing could not make room.
    budget.SetFixedCostStealingEnabled(true);
    // Id 9 is the wah. Its cost does not fit in what remains, so the refusal reaches
    // HandleCostIncreaseFailure, which disables the track.
    SetInternalValue(patch->GetInsertEffect().GetTypeParameter(), 9);
    Tick();
    // The stealing switch, and below it the allocation, are undone because the budget belongs to
    // the engine and not to this test.
    budget.SetFixedCostStealingEnabled(false);
    EXPECT_FALSE(track->IsEnabledOn());
    EXPECT_FALSE(patch->GetInsertEffect().GetEnablement().IsEnabled());
    EXPECT_STREQ(RQ1InsertEffect::kInsufficientCostReason, "Insufficient Fixed Cost For RQ-1 Insert Effect");
    budget.FreeFixedCost(left, "test");
}
} // namespace
} // namespace Quorvane
