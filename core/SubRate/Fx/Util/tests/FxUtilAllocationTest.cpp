/*
 * Runs the coefficient helpers a thousand times between starting and stopping a heap call counter
 * and requires a count of zero. Changing inputs take them through many gains, frequencies and
 * depths, and the results are summed.
 */
#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "SubRate/Fx/Util/EQUtil.h"
#include "SubRate/Fx/Util/EffectEnvelopeFollowerUtil.h"
#include "SubRate/Fx/Util/EffectTwoAlgorithmEQUtil.h"
#include "SubRate/Fx/Util/EffectUtil.h"

using namespace Quorvane;

TEST(FxUtilAllocationTest, HelpersAllocateNothing)
{
    Testing::StartCountingHeapCalls();
    long sum = 0;
    for (int tick = 0; tick < 1000; ++tick)
    {
        float const g = 0.5f + static_cast<float>(tick) / 500.0f;
        auto const info = EQUtil::PeakingEQ::CalculateFrequencyInfo(100.0f + tick, 1.5f);
        sum += EQUtil::PeakingEQ::CalculateCoeffs(info, g).b0;
        sum += EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(tick & 1, g).b1;
        sum += EffectTwoAlgorithmEQUtil::UpdateHEQCoeffs(tick & 1, g).minusA1;
        sum += EQUtil::GenerateFixedCoeffs(g, -g, 0.25f, 0.5f, -0.125f).b2;
        sum +=
            EnvelopeFollowerLargeRangeParameterDescriptor::CalculateSimpleCoefficient((tick + 1) * 16384, 0);
        sum += EffectUtil::CalcDepthCoefFromValueQ14Ver4(tick * 1638);
        // tick << 20 climbs to 999 * 2^20, just under 1.0 in Q30, so both laws run over nearly
        // their whole positive range.
        sum += EffectUtil::CalculateConstantPowerWetDryCoeffs(tick << 20).first;
        sum += EffectUtil::CalculateLinearWetDryCoeffs(tick << 20).second;
    }
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
    // Using the sum keeps the compiler from dropping the calls as unused work.
    EXPECT_NE(sum, 0);
}
