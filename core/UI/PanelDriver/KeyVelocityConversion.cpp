/*
 * Turns a key's contact interval into a velocity by a chain of table lookups: raw interval to
 * internal code, keyboard correction, dynamics curve, velocity curve. A setter whose setting
 * chooses a table also stores the pointer to it, so a lookup loads a ready pointer instead of
 * choosing again. The lookups bring an interval into range before it indexes a table.
 */
#include "UI/PanelDriver/KeyVelocityConversion.h"

#include <algorithm>

namespace Quorvane
{
namespace Keyboard
{
// Squeezes a wide interval into 0 to 511: one code per unit up to 127, then 64 codes for each
// doubling. The pieces meet without a gap: 255 gives 127 + 64 = 191 and 256 gives 64 + 128 = 192.
int TalvorToQuorvaneIntervalConverter::Compress(int x)
{
    if (x <= 0)
        return 0;
    if (x > 65534)
        return 511;
    if (x <= 127)
        return x;
    if (x <= 255)
        return (x >> 1) + 64;
    if (x <= 511)
        return (x >> 2) + 128;
    if (x <= 1023)
        return (x >> 3) + 192;
    if (x <= 2047)
        return (x >> 4) + 256;
    if (x <= 4095)
        return (x >> 5) + 320;
    // Without the min, 16383 would give 127 + 416 = 543, past the 512-entry tables.
    if (x <= 16383)
        return std::min((x >> 7) + 416, 511);
    return 511;
}

int TalvorToQuorvaneIntervalConverter::GetTableValue(int note, int rawInterval) const
{
    const int bias = GetBias();
    int x = rawInterval;
    // Past the bias the interval counts double, without a jump: with bias 100, 100 stays 100 and
    // 150 becomes 200.
    if (x >= bias)
        x = 2 * x - bias;
    x += GetOffset();
    const int c = Compress(x);
    const bool black = IsBlackKey(note);
    switch (GetTableMode())
    {
    case 0:
    {
        const int zone = TalvorToQuorvane::ZA4_ZoneTable[std::clamp(note, 0, 127)];
        return black ? TalvorToQuorvane::ZA4_ZoneBlackTable[zone][c]
                     : TalvorToQuorvane::ZA4_ZoneWhiteTable[zone][c];
    }
    case 1:
        return black ? TalvorToQuorvane::Single_BlackTable[c] : TalvorToQuorvane::Single_WhiteTable[c];
    default:
        // Halving brings the 9-bit code to the 0 to 255 scale of the tables.
        return c / 2;
    }
}
} // namespace Keyboard

namespace IntervalConverter
{
void KeyboardSpecificIntervalConverter::SetKeyboardType(int type)
{
    mKeyboardType.store(type, std::memory_order_relaxed);
    UpdateTable();
}

void KeyboardSpecificIntervalConverter::SetZA4KeyboardType(int type)
{
    mZA4KeyboardType.store(type, std::memory_order_relaxed);
    UpdateTable();
}

// Derives threshold and table pair from the two types, so it has to run after either changes.
// Types other than 0 and 1 leave the threshold alone and clear the pair, which passes note-on
// intervals through uncorrected.
void KeyboardSpecificIntervalConverter::UpdateTable()
{
    const int type = GetKeyboardType();
    const int za4 = GetZA4KeyboardType();
    const KeyIntervalTablePair* pair = nullptr;
    if (type == 0)
    {
        if (za4 == 0 || za4 == 1)
        {
            mKeyOffThreshold.store(148, std::memory_order_relaxed);
            pair = &KeyIntervalTables[za4 == 0 ? 1 : 2];
        }
        else
        {
            mKeyOffThreshold.store(250, std::memory_order_relaxed);
        }
    }
    else if (type == 1)
    {
        mKeyOffThreshold.store(106, std::memory_order_relaxed);
        pair = &KeyIntervalTables[3];
    }
    mTablePair.store(pair, std::memory_order_relaxed);
}

int KeyboardSpecificIntervalConverter::GetTableValue(int note, int interval, bool noteOn) const
{
    if (!noteOn)
        return GetOffTableValue(interval);
    const int i = std::clamp(interval, 0, 255);
    const KeyIntervalTablePair* pair = GetTablePair();
    if (pair == nullptr)
        return i;
    // The range check comes first because IsBlackKey alone would call note 130 black.
    const bool black = note >= 0 && note <= 127 && Keyboard::IsBlackKey(note);
    return black ? (*pair->black)[i] : (*pair->white)[i];
}

// Unfolds the code to a linear scale of 0 to 1504, rescales it there and folds it back by the
// inverse steps. With threshold 148, interval 128 unfolds to 192, becomes 44 * 1494 / 1356 + 10 =
// 58 and folds back to 58.
int KeyboardSpecificIntervalConverter::GetOffTableValue(int interval) const
{
    const int i = std::clamp(interval, 0, 255);
    int linear;
    if (i <= 63)
        linear = i;
    else if (i <= 127)
        linear = (i - 32) * 2;
    else if (i <= 175)
        linear = (i - 80) * 4;
    else if (i <= 223)
        linear = (i - 128) * 8;
    else if (i <= 239)
        linear = (i - 176) * 16;
    else
        linear = (i - 208) * 32;
    const int y = NormalizeKeyOffInterval(linear);
    if (y <= 63)
        return y;
    if (y <= 191)
        return (y - 64) / 2 + 64;
    if (y <= 383)
        return (y - 192) / 4 + 128;
    if (y <= 767)
        return (y - 384) / 8 + 176;
    if (y <= 1023)
        return (y - 768) / 16 + 224;
    if (y <= 1535)
        return (y - 1024) / 32 + 240;
    return 255;
}

int KeyboardSpecificIntervalConverter::NormalizeKeyOffInterval(int linearInterval) const
{
    const int threshold = GetKeyOffThreshold();
    // A threshold at or past the top of the scale would divide by zero or
    // turn the scale round; such a keyboard gets no rescaling.
    if (threshold >= 1504)
        return linearInterval;
    const int above = linearInterval > threshold ? linearInterval - threshold : 0;
    // Stretches the span from threshold to 1504 over 10 to 1504; everything up to the threshold
    // gives 10.
    return above * 1494 / (1504 - threshold) + 10;
}
} // namespace IntervalConverter

namespace Dynamics
{
void DynamicsIntervalConverter::SetTableIndexParameter(int parameter)
{
    const int p = std::clamp(parameter, MinTableIndexParameter, MaxTableIndexParameter);
    mTableIndexParameter.store(p, std::memory_order_relaxed);
    mTable.store(&Tables[p - MinTableIndexParameter], std::memory_order_relaxed);
}

int DynamicsIntervalConverter::GetTableValue(int interval) const
{
    if (!IsOn())
        return interval;
    const Table* table = mTable.load(std::memory_order_relaxed);
    return table->values[std::clamp(interval, 0, table->length - 1)];
}
} // namespace Dynamics

namespace PreMidiVelocity
{
void IntervalToVelocityConverter::SetIndex(int index)
{
    const int k = std::clamp(index, 0, NumberOfCurves - 1);
    mCurveIndex.store(k, std::memory_order_relaxed);
    mCurveTable.store(&CurveTables[k], std::memory_order_relaxed);
}

int IntervalToVelocityConverter::GetTableValue(bool noteOn, int interval) const
{
    const int i = std::clamp(interval, 0, 255);
    if (!noteOn)
    {
        const CurveTable* off = IsPreMidi() ? mPreMidiOffTable : mPostMidiOffTable;
        // Halves the release velocity: 127 gives 64, and 1 still gives 1, not 0.
        return (((*off)[i] + 1) * 64) / 127;
    }
    if (IsPreMidi())
        return (*mCurveTable.load(std::memory_order_relaxed))[i];
    return (*mPostMidiOnTable)[i];
}
} // namespace PreMidiVelocity
} // namespace Quorvane
