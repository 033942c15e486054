/*
 * Checks the lookup tables that turn the time between a key's contacts into a velocity, and the
 * converters that read them. The first test compares the tables with sampled values and checks
 * their direction and their ends. The others set up one converter at a time and check which table
 * it picks for a mode, keyboard type or key, and how it limits indexes and intervals that lie
 * outside the tables. Their expected values partly repeat the samples of the first test, so a
 * changed table can fail in both places.
 */
#include "UI/PanelDriver/KeyVelocityConversion.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Quorvane;

namespace
{
// Steps of 32 over a table of 256 entries; the last column is 255 because 256 would lie past the
// end.
const int kColumns[] = {0, 32, 64, 96, 128, 160, 192, 224, 255};

// Equal neighbours are allowed, so flat stretches pass.
template <class Table> bool NeverDecreases(const Table& table, std::size_t size)
{
    for (std::size_t i = 1; i < size; ++i)
        if (table[i] < table[i - 1])
            return false;
    return true;
}
} // namespace

TEST(KeyVelocityTables, SamplePointsAndDirection)
{
    // Velocity curves: value at the columns, then the last interval giving 127.
    const int curves[9][10] = {
        {127, 79, 34, 19, 13, 7, 5, 3, 1, 11},      {127, 94, 51, 25, 17, 10, 7, 4, 1, 11},
        {127, 103, 71, 36, 24, 15, 10, 5, 1, 11},   {127, 108, 84, 55, 38, 26, 15, 8, 1, 13},
        {127, 116, 100, 71, 52, 31, 20, 10, 1, 15}, {127, 124, 112, 88, 69, 43, 27, 14, 1, 23},
        {127, 116, 103, 87, 73, 52, 39, 22, 1, 19}, {127, 115, 103, 88, 76, 63, 48, 30, 1, 19},
        {127, 109, 83, 45, 12, 7, 6, 4, 1, 14}};
    for (int c = 0; c < 9; ++c)
    {
        const auto& table = PreMidiVelocity::CurveTables[c];
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(table[kColumns[k]], curves[c][k]) << "curve " << c << " at " << kColumns[k];
        // The tenth number marks the end of the flat top: curve 0 gives 127 at interval 11 and
        // less at 12. With the check below that no entry rises, this fixes the whole start of the
        // curve.
        EXPECT_EQ(table[curves[c][9]], 127) << "curve " << c;
        EXPECT_LT(table[curves[c][9] + 1], 127) << "curve " << c;
        for (int i = 1; i < 256; ++i)
            EXPECT_LE(table[i], table[i - 1]) << "curve " << c << " at " << i;
    }

    struct DynamicsRow
    {
        int index;
        int values[9];
    };
    const DynamicsRow dynamics[] = {
        {-15, {13, 48, 86, 145, 212, 227, 234, 241, 255}}, {-10, {13, 40, 77, 133, 210, 227, 234, 241, 255}},
        {-5, {13, 32, 68, 121, 208, 227, 234, 241, 255}},  {-3, {13, 31, 65, 114, 207, 227, 234, 241, 255}},
        {-2, {13, 31, 65, 107, 175, 200, 219, 235, 255}},  {-1, {13, 32, 64, 101, 149, 179, 205, 229, 255}},
        {0, {13, 32, 64, 96, 128, 160, 192, 224, 255}},    {1, {13, 30, 62, 93, 125, 157, 190, 223, 255}},
        {5, {13, 22, 51, 83, 109, 142, 179, 216, 255}},    {10, {13, 18, 38, 73, 92, 119, 160, 202, 254}}};
    for (const auto& row : dynamics)
    {
        // The parameter runs from -15, so 15 is added to get the table: -15 is table 0, 0 is table
        // 15 and 10 is table 25.
        const auto& table = Dynamics::Tables[row.index + 15];
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(table.values[kColumns[k]], row.values[k])
                << "dynamics " << row.index << " at " << kColumns[k];
    }
    EXPECT_EQ(Dynamics::Tables[-12 + 15].values[96], 137);
    for (int index = 0; index < Dynamics::NumberOfTables; ++index)
    {
        const auto& table = Dynamics::Tables[index];
        ASSERT_EQ(table.length, 256);
        EXPECT_TRUE(NeverDecreases(table.values, 256)) << "dynamics " << index - 15;
        for (int i = 0; i <= 12; ++i)
            EXPECT_EQ(table.values[i], 13);
        // From parameter 7 upwards the tables end at 254 instead of 255.
        EXPECT_EQ(table.values[255], index - 15 >= 7 ? 254 : 255) << "dynamics " << index - 15;
        // For parameters up to -3 the tables differ only in their lower part; from entry 130 on
        // they equal table 0.
        if (index - 15 <= -3)
            for (int i = 130; i < 256; ++i)
                EXPECT_EQ(table.values[i], Dynamics::Tables[0].values[i]) << "dynamics " << index - 15;
    }
    // Table 15 belongs to parameter 0 and changes nothing, apart from the floor of 13 that all the
    // tables share.
    for (int i = 13; i < 256; ++i)
        EXPECT_EQ(Dynamics::Tables[15].values[i], i);

    const int pairs[6][9] = {
        {1, 30, 60, 90, 124, 164, 195, 225, 255},   {1, 33, 63, 94, 128, 169, 200, 229, 255},
        {0, 31, 60, 90, 130, 167, 199, 228, 255},   {0, 31, 63, 94, 130, 170, 205, 230, 255},
        {11, 47, 80, 114, 150, 185, 217, 242, 255}, {11, 50, 80, 116, 152, 185, 217, 242, 255}};
    // Each pair has two rows in pairs, white before black: pair 1 uses rows 0 and 1, pair 3 rows 4
    // and 5.
    for (int p = 1; p <= 3; ++p)
    {
        const auto& pair = IntervalConverter::KeyIntervalTables[p];
        for (int k = 0; k < 9; ++k)
        {
            EXPECT_EQ((*pair.white)[kColumns[k]], pairs[(p - 1) * 2][k]) << "pair " << p;
            EXPECT_EQ((*pair.black)[kColumns[k]], pairs[(p - 1) * 2 + 1][k]) << "pair " << p;
        }
        EXPECT_TRUE(NeverDecreases(*pair.white, 256));
        EXPECT_TRUE(NeverDecreases(*pair.black, 256));
    }

    namespace T = Keyboard::TalvorToQuorvane;
    // These tables have 512 entries, so the last column can be 256. Entry 255 is then no column,
    // which is why fullAt255 covers it separately.
    const int codeColumns[] = {0, 32, 64, 96, 128, 160, 192, 224, 256};
    struct CodeRow
    {
        const T::CodeTable* table;
        int values[9];
        bool fullAt255;
    };
    const CodeRow codes[] = {{&T::ZA4_ZoneWhiteTable[0], {0, 54, 93, 118, 142, 165, 199, 229, 255}, false},
                             {&T::ZA4_ZoneBlackTable[0], {0, 62, 101, 126, 149, 173, 206, 238, 255}, true},
                             {&T::ZA4_ZoneWhiteTable[1], {0, 60, 96, 119, 142, 168, 200, 229, 255}, false},
                             {&T::ZA4_ZoneBlackTable[1], {0, 61, 103, 126, 149, 173, 206, 238, 255}, true},
                             {&T::ZA4_ZoneWhiteTable[2], {0, 59, 97, 119, 142, 165, 199, 235, 255}, false},
                             {&T::ZA4_ZoneBlackTable[2], {0, 66, 102, 126, 149, 173, 206, 238, 255}, true},
                             {&T::ZA4_ZoneWhiteTable[3], {0, 58, 97, 119, 142, 165, 199, 235, 255}, false},
                             {&T::ZA4_ZoneBlackTable[3], {0, 67, 107, 126, 149, 173, 206, 238, 255}, true},
                             {&T::Single_WhiteTable, {0, 39, 71, 89, 107, 124, 154, 204, 255}, false},
                             {&T::Single_BlackTable, {0, 51, 82, 98, 114, 130, 162, 209, 255}, false}};
    for (const auto& row : codes)
    {
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ((*row.table)[codeColumns[k]], row.values[k]) << "code " << codeColumns[k];
        for (int c = 256; c < 512; ++c)
            EXPECT_EQ((*row.table)[c], 255);
        // A row marked false makes no claim about entry 255; it is just not checked.
        if (row.fullAt255)
            EXPECT_EQ((*row.table)[255], 255);
        EXPECT_TRUE(NeverDecreases(*row.table, 512));
    }
    // The pairs of neighbouring keys pin the zone borders: zone 1 starts at key 41, zone 2 at 74
    // and zone 3 at 92.
    EXPECT_EQ(T::ZA4_ZoneTable[40], 0);
    EXPECT_EQ(T::ZA4_ZoneTable[41], 1);
    EXPECT_EQ(T::ZA4_ZoneTable[73], 1);
    EXPECT_EQ(T::ZA4_ZoneTable[74], 2);
    EXPECT_EQ(T::ZA4_ZoneTable[91], 2);
    EXPECT_EQ(T::ZA4_ZoneTable[92], 3);
    EXPECT_EQ(T::ZA4_ZoneTable[127], 3);
}

TEST(KeyVelocityConversion, RawIntervalScale)
{
    Keyboard::TalvorToQuorvaneIntervalConverter converter;
    converter.SetBias(1);
    converter.SetOffset(0);
    converter.SetTableMode(2);
    // Raw interval 100 with bias 1 becomes 2 * 100 - 1 = 199, which compresses to 163. The 81
    // expected next is half of that, rounded down.
    EXPECT_EQ(Keyboard::TalvorToQuorvaneIntervalConverter::Compress(199), 163);
    EXPECT_EQ(converter.GetTableValue(60, 100), 81);
    EXPECT_EQ(converter.GetTableValue(60, 0), 0); // below the bias: not doubled
    struct Case
    {
        int x;
        int code;
    };
    // Up to 127 the code equals x; after that each doubling of x adds 64 codes, so 255 gives 191
    // and 511 gives 255. For example, 199 gives 128 + (199 - 128) / 2 = 163. Negative x gives 0,
    // and the code stops at 511, the last entry of the code tables.
    for (const Case& c :
         {Case{-5, 0}, Case{0, 0}, Case{127, 127}, Case{255, 191}, Case{511, 255}, Case{1023, 319},
          Case{2047, 383}, Case{4095, 447}, Case{16383, 511}, Case{65534, 511}, Case{65535, 511}})
        EXPECT_EQ(Keyboard::TalvorToQuorvaneIntervalConverter::Compress(c.x), c.code) << c.x;

    converter.SetTableMode(1);
    converter.SetBias(0);
    // x = 2r: raw 64 gives code 128 of the single tables.
    EXPECT_EQ(converter.GetTableValue(60, 64), Keyboard::TalvorToQuorvane::Single_WhiteTable[128]);
    // Key 60 is a C and reads the white table, key 61 a C sharp and reads the black one.
    EXPECT_EQ(converter.GetTableValue(61, 64), Keyboard::TalvorToQuorvane::Single_BlackTable[128]);
    converter.SetTableMode(0);
    // In mode 0 the key also picks the zone: 100 is a white key in zone 3. A key below 0 is read
    // as a white key in zone 0.
    EXPECT_EQ(converter.GetTableValue(100, 64), Keyboard::TalvorToQuorvane::ZA4_ZoneWhiteTable[3][128]);
    EXPECT_EQ(converter.GetTableValue(-3, 64), Keyboard::TalvorToQuorvane::ZA4_ZoneWhiteTable[0][128]);
}

TEST(KeyVelocityConversion, KeyboardSpecificCorrection)
{
    IntervalConverter::KeyboardSpecificIntervalConverter converter;
    // Before a keyboard type is set there is no table pair, and an interval of 300 is merely
    // limited to 255.
    EXPECT_EQ(converter.GetTablePair(), nullptr);
    EXPECT_EQ(converter.GetTableValue(60, 300, true), 255);
    converter.SetKeyboardType(0);
    EXPECT_EQ(converter.GetKeyOffThreshold(), 250);
    // This second setting refines keyboard type 0: it lowers the threshold from 250 to 148 and
    // selects pair 1.
    converter.SetZA4KeyboardType(0);
    EXPECT_EQ(converter.GetKeyOffThreshold(), 148);
    EXPECT_EQ(converter.GetTablePair(), &IntervalConverter::KeyIntervalTables[1]);
    EXPECT_EQ(converter.GetTableValue(61, 128, true), 128);  // black
    EXPECT_EQ(converter.GetTableValue(60, 128, true), 124);  // white
    EXPECT_EQ(converter.GetTableValue(128, 128, true), 124); // outside the keys: white
    EXPECT_EQ(converter.GetOffTableValue(63), 10);
    EXPECT_EQ(converter.GetOffTableValue(255), 255);
    // An interval at the threshold comes out as 10, while a long one such as 1504 is passed on
    // unchanged.
    EXPECT_EQ(converter.NormalizeKeyOffInterval(148), 10);
    EXPECT_EQ(converter.NormalizeKeyOffInterval(1504), 1504);
    converter.SetZA4KeyboardType(1);
    EXPECT_EQ(converter.GetTablePair(), &IntervalConverter::KeyIntervalTables[2]);
    converter.SetKeyboardType(1);
    EXPECT_EQ(converter.GetKeyOffThreshold(), 106);
    EXPECT_EQ(converter.GetTablePair(), &IntervalConverter::KeyIntervalTables[3]);
    // An unknown type clears the table pair but leaves the threshold at 106, the value set by type
    // 1.
    converter.SetKeyboardType(7);
    EXPECT_EQ(converter.GetKeyOffThreshold(), 106);
    EXPECT_EQ(converter.GetTablePair(), nullptr);
    for (int i = 1; i < 256; ++i)
        EXPECT_LE(converter.GetOffTableValue(i - 1), converter.GetOffTableValue(i));
}

TEST(KeyVelocityConversion, DynamicsAndVelocity)
{
    Dynamics::DynamicsIntervalConverter dynamics;
    EXPECT_EQ(dynamics.GetTableValue(5), 5); // off
    dynamics.SetOnOff(true);
    // Entries 0 to 12 of the dynamics tables all hold 13, so 5 is raised to 13 once the converter
    // is on.
    EXPECT_EQ(dynamics.GetTableValue(5), 13);
    dynamics.SetTableIndexParameter(-20);
    EXPECT_EQ(dynamics.GetTableIndexParameter(), -15);
    // The index was limited to -15, so this is table 0, which holds 145 at column 96. The interval
    // 400 below is limited to the last entry, 255.
    EXPECT_EQ(dynamics.GetTableValue(96), 145);
    EXPECT_EQ(dynamics.GetTableValue(400), 255);
    dynamics.SetTableIndexParameter(30);
    EXPECT_EQ(dynamics.GetTableIndexParameter(), 10);

    PreMidiVelocity::IntervalToVelocityConverter velocity;
    velocity.SetIndex(12);
    // Index 12 is limited to 8, the last curve, whose value at 128 is 12; index -1 is limited to
    // curve 0, which gives 79 at 32.
    EXPECT_EQ(velocity.GetIndex(), 8);
    EXPECT_EQ(velocity.GetTableValue(true, 128), 12);
    velocity.SetIndex(-1);
    EXPECT_EQ(velocity.GetIndex(), 0);
    EXPECT_EQ(velocity.GetTableValue(true, 32), 79);
    velocity.SetPreMidi(false);
    EXPECT_EQ(velocity.GetTableValue(true, 32), 108); // the curve index does not apply
    for (bool preMidi : {true, false})
    {
        velocity.SetPreMidi(preMidi);
        // The range goes beyond the table at both ends, so intervals below 0 and above 255 must be
        // limited too. With false as the first argument the result stays within 1 to 64 in both
        // settings.
        for (int i = -5; i < 300; ++i)
        {
            const int v = velocity.GetTableValue(false, i);
            EXPECT_GE(v, 1);
            EXPECT_LE(v, 64);
        }
    }
    // The loop ended with SetPreMidi(false), so this is the value for that setting: interval 0
    // gives the top of the range.
    EXPECT_EQ(velocity.GetTableValue(false, 0), 64);
}
