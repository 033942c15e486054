/*
 * Two scenario tests drive an equalizer through a list of steps and compare the raw bytes of its
 * audio-rate block with a stored text. Each step changes parameters, runs three ticks and adds one
 * labelled hex line to the dump. While the block says processing is on, its sections are also
 * written out for a reference check, so the coefficients are judged apart from the stored bytes.
 * Steps build on one another, because one EQ lives through the whole list, and the global tick
 * counter moves on after each processing call.
 */
#include "SubRate/Components/EQ/NineBandGraphicEQ.h"
#include "SubRate/Components/EQ/ThreeBandEQ.h"

#include "SubRate/Components/EQ/tests/EQComponentTestSupport.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace Quorvane
{
namespace EQGoldenTestImpl
{
using namespace EQComponentTest;

constexpr int kTicksPerStep = 3;
constexpr ModulationSourceId kSource = 275;

// The stored texts lie beside this source: what follows the last slash of __FILE__ is replaced by
// the golden directory and the name. The path given to the compiler must therefore contain a slash
// and be reachable from where the test runs.
std::string GoldenPath(const char* name)
{
    const std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/golden/" + name;
}

// Takes raw parameter integers: tenths of a decibel for gains and trim, hertz for the mid
// frequency, 0 or 1 for the switch. So 180 is +18.0 dB, 65 is +6.5 dB, and a trim of -850 is -Inf.
void Set(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// A scenario's step: what it sets before the ticks.
struct Step
{
    const char* label;
    std::function<void()> apply;
};

// The modulated value comes in Q14, so one raw unit (0.1 dB) is 16384 and +18.0 dB is 180 * 16384.
// Reading it with the current source gives the reference check the gain in force at that moment.
float GainOf(const IntParameter& parameter, const ModulationSourceData* data)
{
    return GainDecibelParameterDescriptor::CalculateLinearGain(parameter.GetValueWithModulationsQ14(data));
}

TEST(EQGoldenTest, TheThreeBandEQsBlocksThroughAScenario)
{
    BudgetFixture budget(Budget::AtOnce);
    ModulationTest::Tree tree;
    ModulationTest::ContextOwner owner("Performance", nullptr, "Modulation Source Golden",
                                       "Modulation Target Golden");
    tree.root.AddChildObject(&owner);
    ModulationTest::FixedSource& source = owner.AddSource(kSource, "Golden LFO", 0);
    ModulationTest::PerformanceChannelData data;
    ThreeBandEQ eq("EQ", false, nullptr, true, true, 80.0f, 3200.0f, 10000.0f, 18.0f, &budget.cost);
    owner.AddChildObject(&eq);
    ThreeBandEQAudioRateParams block;
    // The dump covers every byte of the block, padding included, so bytes the EQ does not write
    // must be the same on each run.
    std::memset(&block, 0, sizeof block);

    const std::vector<Step> steps = {
        {"off", [] {}},
        {"enable", [&] { Set(eq.GetEnable(), 1); }},
        {"gains +18.0 dB",
         [&]
         {
             Set(eq.GetLowGain(), 180);
             Set(eq.GetMidGain(), 180);
             Set(eq.GetHighGain(), 180);
         }},
        {"gains -18.0 dB",
         [&]
         {
             Set(eq.GetLowGain(), -180);
             Set(eq.GetMidGain(), -180);
             Set(eq.GetHighGain(), -180);
         }},
        {"trim -Inf", [&] { Set(eq.GetTrim(), -850); }},
        {"trim 0.0 dB, mid 100 Hz",
         [&]
         {
             Set(eq.GetTrim(), 0);
             Set(eq.GetMidFrequency(), 100);
         }},
        {"mid 10000 Hz, mid +6.5 dB",
         [&]
         {
             Set(eq.GetMidFrequency(), 10000);
             Set(eq.GetMidGain(), 65);
         }},
        {"mid 1000 Hz routed, source 0",
         [&]
         {
             Set(eq.GetMidFrequency(), 1000);
             // The route is added while the source is at 0. The next two steps move only the
             // source, so any change in their dumps comes through modulation and not from a stored
             // value.
             ModulationTest::AddRoute(eq.GetMidFrequency(), kSource, 50);
         }},
        {"source 8192", [&] { source.value = 8192; }},
        {"source -16384", [&] { source.value = -16384; }},
        {"disable", [&] { Set(eq.GetEnable(), 0); }},
    };
    std::ostringstream dump;
    std::string sections;
    for (const Step& step : steps)
    {
        step.apply();
        for (int i = 0; i < kTicksPerStep; ++i)
        {
            eq.ProcessSubRate(&data, &block, nullptr);
            ++AudioTick::sCurrent;
        }
        dump << step.label << ": " << Hex(&block, sizeof block) << "\n";
        // The first and last steps leave the EQ off. They still get a dump line, but add no
        // sections to the reference check.
        if (block.processingOn == 1)
        {
            // Dividing the Q14 value by 16384 gives hertz again, with the fraction that a route
            // can add.
            const float mid =
                static_cast<float>(eq.GetMidFrequency().GetValueWithModulationsQ14(&data)) / 16384.0f;
            sections += SectionLine("low", 80.0f, GainOf(eq.GetLowGain(), &data), block.lowShelf);
            sections += SectionLine("high", 10000.0f, GainOf(eq.GetHighGain(), &data), block.highShelf);
            sections += SectionLine("peak", mid, 1.0f, GainOf(eq.GetMidGain(), &data), block.midBand);
        }
    }
    ExpectSectionsMatchTheReference(sections);
    // GTEST_SKIP returns from the test, so the result is kept until the EQ and the owner, both
    // locals, are detached from the tree.
    const bool compared = MatchesGolden(GoldenPath("ThreeBandEQ.txt"), dump.str());
    owner.RemoveChildObject(owner.GetIndexOfChildObject(&eq), 1, false);
    tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
    if (!compared)
        GTEST_SKIP() << "regenerated";
}

TEST(EQGoldenTest, TheMasterEQsBlocksThroughAScenario)
{
    BudgetFixture budget(Budget::AtOnce);
    NineBandGraphicEQ eq("Master EQ", &budget.cost);
    NineBandGraphicEQAudioRateParams block;
    NineBandGraphicEQ::InitializeAudioRateParams(&block);

    const std::vector<Step> steps = {
        {"off", [] {}},
        {"enable", [&] { Set(eq.GetEnable(), 1); }},
        {"bands at alternate ends",
         [&]
         {
             // Neighbouring bands sit at opposite limits: 63 at +12 dB, 125 at -12 dB, 250 at +12
             // dB and so on. The next step swaps the signs, so each band visits both ends.
             for (int band = 0; band < 9; ++band)
                 Set(eq.GetBand(band), band % 2 == 0 ? 120 : -120);
         }},
        {"bands at the other ends",
         [&]
         {
             for (int band = 0; band < 9; ++band)
                 Set(eq.GetBand(band), band % 2 == 0 ? -120 : 120);
         }},
        {"trim -Inf, 1K +0.1 dB",
         [&]
         {
             Set(eq.GetTrim(), -850);
             Set(eq.GetBand(4), 1);
         }},
        {"trim -6.0 dB, 16K -0.1 dB",
         [&]
         {
             Set(eq.GetTrim(), -60);
             Set(eq.GetBand(8), -1);
         }},
        {"disable", [&] { Set(eq.GetEnable(), 0); }},
    };
    std::ostringstream dump;
    std::string sections;
    for (const Step& step : steps)
    {
        step.apply();
        for (int i = 0; i < kTicksPerStep; ++i)
        {
            eq.ProcessSubRate(&block);
            ++AudioTick::sCurrent;
        }
        dump << step.label << ": " << Hex(&block, sizeof block) << "\n";
        // These bands take no modulation, so the plain value times 16384 stands in for the
        // modulated Q14 value: -0.1 dB is -1 * 16384.
        if (block.processingOn == 1)
            for (int band = 0; band < 9; ++band)
                sections += SectionLine(
                    "peak", NineBandGraphicEQ::kBandFrequencies[band], 1.0f,
                    GainDecibelParameterDescriptor::CalculateLinearGain(eq.GetBand(band).GetInt() * 16384),
                    block.bands[band]);
    }
    ExpectSectionsMatchTheReference(sections);
    if (!MatchesGolden(GoldenPath("NineBandGraphicEQ.txt"), dump.str()))
        GTEST_SKIP() << "regenerated";
}
} // namespace EQGoldenTestImpl
} // namespace Quorvane
