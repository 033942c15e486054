/*
 * Builds the lookup tables for the steps from contact interval to velocity. Each curve is given as
 * a few breakpoints, which Build fills in to one entry per input, and Blend mixes two finished
 * rows into those between them. The converters index the results by position, so row order is
 * fixed: zone, pair number, dynamics parameter plus 15, or curve number.
 */
#include "UI/PanelDriver/BreakPointTable.h"
#include "UI/PanelDriver/KeyVelocityConversion.h"

// The curves are drawn through measured points of the keybeds; between them
// they run straight, which keeps every table monotonic.
namespace Quorvane
{
using PanelTables::Blend;
using PanelTables::Build;
using PanelTables::Point;

namespace Keyboard::TalvorToQuorvane
{
namespace
{
// Splits the notes into four zones: 0 to 40, 41 to 73, 74 to 91 and 92 to 127. The result indexes
// the zone tables, so it has to stay below their four rows.
constexpr std::array<uint8_t, 128> MakeZoneTable()
{
    std::array<uint8_t, 128> zones{};
    for (int n = 0; n < 128; ++n)
        zones[n] = static_cast<uint8_t>(n <= 40 ? 0 : n <= 73 ? 1 : n <= 91 ? 2 : 3);
    return zones;
}

// Maps a 9-bit code to an interval of 0 to 255. Both shapes are flat at 255 over the upper half;
// fullAt255 only decides whether 255 is reached at code 255 or 256. Compress gives code 256 for
// 512, so longer expanded intervals all read as slowest.
constexpr CodeTable Code(int v32, int v64, int v96, int v128, int v160, int v192, int v224, bool fullAt255)
{
    if (fullAt255)
    {
        const Point points[] = {{0, 0},      {32, v32},   {64, v64},   {96, v96},  {128, v128},
                                {160, v160}, {192, v192}, {224, v224}, {255, 255}, {511, 255}};
        return Build<512>(points, 255);
    }
    const Point points[] = {{0, 0},      {32, v32},   {64, v64},   {96, v96},  {128, v128},
                            {160, v160}, {192, v192}, {224, v224}, {256, 255}, {511, 255}};
    return Build<512>(points, 255);
}
} // namespace

const std::array<uint8_t, 128> ZA4_ZoneTable = MakeZoneTable();
const std::array<CodeTable, 4> ZA4_ZoneWhiteTable = {
    Code(54, 93, 118, 142, 165, 199, 229, false), Code(60, 96, 119, 142, 168, 200, 229, false),
    Code(59, 97, 119, 142, 165, 199, 235, false), Code(58, 97, 119, 142, 165, 199, 235, false)};
// At each listed breakpoint a black key gets a higher value, thus a slower interval, than a white
// key of its zone: in zone 0, code 32 gives 62 against 54.
const std::array<CodeTable, 4> ZA4_ZoneBlackTable = {
    Code(62, 101, 126, 149, 173, 206, 238, true), Code(61, 103, 126, 149, 173, 206, 238, true),
    Code(66, 102, 126, 149, 173, 206, 238, true), Code(67, 107, 126, 149, 173, 206, 238, true)};
const CodeTable Single_WhiteTable = Code(39, 71, 89, 107, 124, 154, 204, false);
const CodeTable Single_BlackTable = Code(51, 82, 98, 114, 130, 162, 209, false);
} // namespace Keyboard::TalvorToQuorvane

namespace IntervalConverter
{
namespace
{
using Table256 = std::array<uint8_t, 256>;
// Corrects an interval for one keybed, with the end fixed at 255. v0 is the floor: pair 3 starts
// at 11, so even the fastest contact does not read as 0.
constexpr Table256 Pair(int v0, int v32, int v64, int v96, int v128, int v160, int v192, int v224)
{
    const Point points[] = {{0, v0},     {32, v32},   {64, v64},   {96, v96}, {128, v128},
                            {160, v160}, {192, v192}, {224, v224}, {255, 255}};
    return Build<256>(points, 255);
}
constexpr Table256 kPair0White = Pair(0, 32, 64, 96, 128, 160, 192, 224);
constexpr Table256 kPair1White = Pair(1, 30, 60, 90, 124, 164, 195, 225);
constexpr Table256 kPair1Black = Pair(1, 33, 63, 94, 128, 169, 200, 229);
constexpr Table256 kPair2White = Pair(0, 31, 60, 90, 130, 167, 199, 228);
constexpr Table256 kPair2Black = Pair(0, 31, 63, 94, 130, 170, 205, 230);
constexpr Table256 kPair3White = Pair(11, 47, 80, 114, 150, 185, 217, 242);
constexpr Table256 kPair3Black = Pair(11, 50, 80, 116, 152, 185, 217, 242);
} // namespace

// Pair 0 is a plain white-key table without a black one; it is never selected.
const KeyIntervalTablePair KeyIntervalTables[KeyIntervalTablesSize] = {{&kPair0White, nullptr},
                                                                       {&kPair1White, &kPair1Black},
                                                                       {&kPair2White, &kPair2Black},
                                                                       {&kPair3White, &kPair3Black}};
} // namespace IntervalConverter

namespace Dynamics
{
namespace
{
using Table256 = std::array<uint8_t, 256>;

// Intervals 0 to 12 all become 13; the softer tables (-15 to -3) meet at
// interval 130 and run together from there.
constexpr Table256 Row(int v32, int v64, int v96, int v128, int v160, int v192, int v224, int v255, bool soft)
{
    // The soft shape has its own points from 130 on and ignores v160 to v255, which is why those
    // rows can pass 0 for them.
    if (soft)
    {
        const Point points[] = {{0, 13},    {12, 13},   {32, v32},  {64, v64},  {96, v96}, {128, v128},
                                {130, 213}, {160, 227}, {192, 234}, {224, 241}, {255, 255}};
        return Build<256>(points, 255);
    }
    const Point points[] = {{0, 13},     {12, 13},    {32, v32},   {64, v64},   {96, v96},
                            {128, v128}, {160, v160}, {192, v192}, {224, v224}, {255, v255}};
    return Build<256>(points, v255);
}

// The curve for parameter 0 leaves intervals as they are but keeps the floor of 13 that the other
// rows have.
constexpr Table256 Identity()
{
    Table256 t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<uint8_t>(i < 13 ? 13 : i);
    return t;
}

constexpr Table256 kM15 = Row(48, 86, 145, 212, 0, 0, 0, 0, true);
constexpr Table256 kM10 = Row(40, 77, 133, 210, 0, 0, 0, 0, true);
constexpr Table256 kM5 = Row(32, 68, 121, 208, 0, 0, 0, 0, true);
constexpr Table256 kM3 = Row(31, 65, 114, 207, 0, 0, 0, 0, true);
constexpr Table256 kM2 = Row(31, 65, 107, 175, 200, 219, 235, 255, false);
constexpr Table256 kM1 = Row(32, 64, 101, 149, 179, 205, 229, 255, false);
constexpr Table256 k0 = Identity();
constexpr Table256 k1 = Row(30, 62, 93, 125, 157, 190, 223, 255, false);
constexpr Table256 k5 = Row(22, 51, 83, 109, 142, 179, 216, 255, false);
constexpr Table256 k10 = Row(18, 38, 73, 92, 119, 160, 202, 254, false);

// Sets the last entry outright, so that it does not hang on how Blend rounds between 255 in k5 and
// 254 in k10.
constexpr Table256 EndAt(Table256 t, int last)
{
    t[255] = static_cast<uint8_t>(last);
    return t;
}

// In parameter order from -15 to 10, the index being parameter plus 15: kM10 is at 5, k0 at 15,
// k10 at 25. The last two arguments of Blend follow the place between two anchors, as 2 and 5 for
// -13. Inserting a row would shift the meaning of those after it.
constexpr std::array<Table256, NumberOfTables> kTables = {
    kM15,
    Blend(kM15, kM10, 1, 5),
    Blend(kM15, kM10, 2, 5),
    Blend(kM15, kM10, 3, 5),
    Blend(kM15, kM10, 4, 5),
    kM10,
    Blend(kM10, kM5, 1, 5),
    Blend(kM10, kM5, 2, 5),
    Blend(kM10, kM5, 3, 5),
    Blend(kM10, kM5, 4, 5),
    kM5,
    Blend(kM5, kM3, 1, 2),
    kM3,
    kM2,
    kM1,
    k0,
    k1,
    Blend(k1, k5, 1, 4),
    Blend(k1, k5, 2, 4),
    Blend(k1, k5, 3, 4),
    k5,
    EndAt(Blend(k5, k10, 1, 5), 255),
    EndAt(Blend(k5, k10, 2, 5), 254),
    EndAt(Blend(k5, k10, 3, 5), 254),
    EndAt(Blend(k5, k10, 4, 5), 254),
    k10,
};
} // namespace

// The length has to match the row, since the converter clamps an interval to length - 1 before
// reading.
const Table Tables[NumberOfTables] = {
    {kTables[0].data(), 256},  {kTables[1].data(), 256},  {kTables[2].data(), 256},
    {kTables[3].data(), 256},  {kTables[4].data(), 256},  {kTables[5].data(), 256},
    {kTables[6].data(), 256},  {kTables[7].data(), 256},  {kTables[8].data(), 256},
    {kTables[9].data(), 256},  {kTables[10].data(), 256}, {kTables[11].data(), 256},
    {kTables[12].data(), 256}, {kTables[13].data(), 256}, {kTables[14].data(), 256},
    {kTables[15].data(), 256}, {kTables[16].data(), 256}, {kTables[17].data(), 256},
    {kTables[18].data(), 256}, {kTables[19].data(), 256}, {kTables[20].data(), 256},
    {kTables[21].data(), 256}, {kTables[22].data(), 256}, {kTables[23].data(), 256},
    {kTables[24].data(), 256}, {kTables[25].data(), 256}};
} // namespace Dynamics

namespace PreMidiVelocity
{
namespace
{
// Velocity falls as the interval grows: 127 up to last127, then down to 1. The end must not be 0,
// because a MIDI note-on with velocity 0 means note-off. last127 has to stay below 32 to keep the
// points in order.
constexpr CurveTable Curve(int last127, int v32, int v64, int v96, int v128, int v160, int v192, int v224)
{
    const Point points[] = {{0, 127},    {last127, 127}, {32, v32},   {64, v64},   {96, v96},
                            {128, v128}, {160, v160},    {192, v192}, {224, v224}, {255, 1}};
    return Build<256>(points, 1);
}
} // namespace

// Rows follow VelocityCurve. IntervalToVelocityConverter also uses row 3 as its fixed note-on
// curve when pre-MIDI is off, and row 4 for both note-off tables, so a change to these reaches
// beyond the selected curve.
const std::array<CurveTable, NumberOfCurves> CurveTables = {
    Curve(11, 79, 34, 19, 13, 7, 5, 3),      Curve(11, 94, 51, 25, 17, 10, 7, 4),
    Curve(11, 103, 71, 36, 24, 15, 10, 5),   Curve(13, 108, 84, 55, 38, 26, 15, 8),
    Curve(15, 116, 100, 71, 52, 31, 20, 10), Curve(23, 124, 112, 88, 69, 43, 27, 14),
    Curve(19, 116, 103, 87, 73, 52, 39, 22), Curve(19, 115, 103, 88, 76, 63, 48, 30),
    Curve(14, 109, 83, 45, 12, 7, 6, 4)};
} // namespace PreMidiVelocity
} // namespace Quorvane
