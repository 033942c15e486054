// What the graphic EQ, parametric EQ, multi-mode filter and isolator share:
// the bytes one tick writes, the stored form as protoc reads it, hostile
// stored floats, and the default tick against the Python reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SubRate/Fx/GraphicEQ/EffectGraphicEQ.h"
#include "SubRate/Fx/Isolator/EffectIsolator.h"
#include "SubRate/Fx/MultiModeFilter/EffectMultiModeFilter.h"
#include "SubRate/Fx/ParametricEQ/EffectParametricEQ.h"
#include "SubRate/Fx/tests/EffectFamilyCheckSupport.h"

namespace Quorvane
{
namespace EffectEqFilterTestImpl
{
using EffectFamilyCheck::FamilyMember;

const std::vector<FamilyMember>& EqFilterCases()
{
    static const std::vector<FamilyMember> cases = {
        {EffectGraphicEQ::kType, "GraphicEQ", "graphic_7_band_eq_effect", 180, {}},
        {EffectParametricEQ::kType, "ParametricEQ", "parametric_4_band_eq_effect", 108, {}},
        {EffectMultiModeFilter::kType, "MultiModeFilter", "multi_mode_filter_effect", 128, {53, 54, 55}},
        {EffectIsolator::kType, "Isolator", "isolator_effect", 120, {}},
    };
    return cases;
}

TEST(EffectEqFilterTest, OneTickWritesExactlyTheBlocksBytes)
{
    for (const FamilyMember& c : EqFilterCases())
        EffectFamilyCheck::ExpectOneTickWritesExactlyTheBlock(c);
}

TEST(EffectEqFilterTest, HostileStoredFloatsAndEmptyMessagesRecallClippedValues)
{
    for (const FamilyMember& c : EqFilterCases())
        EffectFamilyCheck::ExpectHostileAndEmptyMessagesRecallValidValues(c);
}

TEST(EffectEqFilterTest, RoutedTicksMakeNoHeapCall)
{
    struct Case
    {
        EffectAlgorithmType type;
        const char* routed;
    } const cases[] = {
        {EffectGraphicEQ::kType, "Band2 Gain"},        {EffectParametricEQ::kType, "Band 2|Frequency"},
        {EffectParametricEQ::kType, "Band 1|Gain"},    {EffectMultiModeFilter::kType, "LFO Depth"},
        {EffectIsolator::kType, "Frequency Mid-High"},
    };
    for (const Case& c : cases)
        EffectFamilyCheck::ExpectRoutedTicksMakeNoHeapCall(c.type, c.routed);
}

#ifdef QUORVANE_PROTOC
TEST(EffectEqFilterTest, EachStoredEffectDecodesWithProtoc)
{
    for (const FamilyMember& c : EqFilterCases())
        EXPECT_NE(EffectFamilyCheck::StoredFormAsProtocText(c).find("trim_db {"), std::string::npos)
            << c.name;
}
#endif

#ifdef QUORVANE_PYTHON
// The default tick of each effect, recomputed in single precision by a
// script written from the formulas, word for word.
TEST(EffectEqFilterTest, DefaultTicksMatchThePythonReference)
{
    EffectFamilyCheck::ExpectDefaultTicksMatchTheReference(EqFilterCases(), "eq_filter_reference.py");
}
#endif
} // namespace EffectEqFilterTestImpl
} // namespace Quorvane
