/*
 * Checks the values modulation sources deliver, from the curves up to the lookup of a source by
 * id. Results are in Q14, where 16384 is 1.0. MIDI bytes or a voice block are put into a data
 * object, and shared source instances compute their value from the data passed to them.
 * Performance-wide sources ask an installed query object instead, which has to be in place before
 * they are read. The last test follows an id outward from a patch through its fallback context.
 */
#include <gtest/gtest.h>

#include "ModulationTestSupport.h"
#include "SubRate/Modulation/ModulationSourceIdMapping.h"
#include "SubRate/Modulation/SharedModulationSources.h"

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

TEST(ModulationCurvesTest, SevenBitValuesToQ14)
{
    struct Case
    {
        int v, unipolar, bipolar;
    };
    // The two halves have different steps so that 64 is the exact centre and 127 exactly 1.0.
    // Below 64 a step is 128; above it is 8192/63, so 100 gives 8192 + 36 * 8192/63 = 12873 after
    // truncation. The bipolar step is 16384/63 on both sides, so 1 already reaches -16384 and 0 is
    // held there.
    const Case cases[] = {{0, 0, -16384},  {1, 128, -16384},   {63, 8064, -260},    {64, 8192, 0},
                          {65, 8322, 260}, {100, 12873, 9362}, {126, 16253, 16123}, {127, 16384, 16384}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(ModulationCurves::UnipolarQ14(c.v), c.unipolar) << c.v;
        EXPECT_EQ(ModulationCurves::BipolarQ14(c.v), c.bipolar) << c.v;
    }
}

TEST(ModulationCurvesTest, NoteNumberAndExponentialVelocityTables)
{
    EXPECT_EQ(ModulationCurves::NoteNumberQ14(0), -16384);
    EXPECT_EQ(ModulationCurves::NoteNumberQ14(60), 0);
    EXPECT_EQ(ModulationCurves::NoteNumberQ14(61), 273); // 273.07
    // A semitone is 16384/60 = 273.07. Fractions are cut toward zero, hence -273 for note 59 where
    // rounding down would give -274.
    EXPECT_EQ(ModulationCurves::NoteNumberQ14(59), -273);
    EXPECT_EQ(ModulationCurves::NoteNumberQ14(64), 1092); // 1092.27
    EXPECT_EQ(ModulationCurves::NoteNumberQ14(120), 16384);
    // Unlimited, note 127 would give 67 * 273.07, about 18295.
    EXPECT_EQ(ModulationCurves::NoteNumberQ14(127), 16384) << "limited to 1.0";
    // This curve does not start at 0, and at velocity 64 it yields 2173 against 8192 on the linear
    // one.
    EXPECT_EQ(ModulationCurves::ExponentialVelocityQ14(0), 60);
    EXPECT_EQ(ModulationCurves::ExponentialVelocityQ14(64), 2173);
    EXPECT_EQ(ModulationCurves::ExponentialVelocityQ14(127), 16384);
}

TEST(ModulationSourceIdMappingTest, InternalAndStoredNumbers)
{
    struct Case
    {
        int internal, stored;
    };
    // Both directions: every listed block at its ends.
    const Case table[] = {{0, 0},       {1, 265},      {2, 300},     {3, 301},     {5, 1},       {123, 119},
                          {124, 128},   {242, 246},    {243, 258},   {249, 264},   {250, 310},   {251, 311},
                          {252, 266},   {255, 269},    {256, 500},   {261, 505},   {263, 506},   {264, 507},
                          {265, 600},   {272, 607},    {273, 270},   {274, 312},   {275, 1000},  {306, 1031},
                          {307, 10000}, {338, 10031},  {339, 30000}, {370, 30031}, {371, 20000}, {402, 20031},
                          {403, 40000}, {10401, 49998}};
    for (const Case& c : table)
    {
        EXPECT_EQ(ModulationSourceIdMapping::ToStored(c.internal), c.stored) << c.internal;
        EXPECT_EQ(ModulationSourceIdMapping::FromStored(c.stored), c.internal) << c.stored;
    }
    // Ids without a stored form, and stored numbers outside the blocks: off.
    for (int internal : {4, 262, -1, 10402})
        EXPECT_EQ(ModulationSourceIdMapping::ToStored(internal), 0) << internal;
    // These numbers lie just outside the blocks, for example 120 after 119 and 127 before 128, so
    // a block made one entry too long fails here.
    for (int stored : {120, 127,  247,  257,   271,   299,   302,   313,   499,   508,   599,   608,
                       699, 1032, 9999, 10032, 19999, 20032, 29999, 30032, 39999, 49999, 50000, -5})
        EXPECT_EQ(ModulationSourceIdMapping::FromStored(stored), 0) << stored;
}

class ChannelSourcesTest : public ::testing::Test
{
  protected:
    // An id without a source yields -99999, which no expectation uses, so the test fails with a
    // readable number instead of a null access.
    int Value(ModulationSourceId id) const
    {
        ModulationSource* source = ChannelModulationSources::GetInstance()->GetModulationSource(id);
        return source == nullptr ? -99999 : source->GetValueQ14(&data);
    }
    // Unlike Value, this needs an id that has a channel source, since the lookup result is used
    // directly.
    bool Valid(ModulationSourceId id) const
    {
        return ChannelModulationSources::GetInstance()->GetModulationSource(id)->HasValidValue(&data);
    }
    void Send(int status, int d1, int d2) { data.GetMutableChannelValues().HandleMidiBytes(status, d1, d2); }

    // Holds the channel state and, when set, the voice block; the sources are shared and get it
    // passed in on each read.
    ChannelData data;
};

TEST_F(ChannelSourcesTest, ControllersReadTheirDefaultsUntilReceived)
{
    namespace Ids = ModulationSourceIds;
    // Volume (7) and pan (10) were never received: the table's defaults.
    EXPECT_EQ(Value(Ids::FirstUnipolarCC + 6), 16384);
    // A default still counts as a value but not as a valid one; validity tells whether the
    // controller was received. The offset is the controller number minus one, so + 6 is controller
    // 7.
    EXPECT_FALSE(Valid(Ids::FirstUnipolarCC + 6));
    EXPECT_EQ(Value(Ids::FirstUnipolarCC + 9), 8192);
    EXPECT_EQ(Value(Ids::FirstBipolarCC + 9), 0);
    EXPECT_EQ(Value(Ids::FirstUnipolarCC), 0);

    Send(0xB0, 7, 0);
    EXPECT_EQ(Value(Ids::FirstUnipolarCC + 6), 0) << "received 0 is 0, not the default";
    EXPECT_TRUE(Valid(Ids::FirstUnipolarCC + 6));
    // Received values 1 and 0 both give -16384, as the bipolar curve reaches its lower end at 1.
    Send(0xB0, 1, 1);
    EXPECT_EQ(Value(Ids::FirstBipolarCC), -16384);
    Send(0xB0, 1, 0);
    EXPECT_EQ(Value(Ids::FirstBipolarCC), -16384);
    Send(0xB0, 1, 64);
    EXPECT_EQ(Value(Ids::FirstBipolarCC), 0);
    EXPECT_EQ(Value(Ids::FirstUnipolarCC), 8192);

    // Controller 121 clears the received state, volume included, so the 0 sent above gives way to
    // the default 16384.
    Send(0xB0, 121, 0);
    EXPECT_FALSE(Valid(Ids::FirstUnipolarCC));
    EXPECT_EQ(Value(Ids::FirstUnipolarCC + 6), 16384) << "reset all controllers: defaults again";
}

TEST_F(ChannelSourcesTest, NotesVelocitiesAndCountsFromVoiceOrChannel)
{
    namespace Ids = ModulationSourceIds;
    Send(0x90, 72, 127);
    Send(0x90, 48, 64);
    EXPECT_EQ(Value(Ids::NoteNumber), ModulationCurves::NoteNumberQ14(48));
    EXPECT_EQ(Value(Ids::Velocity), 8192);
    EXPECT_EQ(Value(Ids::ChannelNoteCount), 32768) << "two notes held";
    // Each held note adds 16384, so two make 32768, one more than a signed 16-bit value can hold;
    // it wraps to -32768. Counts should be read through GetValueQ14.
    EXPECT_EQ(ChannelModulationSources::GetInstance()
                  ->GetModulationSource(Ids::ChannelNoteCount)
                  ->GetModulationValueQ14(&data)
                  .first,
              -32768)
        << "the pair form keeps the low 16 bits";
    // Release velocity has twice the scale of the other velocities: 127 gives 32768 and 64 gives
    // 16384.
    Send(0x80, 48, 127);
    EXPECT_EQ(Value(Ids::ReleaseVelocity), 32768);
    Send(0x90, 72, 0);
    EXPECT_EQ(Value(Ids::ReleaseVelocity), 16384) << "note-on with velocity 0 releases at 64";
    // The pressure is kept per note. Note 48 stays the last note after its release, so the channel
    // reads 0 while the 100 for note 72 waits for a voice playing that note.
    Send(0xA0, 72, 100);
    EXPECT_EQ(Value(Ids::PolyAfterTouch), 0) << "the channel's last note is 48";

    // Once a voice block is set, note and velocities come from it instead of the channel: release
    // velocity drops from 16384 to 0, and poly aftertouch now finds the 100 stored for note 72.
    VoiceSubRateParams voice{72, 127, 0, 1, 0};
    data.voice = &voice;
    EXPECT_EQ(Value(Ids::NoteNumber), ModulationCurves::NoteNumberQ14(72));
    EXPECT_EQ(Value(Ids::Velocity), 16384);
    EXPECT_EQ(Value(Ids::VelocityExp), 16384);
    EXPECT_EQ(Value(Ids::ReleaseVelocity), 0);
    EXPECT_EQ(Value(Ids::PolyAfterTouch), ModulationCurves::UnipolarQ14(100));

    data.channelVoices = 3;
    EXPECT_EQ(Value(Ids::ChannelVoiceCount), 3 * 16384);
    // 2^20 voices times 2^14 would be 2^34, beyond a 32-bit int, so the result stops at the
    // largest int.
    data.channelVoices = 1 << 20;
    EXPECT_EQ(Value(Ids::ChannelVoiceCount), 2147483647) << "a huge count saturates";
}

TEST_F(ChannelSourcesTest, BendAftertouchGatesAndTriggers)
{
    namespace Ids = ModulationSourceIds;
    // Both data bytes at 127 form the largest 14-bit bend, which must reach 1.0 exactly.
    Send(0xE0, 0x7F, 0x7F);
    EXPECT_EQ(Value(Ids::PitchBend), 16384);
    Send(0xD0, 127, 0);
    EXPECT_EQ(Value(Ids::AfterTouch), 16384);
    EXPECT_EQ(Value(Ids::Gate), 0);
    Send(0x90, 60, 100);
    EXPECT_EQ(Value(Ids::Gate), 16384);
    EXPECT_EQ(Value(Ids::GatePlusDamper), 16384);
    EXPECT_EQ(Value(Ids::NoteOnTrigger), 0) << "the trigger drops at a note-on";
    // The trigger rests high and is low after a note-on; it takes kTriggerTicks sub-rate steps to
    // bring it back to 16384.
    for (int i = 0; i < ChannelValuesBase::kTriggerTicks; ++i)
        data.GetMutableChannelValues().DoProcessSubRate();
    EXPECT_EQ(Value(Ids::NoteOnTrigger), 16384);
    EXPECT_EQ(Value(Ids::NoteOnTriggerPlusDamper), 16384);
}

TEST_F(ChannelSourcesTest, NamesAndUnknownIds)
{
    ChannelModulationSources& sources = *ChannelModulationSources::GetInstance();
    namespace Ids = ModulationSourceIds;
    struct Case
    {
        int id;
        const char* name;
    };
    // Controllers with a name of their own show it after the number, the others get a plain
    // polarity mark. Bipolar entries keep "(+/-)" even when named, which tells them apart from the
    // unipolar entry of the same controller.
    const Case cases[] = {{Ids::FirstUnipolarCC, "CC 1: JS +Y"},
                          {Ids::FirstUnipolarCC + 2, "CC 3 (+)"},
                          {Ids::FirstUnipolarCC + 63, "CC 64: Damper"},
                          {Ids::LastUnipolarCC, "CC 119 (+)"},
                          {Ids::FirstBipolarCC + 15, "CC 16 (+/-): Ribbon"},
                          {Ids::FirstBipolarCC + 16, "CC 17 (+/-)"},
                          {Ids::PitchBend, "JS X/Pitch Bend"},
                          {Ids::GatePlusDamper, "Gate + Damper"},
                          {Ids::VelocityExp, "Exp.Velocity"},
                          {Ids::ChannelNoteCount, "Program Note Count"},
                          {Ids::ChannelVoiceCount, "Program Voice Count"}};
    for (const Case& c : cases)
    {
        // ASSERT stops the test before the null pointer would be used in the next check.
        ASSERT_NE(sources.GetModulationSource(c.id), nullptr) << c.id;
        EXPECT_EQ(sources.GetModulationSource(c.id)->GetModulatorName(), c.name);
    }
    // Ids 0, 1 and 273 do have sources, but these are shared ones found through a context, not in
    // the channel set.
    for (int id : {0, 1, 4, 256, 273, -1})
        EXPECT_EQ(sources.GetModulationSource(id), nullptr) << id;
}

// A performance as the shared sources see it.
class FakePerformanceQueries : public PerformanceModulationQueries
{
  public:
    int GetNumHeldNotes(const Performance&) const override { return notes; }
    int GetNumSoundingVoices(const Performance&) const override { return voices; }
    int GetTempoQ14(const Performance&) const override { return 12345; }
    int GetTempoSyncSlot(const Performance&) const override { return 0; }
    int notes = 2;
    int voices = 5;
};

TEST(SharedModulationSourcesTest, ValuesAndValidity)
{
    FakePerformanceQueries queries;
    // The query object is global state pointing at a local, so it is uninstalled again before this
    // test ends.
    PerformanceModulationQueries::Install(&queries);
    PerformanceChannelData data;
    EXPECT_EQ(ModulationSourceNoteCount::GetInstance()->GetValueQ14(&data), 0) << "no performance";
    // Just the address is needed: it makes the pointer non-null, and the fake queries ignore the
    // performance they are given.
    char performance = 0;
    data.performance = &performance;
    EXPECT_EQ(ModulationSourceNoteCount::GetInstance()->GetValueQ14(&data), 32768);
    EXPECT_EQ(ModulationSourceVoiceCount::GetInstance()->GetValueQ14(&data), 5 * 16384);
    EXPECT_EQ(ModulationSourceTempo::GetInstance()->GetValueQ14(&data), 12345);
    PerformanceModulationQueries::Install(nullptr);

    ModulationSourceOff& off = *ModulationSourceOff::GetInstance();
    EXPECT_EQ(off.GetValueQ14(&data), 0);
    EXPECT_FALSE(off.HasValidValue(&data));
    EXPECT_EQ(off.GetModulationSourceCategory(), ModulationSourceCategoryOff);

    ModulationSourcePolyLegato& legato = *ModulationSourcePolyLegato::GetInstance();
    EXPECT_FALSE(legato.HasValidValue(&data)) << "only with a voice block";
    VoiceSubRateParams voice{60, 100, 100, 1, 0};
    data.voice = &voice;
    EXPECT_TRUE(legato.HasValidValue(&data));
    EXPECT_EQ(legato.GetValueQ14(&data), 16384);
    // This count is read from the data object, so it works although the queries have been
    // uninstalled by now.
    data.patchVoices = 2;
    EXPECT_EQ(PatchVoiceCount::GetInstance()->GetValueQ14(&data), 32768);
    EXPECT_EQ(PatchVoiceCount::GetInstance()->GetModulatorName(), "Patch Voice Count");
}

TEST(ModulationContextTest, LookupWalksOutwardThroughFallbacks)
{
    ContextOwner performance("Performance", nullptr, "Modulation Source Performance",
                             "Modulation Target Performance");
    ContextOwner patch("Patch", &performance, "Modulation Source Patch", "Modulation Target Patch");
    FixedSource& lfo = performance.AddSource(275, "LFO 1", 100);
    FixedSource& env = patch.AddSource(339, "Env 1", 200, ModulationSourceCategoryEnvelope);

    // Off, tempo and poly legato resolve to the shared instances although neither context added
    // them.
    EXPECT_EQ(patch.GetModulationSource(0), ModulationSourceOff::GetInstance());
    EXPECT_EQ(patch.GetModulationSource(1), ModulationSourceTempo::GetInstance());
    EXPECT_EQ(patch.GetModulationSource(273), ModulationSourcePolyLegato::GetInstance());
    EXPECT_EQ(patch.GetModulationSource(4), nullptr);
    EXPECT_EQ(patch.GetModulationSource(262), nullptr);
    EXPECT_EQ(patch.GetModulationSource(275), &lfo) << "found in the fallback";
    EXPECT_EQ(patch.GetModulationSource(339), &env);
    EXPECT_EQ(performance.GetModulationSource(339), nullptr) << "inner sources are not seen outward";
    EXPECT_EQ(patch.GetModulationSource(307), nullptr) << "no context owns it";

    EXPECT_EQ(patch.GetModulationSourceOwnerContext(275), &performance);
    EXPECT_EQ(patch.GetModulationSourceOwnerContext(339), &patch);
    // Channel and shared sources belong to no context, so the owner is null even for 273, which
    // the lookup itself finds.
    EXPECT_EQ(patch.GetModulationSourceOwnerContext(5), nullptr);
    EXPECT_EQ(patch.GetModulationSourceOwnerContext(273), nullptr);

    ContextOwner other("Other", nullptr, "Modulation Source Performance", "Modulation Target Performance");
    other.AddSource(275, "Other LFO", 5);
    // The next lookup already sees the new fallback, so the patch holds on to no earlier result.
    // With no fallback at all, 275 is not found.
    patch.SetFallbackContext(&other);
    EXPECT_EQ(patch.GetModulationSource(275)->GetName(), "Other LFO");
    patch.SetFallbackContext(nullptr);
    EXPECT_EQ(patch.GetModulationSource(275), nullptr);
}

} // namespace
} // namespace Quorvane
