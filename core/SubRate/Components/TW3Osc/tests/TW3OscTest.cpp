/*
 * Tests the oscillator by itself, with the numbers it writes for the DSP as the measure. The
 * fixture has two ways in: Process runs a patch step and Strike triggers voice 0, and both return
 * a reference into the rig's memory that the next call overwrites. The other cases store and
 * recall the oscillator through protobuf and check the voicing tables, against rows given here and
 * against the output of their generator.
 */
#include "SubRate/Components/TW3Osc/TW3Osc.h"

#include "SubRate/Components/TW3Manual/tests/support/TW3OrganTestRig.h"
#include "SubRate/Components/TW3Osc/TW3OscVoicingTables.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace Quorvane
{
namespace
{
using Testing::SetInternal;
using Wheels = std::array<int, kTW3NumDrawbars>;

// Tests set parameters on osc and then call Process or Strike to see the effect, since a parameter
// reaches the slices only through those calls.
struct TW3OscFixture : ::testing::Test
{
    TW3OscFixture()
    {
        patchSlice = rig.PatchSlice<TW3OscPatchAudioRateParams>(Testing::kTW3OscPatchSliceOffset);
        // The pointers in patchState start as null and a patch step reads through them, so this
        // comes before any Process.
        patchState.InitializeRouting();
    }
    // Voice 0 strikes `key` on `manual`; returns its slice.
    TW3OscVoiceAudioRateParams& Strike(int key, int manual = 1, int32_t zoneQ14 = 16384)
    {
        // Kept in a member because the voice state below holds only pointers to it.
        manualState = TW3ManualVoiceSubRateParams{static_cast<int8_t>(manual), static_cast<uint8_t>(key), 0};
        const TW3OscVoiceSubRateParams voiceState{&manualState.manualIndex, &manualState.keyNumber};
        // The same slice on every call. A test has to finish with one strike's values, or copy
        // them, before it strikes again.
        TW3OscVoiceAudioRateParams* slice = rig.VoiceSlice<TW3OscVoiceAudioRateParams>(0);
        osc.InitializeVoice(&rig.StartVoice(0, 0, key, zoneQ14), &voiceState, slice);
        return *slice;
    }
    // Returns a copy, so the wheels of one strike can be kept past the next.
    static Wheels WheelsOf(const TW3OscVoiceAudioRateParams& slice)
    {
        Wheels wheels{};
        for (int j = 0; j < kTW3NumDrawbars; ++j)
            wheels[j] = slice.harmonics[j].wheel;
        return wheels;
    }
    const TW3OscPatchAudioRateParams& Process()
    {
        // The null modulation data does for these tests, including those that add routes.
        osc.ProcessPatchSubRate(nullptr, &patchState, patchSlice);
        return *patchSlice;
    }

    Testing::TW3OrganTestRig rig;
    TW3Osc osc;
    TW3OscPatchSubRateParams patchState{};
    TW3OscPatchAudioRateParams* patchSlice = nullptr;
    TW3ManualVoiceSubRateParams manualState{};
};

TEST_F(TW3OscFixture, ChildrenAndBuiltInSets)
{
    // The order is part of the check: the drawbars come before the parameters, as the constructor
    // adds them.
    const char* const names[] = {"Lower Drawbars", "Upper Drawbars", "Drawbar Level Curve", "Gate Type"};
    ASSERT_EQ(osc.GetNumChildObjects(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(osc.GetMutableChildObject(i)->GetName(), names[i]);
    EXPECT_STREQ(osc.GetName(), "Oscillator");
    EXPECT_STREQ(osc.GetStorageTypeName(), "TW3Osc");
    EXPECT_STREQ(TW3Osc::GetDrawbarLevelCurveDescriptor().GetName(), "TW-3 Drawbar Level Curve");
    EXPECT_STREQ(TW3Osc::GetGateTypeDescriptor().GetName(), "TW-3 Gate Type");
    EXPECT_EQ(osc.GetGateType().ConvertValueToText(ParameterValue(1)), "Dirty");
    EXPECT_EQ(osc.GetDrawbarLevelCurve().ConvertValueToText(ParameterValue(1)), "Mellow");

    struct Expected
    {
        TW3ManualDrawbars* drawbars;
        const char* names[2];
    } const manuals[] = {{&osc.GetLowerDrawbars(), {"Lower Default 1", "Lower Default 2"}},
                         {&osc.GetUpperDrawbars(), {"Upper Default 1", "Upper Default 2"}}};
    for (const Expected& m : manuals)
    {
        ASSERT_EQ(m.drawbars->GetDrawbarSets().GetNumChildObjects(), 2);
        // Selection 0 is the first built-in set, the one whose levels are expected further down.
        EXPECT_EQ(m.drawbars->GetDrawbarSetSelect().GetInt(), 0);
        for (int s = 0; s < 2; ++s)
            EXPECT_EQ(m.drawbars->GetDrawbarSets().GetChild(s)->GetSetName().GetNativeValue(), m.names[s]);
    }

    const TW3OscPatchAudioRateParams& out = Process();
    // A drawbar at 8 gives 32767 and one at 4 gives 5375, far below half, so the steps aren't
    // linear.
    const int16_t lower[] = {0, 0, 32767, 32767, 0, 0, 0, 0, 0};
    const int16_t upper[] = {32767, 32767, 32767, 5375, 5375, 0, 0, 0, 0};
    for (int j = 0; j < kTW3NumDrawbars; ++j)
    {
        EXPECT_EQ(out.lowerLevels[j], lower[j]) << j;
        EXPECT_EQ(out.upperLevels[j], upper[j]) << j;
    }
    EXPECT_EQ(out.upperThirdHarmonicSelect, 0) << "the fallback routing has the percussion off";
}

TEST_F(TW3OscFixture, SelectionAndPercussionClaim)
{
    TW3ManualDrawbars& upper = osc.GetUpperDrawbars();
    // Selects the second set, where all nine drawbars are at 8.
    SetInternal(upper.GetDrawbarSetSelect(), 1);
    for (int16_t level : Process().upperLevels)
        EXPECT_EQ(level, 32767);

    // Percussion on the upper manual with the third harmonic.
    const int8_t manual = 1;
    // These locals have to outlive the Process calls below, since patchState keeps their
    // addresses.
    const uint8_t enable = 1;
    const uint8_t harmonic = 1;
    // Assigning the whole struct clears the saved inputs and words too, so the next step works
    // everything out afresh.
    patchState = TW3OscPatchSubRateParams{&manual, &enable, &harmonic};
    const TW3OscPatchAudioRateParams& claimed = Process();
    // The percussion takes index 8, the 1' drawbar, even though the set has it fully out; its
    // neighbour keeps its level.
    EXPECT_EQ(claimed.upperLevels[8], 0);
    EXPECT_EQ(claimed.upperLevels[7], 32767);
    EXPECT_EQ(claimed.upperSecondHarmonicSelect, 0);
    EXPECT_EQ(claimed.upperThirdHarmonicSelect, 32767);
    // The claim applies to one manual, so the lower one keeps its levels and both its selects are
    // 0.
    EXPECT_EQ(claimed.lowerLevels[3], 32767);
    EXPECT_EQ(claimed.lowerSecondHarmonicSelect, 0);
    EXPECT_EQ(claimed.lowerThirdHarmonicSelect, 0);

    // "None" and an index past the sets silence that manual only.
    SetInternal(upper.GetDrawbarSetSelect(), -1);
    for (int16_t level : Process().upperLevels)
        EXPECT_EQ(level, 0);
    EXPECT_EQ(patchSlice->lowerLevels[2], 32767);
    SetInternal(upper.GetDrawbarSetSelect(), 1);
    // The second set goes first and then the one left, so selection 1 has no set to point at.
    upper.GetDrawbarSets().DeleteChildObjects(1, 1, Object::ChangeTypeInternal);
    upper.GetDrawbarSets().DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
    for (int16_t level : Process().upperLevels)
        EXPECT_EQ(level, 0);
}

TEST_F(TW3OscFixture, ModulatedDrawbarsAndSelection)
{
    Testing::TW3TestRouteScope routes(-(1 << 30));
    // The route hangs on the 8' drawbar of the lower manual's first set, whose stored value stays
    // 8.
    Testing::TW3TestRouteScope::AddRoute(osc.GetLowerDrawbars().GetDrawbarSets().GetChild(0)->GetDrawbar(2));
    EXPECT_EQ(Process().lowerLevels[2], 0) << "8' pulled down to 0";
    // The 4' drawbar next to it has no route and keeps its level.
    EXPECT_EQ(patchSlice->lowerLevels[3], 32767);
    // Set after a step has already run. The stored selection still names a set with five drawbars
    // out, so zeros can only come from the modulated value.
    Testing::TW3TestRouteScope::AddRoute(osc.GetUpperDrawbars().GetDrawbarSetSelect());
    for (int16_t level : Process().upperLevels)
        EXPECT_EQ(level, 0) << "the selection modulated to None";
}

TEST_F(TW3OscFixture, WheelsFoldAtBothEnds)
{
    // The first three offsets give -12, 7 and 0 for key 36, and only the -12 has to move, up an
    // octave to 0. For key 24 they give -24, -5 and -12, which fold to 0, 7 and 0.
    EXPECT_EQ(WheelsOf(Strike(36)), (Wheels{0, 7, 0, 12, 19, 24, 28, 31, 36}));
    EXPECT_EQ(WheelsOf(Strike(24)), (Wheels{0, 7, 0, 0, 7, 12, 16, 19, 24}));
    const Wheels high = WheelsOf(Strike(96));
    // 96 is above the top wheel 78, and so is 84, so it comes down two octaves to 72. The next
    // harmonic goes from 91 to 67, and the lowest, at 48, needs no fold.
    EXPECT_EQ(high[8], 72);
    EXPECT_EQ(high[7], 67);
    EXPECT_EQ(high[0], 48);
    // The ends of the MIDI range and two low keys: key 0 reaches down to -48 and key 127 up to
    // 127, several octaves outside the wheels.
    for (int key : {0, 5, 11, 127})
        for (int wheel : WheelsOf(Strike(key)))
        {
            EXPECT_GE(wheel, 0) << "key " << key;
            EXPECT_LE(wheel, 78) << "key " << key;
        }
}

TEST_F(TW3OscFixture, LevelsFromTheVoicingRowAndZone)
{
    // The tables' rows for keys 108 and 24, expected again for the keys beyond them.
    const int16_t bright108[] = {12288, 7168, 8448, 3072, 2816, 1536, 2304, 1920, 1344};
    const int16_t bright24[] = {3168, 7424, 6400, 7584, 13824, 15104, 12800, 11648, 8960};
    // Key 127 is past the last row and takes key 108's levels.
    const TW3OscVoiceAudioRateParams& top = Strike(127, 0);
    for (int j = 0; j < kTW3NumDrawbars; ++j)
        EXPECT_EQ(top.harmonics[j].level, bright108[j]);
    EXPECT_EQ(top.manualIndex, 0);
    // Overwrites the slice that top refers to, which is why that strike's checks are finished
    // above. Key 10 takes the row of key 24.
    const TW3OscVoiceAudioRateParams& low = Strike(10);
    for (int j = 0; j < kTW3NumDrawbars; ++j)
        EXPECT_EQ(low.harmonics[j].level, bright24[j]);
    EXPECT_EQ(low.manualIndex, 1);

    // 8192 is one half in Q14. All entries of this row are even, so the plain division by 2
    // matches exactly.
    const TW3OscVoiceAudioRateParams& half = Strike(24, 1, 8192);
    for (int j = 0; j < kTW3NumDrawbars; ++j)
        EXPECT_EQ(half.harmonics[j].level, bright24[j] / 2);
    // Zone 0 silences the key but still counts as a normal trigger.
    for (const TW3OscHarmonic& h : Strike(60, 1, 0).harmonics)
        EXPECT_EQ(h.level, 0);

    const int16_t mellow60[] = {12864, 10944, 11744, 7648, 9022, 8016, 5530, 5376, 8164};
    // The curve is chosen at the trigger, so it's set before the strike.
    SetInternal(osc.GetDrawbarLevelCurve(), 1);
    const TW3OscVoiceAudioRateParams& mellow = Strike(60);
    for (int j = 0; j < kTW3NumDrawbars; ++j)
        EXPECT_EQ(mellow.harmonics[j].level, mellow60[j]);

    // Bytes the key leaves alone.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&mellow);
    // 3, 7 and 35 are the second bytes of the first, second and last harmonic, at 3 + 4 * j. Since
    // InitializeVoice doesn't write them, they must still hold the value that was there before.
    for (int i : {1, 3, 7, 35, 38, 39, 45, 46, 47})
        EXPECT_EQ(bytes[i], 0xAA) << "byte " << i;
}

TEST_F(TW3OscFixture, GateRamps)
{
    // ReleaseVoice and StealVoice ignore this argument and work from the record alone.
    const TW3OscVoiceSubRateParams voiceState{&manualState.manualIndex, &manualState.keyNumber};
    TW3OscVoiceAudioRateParams& clean = Strike(60);
    EXPECT_EQ(clean.gateTypeFactor, 1);
    EXPECT_EQ(clean.gateRampStep, 112764317);
    osc.ReleaseVoice(&voiceState, &clean);
    EXPECT_EQ(clean.gateRampStep, -42426973);
    // Steals a key already released: the step is replaced, not added to the release step.
    osc.StealVoice(&voiceState, &clean);
    EXPECT_EQ(clean.gateRampStep, -134251291);

    // Doesn't affect the record already written, so the key is struck again below to take the
    // dirty factor.
    SetInternal(osc.GetGateType(), 1);
    TW3OscVoiceAudioRateParams& dirty = Strike(60);
    EXPECT_EQ(dirty.gateTypeFactor, 6);
    // Six times the clean step, 6 * 112764317; the two falling steps scale the same way.
    EXPECT_EQ(dirty.gateRampStep, 676585902);
    osc.ReleaseVoice(&voiceState, &dirty);
    EXPECT_EQ(dirty.gateRampStep, -254561838);
    osc.StealVoice(&voiceState, &dirty);
    EXPECT_EQ(dirty.gateRampStep, -805507746);
}

TEST_F(TW3OscFixture, StoredFormDecodesAndRecalls)
{
    // A value other than the default, so that the recall below has something to carry over.
    SetInternal(osc.GetGateType(), 1);
    std::string bytes;
    ASSERT_TRUE(osc.WriteToBuffer(&bytes));
    // Decodes the bytes from the .proto file itself, apart from the parser used just below.
    const std::string text = Testing::DecodeWithProtoc("TavuProtocolMessage.TW3Osc",
                                                       "SubRate/Components/TW3Osc/TW3Osc.proto", bytes);
    TavuProtocolMessage::TW3Osc stored;
    ASSERT_TRUE(stored.ParseFromString(bytes));
    EXPECT_EQ(stored.lower_drawbars().drawbar_set_size(), 2);
    EXPECT_EQ(stored.upper_drawbars().drawbar_set_size(), 2);
    EXPECT_EQ(stored.lower_drawbars().drawbar_set_select().value(), 0);
    std::size_t sets = 0;
    // The space and brace in the search text keep drawbar_set_select from being counted. Two sets
    // on each manual make four.
    for (std::size_t at = text.find("drawbar_set {"); at != std::string::npos;
         at = text.find("drawbar_set {", at + 1))
        ++sets;
    EXPECT_EQ(sets, 4u) << text;
    EXPECT_NE(text.find("name: \"Upper Default 1\""), std::string::npos) << text;
    EXPECT_NE(text.find("gate_type {"), std::string::npos) << text;

    TW3Osc copy;
    // Differs from the stored selection, so the 0 expected after the recall shows that it was
    // overwritten.
    SetInternal(copy.GetUpperDrawbars().GetDrawbarSetSelect(), 1);
    copy.Recall(stored);
    EXPECT_EQ(copy.GetUpperDrawbars().GetDrawbarSetSelect().GetInt(), 0);
    EXPECT_EQ(copy.GetGateType().GetInt(), 1);
    EXPECT_EQ(copy.GetLowerDrawbars().GetDrawbarSets().GetChild(0)->GetDrawbar(2).GetInt(), 8);

    // An empty message clears what the first recall brought in: the sets go, the selection becomes
    // -1 and the gate type returns from 1 to 0.
    copy.Recall(TavuProtocolMessage::TW3Osc::default_instance());
    EXPECT_EQ(copy.GetLowerDrawbars().GetDrawbarSets().GetNumChildObjects(), 0);
    EXPECT_EQ(copy.GetUpperDrawbars().GetDrawbarSetSelect().GetInt(), -1);
    EXPECT_EQ(copy.GetGateType().GetInt(), 0);
}

TEST(TW3OscVoicingTest, TablesKeepTheGivenRowsRangeAndShape)
{
    // A few whole rows written out by hand, so that a shifted row or a swapped column is noticed.
    struct Row
    {
        int key;
        int16_t bright[kTW3NumDrawbars];
        int16_t mellow[kTW3NumDrawbars];
    } const given[] = {
        {24,
         {3168, 7424, 6400, 7584, 13824, 15104, 12800, 11648, 8960},
         {3168, 7424, 6400, 7584, 13824, 15104, 12800, 11648, 8960}},
        {36,
         {3680, 8511, 6944, 8000, 14224, 16447, 14591, 12095, 9642},
         {3680, 8511, 6944, 8000, 14224, 16447, 10943, 12095, 9642}},
        {60,
         {12864, 10944, 11744, 9856, 11005, 10688, 9376, 9558, 13607},
         {12864, 10944, 11744, 7648, 9022, 8016, 5530, 5376, 8164}},
        {84,
         {14848, 10455, 11947, 6912, 6248, 3766, 3680, 6156, 3667},
         {14848, 6657, 14336, 2592, 3258, 1412, 2070, 2770, 2750}},
        {108,
         {12288, 7168, 8448, 3072, 2816, 1536, 2304, 1920, 1344},
         {12288, 2577, 7552, 768, 2112, 1152, 1472, 1152, 1008}},
    };
    for (const Row& row : given)
        for (int j = 0; j < kTW3NumDrawbars; ++j)
        {
            // Row 0 belongs to key 24, so key 60 is row 36 and key 108 is row 84.
            EXPECT_EQ(TW3OscVoicing::kTables[0][row.key - 24][j], row.bright[j]) << "key " << row.key;
            EXPECT_EQ(TW3OscVoicing::kTables[1][row.key - 24][j], row.mellow[j]) << "key " << row.key;
        }
    for (int r = 0; r < TW3OscVoicing::kNumRows; ++r)
        for (int j = 0; j < kTW3NumDrawbars; ++j)
        {
            for (int curve = 0; curve < 2; ++curve)
            {
                // The upper bound is also the highest harmonic level that the slice test allows.
                EXPECT_GE(TW3OscVoicing::kTables[curve][r][j], 728);
                EXPECT_LE(TW3OscVoicing::kTables[curve][r][j], 23040);
            }
            // Both curves share the rows of keys 24 to 35. They part at key 36, where the seventh
            // column is 14591 against 10943.
            if (r < 12)
                EXPECT_EQ(TW3OscVoicing::kTables[0][r][j], TW3OscVoicing::kTables[1][r][j])
                    << "key " << 24 + r;
        }
    // The mellow curve is softer in the 1 3/5' column from key 36 on.
    for (int r = 12; r < TW3OscVoicing::kNumRows; ++r)
        EXPECT_LT(TW3OscVoicing::kTables[1][r][6], TW3OscVoicing::kTables[0][r][6]) << "key " << 24 + r;
}

TEST(TW3OscVoicingTest, TheCheckedInTablesAreTheGeneratorsOutput)
{
    // The build passes in both this directory and the Python to run.
    const std::string dir = QUORVANE_TW3_OSC_DIR;
    const std::string out = ::testing::TempDir() + "/tw3_voicing_" + std::to_string(::getpid()) + ".cpp";
    // The generator writes to a temporary path, so the test leaves the checked-in tables as they
    // are.
    const std::string command =
        std::string("'") + QUORVANE_PYTHON + "' '" + dir + "/tools/generate_voicing_tables.py' '" + out + "'";
    // Stops here on failure, since there would be no proper output to compare.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::stringstream generated;
    // The temporary stream lasts to the end of the statement, long enough for its buffer to be
    // copied.
    generated << std::ifstream(out).rdbuf();
    std::stringstream checkedIn;
    checkedIn << std::ifstream(dir + "/TW3OscVoicingTables.cpp").rdbuf();
    std::remove(out.c_str());
    // Compares the full text, so an edit made by hand in the tables fails even if it only touches
    // spacing.
    EXPECT_EQ(generated.str(), checkedIn.str())
        << "run tools/generate_voicing_tables.py TW3OscVoicingTables.cpp";
}
} // namespace
} // namespace Quorvane
