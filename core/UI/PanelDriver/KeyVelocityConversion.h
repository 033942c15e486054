#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// The four steps from a key's contact interval (0 fastest, 255 slowest) to a
// MIDI velocity. Settings are written by whichever thread changes a
// preference and read by the polling thread, so each is one atomic word.
namespace Quorvane
{
namespace Keyboard
{
namespace TalvorToQuorvane
{
using CodeTable = std::array<uint8_t, 512>;
extern const std::array<uint8_t, 128> ZA4_ZoneTable;
extern const std::array<CodeTable, 4> ZA4_ZoneWhiteTable;
extern const std::array<CodeTable, 4> ZA4_ZoneBlackTable;
extern const CodeTable Single_WhiteTable;
extern const CodeTable Single_BlackTable;
} // namespace TalvorToQuorvane

enum Type
{
    TypeDefault = 0,
    TypeZA4 = 1
};
enum ZA4Type
{
    ZA4Type0 = 0,
    ZA4Type1 = 1
};

// True for C#, D#, F#, G# and A#: the note's remainder by 12 (as the
// machine divides, so a negative note is never black) is 1, 3, 6, 8 or 10.
constexpr bool IsBlackKey(int note)
{
    const int r = note % 12;
    return r == 1 || r == 3 || r == 6 || r == 8 || r == 10;
}

// The keybed's raw interval scale to the internal one.
class TalvorToQuorvaneIntervalConverter
{
  public:
    void SetBias(int bias) { mBias.store(bias, std::memory_order_relaxed); }
    void SetOffset(int offset) { mOffset.store(offset, std::memory_order_relaxed); }
    // 0: zone tables, 1: single tables, other: none.
    void SetTableMode(int mode) { mTableMode.store(mode, std::memory_order_relaxed); }
    int GetBias() const { return mBias.load(std::memory_order_relaxed); }
    int GetOffset() const { return mOffset.load(std::memory_order_relaxed); }
    int GetTableMode() const { return mTableMode.load(std::memory_order_relaxed); }

    // The 9-bit code of an expanded interval.
    static int Compress(int x);
    int GetTableValue(int note, int rawInterval) const;

  private:
    std::atomic<int> mBias{0};
    std::atomic<int> mOffset{0};
    std::atomic<int> mTableMode{3};
};
} // namespace Keyboard

namespace IntervalConverter
{
struct KeyIntervalTablePair
{
    const std::array<uint8_t, 256>* white;
    const std::array<uint8_t, 256>* black;
};
constexpr int KeyIntervalTablesSize = 4;
extern const KeyIntervalTablePair KeyIntervalTables[KeyIntervalTablesSize];

// The per-keyboard correction.
class KeyboardSpecificIntervalConverter
{
  public:
    void SetKeyboardType(int type);
    void SetZA4KeyboardType(int type);
    void UpdateTable();
    int GetKeyboardType() const { return mKeyboardType.load(std::memory_order_relaxed); }
    int GetZA4KeyboardType() const { return mZA4KeyboardType.load(std::memory_order_relaxed); }
    int GetKeyOffThreshold() const { return mKeyOffThreshold.load(std::memory_order_relaxed); }
    const KeyIntervalTablePair* GetTablePair() const { return mTablePair.load(std::memory_order_relaxed); }

    int GetTableValue(int note, int interval, bool noteOn) const;
    int GetOffTableValue(int interval) const;
    int NormalizeKeyOffInterval(int linearInterval) const;

  private:
    std::atomic<int> mKeyboardType{3};
    std::atomic<int> mZA4KeyboardType{5};
    std::atomic<int> mKeyOffThreshold{-1};
    std::atomic<const KeyIntervalTablePair*> mTablePair{nullptr};
};
} // namespace IntervalConverter

namespace Dynamics
{
struct Table
{
    const uint8_t* values;
    int32_t length;
};
constexpr int NumberOfTables = 26;
constexpr int MinTableIndexParameter = -15;
constexpr int MaxTableIndexParameter = 10;
extern const Table Tables[NumberOfTables];

// The user's dynamics curve, interval to interval.
class DynamicsIntervalConverter
{
  public:
    void SetOnOff(bool on) { mOn.store(on, std::memory_order_relaxed); }
    void SetTableIndexParameter(int parameter);
    bool IsOn() const { return mOn.load(std::memory_order_relaxed); }
    int GetTableIndexParameter() const { return mTableIndexParameter.load(std::memory_order_relaxed); }
    int GetTableValue(int interval) const;

  private:
    std::atomic<int> mTableIndexParameter{0};
    std::atomic<bool> mOn{false};
    std::atomic<const Table*> mTable{&Tables[-MinTableIndexParameter]};
};
} // namespace Dynamics

namespace PreMidiVelocity
{
enum VelocityCurve
{
    VELOCITY_CURVE_HEAVY = 0,
    VELOCITY_CURVE_2 = 1,
    VELOCITY_CURVE_3 = 2,
    VELOCITY_CURVE_NORMAL = 3,
    VELOCITY_CURVE_5 = 4,
    VELOCITY_CURVE_6 = 5,
    VELOCITY_CURVE_7 = 6,
    VELOCITY_CURVE_LIGHT = 7,
    VELOCITY_CURVE_WIDE = 8
};
using CurveTable = std::array<uint8_t, 256>;
constexpr int NumberOfCurves = 9;
extern const std::array<CurveTable, NumberOfCurves> CurveTables;

// The last step: interval to velocity.
class IntervalToVelocityConverter
{
  public:
    void SetIndex(int index);
    int GetIndex() const { return mCurveIndex.load(std::memory_order_relaxed); }
    void SetPreMidi(bool preMidi) { mPreMidi.store(preMidi, std::memory_order_relaxed); }
    bool IsPreMidi() const { return mPreMidi.load(std::memory_order_relaxed); }
    int GetTableValue(bool noteOn, int interval) const;

  private:
    std::atomic<int> mCurveIndex{0};
    std::atomic<bool> mPreMidi{true};
    std::atomic<const CurveTable*> mCurveTable{&CurveTables[0]};
    const CurveTable* mPreMidiOffTable = &CurveTables[4];
    const CurveTable* mPostMidiOnTable = &CurveTables[3];
    const CurveTable* mPostMidiOffTable = &CurveTables[4];
};
} // namespace PreMidiVelocity
} // namespace Quorvane
