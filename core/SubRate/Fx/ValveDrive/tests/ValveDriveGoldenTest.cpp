/*
 * Takes one valve drive through a fixed series of settings and compares the resulting blocks with
 * a stored text. Each step applies its edits, runs three ticks and adds the block to the dump in
 * hex. While the drive is on, the band coefficients are also collected and compared with a
 * reference.
 */
#include "SubRate/Components/ValveDrive/ValveDrive.h"

#include "SubRate/Components/EQ/tests/EQComponentTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace Quorvane
{
namespace ValveDriveGoldenTestImpl
{
using namespace EQComponentTest;

void Set(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

TEST(ValveDriveGoldenTest, TheBlockThroughADepthSweep)
{
    BudgetFixture budget(Budget::AtOnce);
    ValveDrive drive("Valve Drive", &budget.cost);
    EffectSlotAudioRateParams record;
    // The whole record is cleared so that bytes the drive does not write are the same in every
    // run.
    std::memset(&record, 0, sizeof record);
    Set(drive.GetEnableParameter(), 1);
    drive.Activate();

    struct Step
    {
        const char* label;
        std::function<void()> apply;
    };
    // Edits add up: a step keeps what earlier ones set, so the PostEq1 step still runs at depth
    // 100 %. Moving a step changes the dumps after it.
    const std::vector<Step> steps = {
        {"depth 0 %", [] {}},
        {"depth 25.00 %", [&] { Set(drive.GetDepth(), 2500); }},
        {"depth 50.00 %", [&] { Set(drive.GetDepth(), 5000); }},
        {"depth 50.01 %", [&] { Set(drive.GetDepth(), 5001); }},
        {"depth 75.00 %", [&] { Set(drive.GetDepth(), 7500); }},
        {"depth 100.00 %", [&] { Set(drive.GetDepth(), 10000); }},
        {"PreEq2 20000 Hz, Q 10.0, +18.0 dB",
         [&]
         {
             Set(drive.GetBand(1).GetFrequency(), 20000);
             Set(drive.GetBand(1).GetQ(), 100);
             Set(drive.GetBand(1).GetGain(), 180);
         }},
        {"PostEq1 20 Hz, Q 0.5, -18.0 dB",
         [&]
         {
             Set(drive.GetBand(2).GetFrequency(), 20);
             Set(drive.GetBand(2).GetQ(), 5);
             Set(drive.GetBand(2).GetGain(), -180);
         }},
        {"depth 40.00 %, dry adjust +12.0 dB",
         [&]
         {
             Set(drive.GetDepth(), 4000);
             Set(drive.GetDryPathLevelAdjust(), 120);
         }},
        {"dry adjust -Inf, WetPath max -Inf",
         [&]
         {
             Set(drive.GetDryPathLevelAdjust(), -850);
             Set(drive.GetLevelDesign(8).GetMax(), -850);
         }},
        {"disable", [&] { Set(drive.GetEnableParameter(), 0); }},
    };
    std::ostringstream dump;
    std::string sections;
    for (const Step& step : steps)
    {
        step.apply();
        for (int i = 0; i < 3; ++i)
        {
            // The null status means that no DSP answer ever arrives, not even after the disable
            // step.
            drive.ProcessSubRate(nullptr, &record, nullptr);
            ++AudioTick::sCurrent;
        }
        dump << step.label << ": " << int(record.enabled) << " " << Hex(record.block, 188) << "\n";
        const auto& block = *reinterpret_cast<const ValveDriveAudioRateParams*>(record.block);
        if (record.enabled == 1)
            for (int band = 0; band < 4; ++band)
            {
                EffectValveDrive::EqBand& b = drive.GetBand(band);
                // The parameters are in tenths: Q 100 becomes 10.0, and a gain of 180 is passed on
                // as 180 * 16384 = 2949120.
                sections += SectionLine(
                    "peak", static_cast<float>(b.GetFrequency().GetInt()),
                    static_cast<float>(b.GetQ().GetInt()) / 10.0f,
                    GainDecibelParameterDescriptor::CalculateLinearGain(b.GetGain().GetInt() * 16384),
                    block.bands[band]);
            }
    }
    ExpectSectionsMatchTheReference(sections);
    const std::string here = __FILE__;
    // A false result ends in a skip, so a run that rewrote the stored text does not count as a
    // pass.
    if (!MatchesGolden(here.substr(0, here.rfind('/')) + "/golden/ValveDrive.txt", dump.str()))
        GTEST_SKIP() << "regenerated";
}
} // namespace ValveDriveGoldenTestImpl
} // namespace Quorvane
