// What the bass amp, the guitar amp and the two stereo cabinets share: the
// bytes one tick writes, hostile and empty stored messages, the stored form
// as protoc reads it, and the default tick against the Python reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SubRate/Fx/BassAmp/EffectBassAmp.h"
#include "SubRate/Fx/GuitarAmp/EffectGuitarAmp.h"
#include "SubRate/Fx/StereoBassCabinet/EffectStereoBassCabinet.h"
#include "SubRate/Fx/StereoGuitarCabinet/EffectStereoGuitarCabinet.h"
#include "SubRate/Fx/tests/EffectFamilyCheckSupport.h"

namespace Quorvane
{
namespace EffectAmpCabinetTestImpl
{
using EffectFamilyCheck::FamilyMember;

const std::vector<FamilyMember>& AmpCabinetCases()
{
    static const std::vector<FamilyMember> cases = {
        {EffectBassAmp::kType,
         "BassAmp",
         "bass_amp_effect",
         240,
         {37, 38, 39, 49, 50, 51, 57, 58, 59, 237, 238, 239}},
        {EffectGuitarAmp::kType, "GuitarAmp", "guitar_amp_effect", 204, {9, 10, 11, 46, 47, 202, 203}},
        {EffectStereoGuitarCabinet::kType,
         "StereoGuitarCabinet",
         "stereo_guitar_cabinet_effect",
         40,
         {37, 38, 39}},
        {EffectStereoBassCabinet::kType, "StereoBassCabinet", "stereo_bass_cabinet_effect", 20, {17, 18, 19}},
    };
    return cases;
}

TEST(EffectAmpCabinetTest, OneTickWritesExactlyTheBlocksBytes)
{
    for (const FamilyMember& c : AmpCabinetCases())
        EffectFamilyCheck::ExpectOneTickWritesExactlyTheBlock(c);
}

TEST(EffectAmpCabinetTest, HostileStoredFloatsAndEmptyMessagesRecallClippedValues)
{
    for (const FamilyMember& c : AmpCabinetCases())
        EffectFamilyCheck::ExpectHostileAndEmptyMessagesRecallValidValues(c);
}

TEST(EffectAmpCabinetTest, RoutedTicksMakeNoHeapCall)
{
    struct Case
    {
        EffectAlgorithmType type;
        const char* routed;
    } const cases[] = {
        {EffectBassAmp::kType, "Mid Range Type"},
        {EffectGuitarAmp::kType, "EQ Band 2|Frequency"},
        {EffectStereoGuitarCabinet::kType, "Air"},
        {EffectStereoBassCabinet::kType, "Cabinet Type"},
    };
    for (const Case& c : cases)
        EffectFamilyCheck::ExpectRoutedTicksMakeNoHeapCall(c.type, c.routed);
}

#ifdef QUORVANE_PROTOC
TEST(EffectAmpCabinetTest, EachStoredEffectDecodesWithProtoc)
{
    for (const FamilyMember& c : AmpCabinetCases())
        EXPECT_NE(EffectFamilyCheck::StoredFormAsProtocText(c).find("cabinet_type {"), std::string::npos)
            << c.name;
}
#endif

#ifdef QUORVANE_PYTHON
// The default tick of each effect, recomputed in single precision by a
// script written from the formulas, word for word.
TEST(EffectAmpCabinetTest, DefaultTicksMatchThePythonReference)
{
    EffectFamilyCheck::ExpectDefaultTicksMatchTheReference(AmpCabinetCases(),
                                                           "../BassAmp/tests/amp_cabinet_reference.py");
}
#endif
} // namespace EffectAmpCabinetTestImpl
} // namespace Quorvane
