/*
 * Tests how a MultiSampleSet and its velocity zones select multisamples by UUID, adjust their
 * parameters, weigh levels, store and recall themselves, and take and return uses of sample start
 * caches. The base fixture registers a bank of three samples with the global SampleBankManager,
 * and the tests compare a zone's selection with that bank's own objects. A second fixture adds an
 * engine and a performance ticked by hand, because a zone takes uses only once its patch sounds.
 * The bank manager and the engine's sound library pointer outlive a test, so what is put there is
 * taken out again at the end.
 */
#include "Bank/PCM/MultiSampleSet.h"
#include "Bank/BackgroundLoader.h"
#include "Bank/DynamicTrack.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/PCM/SampleBankManager.h"
#include "Bank/PCM/SampleStartCache.h"
#include "Bank/Performance.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "ComboOrganTestFiles.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Database/SoundLibrary.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SlotAllocator.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "FlatBankTestSupport.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace Testing;
using namespace BankPcmTests;

constexpr uint16_t kSetTestBank = 21;

// Goes through SetValue, so a zone's reactions to the change, such as moving its cache uses, have
// run when this returns. The tests check the counts right after it.
void SetInternal(Object& parameter, const ParameterValue& value)
{
    parameter.SetValue(value, Object::ChangeTypeInternal, false);
}

class MultiSampleSets : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        PcmHeap();
        BackgroundLoader::GetInstance()->Initialize();
        TestBankBuilder builder;
        // Sample 0: the normal start at frame 0, additional start 1 at 5000.
        builder.AddSampleWithStarts({.frames = 20000, .caches = {{0, 999}, {10000, 10999}}}, {5000});
        // The second cache of sample 0 starts at 10000 because frame 5000 of 2-byte mono data lies
        // at byte 10000. Sample 1 has no additional start, and sample 2 is marked as always
        // reversed. Multisamples 0, 1 and 2 use the samples of the same number.
        builder.AddSampleWithStarts({.frames = 20000, .caches = {{0, 1999}}}, {});
        builder.AddSampleWithStarts({.frames = 20000, .caches = {{0, 999}}}, {}, true);
        builder.AddMultiSample({builder.Zone(0, 127, 0)}, 3, "Grand");
        builder.AddMultiSample({builder.Zone(0, 127, 1)}, 0, "Plain");
        builder.AddMultiSample({builder.Zone(0, 127, 2)}, 0, "Backwards");
        auto bank = std::make_unique<SampleBankFlat>(ToBuffer(builder.Finish(kSetTestBank)));
        // The bank has to exist first, since it names the path. 20000 mono frames of 2 bytes make
        // 40000 bytes, and all three samples read this same stretch of file 0.
        WritePcmDataFile(bank->GetPcmFilePath(0), PatternBytes(40000));
        // Taken before the move below. The manager owns the bank from then on, and this pointer
        // stays good until TearDown deletes it.
        flat = bank.get();
        SampleBankManager::GetInstance()->AddBank(kSetTestBank, std::move(bank));
    }
    // Runs before the fixture's members are destroyed, so the bank is gone before its data folder
    // is removed.
    void TearDown() override { SampleBankManager::GetInstance()->DeleteBank(kSetTestBank, nullptr); }

    // The index follows the order of the AddMultiSample calls: 0 is Grand, 1 is Plain, 2 is
    // Backwards. A higher index names nothing in this bank.
    static Poco::UUID MultiSampleUuid(int index)
    {
        return TavuUuid(0, TavuUuid::KindMultiSample, kSetTestBank, index).ToPocoUuid();
    }
    SampleStartCache* Cache(int sample, int index) const
    {
        return flat->GetSample(sample)->GetMutableSampleDataSource()->GetStartCache(index);
    }
    // The use counts of every cache of the bank, in order.
    std::vector<int> UseCounts() const
    {
        // For this bank the list has four entries: the two caches of sample 0, then the one of
        // sample 1, then the one of sample 2. So {0, 0, 1, 0} means that only sample 1's cache is
        // in use.
        std::vector<int> counts;
        for (int s = 0; s < flat->GetNumSamples(); ++s)
        {
            // Relies on each sample having a data source of its own, as all samples of this
            // fixture do.
            const SampleDataSourceBase* source = flat->GetSample(s)->GetMutableSampleDataSource();
            for (int c = 0; c < source->GetNumStartCaches(); ++c)
                counts.push_back(source->GetStartCache(c)->GetReferenceCount());
        }
        return counts;
    }

    // Constructed before SetUp runs, so the paths the bank gives lie inside the temporary folder.
    TempDataRoot root;
    SampleBankFlat* flat = nullptr;
};

TEST_F(MultiSampleSets, AStoredSetDecodesWithProtocAndRecallsWhole)
{
    MultiSampleSet set;
    EXPECT_EQ(set.GetNameParameter().GetValue().GetString(), "Unnamed");
    SetInternal(set.GetNameParameter(), ParameterValue("Strings"));
    MultiSampleSetVelocityZone* first = set.AddVelocityZone();
    MultiSampleSetVelocityZone* second = set.AddVelocityZone();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->GetName(), "0");
    EXPECT_STREQ(second->GetName(), "1");
    first->SelectMultiSample(MultiSampleUuid(0));
    SetInternal(first->GetStartOffsetParameter(), ParameterValue(1));
    SetInternal(first->GetLevelParameter(), ParameterValue(80));
    SetInternal(first->GetChannelSelectParameter(), ParameterValue(2));
    SetInternal(second->GetVelocityZone().GetBottomParameter(), ParameterValue(64));

    TavuProtocolMessage::MultiSampleSet message;
    set.Store(message);
    const std::string file = root.Path() + "/set.bin";
    const std::string stored = message.SerializeAsString();
    WriteFile(file, std::vector<uint8_t>(stored.begin(), stored.end()));
    // Starts at a failing value, because RunCommand leaves it alone when the pipe does not open.
    int status = -1;
    // Error output is merged into the text, so a failed decode shows protoc's own message in the
    // test's report.
    const std::string text =
        RunCommand(std::string("'") + QUORVANE_PROTOC + "' -I '" + QUORVANE_SCHEMA_ROOT +
                       "' --decode=TavuProtocolMessage.MultiSampleSet Bank/PCM/MultiSampleSet.proto < '" +
                       file + "' 2>&1",
                   &status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("name: \"Strings\""), std::string::npos) << text;
    // The stored number is not the parameter's own: start 1 is stored as 10, and the recall below
    // turns it back into 1. The channel value 2 is likewise stored as a named enum value.
    EXPECT_NE(text.find("sample_start_offset: 10"), std::string::npos) << text;
    EXPECT_NE(text.find("level_percent: 80"), std::string::npos) << text;
    EXPECT_NE(text.find("channel_select: CHANNEL_SELECT_RIGHT"), std::string::npos) << text;

    MultiSampleSet copy;
    // The copy has no zones before this, so Recall itself has to make both.
    copy.Recall(message);
    ASSERT_EQ(copy.GetNumVelocityZones(), 2);
    MultiSampleSetVelocityZone* recalled = copy.GetVelocityZone(0);
    // Compares pointers: the recalled zone must arrive at the very object in the registered bank,
    // not at an equal one.
    EXPECT_EQ(recalled->GetSelectedMultiSample(), flat->GetMultiSample(0));
    EXPECT_EQ(recalled->GetStartOffsetParameter().GetInt(), 1);
    EXPECT_EQ(recalled->GetLevelParameter().GetInt(), 80);
    EXPECT_EQ(recalled->GetChannelSelectParameter().GetInt(), 2);
    EXPECT_EQ(copy.GetVelocityZone(1)->GetVelocityZone().GetBottom(), 64);
    EXPECT_EQ(copy.GetNameParameter().GetValue().GetString(), "Strings");
}

TEST_F(MultiSampleSets, SelectionByUuidSetsEnablesAndResetsOffsetsTheMultisampleLacks)
{
    MultiSampleSet set;
    MultiSampleSetVelocityZone* layer = set.AddVelocityZone();
    EXPECT_EQ(layer->GetSelectedMultiSample(), nullptr);

    // Bytes 5-8 take no part in naming a multisample.
    TavuUuid named(MultiSampleUuid(0));
    for (int i = 5; i <= 8; ++i)
        named.GetBytes()[i] = 0x5A;
    layer->SelectMultiSample(named.ToPocoUuid());
    // The changed bytes must not matter, so the lookup still ends at the bank's own multisample 0.
    EXPECT_EQ(layer->GetSelectedMultiSample(), flat->GetMultiSample(0));
    EXPECT_TRUE(layer->GetStartOffsetParameter().IsEnabled());
    // Disabled does not mean reset or refused. The storing test above sets channel 2 on this same
    // mono multisample and gets it back.
    EXPECT_FALSE(layer->GetChannelSelectParameter().IsEnabled()) << "mono samples";
    EXPECT_FALSE(layer->GetHasReverseSampleParameter().GetBool());
    EXPECT_TRUE(layer->ShouldManagePcmReferenceCounts());
    EXPECT_TRUE(set.ShouldManagePcmReferenceCounts());
    SetInternal(layer->GetStartOffsetParameter(), ParameterValue(1));
    SetInternal(layer->GetAlternateStartOffsetParameter(), ParameterValue(8));
    EXPECT_EQ(layer->GetStartOffsetParameter().GetInt(), 1);
    // The zone's velocity range has not been touched, and 100 lies inside it.
    EXPECT_EQ(set.GetPlayableVelocityZone(100), layer);

    // A multisample without alternative starts: both go back to the normal start.
    layer->SelectMultiSample(MultiSampleUuid(1));
    EXPECT_EQ(layer->GetSelectedMultiSample(), flat->GetMultiSample(1));
    EXPECT_EQ(layer->GetStartOffsetParameter().GetInt(), 0);
    EXPECT_EQ(layer->GetAlternateStartOffsetParameter().GetInt(), 0);
    EXPECT_FALSE(layer->GetStartOffsetParameter().IsEnabled());

    layer->SelectMultiSample(MultiSampleUuid(2));
    EXPECT_TRUE(layer->GetHasReverseSampleParameter().GetBool());
    EXPECT_EQ(set.GetPlayableVelocityZone(100), nullptr) << "a reverse sample is not playable";

    // Unknown: unselected, nothing sounds from it.
    layer->SelectMultiSample(MultiSampleUuid(7));
    // The bank has only multisamples 0 to 2, so index 7 is not found. The earlier selection must
    // be cleared and not kept, together with the reverse flag that Backwards had set.
    EXPECT_EQ(layer->GetSelectedMultiSample(), nullptr);
    EXPECT_FALSE(layer->GetHasReverseSampleParameter().GetBool());
    EXPECT_FALSE(layer->IsDataLoadedForNote(60));
    EXPECT_EQ(set.GetPlayableVelocityZone(100), nullptr);
    // The set's answer follows its zones: its only zone has nothing selected, so there is nothing
    // to count.
    EXPECT_FALSE(set.ShouldManagePcmReferenceCounts());
}

TEST_F(MultiSampleSets, TheLevelCoefficientWeighsVelocityLevelAndRelativeLevel)
{
    MultiSampleSet set;
    MultiSampleSetVelocityZone* layer = set.AddVelocityZone();
    SetInternal(layer->GetVelocityZone().GetBottomParameter(), ParameterValue(20));
    SetInternal(layer->GetVelocityZone().GetTopParameter(), ParameterValue(110));
    // With level 100, a relative level of 0 gives 32767, 100 doubles it to 65534, and -100 brings
    // it to 0. The velocities 10 and 111 lie outside the zone's range of 20 to 110 and give 0, as
    // does a level of 0 inside the range.
    struct Case
    {
        int velocity, level, relative;
        uint32_t coefficient;
    } cases[] = {
        {100, 100, 0, 32767}, {100, 100, 100, 65534}, {100, 100, -100, 0},
        {10, 100, 0, 0},      {111, 100, 0, 0},       {100, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The zone is shared by all cases, so the level is set anew each time. Velocity and
        // relative level are passed in the call, which makes the order of the cases irrelevant.
        SetInternal(layer->GetLevelParameter(), ParameterValue(c.level));
        EXPECT_EQ(layer->CalcLevelCoeff(c.velocity, c.relative), c.coefficient)
            << c.velocity << " " << c.level << " " << c.relative;
    }
}

TEST_F(MultiSampleSets, AMultisampleRowOfTheSoundDatabaseBecomesOneLayer)
{
    const std::string libraryRoot = root.Path() + "/Internal/";
    std::filesystem::create_directories(libraryRoot);
    SoundLibrary library(Poco::Path(libraryRoot), nullptr);
    // The set is given no library of its own and works through this global pointer. The library is
    // a local object, so the pointer has to be cleared before the test returns.
    SoundLibraryBase::SetEngineSoundLibrary(&library);
    SoundLibraryBase::Record record;
    record.set_data_type(TavuProtocolMessage::SoundDatabase::DATA_TYPE_MULTISAMPLE);
    record.mutable_info()->set_name("Grand");
    // Sized to 16 beforehand, because copyTo writes the raw bytes of the UUID into memory that
    // must already be there.
    std::string bytes(16, '\0');
    MultiSampleUuid(0).copyTo(bytes.data());
    record.mutable_info()->set_uuid(bytes);
    const long long row = library.WriteRecordAndUpdateId(record);
    ASSERT_GT(row, 0);
    SoundLibraryBase::Record sample;
    sample.set_data_type(TavuProtocolMessage::SoundDatabase::DATA_TYPE_SAMPLE);
    sample.mutable_info()->set_name("One sample");
    // A row of another type, kept for the refusal at the end of the test.
    const long long sampleRow = library.WriteRecordAndUpdateId(sample);

    MultiSampleSet set;
    // Two zones exist before the copy, so the single zone expected afterwards shows that the old
    // ones are replaced and not added to.
    set.AddVelocityZone();
    set.AddVelocityZone();
    ASSERT_TRUE(set.CopyFromDatabase(row, Object::ChangeTypeInternal));
    ASSERT_EQ(set.GetNumVelocityZones(), 1);
    EXPECT_EQ(set.GetVelocityZone(0)->GetSelectedMultiSample(), flat->GetMultiSample(0));
    EXPECT_EQ(set.GetNameParameter().GetValue().GetString(), "Grand");
    EXPECT_EQ(set.GetDatabaseRowId(), row);
    EXPECT_EQ(set.GetDatabaseUuid(), MultiSampleUuid(0));
    // The row exists but describes a sample, and the set accepts only a multisample here, so the
    // call has to report failure.
    EXPECT_FALSE(set.CopyFromDatabase(sampleRow, Object::ChangeTypeInternal));
    SoundLibraryBase::SetEngineSoundLibrary(nullptr);
}

// A sounding patch of an instrument track: the layer holds one use of each
// cache it may start from while the patch sounds, and none afterwards.
class SoundingMultiSampleSets : public MultiSampleSets, protected HandTickedPerformanceParts
{
  protected:
    void SetUp() override
    {
        // Registers the bank first, so that it is there before the engine and the performance
        // exist.
        MultiSampleSets::SetUp();
        models = &SharedTestModels::Get();
        ConfigureTestCost(cost);
        // A fatal failure inside the helper would only leave the helper itself; this wrapper makes
        // it end SetUp as well.
        ASSERT_NO_FATAL_FAILURE(StartTestHost(host));
        engine = Engine::GetInstance();
        performance = std::make_unique<Performance>();
        UseTestCost();
    }
    void TearDown() override
    {
        // The performance has to end before the bank is deleted, since a sounding zone refers to
        // the bank's objects and holds uses of its caches.
        EndPerformance();
        MultiSampleSets::TearDown();
    }
    // Stands in for one sub-rate step. The tick count is raised first and copied to the host's
    // parameters, so the engine's tasks and then the performance see the same new tick.
    void Tick()
    {
        ++AudioTick::sCurrent;
        host->GetWorkingParams().tick = AudioTick::sCurrent;
        RunSubRateTasks(*engine);
        performance->ProcessSubRate();
        if (VoiceModelManager* registry = VoiceModelManager::GetInstance())
            registry->IncrementSubRateModuloIndex();
    }

    const SharedTestModels* models = nullptr;
};

TEST_F(SoundingMultiSampleSets, UseCountsBalanceOverTheLifeOfASoundingPatch)
{
    performance->Activate(0, true);
    TrackList& tracks = performance->GetTracks();
    // The call returns how many children it made; the steps below need exactly the one.
    ASSERT_EQ(tracks.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    DynamicTrack* slot = tracks.GetChild(0);
    slot->SetType(TrackTypeInstrument);
    auto* track = dynamic_cast<InstrumentTrack*>(slot->GetTrack());
    // A null result would mean that the slot did not make an instrument track for the type just
    // set.
    ASSERT_NE(track, nullptr);
    Program::PatchList& patches = track->GetProgram()->GetPatches();
    ASSERT_EQ(patches.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    patches.GetPatch(0)->SetType(models->second);
    ProgramPatchBase* patch = patches.GetPatch(0)->GetPatch();

    // The set hangs below the patch, as a PCM oscillator's does.
    auto* set = new MultiSampleSet();
    // The patch takes over the set, so the test never deletes it directly. Removing the child at
    // the end destroys it.
    patch->AddChildObject(set);
    MultiSampleSetVelocityZone* layer = set->AddVelocityZone();
    layer->SelectMultiSample(MultiSampleUuid(0));
    EXPECT_EQ(UseCounts(), (std::vector<int>{0, 0, 0, 0})) << "not sounding: suggested only";

    // Activation is delayed and moves on with the ticks. The limit of 10 lets a patch that never
    // becomes active fail at the assertion below and not hang the test.
    for (int i = 0; i < 10 && patch->GetActivationState() != DelayedActivationBase::Active; ++i)
        Tick();
    ASSERT_EQ(patch->GetActivationState(), DelayedActivationBase::Active);
    ASSERT_EQ(layer->GetSoundingInstrumentTrackIfActive(), track);

    // The set was added and its multisample selected before the patch sounded, so no use has been
    // taken yet. This call makes up for it.
    set->ActivatePcm(track, false);
    EXPECT_EQ(UseCounts(), (std::vector<int>{1, 0, 0, 0}));
    layer->SelectMultiSample(MultiSampleUuid(1));
    // A new selection gives back the use of sample 0's first cache and takes sample 1's, which is
    // third in the list. An unbalanced switch would leave a 1 behind in the first place.
    EXPECT_EQ(UseCounts(), (std::vector<int>{0, 0, 1, 0}));
    layer->SelectMultiSample(MultiSampleUuid(0));
    // The normal start stays at 0, so both caches of sample 0 are now held at once, one use each.
    SetInternal(layer->GetAlternateStartOffsetParameter(), ParameterValue(1));
    EXPECT_EQ(UseCounts(), (std::vector<int>{1, 1, 0, 0})) << "the normal and the alternate start";
    SetInternal(layer->GetReverseOneShotParameter(), ParameterValue(1));
    EXPECT_EQ(UseCounts(), (std::vector<int>{0, 0, 0, 0})) << "no start cache serves reverse playback";
    // Leaving reverse playback takes both uses again without a new selection.
    SetInternal(layer->GetReverseOneShotParameter(), ParameterValue(0));
    EXPECT_EQ(UseCounts(), (std::vector<int>{1, 1, 0, 0}));

    // Recalling the values it has touches no count.
    TavuProtocolMessage::MultiSampleSet_VelocityZone same;
    // Stores the zone's present state and recalls it into the same zone. A recall that took new
    // uses without returning the old ones would show here as 2.
    layer->Store(same);
    const MultiSampleBase* selected = layer->GetSelectedMultiSample();
    layer->Recall(same);
    EXPECT_EQ(UseCounts(), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(layer->GetSelectedMultiSample(), selected);

    // The patch is still active; the uses go back because of this call alone.
    set->DeactivatePcm();
    EXPECT_EQ(UseCounts(), (std::vector<int>{0, 0, 0, 0}));
    set->ActivatePcm(track, true);
    EXPECT_EQ(UseCounts(), (std::vector<int>{1, 1, 0, 0})) << "reselected";

    // Deleting the set while its patch sounds gives its uses back.
    patch->RemoveChildObject(patch->GetNumChildObjects() - 1, 1, true);
    // The set and its zone no longer exist here, so only the bank's caches may be asked. The bank
    // stays until TearDown.
    EXPECT_EQ(UseCounts(), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(MultiSampleSets, ALayerOfAPreloadedBankTakesNoUses)
{
    const std::string libraryRoot = root.Path() + "/Internal/";
    // The folder name carries the bank number in hexadecimal: 23 is 0x17.
    std::filesystem::create_directories(libraryRoot + "Collections/Sample/00-0017");
    SoundLibrary library(Poco::Path(libraryRoot), nullptr);
    SoundLibraryBase::SetEngineSoundLibrary(&library);
    // Marks the whole collection of bank 23 and not a single sample, hence the collection index in
    // the UUID. It is set before the bank that preloads is made.
    library.SetCollectionPreload(TavuUuid(0, TavuUuid::KindSample, 23, TavuUuid::CollectionIndex), true);
    TestBankBuilder builder;
    builder.AddSourceSample({.frames = 20000, .caches = {{0, 999}}}, 20000);
    builder.AddSimpleMultiSample();
    const std::vector<uint8_t> bytes = builder.Finish(23);
    {
        // A short-lived bank that only tells the file paths. Both files must be in place before
        // the real bank preloads, and bytes is kept because both banks are made from it.
        SampleBankFlat probe(ToBuffer(bytes));
        // The cache range 0 to 999 lies at preload place 0, so this file needs exactly 1000 bytes
        // of data.
        WritePcmDataFile(probe.GetPcmFilePath(SampleBankBase::kStartCacheFileIndex), PatternBytes(1000));
        WritePcmDataFile(probe.GetPcmFilePath(0), PatternBytes(40000));
    }
    auto bank = std::make_unique<SampleBankFlat>(ToBuffer(bytes));
    ASSERT_TRUE(bank->PreloadSampleCache(nullptr));
    // Fetched while the test still owns the bank. The move hands over ownership without moving the
    // bank itself, so the pointer holds until the bank is deleted.
    SampleStartCache* cache = bank->GetSample(0)->GetMutableSampleDataSource()->GetStartCache(0);
    SampleBankManager::GetInstance()->AddBank(23, std::move(bank));

    MultiSampleSet set;
    MultiSampleSetVelocityZone* layer = set.AddVelocityZone();
    layer->SelectMultiSample(TavuUuid(0, TavuUuid::KindMultiSample, 23, 0).ToPocoUuid());
    ASSERT_NE(layer->GetSelectedMultiSample(), nullptr);
    EXPECT_FALSE(layer->ShouldManagePcmReferenceCounts());
    // None of these three calls may touch the count, even without a track. A use taken would make
    // it 2, and one given back without having been taken would make it 0.
    layer->UsePcmForMultiSample(nullptr);
    layer->DeactivatePcm();
    set.ActivatePcm(nullptr, false);
    EXPECT_EQ(cache->GetReferenceCount(), 1) << "the one permanent use";
    EXPECT_TRUE(layer->IsDataLoadedForNote(60));
    // TearDown deletes only the fixture's own bank, so this one has to be removed here. The cache
    // pointer must not be used after it.
    SampleBankManager::GetInstance()->DeleteBank(23, nullptr);
    SoundLibraryBase::SetEngineSoundLibrary(nullptr);
}
} // namespace
} // namespace Quorvane
