/*
 * Checks the valve drive on the host alone, with a record it writes into and a status the test
 * fills in as the DSP's answer. Edits go in through Set, Tick runs one sub-rate pass, and Echo
 * turns the current record into the answer that the next Tick delivers. The tests cover
 * registration, the level arithmetic, idle ticks, the enable and disable handshake with its cost,
 * and storing and recalling the settings.
 */
#include "SubRate/Components/ValveDrive/ValveDrive.h"

#include "HeapCallCounter.h"
#include "Object/DirtyFlag.h"
#include "SubRate/Components/EQ/tests/EQComponentTestSupport.h"
#include "SubRate/Fx/EffectAlgorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace Quorvane
{
namespace ValveDriveTestImpl
{
using namespace EQComponentTest;

constexpr double kQ29 = 536870912.0;

// The main output's valve drive with its record and a scriptable DSP answer.
struct MainOutputValveDrive
{
    explicit MainOutputValveDrive(Budget kind) : budget(kind), drive("Valve Drive", &budget.cost)
    {
        std::memset(&record, 0, sizeof record);
        // Tick passes this status even before the first Echo, so its valid field has to start at 0
        // and not at leftover memory.
        std::memset(&status, 0, sizeof status);
    }
    static void Set(Object& parameter, int value)
    {
        parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
    // The DSP's answer to the record as it went out last tick.
    void Echo()
    {
        // The counters tie the answer to one particular record. The copy then stays as it is until
        // the next Echo, so a Tick without a new Echo repeats the older answer.
        status.activationCounter = record.activationCounter;
        status.algorithmIndex = record.algorithmIndex;
        status.valid = 1;
        status.enableChangeCounter = record.enableChangeCounter;
    }
    void Tick(bool answered = true)
    {
        // With answered false the drive gets no status at all, which is different from getting an
        // outdated one.
        drive.ProcessSubRate(nullptr, &record, answered ? &status : nullptr);
        ++AudioTick::sCurrent;
    }
    const ValveDriveAudioRateParams& Block() const
    {
        // The reference points into record, so a test that keeps it sees the new values after each
        // Tick.
        return *reinterpret_cast<const ValveDriveAudioRateParams*>(record.block);
    }
    DelayedActivationBase::State State() const { return drive.GetEnablement().GetActivationState(); }

    // The drive is built with a pointer to budget.cost, so budget has to be declared before it.
    BudgetFixture budget;
    ValveDrive drive;
    EffectSlotAudioRateParams record;
    EffectSlotAudioRateStatus status;
};

TEST(ValveDriveTest, TheAlgorithmIsRegisteredLastAndInternalOnly)
{
    // Registration comes first because GetAlgorithmInstance falls back to the program's own
    // instance when none is registered, and the address comparison below would then fail.
    EffectAlgorithmRegistration::RegisterAll();
    EffectAlgorithmManager& manager = EffectAlgorithmManager::GetInstance();
    const int last = manager.GetNumEffectAlgorithms() - 1;
    const EffectAlgorithmBase* algorithm = manager.GetEffectAlgorithm(last);
    EXPECT_EQ(algorithm->GetEffectAlgorithmType(), 79);
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Valve Drive");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(25000, 8000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 188u);
    EXPECT_TRUE(manager.IsInternalOnly(last));
    EXPECT_EQ(&EffectValveDrive::GetAlgorithmInstance(), algorithm)
        << "the component takes the registered one";

    MainOutputValveDrive m(Budget::AtOnce);
    const char* names[] = {"Enable",           "ValveDrive Depth", "PreEq1",        "PreEq2",
                           "PostEq1",          "PostEq2",          "Tube Pre Gain", "Output Gain",
                           "PreEQ1 Trim",      "PreEQ1 Level",     "PreEQ2 Level",  "PostEQ1 Trim",
                           "PostEQ1 Level",    "PostEQ2 Level",    "WetPath Level", "DryPath Level Adjust",
                           "Dry delay samples"};
    // Enable, the depth, four bands, nine levels, the adjust and the dry delay make 17. The
    // assertion is fatal so that the loop does not index past a shorter list.
    ASSERT_EQ(m.drive.GetNumChildObjects(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_STREQ(m.drive.GetMutableChildObject(i)->GetName(), names[i]);
    EXPECT_STREQ(m.drive.GetName(), "Valve Drive");
    EXPECT_FALSE(m.drive.IsEffectEnabled()) << "off until switched on";
    EXPECT_FALSE(m.drive.GetDryDelaySamples().IsEnabled());
    // "Level" is worked out from the depth, so it is not enabled for editing, just like the fixed
    // dry delay.
    EXPECT_FALSE(m.drive.GetLevelDesign(0).GetLevel().IsEnabled());
    // Gains and Qs are in tenths: -50 is -5.0 dB, and 5 is a Q of 0.5.
    EXPECT_EQ(m.drive.GetBand(1).GetGain().GetInt(), -50);
    EXPECT_EQ(m.drive.GetBand(0).GetQ().GetInt(), 5);
}

TEST(ValveDriveTest, TheDepthMovesEveryLevelBetweenItsDesignPoints)
{
    MainOutputValveDrive m(Budget::AtOnce);
    MainOutputValveDrive::Set(m.drive.GetEnableParameter(), 1);
    m.drive.Activate();
    m.Tick();
    const ValveDriveAudioRateParams& b = m.Block();
    EXPECT_EQ(b.wetGain, 0x7FFFFFFF);
    EXPECT_EQ(b.dryGain, 0);
    EXPECT_EQ(b.dryDelaySamples, 292);
    for (int32_t exponent : b.exponents)
        EXPECT_EQ(exponent, 2);
    // Depth 0 %: each level at its minimum.
    for (int i = 0; i < EffectValveDrive::kNumLevelDesigns; ++i)
    {
        EffectValveDrive::LevelDesign& design = m.drive.GetLevelDesign(i);
        EXPECT_EQ(design.GetLevel().GetInt(), design.GetMin().GetInt()) << design.GetName();
    }
    // The words in the block are not in the order of the level designs: levels[2] is the dry path
    // and levels[3] the wet path, which is design 8.
    EXPECT_NEAR(b.levels[0], std::pow(10.0, -24.0 / 20.0) * kQ29, kQ29 * 1e-4) << "tube pre gain";
    EXPECT_NEAR(b.levels[1], kQ29, 2.0) << "output gain 0 dB";
    EXPECT_NEAR(b.levels[3], std::pow(10.0, -8.0 / 20.0) * kQ29, kQ29 * 1e-4) << "wet path";
    // The dry path gets what the tube leaves over. At -24 dB against a maximum of +12 dB the tube
    // takes 10^(-36/20) = 0.016, and 0.984 remains.
    EXPECT_NEAR(b.levels[2], (1.0 - std::pow(10.0, -36.0 / 20.0)) * kQ29, kQ29 * 1e-4) << "dry path 0.984";

    // 100 %: each at its maximum, the dry path silent.
    MainOutputValveDrive::Set(m.drive.GetDepth(), 10000);
    m.Tick();
    // +12 dB is a factor of 3.98, or about 2.137e9 as a word. An int32_t ends at 4 x 2^29, so a
    // level only slightly above +12 dB would no longer fit.
    EXPECT_NEAR(b.levels[0], std::pow(10.0, 0.6) * kQ29, kQ29 * 1e-4) << "tube pre gain +12 dB";
    EXPECT_NEAR(b.levels[1], std::pow(10.0, -4.0 / 20.0) * kQ29, kQ29 * 1e-4);
    EXPECT_NEAR(b.levels[3], std::pow(10.0, -3.0 / 20.0) * kQ29, kQ29 * 1e-4);
    // At its maximum the tube takes the whole share, and 1 - 1 leaves exactly 0.
    EXPECT_EQ(b.levels[2], 0);

    // Truncated toward zero: 50.01 % gives -5.9 dB, 50.00 % gives -6.0 dB.
    MainOutputValveDrive::Set(m.drive.GetDepth(), 5001);
    m.Tick();
    EXPECT_EQ(m.drive.GetLevelDesign(0).GetLevel().GetInt(), -59);
    MainOutputValveDrive::Set(m.drive.GetDepth(), 5000);
    m.Tick();
    EXPECT_EQ(m.drive.GetLevelDesign(0).GetLevel().GetInt(), -60);

    // The adjust at minus infinity silences the dry path.
    MainOutputValveDrive::Set(m.drive.GetDepth(), 0);
    MainOutputValveDrive::Set(m.drive.GetDryPathLevelAdjust(), -850);
    m.Tick();
    EXPECT_EQ(b.levels[2], 0);
}

TEST(ValveDriveTest, LevelWordsEndAtMinusInfinity)
{
    EXPECT_GT(EffectValveDrive::LevelWord(-849), 0) << "-84.9 dB still converts";
    EXPECT_EQ(EffectValveDrive::LevelWord(-850), 0);
    // 0 dB is a factor of 1.0, and 1.0 x 2^29 is 0x20000000.
    EXPECT_EQ(EffectValveDrive::LevelWord(0), 0x20000000);
    EXPECT_EQ(EffectValveDrive::DryPathWord(120, 120, 0), 0);
    // The tube would leave 0.984 here as well; the adjust at -85.0 dB multiplies it by zero.
    EXPECT_EQ(EffectValveDrive::DryPathWord(-240, 120, -850), 0);
}

// The dry path's remainder stays within 0..1 wherever the tube level lies:
// a level above the row's top silences it, never inverts it.
TEST(ValveDriveTest, DryPathIsSilentNotInvertedAboveTheTubeTop)
{
    // With the level 36 dB above its top, 1 - 10^(36/20) would be about -62, so the remainder has
    // to be held at 0. The last row expects exactly 0x20000000: at 112 dB below the top the plain
    // ratio of 2.5e-6 would still take about 1350 off the word, so a tube at -100.0 dB has to
    // count as zero.
    const struct
    {
        int level, max, adjust;
        int32_t expected;
    } cases[] = {
        {120, 120, 0, 0},            // at the top
        {121, 120, 0, 0},            // just above it
        {120, -240, 0, 0},           // a row whose top lies below its level
        {120, -240, 120, 0},         // with the adjust raised to +12 dB
        {-1000, 120, 0, 0x20000000}, // far below: the whole dry path
    };
    for (const auto& c : cases)
    {
        const int32_t word = EffectValveDrive::DryPathWord(c.level, c.max, c.adjust);
        EXPECT_EQ(word, c.expected) << c.level << " " << c.max << " " << c.adjust;
        EXPECT_GE(word, 0) << "never inverted";
    }
    // 6 dB below the top the tube takes 10^(-6/20) = 0.501, which leaves roughly half of the dry
    // path.
    EXPECT_GT(EffectValveDrive::DryPathWord(60, 120, 0), 0) << "below the top some dry path remains";
    EXPECT_LT(EffectValveDrive::DryPathWord(60, 120, 0), 0x20000000);
}

TEST(ValveDriveTest, IdleTicksSetNoLevel)
{
    MainOutputValveDrive m(Budget::AtOnce);
    MainOutputValveDrive::Set(m.drive.GetEnableParameter(), 1);
    MainOutputValveDrive::Set(m.drive.GetDepth(), 3300);
    m.drive.Activate();
    // This tick sets the levels for 33 %. It runs before the flag is registered so that those
    // changes are not counted.
    m.Tick();
    DirtyFlag changes;
    changes.RegisterAllParameters(&m.drive);
    changes.dirty = false;
    Testing::StartCountingHeapCalls();
    for (int i = 0; i < 1000; ++i)
        m.Tick();
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
    EXPECT_FALSE(changes.dirty) << "the nine levels publish nothing while the depth stays";
    MainOutputValveDrive::Set(m.drive.GetDepth(), 3400);
    // The edit of the depth marks the flag too. Clearing it here means that only a level set by
    // the next Tick can mark it again.
    changes.dirty = false;
    m.Tick();
    EXPECT_TRUE(changes.dirty);
    // The flag is declared after m and is destroyed first, so the drive must no longer refer to it
    // by then.
    changes.DeregisterAllParameters(&m.drive);
}

TEST(ValveDriveTest, ADisableFreesTheCostOnlyOnTheDspsEchoOfAnOffRecord)
{
    MainOutputValveDrive m(Budget::AtOnce);
    MainOutputValveDrive::Set(m.drive.GetEnableParameter(), 1);
    // An edit before Activate only changes the parameter. Nothing is reserved, so switching off
    // again has nothing to wait for.
    MainOutputValveDrive::Set(m.drive.GetEnableParameter(), 0);
    EXPECT_EQ(m.State(), DelayedActivationBase::Inactive) << "not handed on before Activate";
    MainOutputValveDrive::Set(m.drive.GetEnableParameter(), 1);
    m.drive.Activate();
    EXPECT_EQ(m.State(), DelayedActivationBase::Active);
    EXPECT_EQ(m.budget.Held(), Cost(25000, 8000));
    m.Tick();
    // From here the status answers the on record, and it stays that way until the Echo further
    // down.
    m.Echo();
    EXPECT_EQ(m.record.enabled, 1);

    MainOutputValveDrive::Set(m.drive.GetEnableParameter(), 0);
    // The state changes with the edit itself, before any tick. The cost stays reserved from here
    // on, as the DSP may still be running the effect.
    EXPECT_EQ(m.State(), DelayedActivationBase::Deactivating);
    m.Tick(); // the off record goes out; the status still answers the on one
    EXPECT_EQ(m.record.enabled, 0);
    for (int i = 0; i < 5; ++i)
        m.Tick(false);
    EXPECT_EQ(m.State(), DelayedActivationBase::Deactivating) << "no status: it waits";
    EXPECT_EQ(m.budget.Held(), Cost(25000, 8000));
    // An answer for another record counts as none.
    m.Echo();
    // Only this counter is wrong and all other fields match the off record, so the mismatch alone
    // must keep the drive waiting.
    m.status.activationCounter = m.record.activationCounter + 1;
    m.Tick();
    EXPECT_EQ(m.State(), DelayedActivationBase::Deactivating);
    // A new Echo puts the correct counter back, and the Tick after it completes the disable.
    m.Echo();
    m.Tick();
    EXPECT_EQ(m.State(), DelayedActivationBase::Inactive);
    EXPECT_EQ(m.budget.Held(), Cost::Zero);

    // Off and on again before the echo: off when it comes, then on again.
    MainOutputValveDrive::Set(m.drive.GetEnableParameter(), 1);
    // With this budget the cost is granted during the edit, so the drive is Active without a tick
    // in between.
    EXPECT_EQ(m.State(), DelayedActivationBase::Active);
    m.Tick();
    m.Echo();
    MainOutputValveDrive::Set(m.drive.GetEnableParameter(), 0);
    m.Tick(); // the off record goes out; the answer is still the on record's
    MainOutputValveDrive::Set(m.drive.GetEnableParameter(), 1);
    // The disable that has begun must finish first. The new request stays in the parameter until
    // the answer to the off record arrives.
    EXPECT_EQ(m.State(), DelayedActivationBase::Deactivating) << "on again changes nothing yet";
    m.Echo(); // the DSP answers the off record
    m.Tick();
    // One Tick does both: it completes the disable, then reserves the cost again and writes an on
    // record, as the next two checks show.
    EXPECT_EQ(m.State(), DelayedActivationBase::Active) << "disabled, then enabled again";
    EXPECT_EQ(m.budget.Held(), Cost(25000, 8000));
    EXPECT_EQ(m.record.enabled, 1);
}

TEST(ValveDriveTest, ARefusedCostSwitchesEnableOff)
{
    MainOutputValveDrive m(Budget::Refuse);
    MainOutputValveDrive::Set(m.drive.GetEnableParameter(), 1);
    // The cost is asked for here and refused, which sets the parameter back to off.
    // IsDisabledForCost lets a caller tell this from a user switching it off.
    m.drive.Activate();
    EXPECT_FALSE(m.drive.IsEffectEnabled());
    EXPECT_EQ(m.State(), DelayedActivationBase::Inactive);
    EXPECT_TRUE(m.drive.IsDisabledForCost());
}

TEST(ValveDriveTest, RecallFillsMissingBandsAndIgnoresExtraOnes)
{
    struct Case
    {
        int entries;
        // The cases are an empty message, one that is too short, one that fits, and one with far
        // more entries than the four bands that exist.
        int expectStored;
    } const cases[] = {{0, 0}, {2, 2}, {4, 4}, {50, 4}};
    for (const Case& c : cases)
    {
        // Each case gets its own drive, so no band can keep values from the case before.
        MainOutputValveDrive m(Budget::AtOnce);
        TavuProtocolMessage::ValveDriveEffect message;
        for (int i = 0; i < c.entries; ++i)
        {
            auto* band = message.add_eq_bands();
            band->mutable_cutoff_hz()->set_value(2500.0f);
            band->mutable_q()->set_value(2.0f);
            band->mutable_gain_db()->set_value(-3.0f);
        }
        m.drive.Recall(message);
        EXPECT_FALSE(m.drive.IsEffectEnabled()) << "no common: Enable off";
        for (int band = 0; band < 4; ++band)
        {
            // Bands without an entry go to 1000 Hz, Q 1.0 and 0 dB. These are not the values a new
            // drive starts with (the first band has Q 0.5, the second -5.0 dB), so recall
            // overwrites missing bands instead of leaving them alone.
            const bool stored = band < c.expectStored;
            EXPECT_EQ(m.drive.GetBand(band).GetFrequency().GetInt(), stored ? 2500 : 1000) << c.entries;
            EXPECT_EQ(m.drive.GetBand(band).GetQ().GetInt(), stored ? 20 : 10) << c.entries;
            EXPECT_EQ(m.drive.GetBand(band).GetGain().GetInt(), stored ? -30 : 0) << c.entries;
        }
    }
}

TEST(ValveDriveTest, StoreAndRecallKeepEveryDesign)
{
    MainOutputValveDrive m(Budget::AtOnce);
    MainOutputValveDrive::Set(m.drive.GetEnableParameter(), 1);
    MainOutputValveDrive::Set(m.drive.GetDepth(), 2500);
    MainOutputValveDrive::Set(m.drive.GetLevelDesign(8).GetMax(), -10);
    MainOutputValveDrive::Set(m.drive.GetDryPathLevelAdjust(), -850);
    MainOutputValveDrive::Set(m.drive.GetBand(3).GetFrequency(), 123);
    TavuProtocolMessage::ValveDriveEffect message;
    m.drive.Store(message);
    EXPECT_TRUE(message.common().enable().value());
    // The depth is held in hundredths of a percent, so 2500 is stored as 25.0.
    EXPECT_FLOAT_EQ(message.valve_drive_depth_percent().value(), 25.0f);
    ASSERT_EQ(message.eq_bands_size(), 4);
    EXPECT_FLOAT_EQ(message.eq_bands(3).cutoff_hz().value(), 123.0f);
    EXPECT_FLOAT_EQ(message.wet_path_level().max().value(), -1.0f);
    EXPECT_FLOAT_EQ(message.tube_pre_gain().min().value(), -24.0f);
    // Minus infinity has its own stored value: -850 goes out as -1000 dB, not as -85.0, and the
    // recall below turns it back into -850.
    EXPECT_EQ(message.dry_path_level_adjust().value(), -1000.0f);

    MainOutputValveDrive copy(Budget::AtOnce);
    copy.drive.Recall(message);
    EXPECT_TRUE(copy.drive.IsEffectEnabled());
    EXPECT_EQ(copy.drive.GetDepth().GetInt(), 2500);
    EXPECT_EQ(copy.drive.GetLevelDesign(8).GetMax().GetInt(), -10);
    EXPECT_EQ(copy.drive.GetBand(3).GetFrequency().GetInt(), 123);
    EXPECT_EQ(copy.drive.GetDryPathLevelAdjust().GetInt(), -850);
}
TEST(ValveDriveTest, TheSettingsInAnObjectFileDecodeWithProtoc)
{
    MainOutputValveDrive m(Budget::AtOnce);
    MainOutputValveDrive::Set(m.drive.GetEnableParameter(), 1);
    MainOutputValveDrive::Set(m.drive.GetDepth(), 5001);
    MainOutputValveDrive::Set(m.drive.GetBand(2).GetGain(), -35);
    // The process id keeps test processes that run at the same time from writing the same file.
    const std::string file = ::testing::TempDir() + "/valve_drive_" + std::to_string(::getpid()) + ".obj";
    ASSERT_TRUE(m.drive.WriteToFile(file, nullptr));
    const std::string text = DecodeObjectFile(file, "TavuProtocolMessage.ValveDriveEffect",
                                              "SubRate/Fx/ValveDrive/ValveDriveEffect.proto");
    EXPECT_NE(text.find("common {\n  enable {\n    value: true\n"), std::string::npos) << text;
    // The text is matched only up to 50.01 because a float has no exact value for it and more
    // digits may be printed.
    EXPECT_NE(text.find("valve_drive_depth_percent {\n  value: 50.01"), std::string::npos) << text;
    EXPECT_NE(text.find("gain_db {\n    value: -3.5\n"), std::string::npos) << text;
    // No Tick has run in this test, so "Level" is still at its depth 0 value of -24 although the
    // depth is already 50.01 %. The wet path's -8 below has the same reason.
    EXPECT_NE(text.find("tube_pre_gain {\n  level {\n    value: -24\n"), std::string::npos) << text;
    EXPECT_NE(text.find("wet_path_level {\n  level {\n    value: -8\n"), std::string::npos) << text;
    EXPECT_NE(text.find("dry_path_level_adjust {"), std::string::npos) << text;
    EXPECT_EQ(text.find("292"), std::string::npos) << "the dry delay is not stored";
    size_t bands = 0;
    // Each search starts one character past the last hit, so every band is counted once.
    for (size_t at = text.find("eq_bands {"); at != std::string::npos; at = text.find("eq_bands {", at + 1))
        ++bands;
    EXPECT_EQ(bands, 4u);

    MainOutputValveDrive copy(Budget::AtOnce);
    ASSERT_TRUE(copy.drive.ReadFromFile(file, nullptr));
    // As 50.01 is not exact in a float, this shows that the way back gives 5001 and does not slip
    // to 5000.
    EXPECT_EQ(copy.drive.GetDepth().GetInt(), 5001);
    EXPECT_EQ(copy.drive.GetBand(2).GetGain().GetInt(), -35);
    std::remove(file.c_str());
}
} // namespace ValveDriveTestImpl
} // namespace Quorvane
