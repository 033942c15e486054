/*
 * Turns pitch shift, depth, pan and LFO waveform into the 84-byte block for the audio-rate code on
 * every sub-rate tick. DoProcessSubRate first restores the block from kInitialBlock, then writes
 * over it the two speed words, the pan words, the LFO's part and the waveform selectors. The
 * speeds come from CalcPitchSpeedCoeff, which interpolates in kCentsSpeedTable. The rows in kRows
 * drive registration, storing and recall of the plain parameters, while the LFO is a child object
 * that is added, stored and recalled separately.
 */
#include "SubRate/Fx/PitchShiftMod/EffectPitchShiftMod.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

#include <cstring>

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectPitchShiftModImpl
{
// Stored as the LFO's waveform numbers.
constexpr StringListTable<TavuProtocolMessage::EffectOwnLfo_Waveform, PitchShiftModLfoWaveform, 2>
    kPitchShiftModLfoWaveformList{{
        {PitchShiftModLfoTriangle, "Triangle", TavuProtocolMessage::EffectOwnLfo::WAVEFORM_TRI},
        {PitchShiftModLfoSquare, "Square", TavuProtocolMessage::EffectOwnLfo::WAVEFORM_SQUARE},
    }};
using PitchShiftModLfoWaveformParameterDescriptor =
    StringListParameterDescriptor<kPitchShiftModLfoWaveformList>;

// Both descriptors sit in one struct so that a single function-local static builds them together.
struct PitchShiftModDescriptors
{
    PitchShiftModLfoWaveformParameterDescriptor waveform{"Pitch Shift Mod. LFO Waveform"};
    CentsParameterDescriptorTemplate<1> pitchShift{"Pitch Shift Mod Pitch Shift", -100.0f, 100.0f, true};
};
// Built on first use and shared by every instance.
PitchShiftModDescriptors* GetPitchShiftModDescriptors()
{
    static PitchShiftModDescriptors descriptors;
    return &descriptors;
}
// constinit rules out run-time initialisation, so the rows below can refer to this object however
// early they are set up. The lambda builds the descriptors only when it is called.
constinit const SharedInstance<PitchShiftModLfoWaveformParameterDescriptor> kWaveform{
    [] { return &GetPitchShiftModDescriptors()->waveform; }};
constinit const SharedInstance<CentsParameterDescriptorTemplate<1>> kPitchShift{
    [] { return &GetPitchShiftModDescriptors()->pitchShift; }};

// (1 - 2^(c / 1200)) x 2^30 for c = -200 .. +210 cents in 10-cent steps; the
// last entry is only read with weight 0.
constexpr int32_t kCentsSpeedTable[42] = {
    117112832,  111673344,  106037248,  100597760,  94830592,   89063424,  83492864,  77660160,  72024064,
    66191360,   60227584,   54525952,   48496640,   42729472,   36634624,  30539776,  24641536,  18481152,
    12517376,   6225920,    0,          -6029312,   -12386304,  -18546688, -24969216, -31457280, -37683200,
    -44236800,  -50528256,  -57147392,  -63832064,  -70254592,  -77004800, -83492864, -90308608, -97124352,
    -103743488, -110690304, -117374976, -124387328, -131203072, 0,
};

// The block as every tick starts it.
PitchShiftModAudioRateParams InitialBlock()
{
    // The braces zero everything not set below, such as the speeds and the pan words.
    PitchShiftModAudioRateParams p{};
    p.level = kQ31Max;
    p.constant16 = 0x04000000;
    p.triangle = 0;
    // Square matches the default of the "LFO Waveform" row.
    p.square = kQ31Max;
    p.constant56 = 0x5B640000;
    p.constant60 = 0x54000000;
    p.lfo.rate = 0x00900000;
    p.lfo.individual = kQ31Max;
    return p;
}
// DoProcessSubRate copies this from byte 8 on, so its zero wetGain and dryGain never reach a
// block.
const PitchShiftModAudioRateParams kInitialBlock = InitialBlock();
} // namespace EffectPitchShiftModImpl

using namespace EffectPitchShiftModImpl;

// {member, name, descriptor, default, stored field}
const EffectParameterRow EffectPitchShiftMod::kRows[] = {
    {EffectMember<&EffectPitchShiftMod::mPitchShift>, "Pitch Shift", kPitchShift, -5, Stored(3)},
    {EffectMember<&EffectPitchShiftMod::mDepth>, "Depth", PercentParameterDescriptor::SignedInstance, -5,
     Stored(2)},
    {EffectMember<&EffectPitchShiftMod::mPan>, "Pan", PanParameterDescriptor::Instance, 0, Stored(4)},
    {EffectMember<&EffectPitchShiftMod::mWaveform>, "LFO Waveform", kWaveform, PitchShiftModLfoSquare,
     Stored(6)},
};
// Stays below kRows: initialisation within a source file follows the order of definition.
const EffectParameterTable EffectPitchShiftMod::kParameters{kRows};

EffectPitchShiftMod::EffectPitchShiftMod(const EffectSlotConfiguration& configuration,
                                         const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll), mLfo("LFO", 1.0f)
{
    // The order here is the order of the children: the LFO comes after the table's parameters.
    RegisterParameters();
    AddChildObject(&mLfo);
}

EffectPitchShiftMod::~EffectPitchShiftMod()
{
    // The LFO is a member: it leaves the child list before it goes.
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

// Interpolates linearly between 10-cent entries and halves the result, since the table is scaled
// by 2^30 and the word by 2^29. For -5 cents x is 195 and y 19.5, so entries 19 and 20 are mixed
// equally: (6225920 x 0.5 + 0 x 0.5) x 0.5 = 1556480.
int32_t EffectPitchShiftMod::CalcPitchSpeedCoeff(float cents)
{
    const float x = cents + 200.0f;
    float speed;
    // Exactly 400 goes to the interpolation instead, where i = 40 and f = 0 give the same entry,
    // so there is no jump at the edge. The two checks keep i within 0 to 40 and i + 1 inside the
    // table.
    if (x > 400.0f)
        speed = static_cast<float>(kCentsSpeedTable[40]) * 0.5f;
    else if (x < 0.0f)
        speed = static_cast<float>(kCentsSpeedTable[0]) * 0.5f;
    else
    {
        const float y = x / 10.0f;
        // Truncation rounds down here because y is not negative.
        const int i = static_cast<int>(y);
        const float f = y - static_cast<float>(i);
        speed = (static_cast<float>(kCentsSpeedTable[i + 1]) * f +
                 static_cast<float>(kCentsSpeedTable[i]) * (1.0f - f)) *
                0.5f;
    }
    return SaturatingFloatToInt32(speed);
}

void EffectPitchShiftMod::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<PitchShiftModAudioRateParams*>(block);
    // Skips wetGain and dryGain, the first 8 bytes, which keep what they already hold. This has to
    // precede every other write to the block, or it would wipe them.
    std::memcpy(reinterpret_cast<uint8_t*>(p) + 8, reinterpret_cast<const uint8_t*>(&kInitialBlock) + 8,
                sizeof(PitchShiftModAudioRateParams) - 8);

    const float cents = static_cast<float>(mPitchShift.GetValueWithModulationsQ14(data)) / 16384.0f;
    const float depth = static_cast<float>(mDepth.GetValueWithModulationsQ14(data)) / 16384.0f;
    p->baseSpeed = CalcPitchSpeedCoeff(cents);
    // The depth is added in cents before the lookup because speed is not linear in cents: 100 with
    // depth 100 gives -65601536 + 31916032 = -33685504, more than the base of -31916032. Unsigned
    // subtraction wraps where a signed one could overflow.
    p->sweepDepth = static_cast<int32_t>(static_cast<uint32_t>(CalcPitchSpeedCoeff(cents + depth)) -
                                         static_cast<uint32_t>(p->baseSpeed));

    // a: 0 hard left, 0x20000000 centre, 0x40000000 hard right.
    const int32_t h = mPan.GetValueWithModulationsNormalizedQ30(data) / 2;
    const int32_t a = h + 0x20000000;
    const EffectUtil::WetDryCoeffs first = EffectUtil::CalculateConstantPowerWetDryCoeffs(a);
    p->pan[1] = first.first;
    p->pan[0] = first.second;
    // Centre, a = 0x20000000, belongs to this branch. The first pair above follows the whole pan
    // range, while the words below move over one half at a time: here pan[2] and pan[3] crossfade
    // as h goes from 0 to 0x20000000 and the other two stay put.
    if (a > 0x1FFFFFFF)
    {
        const EffectUtil::WetDryCoeffs second = EffectUtil::CalculateConstantPowerWetDryCoeffs(2 * h);
        p->pan[5] = 0;
        p->pan[4] = 0x3FFFFFFF;
        // Halving brings a full-scale coefficient to 0x3FFFFFFF, the same top as the fixed word.
        p->pan[3] = second.second / 2;
        p->pan[2] = second.first / 2;
    }
    else
    {
        p->pan[2] = 0;
        p->pan[3] = 0x3FFFFFFF;
        // Doubling a stretches the left half over the full input range. Close to centre pan[4]
        // nears 0x3FFFFFFF and pan[5] nears 0, which meets the values of the other branch.
        const EffectUtil::WetDryCoeffs second = EffectUtil::CalculateConstantPowerWetDryCoeffs(2 * a);
        p->pan[5] = second.second / 2;
        p->pan[4] = second.first / 2;
    }

    mLfo.ProcessSubRate(data, &p->lfo);

    switch (mWaveform.GetInt())
    {
    case PitchShiftModLfoTriangle:
        p->triangle = kQ31Max;
        p->square = 0;
        break;
    case PitchShiftModLfoSquare:
        p->triangle = 0;
        p->square = kQ31Max;
        break;
    // Any other number keeps the square selection copied from kInitialBlock.
    default:
        break;
    }
}

void EffectPitchShiftMod::Store(TavuProtocolMessage::PitchShiftModEffect& message) const
{
    StoreParameters(message);
    // mutable_effect_own_lfo creates the submessage, so a stored effect always carries one.
    mLfo.Store(*message.mutable_effect_own_lfo());
}

void EffectPitchShiftMod::Recall(const TavuProtocolMessage::PitchShiftModEffect& message)
{
    RecallParameters(message);
    // If the message has no LFO part, protobuf returns its default instance and the LFO is
    // recalled from that.
    mLfo.Recall(message.effect_own_lfo());
}
} // namespace Quorvane
