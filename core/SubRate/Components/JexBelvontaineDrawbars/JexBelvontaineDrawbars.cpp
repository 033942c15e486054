/*
 * Turns drawbar positions and tone counts into the levels the audio-rate code reads for two
 * manuals. JexBelvontaineDrawbars hands each manual its counts; the manual finds its selected set,
 * and the set reads its drawbars under modulation, runs the footages through a resistor-ladder
 * calculation and looks the flute and reed levels up in a table. Each manual keeps the last ladder
 * input, which must match the levels lying in its block, since an unchanged input skips the
 * calculation. Initialize therefore clears both, and later steps have to pass the same block.
 */
#include "SubRate/Components/JexBelvontaineDrawbars/JexBelvontaineDrawbars.h"

#include "Parameter/ParameterBase.h"
#include "Util/FixedPoint.h"

#include <algorithm>

namespace Quorvane
{
namespace JexBelvontaineDrawbarsImpl
{
// Packs a pair into one word, flute in the low half and reed in the high half; readers split it
// again with a mask and a shift. A flute value beyond 16 bits would spill into the reed.
constexpr uint32_t E(uint32_t flute, uint32_t reed)
{
    return flute | (reed << 16);
}

// The two resistances share a unit, and only their ratio affects a level: a ladder step is 10, and
// a tone loads its tap with 150.
constexpr float kTapResistance = 10.0f;
constexpr float kToneResistance = 150.0f;
constexpr float kLadderScale = 15.0f;

float Parallel(float a, float b)
{
    return (a * b) / (a + b);
}

int16_t LevelToQ15(float v)
{
    // Full scale would be 32768, one more than int16_t holds, so 1.0 ends at 32767.
    return static_cast<int16_t>(std::clamp<int32_t>(SaturatingFloatToInt32(v * 32768.0f), -32768, 32767));
}
} // namespace JexBelvontaineDrawbarsImpl

// clang-format off
const uint32_t JexBelvontaineDrawbarUtil::ItalianDrawbarLevels[2 * 9 * 9] = {
    // Table 0, flute 0 to 8 by reed 0 to 8.
    JexBelvontaineDrawbarsImpl::E(0, 0), JexBelvontaineDrawbarsImpl::E(0, 750), JexBelvontaineDrawbarsImpl::E(0, 1198), JexBelvontaineDrawbarsImpl::E(0, 1602), JexBelvontaineDrawbarsImpl::E(0, 2060), JexBelvontaineDrawbarsImpl::E(0, 2665), JexBelvontaineDrawbarsImpl::E(0, 3579), JexBelvontaineDrawbarsImpl::E(0, 5214), JexBelvontaineDrawbarsImpl::E(0, 9147),
    JexBelvontaineDrawbarsImpl::E(2313, 0), JexBelvontaineDrawbarsImpl::E(1632, 625), JexBelvontaineDrawbarsImpl::E(1255, 1131), JexBelvontaineDrawbarsImpl::E(1097, 1559), JexBelvontaineDrawbarsImpl::E(1046, 2029), JexBelvontaineDrawbarsImpl::E(1074, 2640), JexBelvontaineDrawbarsImpl::E(1195, 3558), JexBelvontaineDrawbarsImpl::E(1486, 5197), JexBelvontaineDrawbarsImpl::E(2277, 9146),
    JexBelvontaineDrawbarsImpl::E(3947, 0), JexBelvontaineDrawbarsImpl::E(3538, 516), JexBelvontaineDrawbarsImpl::E(2453, 939), JexBelvontaineDrawbarsImpl::E(2030, 1442), JexBelvontaineDrawbarsImpl::E(1874, 1946), JexBelvontaineDrawbarsImpl::E(1884, 2576), JexBelvontaineDrawbarsImpl::E(2068, 3506), JexBelvontaineDrawbarsImpl::E(2548, 5157), JexBelvontaineDrawbarsImpl::E(3886, 9147),
    JexBelvontaineDrawbarsImpl::E(5439, 0), JexBelvontaineDrawbarsImpl::E(5157, 464), JexBelvontaineDrawbarsImpl::E(4462, 804), JexBelvontaineDrawbarsImpl::E(3201, 1225), JexBelvontaineDrawbarsImpl::E(2791, 1805), JexBelvontaineDrawbarsImpl::E(2712, 2472), JexBelvontaineDrawbarsImpl::E(2910, 3423), JexBelvontaineDrawbarsImpl::E(3528, 5095), JexBelvontaineDrawbarsImpl::E(5353, 9141),
    JexBelvontaineDrawbarsImpl::E(7052, 0), JexBelvontaineDrawbarsImpl::E(6846, 445), JexBelvontaineDrawbarsImpl::E(6345, 748), JexBelvontaineDrawbarsImpl::E(5523, 1079), JexBelvontaineDrawbarsImpl::E(4088, 1565), JexBelvontaineDrawbarsImpl::E(3755, 2308), JexBelvontaineDrawbarsImpl::E(3893, 3301), JexBelvontaineDrawbarsImpl::E(4627, 5004), JexBelvontaineDrawbarsImpl::E(6949, 9137),
    JexBelvontaineDrawbarsImpl::E(9050, 0), JexBelvontaineDrawbarsImpl::E(8885, 453), JexBelvontaineDrawbarsImpl::E(8504, 744), JexBelvontaineDrawbarsImpl::E(7909, 1038), JexBelvontaineDrawbarsImpl::E(6972, 1423), JexBelvontaineDrawbarsImpl::E(5324, 2038), JexBelvontaineDrawbarsImpl::E(5228, 3114), JexBelvontaineDrawbarsImpl::E(6021, 4874), JexBelvontaineDrawbarsImpl::E(8911, 9130),
    JexBelvontaineDrawbarsImpl::E(11808, 0), JexBelvontaineDrawbarsImpl::E(11678, 489), JexBelvontaineDrawbarsImpl::E(11382, 792), JexBelvontaineDrawbarsImpl::E(10942, 1081), JexBelvontaineDrawbarsImpl::E(10284, 1431), JexBelvontaineDrawbarsImpl::E(9228, 1936), JexBelvontaineDrawbarsImpl::E(7325, 2805), JexBelvontaineDrawbarsImpl::E(8014, 4673), JexBelvontaineDrawbarsImpl::E(11617, 9120),
    JexBelvontaineDrawbarsImpl::E(16105, 0), JexBelvontaineDrawbarsImpl::E(16015, 570), JexBelvontaineDrawbarsImpl::E(15817, 914), JexBelvontaineDrawbarsImpl::E(15529, 1229), JexBelvontaineDrawbarsImpl::E(15104, 1594), JexBelvontaineDrawbarsImpl::E(14459, 2089), JexBelvontaineDrawbarsImpl::E(13395, 2863), JexBelvontaineDrawbarsImpl::E(11318, 4333), JexBelvontaineDrawbarsImpl::E(15861, 9103),
    JexBelvontaineDrawbarsImpl::E(24061, 0), JexBelvontaineDrawbarsImpl::E(24058, 743), JexBelvontaineDrawbarsImpl::E(24049, 1187), JexBelvontaineDrawbarsImpl::E(24037, 1589), JexBelvontaineDrawbarsImpl::E(24020, 2043), JexBelvontaineDrawbarsImpl::E(23995, 2641), JexBelvontaineDrawbarsImpl::E(23954, 3550), JexBelvontaineDrawbarsImpl::E(23879, 5171), JexBelvontaineDrawbarsImpl::E(23696, 9071),
    // Table 1, flute 0 to 8 by reed 0 to 8.
    JexBelvontaineDrawbarsImpl::E(0, 0), JexBelvontaineDrawbarsImpl::E(0, 5390), JexBelvontaineDrawbarsImpl::E(0, 9296), JexBelvontaineDrawbarsImpl::E(0, 12404), JexBelvontaineDrawbarsImpl::E(0, 15289), JexBelvontaineDrawbarsImpl::E(0, 18218), JexBelvontaineDrawbarsImpl::E(0, 21402), JexBelvontaineDrawbarsImpl::E(0, 25062), JexBelvontaineDrawbarsImpl::E(0, 31704),
    JexBelvontaineDrawbarsImpl::E(6226, 0), JexBelvontaineDrawbarsImpl::E(5102, 3683), JexBelvontaineDrawbarsImpl::E(4235, 7875), JexBelvontaineDrawbarsImpl::E(3729, 11793), JexBelvontaineDrawbarsImpl::E(3423, 14762), JexBelvontaineDrawbarsImpl::E(3246, 17732), JexBelvontaineDrawbarsImpl::E(3165, 20930), JexBelvontaineDrawbarsImpl::E(3167, 24586), JexBelvontaineDrawbarsImpl::E(3252, 28988),
    JexBelvontaineDrawbarsImpl::E(10422, 0), JexBelvontaineDrawbarsImpl::E(9714, 2126), JexBelvontaineDrawbarsImpl::E(7794, 5626), JexBelvontaineDrawbarsImpl::E(6679, 9758), JexBelvontaineDrawbarsImpl::E(6020, 13847), JexBelvontaineDrawbarsImpl::E(5635, 17013), JexBelvontaineDrawbarsImpl::E(5442, 20342), JexBelvontaineDrawbarsImpl::E(5405, 24089), JexBelvontaineDrawbarsImpl::E(5518, 28557),
    JexBelvontaineDrawbarsImpl::E(13842, 0), JexBelvontaineDrawbarsImpl::E(13344, 1863), JexBelvontaineDrawbarsImpl::E(12043, 3363), JexBelvontaineDrawbarsImpl::E(9845, 7107), JexBelvontaineDrawbarsImpl::E(8614, 11844), JexBelvontaineDrawbarsImpl::E(7901, 15209), JexBelvontaineDrawbarsImpl::E(7517, 18606), JexBelvontaineDrawbarsImpl::E(7383, 22335), JexBelvontaineDrawbarsImpl::E(7472, 26714),
    JexBelvontaineDrawbarsImpl::E(17013, 0), JexBelvontaineDrawbarsImpl::E(16636, 1705), JexBelvontaineDrawbarsImpl::E(15676, 3023), JexBelvontaineDrawbarsImpl::E(14131, 4346), JexBelvontaineDrawbarsImpl::E(11753, 8484), JexBelvontaineDrawbarsImpl::E(10455, 13192), JexBelvontaineDrawbarsImpl::E(9739, 16816), JexBelvontaineDrawbarsImpl::E(9418, 20640), JexBelvontaineDrawbarsImpl::E(9420, 25024),
    JexBelvontaineDrawbarsImpl::E(20239, 0), JexBelvontaineDrawbarsImpl::E(19938, 1615), JexBelvontaineDrawbarsImpl::E(19187, 2825), JexBelvontaineDrawbarsImpl::E(18016, 3980), JexBelvontaineDrawbarsImpl::E(16305, 5283), JexBelvontaineDrawbarsImpl::E(13757, 9930), JexBelvontaineDrawbarsImpl::E(12426, 15184), JexBelvontaineDrawbarsImpl::E(11761, 19369), JexBelvontaineDrawbarsImpl::E(11579, 23992),
    JexBelvontaineDrawbarsImpl::E(23759, 0), JexBelvontaineDrawbarsImpl::E(23510, 1573), JexBelvontaineDrawbarsImpl::E(22895, 2727), JexBelvontaineDrawbarsImpl::E(21960, 3784), JexBelvontaineDrawbarsImpl::E(20642, 4917), JexBelvontaineDrawbarsImpl::E(18779, 6285), JexBelvontaineDrawbarsImpl::E(16039, 11578), JexBelvontaineDrawbarsImpl::E(14719, 17593), JexBelvontaineDrawbarsImpl::E(14182, 22603),
    JexBelvontaineDrawbarsImpl::E(27826, 0), JexBelvontaineDrawbarsImpl::E(27613, 1575), JexBelvontaineDrawbarsImpl::E(27093, 2709), JexBelvontaineDrawbarsImpl::E(26317, 3718), JexBelvontaineDrawbarsImpl::E(25251, 4756), JexBelvontaineDrawbarsImpl::E(23800, 5950), JexBelvontaineDrawbarsImpl::E(21775, 7452), JexBelvontaineDrawbarsImpl::E(18807, 13576), JexBelvontaineDrawbarsImpl::E(17570, 20668),
    JexBelvontaineDrawbarsImpl::E(32767, 0), JexBelvontaineDrawbarsImpl::E(32581, 1619), JexBelvontaineDrawbarsImpl::E(32131, 2768), JexBelvontaineDrawbarsImpl::E(31468, 3766), JexBelvontaineDrawbarsImpl::E(30577, 4763), JexBelvontaineDrawbarsImpl::E(29396, 5864), JexBelvontaineDrawbarsImpl::E(27808, 7188), JexBelvontaineDrawbarsImpl::E(25600, 10719), JexBelvontaineDrawbarsImpl::E(22357, 16139),
};
// clang-format on

uint32_t JexBelvontaineDrawbarUtil::GetItalianDrawbarLevels(int table, int flute, int reed)
{
    // Reed runs fastest, then flute, then table: table 0 with flute 4 and reed 5 is entry 41, the
    // pair 3755 and 2308. The clamps keep the index between 0 and 161, the last of the 162
    // entries, whatever the caller passes.
    return ItalianDrawbarLevels[81 * std::clamp(table, 0, 1) + 9 * std::clamp(flute, 0, 8) +
                                std::clamp(reed, 0, 8)];
}

void JexBelvontaineDrawbarUtil::CalculateManualFootageDrawbarLevels(
    JexBelvontaineFootageDrawbarLevels& levels, const FootageDrawbarInput& input)
{
    using namespace JexBelvontaineDrawbarsImpl;
    // Sum of the tone loads at each drawbar position. Drawbars at the same position share a tap,
    // so their loads add up; a negative load counts as 0. The sums for 0 and 8 are collected but
    // do not enter the ladder, which has taps 1 to 7.
    int32_t n[9] = {};
    for (const FootageDrawbarInput::Pair& pair : input.pairs)
        n[std::clamp(pair.position, 0, 8)] += std::max(pair.load, 0);
    // Many tones on one tap load it less than in proportion.
    for (int32_t& load : n)
    {
        // Up to 12 a load stays as it is; past that a growing part is taken off, and from 60 on a
        // fixed 12. So 24 becomes 24 - 144 / 48 = 21, 60 becomes 48 and 100 becomes 88. Integer
        // division makes 15 and 16 both come out as 15.
        if (load >= 12)
            load -= (12 * std::min(load, 60) - 144) / 48;
    }
    // up[j] is the resistance found above tap j beyond the next ladder step, with the loads of the
    // higher taps in parallel; down[j] is the same below. Neither includes the load of tap j
    // itself, which enters when the level is worked out.
    float up[9] = {};
    float down[9] = {};
    float gain[9] = {};
    up[7] = 0.0f;
    // Walks down from the top, as up[j] needs up[j + 1]. With no loads, up[6] is 10 and up[4] is
    // 30. The test for 0 avoids dividing by the load of an empty tap.
    for (int j = 6; j >= 1; --j)
        up[j] = n[j + 1] != 0
                    ? Parallel(up[j + 1] + kTapResistance, kToneResistance / static_cast<float>(n[j + 1]))
                    : up[j + 1] + kTapResistance;
    down[1] = 0.0f;
    // The mirrored walk from the bottom; down[4] is also 30 on an unloaded ladder.
    for (int j = 2; j <= 7; ++j)
        down[j] = n[j - 1] != 0
                      ? Parallel(down[j - 1] + kTapResistance, kToneResistance / static_cast<float>(n[j - 1]))
                      : down[j - 1] + kTapResistance;
    gain[7] = kLadderScale;
    // Needs the finished up values. Each tap passes on the share up[j] / (up[j] + 10): unloaded,
    // 15 at tap 7 becomes 7.5 at tap 6, 5 at tap 5 and 3.75 at tap 4. Loads on higher taps make
    // up[j] smaller and so lower the taps beneath them.
    for (int j = 6; j >= 1; --j)
        gain[j] = gain[j + 1] * (up[j] / (up[j] + kTapResistance));

    for (int k = 0; k < JexBelvontaineBusbarToneCounter::kNumBusbars; ++k)
    {
        const int p = std::clamp(input.pairs[k].position, 0, 8);
        // Position 0 is silent and position 8 is full scale. Both skip the ladder, so the number
        // of tones makes no difference to them.
        if (p == 0)
        {
            levels.levels[k] = 0;
            continue;
        }
        if (p == 8)
        {
            levels.levels[k] = 32767;
            continue;
        }
        // Seen from tap p, the two sides of the ladder lie in parallel, each with its own step
        // added. On an unloaded ladder tap 4 has 40 on either side, so z is 20.
        const float z = Parallel(down[p] + kTapResistance, up[p] + kTapResistance);
        float v;
        // A lone tone sees just the ladder: at tap 4, 20 * 3.75 / (20 + 150), about 0.441. A load
        // of 0 takes this path too, so a drawbar has its level before a tone sounds, and n[p] - 1
        // below is at least 1.
        if (n[p] <= 1)
        {
            v = z * gain[p] / (z + kToneResistance);
        }
        else
        {
            // The other n[p] - 1 tones on the tap lie in parallel with the ladder. With 2 tones at
            // tap 4, z2 is 150 and 20 in parallel, about 17.6, and the level drops from 0.441 to
            // about 0.395.
            const float z2 = Parallel(kToneResistance / static_cast<float>(n[p] - 1), z);
            v = z2 * gain[p] / (z2 + kToneResistance);
        }
        levels.levels[k] = LevelToQ15(v);
    }
}

JexBelvontaineDrawbarParameterDescriptor::JexBelvontaineDrawbarParameterDescriptor()
    : BasicParameterDescriptor("Jex Belvontaine Drawbar", 0, 8,
                               &IntegerNumberParameterTextConverter<false>::Instance, TypeNumericInt, nullptr,
                               true)
{
}
JexBelvontaineDrawbarParameterDescriptor::~JexBelvontaineDrawbarParameterDescriptor() = default;
QUORVANE_SHARED_INSTANCE(JexBelvontaineDrawbarParameterDescriptor, JexBelvontaineDrawbarParameterDescriptor,
                         Instance);

// --- sets --------------------------------------------------------------------------------

JexBelvontaineDrawbarSetBase::JexBelvontaineDrawbarSetBase(const char* name) : StorableServerObject(name)
{
    RegisterParameter(mName, "Name", &NameStringParameterDescriptor::Instance, ParameterValue("New Set"),
                      Enabled);
    // Mixture and voicing drawbars are left to the derived constructors: a virtual call from here
    // would not reach the derived class, whose members do not exist yet.
    RegisterDrawbar(mSixteenFoot, "16'");
    RegisterDrawbar(mEightFoot, "8'");
    RegisterDrawbar(mFourFoot, "4'");
}

JexBelvontaineDrawbarSetBase::~JexBelvontaineDrawbarSetBase()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void JexBelvontaineDrawbarSetBase::RegisterDrawbar(IntParameter& drawbar, const char* name)
{
    RegisterParameter(drawbar, name, &*JexBelvontaineDrawbarParameterDescriptor::Instance, ParameterValue(8),
                      Enabled);
}

void JexBelvontaineDrawbarSetBase::AddVoicingDrawbars()
{
    RegisterDrawbar(mFlute, "Flute");
    RegisterDrawbar(mReed, "Reed");
}

int32_t JexBelvontaineDrawbarSetBase::DrawbarValue(const IntParameter& drawbar,
                                                   const ModulationSourceData* data)
{
    // The clamp also spares work in SetAudioRateParams: a modulation that moves a value further
    // beyond 8 yields the same input, and the ladder is not run again.
    return std::clamp(drawbar.GetValueWithModulations(data), 0, 8);
}

void JexBelvontaineDrawbarSetBase::Store(TavuProtocolMessage::JexBelvontaineDrawbarSet& message) const
{
    message.set_name(mName.GetNativeValue());
    mSixteenFoot.StoreParameter(message.mutable_sixteen_foot());
    mEightFoot.StoreParameter(message.mutable_eight_foot());
    mFourFoot.StoreParameter(message.mutable_four_foot());
    // Left to the derived set, so a lower set writes mixture IV and an upper set II and III.
    StoreMixtureDrawbars(message);
    mFlute.StoreParameter(message.mutable_flute());
    mReed.StoreParameter(message.mutable_reed());
}

void JexBelvontaineDrawbarSetBase::Recall(const TavuProtocolMessage::JexBelvontaineDrawbarSet& message)
{
    mName.SetValue(ParameterValue(message.name()), ChangeTypeInternal, false);
    mSixteenFoot.RecallParameter(message.sixteen_foot());
    mEightFoot.RecallParameter(message.eight_foot());
    mFourFoot.RecallParameter(message.four_foot());
    RecallMixtureDrawbars(message);
    mFlute.RecallParameter(message.flute());
    mReed.RecallParameter(message.reed());
}

void JexBelvontaineDrawbarSetBase::SetAudioRateParams(const ModulationSourceData* data,
                                                      JexBelvontaineDrawbarsAudioRateParams::Manual* block,
                                                      const Counts& counts, FootageInput& lastInput) const
{
    // Zeroed first, because a lower set leaves the fifth pair unset; at position 0 with no load it
    // yields level 0 and does not disturb the others.
    FootageInput input{};
    input.pairs[0] = {DrawbarValue(mSixteenFoot, data), counts.counts[0]};
    input.pairs[1] = {DrawbarValue(mEightFoot, data), counts.counts[1]};
    input.pairs[2] = {DrawbarValue(mFourFoot, data), counts.counts[2]};
    SetMixtureFootageDrawbarInput(data, input, counts);
    // The ladder levels depend on this input alone, so equal input means the block already holds
    // the right values. lastInput belongs to the manual and not to the set, so the test stays
    // valid when the selection changes: two sets with the same footage positions share the levels.
    if (!(input == lastInput))
    {
        JexBelvontaineFootageDrawbarLevels levels;
        JexBelvontaineDrawbarUtil::CalculateManualFootageDrawbarLevels(levels, input);
        std::copy(std::begin(levels.levels), std::end(levels.levels), block->busbarLevels);
        lastInput = input;
    }
    // Written on each call, outside the test above, because flute and reed are not part of the
    // compared input. The manuals read table 0, the bass table 1.
    const uint32_t voicing = JexBelvontaineDrawbarUtil::GetItalianDrawbarLevels(0, DrawbarValue(mFlute, data),
                                                                                DrawbarValue(mReed, data));
    block->flute = static_cast<uint16_t>(voicing & 0xFFFFu);
    block->reed = static_cast<uint16_t>(voicing >> 16);
}

JexBelvontaineLowerDrawbarSet::JexBelvontaineLowerDrawbarSet(const char* name)
    : JexBelvontaineDrawbarSetBase(name)
{
    // The call order fixes the child order: the mixture comes between the 4' and the flute
    // drawbar, as in GetDrawbarParam.
    AddMixtureDrawbars();
    AddVoicingDrawbars();
}

JexBelvontaineLowerDrawbarSet::~JexBelvontaineLowerDrawbarSet()
{
    // The mixture drawbar belongs to this class and is gone before the base destructor runs, so
    // the children are detached here already.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

IntParameter* JexBelvontaineLowerDrawbarSet::GetDrawbarParam(int index)
{
    // The index follows the registration order, leaving out the name. Flute is 4 here but 5 in an
    // upper set, which has two mixtures. An index outside the list gives null.
    IntParameter* const drawbars[] = {&mSixteenFoot, &mEightFoot, &mFourFoot, &mMixtureIV, &mFlute, &mReed};
    return index >= 0 && index < 6 ? drawbars[index] : nullptr;
}

void JexBelvontaineLowerDrawbarSet::AddMixtureDrawbars()
{
    RegisterDrawbar(mMixtureIV, "IV");
}

void JexBelvontaineLowerDrawbarSet::StoreMixtureDrawbars(
    TavuProtocolMessage::JexBelvontaineDrawbarSet& message) const
{
    mMixtureIV.StoreParameter(message.mutable_mixture_iv());
}

void JexBelvontaineLowerDrawbarSet::RecallMixtureDrawbars(
    const TavuProtocolMessage::JexBelvontaineDrawbarSet& message)
{
    mMixtureIV.RecallParameter(message.mixture_iv());
}

void JexBelvontaineLowerDrawbarSet::SetMixtureFootageDrawbarInput(const ModulationSourceData* data,
                                                                  FootageInput& input,
                                                                  const Counts& counts) const
{
    input.pairs[3] = {DrawbarValue(mMixtureIV, data), counts.counts[3]};
}

JexBelvontaineUpperDrawbarSet::JexBelvontaineUpperDrawbarSet(const char* name)
    : JexBelvontaineDrawbarSetBase(name)
{
    AddMixtureDrawbars();
    AddVoicingDrawbars();
}

JexBelvontaineUpperDrawbarSet::~JexBelvontaineUpperDrawbarSet()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

IntParameter* JexBelvontaineUpperDrawbarSet::GetDrawbarParam(int index)
{
    IntParameter* const drawbars[] = {&mSixteenFoot, &mEightFoot, &mFourFoot, &mMixtureII,
                                      &mMixtureIII,  &mFlute,     &mReed};
    return index >= 0 && index < 7 ? drawbars[index] : nullptr;
}

void JexBelvontaineUpperDrawbarSet::AddMixtureDrawbars()
{
    RegisterDrawbar(mMixtureII, "II");
    RegisterDrawbar(mMixtureIII, "III");
}

void JexBelvontaineUpperDrawbarSet::StoreMixtureDrawbars(
    TavuProtocolMessage::JexBelvontaineDrawbarSet& message) const
{
    mMixtureII.StoreParameter(message.mutable_mixture_ii());
    mMixtureIII.StoreParameter(message.mutable_mixture_iii());
}

void JexBelvontaineUpperDrawbarSet::RecallMixtureDrawbars(
    const TavuProtocolMessage::JexBelvontaineDrawbarSet& message)
{
    mMixtureII.RecallParameter(message.mixture_ii());
    mMixtureIII.RecallParameter(message.mixture_iii());
}

void JexBelvontaineUpperDrawbarSet::SetMixtureFootageDrawbarInput(const ModulationSourceData* data,
                                                                  FootageInput& input,
                                                                  const Counts& counts) const
{
    // Drawbars and tone counts are paired by slot, so II and III keep slots 3 and 4; on the lower
    // manual slot 3 is IV.
    input.pairs[3] = {DrawbarValue(mMixtureII, data), counts.counts[3]};
    input.pairs[4] = {DrawbarValue(mMixtureIII, data), counts.counts[4]};
}

// --- manuals ------------------------------------------------------------------------------

JexBelvontaineManualDrawbarsBase::~JexBelvontaineManualDrawbarsBase() = default;

void JexBelvontaineManualDrawbarsBase::Initialize()
{
    // A zeroed input corresponds to levels of 0, so the block has to be cleared along with it,
    // which JexBelvontaineDrawbars::Initialize does.
    mFootageInput = {};
}

void JexBelvontaineManualDrawbarsBase::ProcessSubRate(const ModulationSourceData* data,
                                                      JexBelvontaineDrawbarsAudioRateParams::Manual* block,
                                                      const JexBelvontaineBusbarToneCounter::Manual& counts)
{
    if (const JexBelvontaineDrawbarSetBase* set = GetSelectedDrawbarSet(data))
    {
        set->SetAudioRateParams(data, block, counts, mFootageInput);
        return;
    }
    // Silent; the levels are computed afresh once a set sounds again.
    mFootageInput = {};
    *block = JexBelvontaineDrawbarsAudioRateParams::Manual{};
}

template <class Set>
JexBelvontaineManualDrawbars<Set>::JexBelvontaineManualDrawbars(const char* name)
    : JexBelvontaineManualDrawbarsBase(name), mSets("Drawbar Sets"), mSelect("Drawbar Set Select", &mSets)
{
    AddChildObject(&mSets);
    mSelect.EnableModulation();
    RegisterParameter(mSelect);
    // The first set is made before the selector is put on 0, so that index names a real set.
    mSets.CreateChildObjectsAt(-1, 1, ChangeTypeInternal);
    mSelect.SetValue(ParameterValue(0), ChangeTypeInternal, false);
}

template <class Set> JexBelvontaineManualDrawbars<Set>::~JexBelvontaineManualDrawbars()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

template <class Set> JexBelvontaineDrawbarSetBase* JexBelvontaineManualDrawbars<Set>::GetDrawbarSet(int index)
{
    if (index < 0 || index >= mSets.GetNumChildObjects())
        return nullptr;
    return mSets.GetChild(index);
}

template <class Set>
const JexBelvontaineDrawbarSetBase*
JexBelvontaineManualDrawbars<Set>::GetSelectedDrawbarSet(const ModulationSourceData* data) const
{
    // This sub-rate path uses the Unlocked calls, where GetDrawbarSet uses the plain ones. The
    // modulated index is checked against the current number of sets; outside it the result is
    // null, and ProcessSubRate silences the manual instead of keeping the last set.
    const int index = mSelect.GetValueWithModulations(data);
    if (index < 0 || index >= mSets.GetNumChildObjectsUnlocked())
        return nullptr;
    return static_cast<const Set*>(mSets.GetChildObjectUnlocked(index));
}

template <class Set>
void JexBelvontaineManualDrawbars<Set>::Store(
    TavuProtocolMessage::JexBelvontaineDrawbars_ManualDrawbars& message) const
{
    mSets.Store(message.mutable_drawbar_set());
    mSelect.StoreParameter(message.mutable_drawbar_set_select());
}

template <class Set>
void JexBelvontaineManualDrawbars<Set>::Recall(
    const TavuProtocolMessage::JexBelvontaineDrawbars_ManualDrawbars& message)
{
    // The group stops at its maximum, whatever the message holds.
    mSets.Recall(message.drawbar_set());
    // Comes after the sets, so the stored index meets the recalled group and not the previous one.
    mSelect.RecallParameter(message.drawbar_set_select());
}

// The template's members are defined in this source file, so a further set type needs its own
// instantiation here before other sources can link to it.
template class JexBelvontaineManualDrawbars<JexBelvontaineLowerDrawbarSet>;
template class JexBelvontaineManualDrawbars<JexBelvontaineUpperDrawbarSet>;

// --- both manuals -------------------------------------------------------------------------

JexBelvontaineDrawbars::JexBelvontaineDrawbars(const char* name)
    : StorableServerObject(name), mLower("Lower"), mUpper("Upper")
{
    AddChildObject(&mLower);
    AddChildObject(&mUpper);
}

JexBelvontaineDrawbars::~JexBelvontaineDrawbars()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void JexBelvontaineDrawbars::Store(TavuProtocolMessage::JexBelvontaineDrawbars& message) const
{
    mLower.Store(*message.mutable_lower_drawbars());
    mUpper.Store(*message.mutable_upper_drawbars());
}

void JexBelvontaineDrawbars::Recall(const TavuProtocolMessage::JexBelvontaineDrawbars& message)
{
    mLower.Recall(message.lower_drawbars());
    mUpper.Recall(message.upper_drawbars());
}

void JexBelvontaineDrawbars::Initialize(const ModulationSourceData* /*data*/,
                                        JexBelvontaineDrawbarsSubRateParams* /*state*/,
                                        JexBelvontaineDrawbarsAudioRateParams* block)
{
    // The cached inputs and the block are cleared together. Were the block cleared alone, a step
    // with unchanged input would skip the ladder and leave the levels at 0.
    mLower.Initialize();
    mUpper.Initialize();
    *block = JexBelvontaineDrawbarsAudioRateParams{};
}

void JexBelvontaineDrawbars::ProcessSubRate(const ModulationSourceData* data,
                                            JexBelvontaineDrawbarsSubRateParams* state,
                                            JexBelvontaineDrawbarsAudioRateParams* block)
{
    // Used when no counter is given: the loads are then 0, and a drawbar at 1 to 7 still gets the
    // level of a lone tone.
    static constexpr JexBelvontaineBusbarToneCounter kIdle{};
    const JexBelvontaineBusbarToneCounter& counter =
        state != nullptr && state->busbarToneCounter != nullptr ? *state->busbarToneCounter : kIdle;
    // Index 0 is the lower manual both in the block and in the counter.
    mLower.ProcessSubRate(data, &block->manuals[0], counter.manuals[0]);
    mUpper.ProcessSubRate(data, &block->manuals[1], counter.manuals[1]);
}
} // namespace Quorvane
