// The five organ components together over the real audio-rate image: the
// dumped image read back with Python's struct module at the DSP's offsets, a
// sweep of every parameter, and no allocation while sounding.
#include "SubRate/Components/TW3Osc/tests/support/TW3OrganComponents.h"

#include "Util/tests/support/HeapCallCounter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
using Testing::SetInternal;
using Testing::TW3OrganComponents;

// Reads patch slot 0's organ slices and two voices' records from the image.
constexpr const char* kImageReader = R"PY(
import struct, sys
image = open(sys.argv[1], 'rb').read()
def at(fmt, offset):
    return struct.unpack_from('<' + fmt, image, offset)
def show(name, values):
    print(name, ' '.join(str(v) for v in values))
patch = 40048 + 752 * 0
show('manual', at('hh', patch + 24))
show('tonewheels', at('bxhhhhBxi', patch + 28))
show('percussion', at('BBxxIhhh', patch + 44))
show('osc', at('22h', patch + 60))
show('keyclick', at('ihB', patch + 104))
for m in range(2):
    show('record%d' % m, at('ihxxihxxh', patch + 104 + 8 + 20 * m))
for v in (0, 5):
    voice = 112 + 312 * v + 32
    show('voice%d' % v, at('b', voice) + tuple(x for j in range(9) for x in at('BxH', voice + 2 + 4 * j)) +
         at('iB', voice + 40))
)PY";

// Returns what the command prints to standard output. If the pipe can't be opened the text stays
// empty, and the caller's comparison fails on it.
std::string RunCommand(const std::string& command)
{
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            text += buffer;
        // Waits for the command to end; a non-zero status, such as a Python exception, fails the
        // test with the command shown.
        EXPECT_EQ(::pclose(pipe), 0) << command;
    }
    return text;
}

// The script finds fields by fixed byte offsets and knows nothing of the C++ structs, so a field
// that moves shows up as a wrong number even where the C++ code still agrees with itself.
TEST(TW3OrganSlicesTest, APythonReaderFindsTheSlicesInTheDumpedImage)
{
    TW3OrganComponents organ;
    SetInternal(organ.percussion.GetOnOff(), 1);
    SetInternal(organ.percussion.GetHarmonic(), 1);
    SetInternal(organ.tonewheels.GetLeakageLevel(), 100);
    SetInternal(organ.tonewheels.GetOvertoneLevel(), 100);
    SetInternal(organ.tonewheels.GetTune(), 1200);
    SetInternal(organ.tonewheels.GetBrakeSpeed(), 1);
    // The settings come first, so that setup and the first step already see them.
    organ.Initialize();
    organ.ProcessStep();
    // A tick unlike any other number here, so that it can be recognized at the head of both
    // key-click records.
    AudioTick::sCurrent = 1234;
    // The second argument decides the manual: 2 lands on the upper (1) and 1 on the lower (0), as
    // the first number of each voice line shows. The last argument of the next call halves voice
    // 5's levels: key 60's 12864 becomes 6432.
    organ.Trigger(0, 2, 36);
    organ.Trigger(5, 1, 60, 8192);
    // A second step, as the patch words depend on the keys now held, the leakage among them.
    organ.ProcessStep();

    // The process id keeps test runs at the same time from sharing files.
    const std::string base = ::testing::TempDir() + "/tw3_image_" + std::to_string(::getpid());
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before Python opens it.
    std::ofstream(base + ".bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(organ.rig.Image()),
               static_cast<std::streamsize>(organ.rig.ImageSize()));
    std::ofstream(base + ".py") << kImageReader;
    const std::string text =
        RunCommand(std::string("'") + QUORVANE_PYTHON + "' '" + base + ".py' '" + base + ".bin'");
    // Removed ahead of the comparison, so a mismatch leaves no files behind.
    std::remove((base + ".bin").c_str());
    std::remove((base + ".py").c_str());

    // 16539 * 7552 = 124902528, shifted down by 15 bits gives 3811.
    const int leakage = ((15515 + 1024) * 7552) >> 15; // two keys held
    // In the osc line the percussion has claimed the upper manual: its ninth level is 0 and the
    // last word, the third harmonic's select, is 32767. A voice line holds the manual, nine pairs
    // of wheel and level, the ramp step and the gate factor.
    std::ostringstream expected;
    expected
        << "manual 32767 32767\n"
        << "tonewheels 0 28961 " << leakage << " 0 16384 0 858993\n"
        << "percussion 1 1 125673 28835 32767 25730\n"
        << "osc 0 0 32767 32767 0 0 0 0 0 0 0 32767 32767 32767 5375 5375 0 0 0 0 0 32767\n"
        << "keyclick 154598528 6853 1\n"
        << "record0 1234 16384 1000 0 1152\n"
        << "record1 1234 32767 1000 0 0\n"
        << "voice0 1 0 3680 7 8511 0 6944 12 8000 19 14224 24 16447 28 14591 31 12095 36 9642 112764317 1\n"
        << "voice5 0 12 6432 31 5472 24 5872 36 4928 43 5502 48 5344 52 4688 55 4779 60 6803 112764317 1\n";
    EXPECT_EQ(text, expected.str());
}

// The documented range of every field the components write.
void ExpectSlicesInRange(TW3OrganComponents& organ, const std::string& context)
{
    // Adds the parameter and value under test to each failure message below.
    SCOPED_TRACE(context);
    for (int16_t gain : organ.manualSlice->noteCountGain)
    {
        EXPECT_GE(gain, 7929);
        EXPECT_LE(gain, 32767);
    }
    const TW3TonewheelsAudioRateParams& t = *organ.tonewheelsSlice;
    EXPECT_TRUE(t.tonewheelType == 0 || t.tonewheelType == 1);
    EXPECT_GE(t.overtoneLevel, 0);
    EXPECT_LE(t.overtoneLevel, 28961);
    EXPECT_GE(t.leakageLevel, 0);
    EXPECT_LE(t.leakageLevel, 6202);
    EXPECT_GE(t.noiseLevel, 0);
    EXPECT_LE(t.noiseLevel, 15622);
    // From half of 8192 to twice that; the tune of 1200 in the image test reaches the top.
    EXPECT_GE(t.frequencyRatio, 4096);
    EXPECT_LE(t.frequencyRatio, 16384);
    EXPECT_LE(t.brakeOn, 1);
    // The second coefficient is half of the first, rounded down.
    EXPECT_TRUE(t.brakeCoefficient == 858993 || t.brakeCoefficient == 429496);

    const TW3PercussionAudioRateParams& p = *organ.percussionSlice;
    EXPECT_LE(p.on, 1);
    EXPECT_LE(p.gate, 1);
    EXPECT_GE(p.decayStep, 32538u);
    EXPECT_LE(p.decayStep, 2236963u);
    EXPECT_GE(p.level, 0);
    for (int16_t gain : p.drawbarGains)
        EXPECT_GE(gain, 0);

    const TW3OscPatchAudioRateParams& o = *organ.oscSlice;
    for (int16_t level : o.lowerLevels)
        EXPECT_GE(level, 0);
    for (int16_t level : o.upperLevels)
        EXPECT_GE(level, 0);
    for (int16_t select : {o.lowerSecondHarmonicSelect, o.lowerThirdHarmonicSelect,
                           o.upperSecondHarmonicSelect, o.upperThirdHarmonicSelect})
        EXPECT_TRUE(select == 0 || select == 32767);

    const TW3KeyClickPatchAudioRateParams& k = *organ.keyClickSlice;
    EXPECT_GE(k.keyOnLevel, 0);
    EXPECT_LE(k.keyOnLevel, 618323778);
    EXPECT_GE(k.keyOffLevel, 0);
    EXPECT_LE(k.keyOffLevel, 13705);
    EXPECT_LE(k.percussionManualIndex, 1);
    for (const TW3KeyClickManualRecord& r : k.manuals)
    {
        EXPECT_GE(r.keyOnAmount, 0);
        EXPECT_GE(r.keyWeight, 0);
        EXPECT_LE(r.keyWeight, 7200);
    }

    // Looks at voice 0 alone, so the caller has to trigger that voice last.
    const TW3OscVoiceAudioRateParams& v = *organ.VoiceSlice(0);
    EXPECT_TRUE(v.manualIndex == 0 || v.manualIndex == 1);
    for (const TW3OscHarmonic& h : v.harmonics)
    {
        EXPECT_LE(h.wheel, 78);
        // The largest entry of the voicing tables, so this holds for zone multipliers up to 16384.
        EXPECT_LE(h.level, 23040);
    }
    EXPECT_TRUE(v.gateTypeFactor == 1 || v.gateTypeFactor == 6);
    // True only while the key is held, since a release or steal writes a falling step.
    EXPECT_TRUE(v.gateRampStep == TW3Osc::kRiseStep * v.gateTypeFactor);
}

// Walks the object tree depth first. Parameters that aren't modulatable are passed over, and the
// search doesn't go below a parameter, so routes hanging there aren't collected.
void CollectParameters(Object& object, std::vector<ModulatableIntParameterBase*>& parameters)
{
    for (int i = 0; i < object.GetNumChildObjects(); ++i)
    {
        Object* child = object.GetMutableChildObject(i);
        if (auto* parameter = dynamic_cast<ModulatableIntParameterBase*>(child))
            parameters.push_back(parameter);
        else if (child != nullptr && dynamic_cast<ParameterBase*>(child) == nullptr)
            CollectParameters(*child, parameters);
    }
}

TEST(TW3OrganSlicesTest, EveryParameterAtMinimumDefaultAndMaximum)
{
    TW3OrganComponents organ;
    std::vector<ModulatableIntParameterBase*> parameters;
    for (Object* component : std::initializer_list<Object*>{&organ.manual, &organ.tonewheels,
                                                            &organ.percussion, &organ.osc, &organ.keyClick})
        CollectParameters(*component, parameters);
    // 70 in all. Each manual of the oscillator gives 19, its selection and two sets of nine
    // drawbars, and the level curve and gate type add 2. A parameter added to a component changes
    // this sum.
    EXPECT_EQ(parameters.size(), 6u + 8u + 14u + 2u * (1u + 2u * 9u) + 2u + 2u);

    for (ModulatableIntParameterBase* parameter : parameters)
    {
        const ParameterDescriptor* descriptor = parameter->GetParameterDescriptor();
        const int initial = parameter->GetInt();
        // One parameter moves at a time; the others stay at their initial values.
        for (int value : {descriptor->GetMinValue(), initial, descriptor->GetMaxValue()})
        {
            SetInternal(*parameter, value);
            organ.Initialize();
            // Keys 30 to 107 with zone multipliers from 0 to 16384 in steps of 4096.
            for (int v = 0; v < 12; ++v)
                organ.Trigger(v, v % 3, 30 + 7 * v, 4096 * (v % 5));
            // In the loop voice 0 got zone 0, and all its levels would be 0. This strike gives the
            // range check real ones.
            organ.Trigger(0, 0, 60);
            organ.ProcessStep();
            ExpectSlicesInRange(organ, std::string(parameter->GetParent()->GetName()) + " / " +
                                           parameter->GetName() + " = " + std::to_string(value));
        }
        // Puts the value back before the next parameter's turn.
        SetInternal(*parameter, initial);
    }
}

TEST(TW3OrganSlicesTest, ReleaseThenStealCountsAVoiceDownOnceAndStealsMakeNoClick)
{
    TW3OrganComponents organ;
    organ.Initialize();
    AudioTick::sCurrent = 50;
    organ.Trigger(0, 2, 60);
    organ.Trigger(1, 2, 64);
    EXPECT_EQ(organ.manualState.heldKeyCounts[1], 2);
    AudioTick::sCurrent = 51;
    organ.Release(0);
    // The voice has already left the count with its release, so the count stays at 1 and doesn't
    // fall to 0. The ramp still changes to the faster steal step.
    organ.Steal(0);
    EXPECT_EQ(organ.manualState.heldKeyCounts[1], 1);
    EXPECT_EQ(organ.VoiceSlice(0)->gateRampStep, -134251291);
    EXPECT_EQ(organ.keyClickSlice->manuals[1].keyOffTick, 51);
    // Moves on so that a key-off stamp made by the steal would read 52 and not 51.
    AudioTick::sCurrent = 52;
    organ.Steal(1);
    EXPECT_EQ(organ.manualState.heldKeyCounts[1], 0);
    // With no upper key left, the percussion's gate is closed.
    EXPECT_EQ(organ.percussionSlice->gate, 0);
    EXPECT_EQ(organ.keyClickSlice->manuals[1].keyOffTick, 51) << "a steal stamps no key-off";
}

TEST(TW3OrganSlicesTest, SoundingAllocatesNothing)
{
    TW3OrganComponents organ;
    SetInternal(organ.percussion.GetOnOff(), 1);
    // Setup may allocate, so counting starts after it.
    organ.Initialize();
    Testing::StartCountingHeapCalls();
    // There are no expectations inside the loop, because a failing one builds its message on the
    // heap and would be counted.
    for (int step = 0; step < 1000; ++step)
    {
        // Goes through voices 0 to 60 and with them keys 36 to 96, about 16 rounds in 1000 steps.
        const int v = step % 61;
        organ.Trigger(v, step % 3, 36 + v);
        organ.ProcessStep();
        organ.Release(v);
    }
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
}
} // namespace
} // namespace Quorvane
