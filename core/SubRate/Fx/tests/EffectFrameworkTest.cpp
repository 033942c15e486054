/*
 * Tests the effect framework from the algorithm registry up to the stored message. The shared
 * registry singleton is filled on first use through a helper, so a test can run alone or in any
 * order. A probe effect records what the effect base passes down, and a small host plays the
 * insert: it steps the enablement state, writes the record, then hands back a made-up DSP echo.
 * Time is the global audio tick, which tests set by hand before the calls that depend on it. The
 * storage tests convert between registry indices, effect types and message field numbers, three
 * separate numberings.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include <google/protobuf/descriptor.h>

#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "SubRate/Fx/DelayedDynamicEffectEnablement.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/Fx/EffectCommon.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/EffectTypeTable.h"

namespace Quorvane
{
namespace
{
// Every access goes through here because registration has to come before any lookup. Calling it
// repeatedly is harmless: once the table is filled, RegisterAll returns false and leaves it as it
// was.
EffectAlgorithmManager& Registry()
{
    EffectAlgorithmRegistration::RegisterAll();
    return EffectAlgorithmManager::GetInstance();
}

void Set(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(static_cast<int32_t>(value)), Object::ChangeTypeInternal, false);
}

// Takes a registry index, not an effect type; use IndexOf to get from one to the other. The
// registry hands out a raw pointer that the caller owns, hence the unique_ptr. The configuration
// is empty, so these effects have no cost owner.
std::unique_ptr<EffectBase> Create(int index)
{
    return std::unique_ptr<EffectBase>(Registry().CreateEffect(index, EffectSlotConfiguration{}));
}

// Index of a type after start-up.
int IndexOf(EffectAlgorithmType type)
{
    // For example type 51 gives index 49 and type 11 gives index 9, two below the type as for all
    // types from 3 to 78.
    return Registry().GetRegistryIndex(type);
}

// An effect that shows what the base hands to the algorithm.
class ProbeEffect : public EffectBase
{
  public:
    // Borrows the registered algorithm of type 6, which sits at index 4 with cost 18000/6000 and
    // an 80-byte block; those numbers return in the tests below. The explicit EffectAlgorithmType
    // matters, since a plain int selects the overload that looks up by index. Without a costOwner,
    // disabling for cost has no effect.
    ProbeEffect(unsigned flags, int wetDryType = WetDryUnipolar, int wetDry = 50,
                ServerObject* costOwner = nullptr)
        : EffectBase(EffectSlotConfiguration{nullptr, nullptr, nullptr, costOwner}, wetDryType, wetDry,
                     flags),
          mAlgorithm(Registry().GetEffectAlgorithm(EffectAlgorithmType{6}))
    {
    }
    const EffectAlgorithmBase* GetEffectAlgorithm() const override { return mAlgorithm; }
    // The base calls this on inactive writes too, so the gains keep following Wet/Dry while the
    // algorithm itself is skipped.
    void UpdateWetDryCoeffs(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override
    {
        EffectBase::UpdateWetDryCoeffs(mLaw, data, block);
    }
    void DoProcessSubRate(const ModulationSourceData*, EffectBaseAudioRateParams* block,
                          const EffectBaseAudioRateStatus* status) override
    {
        // The count tells whether the base ran the algorithm at all, and the marker byte lands
        // just behind the two gains, where a test can clear it and see whether it comes back.
        ++mCalls;
        mStatus = status;
        block->algorithm[0] = 0x5A;
    }
    // Storing and recalling the algorithm's own part are empty successes, as the probe is used
    // only for the common part.
    bool StoreEffectMessage(google::protobuf::Message&) const override { return true; }
    bool RecallEffectMessage(const google::protobuf::Message&) override { return true; }

    const EffectAlgorithmBase* mAlgorithm;
    WetDryLaw mLaw = WetDryLaw::Linear;
    int mCalls = 0;
    // Null when the base withheld the status from the algorithm. Otherwise it points into the
    // caller's status structure, so it must not be read after that structure is gone.
    const EffectBaseAudioRateStatus* mStatus = nullptr;
};

TEST(EffectAlgorithmRegistryTest, StartUpGivesTheIndicesOfTheTypeOrder)
{
    EffectAlgorithmManager& registry = Registry();
    // One bypass, 76 types from 3 to 78, eight types from 80 to 87, and type 79 make 1 + 76 + 8 +
    // 1 = 86.
    ASSERT_EQ(registry.GetNumEffectAlgorithms(), 86);
    EXPECT_EQ(registry.GetEffectAlgorithmType(0), 0u);
    for (EffectAlgorithmType type = 3; type <= 78; ++type)
        EXPECT_EQ(registry.GetRegistryIndex(type), static_cast<int>(type) - 2) << type;
    // Type 79 is missing from the run, so the offset grows by one from here: type 78 has index 76
    // and type 80 has index 77.
    for (EffectAlgorithmType type = 80; type <= 87; ++type)
        EXPECT_EQ(registry.GetRegistryIndex(type), static_cast<int>(type) - 3) << type;
    // Type 79 is placed behind all the others and marked internal, so the indices before it have
    // no gap.
    EXPECT_EQ(registry.GetRegistryIndex(79), 85);
    EXPECT_TRUE(registry.IsInternalOnly(85));
    EXPECT_FALSE(registry.IsInternalOnly(84));

    // A plain int picks the lookup by index, so this is index 4, the algorithm of type 6.
    const EffectAlgorithmBase* autoPanDelay = registry.GetEffectAlgorithm(4);
    EXPECT_STREQ(autoPanDelay->GetEffectAlgorithmName(), "Auto-Pan Delay");
    EXPECT_EQ(autoPanDelay->GetEffectAlgorithmCost(), Cost(18000, 6000));
    EXPECT_EQ(autoPanDelay->GetEffectAlgorithmSpecificAudioRateParamsSize(), 80u);
    EXPECT_EQ(autoPanDelay->GetRegistryIndex(), 4);
    EXPECT_STREQ(registry.GetEffectAlgorithm(85)->GetEffectAlgorithmName(), "Valve Drive");
    EXPECT_STREQ(registry.GetEffectAlgorithm(0)->GetEffectAlgorithmName(), "Off");

    // Unregistered types give the bypass; indices beyond the list throw.
    EXPECT_EQ(registry.GetEffectAlgorithm(EffectAlgorithmType{1}), registry.GetEffectAlgorithm(0));
    // Lookup by type falls back to the bypass, while lookup by index below throws, so the two
    // overloads treat an unknown number differently.
    EXPECT_EQ(registry.GetEffectAlgorithm(EffectAlgorithmType{200}), registry.GetEffectAlgorithm(0));
    EXPECT_THROW(registry.GetEffectAlgorithm(86), std::out_of_range);
    EXPECT_THROW(registry.GetEffectAlgorithmType(-1), std::out_of_range);
    EXPECT_THROW(registry.CreateEffect(86, EffectSlotConfiguration{}), std::out_of_range);
}

// The table is total: each row's type has its class, and each type is listed once.
TEST(EffectAlgorithmRegistryTest, EveryRegisteredTypeHasItsEffectClass)
{
    // insert().second is false for a value already in the set, which is how the loops below find a
    // type listed twice.
    std::set<EffectAlgorithmType> types;
    for (int i = 0; i < EffectAlgorithmRegistration::kNumRows; ++i)
    {
        const EffectAlgorithmRow& row = EffectAlgorithmRegistration::kRows[i];
        EXPECT_NE(EffectAlgorithmRegistration::FindFactory(row.type), nullptr) << "type " << row.type;
        EXPECT_TRUE(types.insert(row.type).second) << "type " << row.type << " listed twice";
    }
    // The reverse direction: a class without a row would never be reached through the registry, so
    // it is reported as well.
    std::set<EffectAlgorithmType> classes;
    for (int i = 0; i < EffectAlgorithmRegistration::kNumClasses; ++i)
    {
        const EffectAlgorithmType type = EffectAlgorithmRegistration::kClasses[i].type;
        EXPECT_TRUE(classes.insert(type).second) << "class of type " << type << " listed twice";
        EXPECT_EQ(types.count(type), 1u) << "class of type " << type << " has no row";
    }
    EffectAlgorithmManager& registry = Registry();
    // Starts at 1, so the bypass at index 0 is not held to this check. The cast succeeds only for
    // an algorithm built on the placeholder class, so a null result means a real effect stands
    // behind the index.
    for (int index = 1; index < registry.GetNumEffectAlgorithms(); ++index)
        EXPECT_EQ(dynamic_cast<const EffectAlgorithm<PlaceholderEffect>*>(registry.GetEffectAlgorithm(index)),
                  nullptr)
            << "index " << index << " is a placeholder";
}

TEST(EffectAlgorithmRegistryTest, ASecondRegistrationIsRefusedAndChangesNothing)
{
    EffectAlgorithmManager& registry = Registry();
    EXPECT_FALSE(EffectAlgorithmRegistration::RegisterAll());
    // Both algorithms here are locals that end with the test, so the registry must not keep a
    // pointer to either when it refuses them.
    EffectAlgorithm<PlaceholderEffect> again(EffectAlgorithmRegistration::kRows[3]);
    EXPECT_FALSE(registry.RegisterNewEffectAlgorithm(&again, false));
    EffectAlgorithm<PlaceholderEffect> bypass(EffectAlgorithmRegistration::kBypassRow);
    EXPECT_FALSE(registry.RegisterNewEffectAlgorithm(&bypass, false));
    EXPECT_EQ(registry.GetNumEffectAlgorithms(), 86);
    EXPECT_EQ(registry.GetRegistryIndex(6), 4);
}

// Fills the table to its end; run in a child process so the registry of
// the other tests stays as start-up leaves it.
bool FillTheTableToItsEnd()
{
    // Start-up leaves 86 entries, so `a` takes index 86 and `b` index 87, which fills the table
    // with 88. Both come from new and are not deleted, because the registry goes on pointing at
    // them until the child process ends.
    EffectAlgorithmManager& registry = Registry();
    EffectAlgorithmRow row{200, {1, 1}, 8, EffectBase::WetDryLaw::Linear, true};
    auto* a = new EffectAlgorithm<PlaceholderEffect>(row);
    row.type = 201;
    auto* b = new EffectAlgorithm<PlaceholderEffect>(row);
    row.type = 202;
    EffectAlgorithm<PlaceholderEffect> c(row);
    row.type = 203;
    row.blockSize = 300;
    EffectAlgorithm<PlaceholderEffect> tooBig(row);
    // The order of the conditions carries the test. The oversized block is tried first, while
    // there is still room, so its refusal comes from the size; `c` is tried last, when its refusal
    // can only come from the full table.
    return !registry.RegisterNewEffectAlgorithm(&tooBig, true) &&
           registry.RegisterNewEffectAlgorithm(a, true) && registry.RegisterNewEffectAlgorithm(b, true) &&
           b->GetRegistryIndex() == 87 && !registry.RegisterNewEffectAlgorithm(&c, true) &&
           registry.GetNumEffectAlgorithms() == 88;
}

TEST(EffectAlgorithmRegistryTest, TheDspTableEndsAtIndex87)
{
    // The threadsafe style starts the test binary afresh for the child instead of just forking, so
    // the child fills a registry of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The helper runs only in the child, and its result travels back as the exit code. _Exit
    // leaves without running static destructors, so the altered registry is not torn down.
    EXPECT_EXIT(std::_Exit(FillTheTableToItsEnd() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(EffectTypeDescriptorTest, RangeTextsAndValidity)
{
    Registry();
    const ParameterDescriptorEffectType& d = ParameterDescriptorEffectType::Instance;
    EXPECT_STREQ(d.GetName(), "Effect Type");
    EXPECT_EQ(d.GetMinValue(), 0);
    // The largest value is the last registry index, one less than the 86 entries, and so includes
    // the internal algorithm.
    EXPECT_EQ(d.GetMaxValue(), 85);
    EXPECT_EQ(d.GetParameterType(), 3);
    EXPECT_EQ(d.GetMaxTextLength(), 0);
    EXPECT_TRUE(d.IsAsynchronous());
    EXPECT_EQ(d.ConvertValueToText(ParameterValue(0)), "Off");
    EXPECT_EQ(d.ConvertValueToText(ParameterValue(85)), "Valve Drive");
    EXPECT_EQ(d.ConvertValueToText(ParameterValue(4)), "Auto-Pan Delay");
    // A float is not taken as an index and reads as the text of index 0, whereas an integer
    // outside the range gives an empty text.
    EXPECT_EQ(d.ConvertValueToText(ParameterValue(2.5f)), "Off");
    EXPECT_EQ(d.ConvertValueToText(ParameterValue(86)), "");
    EXPECT_EQ(d.ConvertValueToText(ParameterValue(-1)), "");
    EXPECT_TRUE(d.IsValidValue(ParameterValue(84)));
    // Index 85 lies within the maximum and has a text, yet it is not a valid value, because that
    // algorithm is internal only. Range and validity are therefore separate questions.
    EXPECT_FALSE(d.IsValidValue(ParameterValue(85)));
    EXPECT_FALSE(d.IsValidValue(ParameterValue(86)));
    EXPECT_FALSE(d.IsValidValue(ParameterValue(-1)));
}

TEST(EffectBaseTest, FeatureFlagsDecideTheChildren)
{
    // The flags are a bit set: 7 gives three children, 2 alone gives just Wet/Dry. The order of
    // the children matters to the storage tests, which reach Wet/Dry as child 2.
    ProbeEffect all(7);
    ASSERT_EQ(all.GetNumChildObjects(), 3);
    EXPECT_STREQ(all.GetMutableChildObject(0)->GetName(), "I/O Meters");
    EXPECT_STREQ(all.GetMutableChildObject(1)->GetName(), "Enable");
    EXPECT_STREQ(all.GetMutableChildObject(2)->GetName(), "Wet/Dry");
    EXPECT_TRUE(all.IsEffectEnabled());

    ProbeEffect none(0);
    EXPECT_EQ(none.GetNumChildObjects(), 0);
    // An effect without an Enable parameter counts as disabled, not as permanently on.
    EXPECT_FALSE(none.IsEffectEnabled());
    EXPECT_FALSE(none.HasEnableParameter());

    ProbeEffect wetDryOnly(2, EffectBase::WetDryBipolar, -20);
    ASSERT_EQ(wetDryOnly.GetNumChildObjects(), 1);
    EXPECT_EQ(wetDryOnly.GetWetDryParameter().GetInt(), -20);
    EXPECT_EQ(wetDryOnly.GetWetDryParameter().GetParameterDescriptor()->GetMinValue(), -100);
}

TEST(EffectBaseTest, EachWriteFillsTheHeaderAndCountsOnlyByteChanges)
{
    // The write copies the current tick into the record's time stamp, so it is set to a
    // recognisable number first.
    AudioTick::sCurrent = 1234;
    ProbeEffect effect(7);
    EffectSlotAudioRateParams record{};
    // A non-zero value here shows that the write leaves the rack position alone; it is not the
    // effect's field to fill.
    record.rackPosition = 255;

    effect.ProcessSubRate(nullptr, &record, nullptr, true);
    EXPECT_EQ(record.algorithmIndex, 4);
    EXPECT_EQ(record.blockSize, 80);
    EXPECT_EQ(record.timeStamp, 1234);
    EXPECT_EQ(record.configured, 1);
    EXPECT_EQ(record.rackPosition, 255);
    EXPECT_EQ(record.enabled, 1);
    // The record began zeroed, so the enabled byte went from 0 to 1, and that is the first counted
    // change.
    EXPECT_EQ(record.enableChangeCounter, 1u);
    EXPECT_EQ(effect.mCalls, 1);
    EXPECT_EQ(effect.mStatus, nullptr);

    // Off and on again between two writes: the byte never changed.
    Set(effect.GetEnableParameter(), 0);
    // The counter compares the byte with what the record already holds, not the parameter's
    // history. The DSP's echo of this counter is later matched against it, so it has to move only
    // when the record does.
    Set(effect.GetEnableParameter(), 1);
    effect.ProcessSubRate(nullptr, &record, nullptr, true);
    EXPECT_EQ(record.enableChangeCounter, 1u);

    // Not active: the byte drops, the gains follow Wet/Dry, the algorithm
    // fields stay as they were.
    record.block[8] = 0;
    Set(effect.GetWetDryParameter(), 0);
    // The last argument is false while the Enable parameter is still 1: the byte needs both, so it
    // falls to 0 and the counter goes from 1 to 2.
    effect.ProcessSubRate(nullptr, &record, nullptr, false);
    EXPECT_EQ(record.enabled, 0);
    EXPECT_EQ(record.enableChangeCounter, 2u);
    EXPECT_EQ(record.block[8], 0);
    EXPECT_EQ(effect.mCalls, 2);
    const auto* block = reinterpret_cast<const EffectBaseAudioRateParams*>(record.block);
    EXPECT_EQ(block->wetGain, 0);
    EXPECT_EQ(block->dryGain, 0x7FFFFFFF);
}

// The status belongs to this effect only if three things agree: the activation counter, the valid
// flag and the algorithm index. Otherwise it may describe an earlier occupant of the slot, and the
// algorithm gets null instead.
TEST(EffectBaseTest, AStatusCountsOnlyWithEchoValidByteAndIndex)
{
    ProbeEffect effect(7);
    EffectSlotAudioRateParams record{};
    record.activationCounter = 5;
    EffectSlotAudioRateStatus status{};
    const struct
    {
        uint32_t echo;
        uint8_t valid;
        uint16_t index;
        bool used;
    } cases[] = {{5, 1, 4, true}, {4, 1, 4, false}, {5, 0, 4, false}, {5, 1, 3, false}};
    for (const auto& c : cases)
    {
        status.activationCounter = c.echo;
        status.valid = c.valid;
        status.algorithmIndex = c.index;
        // Cleared so that the pointer kept from the previous row cannot pass for this row's
        // result.
        effect.mStatus = nullptr;
        effect.ProcessSubRate(nullptr, &record, &status, true);
        EXPECT_EQ(effect.mStatus != nullptr, c.used) << c.echo << " " << int(c.valid) << " " << c.index;
        if (c.used)
        {
            // The algorithm receives a pointer into the caller's status, at its algorithm-specific
            // part, not at the start of the structure.
            EXPECT_EQ(static_cast<const void*>(effect.mStatus),
                      static_cast<const void*>(status.algorithmStatus));
        }
    }
}

TEST(EffectBaseTest, WetDryLaws)
{
    EffectBaseAudioRateParams block{};
    ProbeEffect bipolar(7, EffectBase::WetDryBipolar, -100);
    bipolar.UpdateWetDryCoeffsLinear(nullptr, &block);
    // Gains are signed 32-bit fractions of 2^31. At -100 the wet gain is 0x80000000, exactly -1.0,
    // which inverts the wet signal; the largest positive gain is 0x7FFFFFFF, just below 1.0.
    EXPECT_EQ(static_cast<uint32_t>(block.wetGain), 0x80000000u);
    EXPECT_EQ(block.dryGain, 0);
    Set(bipolar.GetWetDryParameter(), 0);
    bipolar.UpdateWetDryCoeffsLinear(nullptr, &block);
    EXPECT_EQ(block.wetGain, 0);
    EXPECT_EQ(block.dryGain, 0x7FFFFFFF);

    ProbeEffect unipolar(7, EffectBase::WetDryUnipolar, 50);
    unipolar.UpdateWetDryCoeffsConstantPower(nullptr, &block);
    // 0x60000000 divided by 2^31 is 0.75 for both gains at 50 percent. That is not the 0.707 of a
    // sine and cosine pair, so do not replace the law by one without changing the DSP's expected
    // numbers.
    EXPECT_EQ(block.wetGain, 0x60000000);
    EXPECT_EQ(block.dryGain, 0x60000000);

    EffectBase::UpdateWetDryCoeffsWetOnly(&block);
    EXPECT_EQ(block.wetGain, 0x7FFFFFFF);
    EXPECT_EQ(block.dryGain, 0);
    EffectBase::UpdateWetDryCoeffsBypass(&block);
    EXPECT_EQ(block.wetGain, 0);
    EXPECT_EQ(block.dryGain, 0x7FFFFFFF);
}

TEST(EffectBaseTest, CommonPartAndCostDisabling)
{
    // Declared before the effect that keeps a pointer to it, so it is destroyed after the effect.
    ServerObject owner("Insert FX 1");
    ProbeEffect effect(7, EffectBase::WetDryBipolar, 40, &owner);
    TavuProtocolMessage::EffectCommon common;
    effect.StoreCommon(common);
    EXPECT_TRUE(common.enable().value());
    EXPECT_FLOAT_EQ(common.wet_dry_signed_percent().value(), 40.0f);

    // Fields missing from a message read as zero, so an empty common part switches the effect off
    // and sets Wet/Dry to 0 instead of leaving the earlier values in place.
    effect.RecallCommon(TavuProtocolMessage::EffectCommon());
    EXPECT_FALSE(effect.IsEffectEnabled());
    EXPECT_EQ(effect.GetWetDryParameter().GetInt(), 0);

    Set(effect.GetEnableParameter(), 1);
    // Disabling for cost turns the effect off and also sets a separate mark, which is what tells
    // this state from a user's switching it off.
    effect.DisableEffectForCost(true);
    EXPECT_FALSE(effect.IsEffectEnabled());
    EXPECT_TRUE(effect.IsDisabledForCost());
    effect.DisableEffectForCost(false);
    EXPECT_FALSE(effect.IsDisabledForCost());

    // Hosted by a track: nothing happens.
    ProbeEffect onTrack(7);
    onTrack.DisableEffectForCost(true);
    EXPECT_TRUE(onTrack.IsEffectEnabled());
    EXPECT_FALSE(onTrack.IsDisabledForCost());
}

// The generic sweep: every registered algorithm, every parameter at its
// limits and default, records with and without a status.
TEST(EffectSweepTest, EveryAlgorithmWritesOnlyItsBlockAndStoresWhatItRecalls)
{
    EffectAlgorithmManager& registry = Registry();
    for (int index = 0; index < registry.GetNumEffectAlgorithms(); ++index)
    {
        const EffectAlgorithmBase* algorithm = registry.GetEffectAlgorithm(index);
        const unsigned size = algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize();
        ASSERT_LE(size, EffectAlgorithmBase::kMaxBlockSize) << index;
        // Every block begins with the wet and dry gains, two 32-bit words, so 8 bytes is the
        // smallest possible size, even for the bypass.
        ASSERT_GE(size, 8u) << index;
        std::unique_ptr<EffectBase> effect = Create(index);
        ASSERT_EQ(effect->GetEffectAlgorithm(), algorithm);

        std::vector<ParameterBase*> parameters;
        // Only direct children are collected; parameters nested below another object are not
        // varied by this sweep.
        for (int i = 0; i < effect->GetNumChildObjects(); ++i)
            if (auto* p = dynamic_cast<ParameterBase*>(effect->GetMutableChildObject(i)))
                parameters.push_back(p);

        EffectSlotAudioRateParams record;
        // The fill makes a stray write visible: bytes behind the block and the padding must still
        // hold 0xC3 after a tick, while the header fields must have lost it.
        std::memset(&record, 0xC3, sizeof record);
        record.activationCounter = 1;
        EffectSlotAudioRateStatus status{};
        // The echo, valid flag and index all match the record, so the second write in the loop
        // really hands its status to the algorithm.
        status.activationCounter = 1;
        status.valid = 1;
        status.algorithmIndex = static_cast<uint16_t>(index);
        // Captures by reference, so each call examines the record as the latest write left it.
        auto check = [&](const char* what)
        {
            EXPECT_EQ(record.algorithmIndex, index) << index << what;
            EXPECT_EQ(record.blockSize, size) << index << what;
            EXPECT_EQ(record.configured, 1) << index << what;
            EXPECT_LE(record.enabled, 1) << index << what;
            for (unsigned b = size; b < sizeof record.block; ++b)
                ASSERT_EQ(record.block[b], 0xC3) << index << what << " byte " << b;
            EXPECT_EQ(record.padding28[0], 0xC3) << index << what;
        };
        for (ParameterBase* p : parameters)
        {
            const ParameterDescriptor* d = p->GetParameterDescriptor();
            const ParameterValue initial = p->GetValue();
            // The initial value comes last and puts the parameter back, so the next one is varied
            // with the others at their starting values.
            for (const ParameterValue& v :
                 {d->GetMinValueAsParameterValue(), d->GetMaxValueAsParameterValue(), initial})
            {
                p->SetValue(v, Object::ChangeTypeInternal, false);
                effect->ProcessSubRate(nullptr, &record, nullptr, true);
                check(" without status");
                effect->ProcessSubRate(nullptr, &record, &status, true);
                check(" with status");
            }
        }
        effect->ProcessSubRate(nullptr, &record, nullptr, false);
        check(" inactive");

        // Store, then recall into a fresh instance: the same values.
        TavuProtocolMessage::Effect message;
        EffectStorageUtil::StoreEffect(*effect, message);
        std::unique_ptr<EffectBase> other = Create(index);
        // The fresh instance is first moved to its minimum values. Otherwise a parameter that
        // recall forgot would still hold its default, equal to the stored one, and the loss would
        // go unnoticed.
        for (int i = 0; i < other->GetNumChildObjects(); ++i)
            if (auto* p = dynamic_cast<ParameterBase*>(other->GetMutableChildObject(i)))
                p->SetValue(p->GetParameterDescriptor()->GetMinValueAsParameterValue(),
                            Object::ChangeTypeInternal, false);
        EffectStorageUtil::RecallEffect(*other, message);
        const EffectAlgorithmType type = algorithm->GetEffectAlgorithmType();
        // The bypass and type 79 store no case, so there is nothing to compare; their store and
        // recall have still been run above.
        if (type == 0 || type == 79)
            continue;
        ASSERT_EQ(other->GetNumChildObjects(), effect->GetNumChildObjects());
        for (int i = 0; i < other->GetNumChildObjects(); ++i)
        {
            // Shown values (read-only) are not stored: a tick sets them.
            if (auto* p = dynamic_cast<ParameterBase*>(other->GetMutableChildObject(i));
                p && p->IsValueEditable())
                EXPECT_EQ(p->GetValue(), effect->GetMutableChildObject(i)->GetValue())
                    << index << " " << p->GetName();
        }
    }
}

// --- enablement -------------------------------------------------------------

struct Host
{
    // Without a configured budget and without stealing every reservation is
    // granted and must wait.
    explicit Host(SystemCost* cost) : enablement(this, cost) { cost->SetFixedCostStealingEnabled(false); }
    // The enablement template calls its host by these names: this getter, the two completion calls
    // and the failure call. The counters below record how often each arrives.
    EffectBase* GetEffect() { return &effect; }
    void CompleteEnabling()
    {
        ++enabled;
        effect.DisableEffectForCost(false);
    }
    void CompleteDisabling() { ++disabled; }
    void HandleCostIncreaseFailure() { ++failures; }

    // The slot's write of one tick, as the insert does it.
    void Tick(const EffectSlotAudioRateStatus* status)
    {
        // The state is stepped before the write, so an enabling that completes in this tick
        // already shows in the record of the same tick.
        enablement.ProcessEnablementState(&record, status);
        effect.ProcessSubRate(nullptr, &record, status, enablement.IsEnabled());
        maxByteSeen = std::max<int>(maxByteSeen, record.enabled);
    }
    // The DSP's echo of the record it has processed.
    EffectSlotAudioRateStatus Echo() const
    {
        // A copy of the record's counters at this moment. Tests take it early and pass it later to
        // play a DSP that lags behind the record.
        EffectSlotAudioRateStatus s{};
        s.activationCounter = record.activationCounter;
        s.algorithmIndex = record.algorithmIndex;
        s.valid = 1;
        s.enableChangeCounter = record.enableChangeCounter;
        return s;
    }

    ProbeEffect effect{7};
    EffectSlotAudioRateParams record{};
    // Members are built in declaration order, so the effect and the record exist before the
    // enablement receives the host's pointer, and they outlive it.
    DelayedDynamicEffectEnablement<Host> enablement;
    int enabled = 0;
    int disabled = 0;
    int failures = 0;
    // The highest enabled byte over all ticks, since a brief 1 would be overwritten by the
    // following write and missed at the end.
    int maxByteSeen = 0;
};

TEST(DelayedDynamicEffectEnablementTest, AMustWaitReservationCompletesTwoTicksOn)
{
    // The second start makes the tick counter wrap during the wait: 0x7FFFFFFF plus 2 is
    // -2147483647 as a signed number. Comparing ticks by plain size would get this wrong.
    for (int32_t start : {100, 0x7FFFFFFF})
    {
        SystemCost cost;
        Host host(&cost);
        AudioTick::sCurrent = start;
        host.enablement.StartEnablingIfEffectWantsToBeEnabled();
        EXPECT_EQ(host.enablement.GetActivationState(), DelayedActivationBase::Activating);
        EXPECT_EQ(cost.GetReservedFixedCost(), Cost(18000, 6000));
        host.Tick(nullptr);
        EXPECT_EQ(host.record.enabled, 0);
        // Added as unsigned, because overflow of a signed integer is undefined in C++.
        AudioTick::sCurrent = static_cast<int32_t>(static_cast<uint32_t>(start) + 1);
        host.Tick(nullptr);
        EXPECT_EQ(host.enabled, 0) << start;
        AudioTick::sCurrent = static_cast<int32_t>(static_cast<uint32_t>(start) + 2);
        host.Tick(nullptr);
        EXPECT_EQ(host.enabled, 1) << start;
        EXPECT_EQ(host.record.enabled, 1);
        // On completion the cost moves from reserved to allocated; it must not be counted in both.
        EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(18000, 6000));
        EXPECT_EQ(cost.GetReservedFixedCost(), Cost::Zero);
    }
}

TEST(DelayedDynamicEffectEnablementTest, ADisableCompletesOnlyAfterTheEchoOfAnOffRecord)
{
    SystemCost cost;
    Host host(&cost);
    AudioTick::sCurrent = 10;
    host.enablement.StartEnabling();
    AudioTick::sCurrent = 12;
    host.Tick(nullptr);
    ASSERT_TRUE(host.enablement.IsEnabled());
    // Taken while the byte is still 1, so it stands for a DSP that has not yet seen the
    // switch-off.
    const EffectSlotAudioRateStatus onEcho = host.Echo();

    Set(host.effect.GetEnableParameter(), 0);
    host.enablement.HandleEnableParameterChange();
    EXPECT_EQ(host.enablement.GetActivationState(), DelayedActivationBase::Deactivating);
    // The state step runs before this tick's write, so the echo's counter still equals the
    // record's, 1 and 1. It must not complete the disable all the same, since the record it
    // answers was an on record.
    host.Tick(&onEcho); // the DSP still shows the on record
    EXPECT_EQ(host.record.enabled, 0);
    EXPECT_EQ(host.disabled, 0);
    // The cost stays allocated while the DSP may still be computing the effect; giving it up
    // earlier would let another effect take it too soon.
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(18000, 6000));
    EffectSlotAudioRateStatus stale = host.Echo();
    stale.activationCounter += 1; // an answer for another activation
    host.Tick(&stale);
    EXPECT_EQ(host.disabled, 0);
    const EffectSlotAudioRateStatus offEcho = host.Echo();
    host.Tick(&offEcho);
    EXPECT_EQ(host.disabled, 1);
    EXPECT_EQ(host.enablement.GetActivationState(), DelayedActivationBase::Inactive);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost::Zero);
}

TEST(DelayedDynamicEffectEnablementTest, OffAndOnInOneTickReEnablesAfterTheEcho)
{
    SystemCost cost;
    Host host(&cost);
    AudioTick::sCurrent = 50;
    host.enablement.StartEnabling();
    AudioTick::sCurrent = 52;
    host.Tick(nullptr);
    ASSERT_TRUE(host.enablement.IsEnabled());

    Set(host.effect.GetEnableParameter(), 0);
    host.enablement.HandleEnableParameterChange();
    Set(host.effect.GetEnableParameter(), 1);
    host.enablement.HandleEnableParameterChange();
    // The parameter is on again, yet the byte must drop first: a disable that has begun runs to
    // its end, and only then does enabling start over.
    host.Tick(nullptr);
    EXPECT_EQ(host.record.enabled, 0);
    const EffectSlotAudioRateStatus echo = host.Echo();
    AudioTick::sCurrent = 53;
    host.Tick(&echo);
    EXPECT_EQ(host.disabled, 1);
    EXPECT_EQ(host.enablement.GetActivationState(), DelayedActivationBase::Activating);
    // The echo arrives at tick 53 and the new wait begins there, so the target is 53 + 2 = 55. The
    // old cost is released and the same amount reserved anew.
    EXPECT_EQ(host.enablement.GetTargetTick(), 55);
    EXPECT_EQ(cost.GetReservedFixedCost(), Cost(18000, 6000));
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost::Zero);
    AudioTick::sCurrent = 55;
    host.Tick(nullptr);
    EXPECT_EQ(host.enabled, 2);
    EXPECT_EQ(host.record.enabled, 1);
}

TEST(DelayedDynamicEffectEnablementTest, OffWhileEnablingNeverShowsTheByte)
{
    SystemCost cost;
    Host host(&cost);
    AudioTick::sCurrent = -5;
    host.enablement.StartEnabling();
    Set(host.effect.GetEnableParameter(), 0);
    host.enablement.HandleEnableParameterChange();
    // The running wait is not cut short; the wish to disable is only noted, and the reservation
    // first completes.
    EXPECT_TRUE(host.enablement.IsDisableRequested());
    for (int t = -5; t <= 0; ++t)
    {
        AudioTick::sCurrent = t;
        // No status is passed in any of these ticks, yet the disable completes: the byte never
        // became 1, so there is no on record for the DSP to leave. Enabling and disabling each
        // count once, and no cost remains.
        host.Tick(nullptr);
    }
    EXPECT_EQ(host.enabled, 1);
    EXPECT_EQ(host.disabled, 1);
    EXPECT_EQ(host.maxByteSeen, 0);
    EXPECT_EQ(host.enablement.GetActivationState(), DelayedActivationBase::Inactive);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost::Zero);
    EXPECT_EQ(cost.GetReservedFixedCost(), Cost::Zero);
}

TEST(DelayedDynamicEffectEnablementTest, ARefusedCostGoesToTheHost)
{
    SystemCost cost;
    Host host(&cost);
    // Must follow the host's construction, because the host's constructor turns stealing off. The
    // refusal then arrives inside StartEnabling itself, without a tick.
    cost.SetFixedCostStealingEnabled(true); // threshold 0: nothing fits
    host.enablement.StartEnabling();
    EXPECT_EQ(host.failures, 1);
    EXPECT_EQ(host.enablement.GetActivationState(), DelayedActivationBase::Inactive);
}

struct Immediate : DelayedActivationBase
{
    // Just counts, because the base sets the state to Active itself; Deactivate, by contrast, sets
    // Inactive in the override.
    void CompleteActivation() override { ++completed; }
    void Deactivate() override
    {
        ++deactivated;
        SetActivationState(Inactive);
    }
    using DelayedActivationBase::SetActivationState;
    using DelayedActivationBase::StartWaiting;
    int completed = 0;
    int deactivated = 0;
};

// Each state's tick: what it reports, and the waiting ones' step once the DSP
// has reached their tick.
TEST(DelayedActivationBaseTest, EachStateReportsTheHoldAndTheWaitingOnesStepAtTheirTick)
{
    using State = DelayedActivationBase::State;
    // `held` is what ProcessActivationState returns: whether the thing still counts as on.
    // Activating counts only once its tick is reached, Deactivating until its tick is reached.
    const struct
    {
        State state;
        bool reached;
        bool held;
        State after;
        int completed;
        int deactivated;
    } cases[] = {
        {State::Inactive, true, false, State::Inactive, 0, 0},
        {State::Active, true, true, State::Active, 0, 0},
        {State::Activating, false, false, State::Activating, 0, 0},
        {State::Activating, true, true, State::Active, 1, 0},
        {State::Deactivating, false, true, State::Deactivating, 0, 0},
        {State::Deactivating, true, false, State::Inactive, 0, 1},
    };
    for (const auto& c : cases)
    {
        AudioTick::sCurrent = 100;
        Immediate a;
        if (c.state == State::Activating || c.state == State::Deactivating)
            a.StartWaiting(c.state, 3);
        else
            a.SetActivationState(c.state);
        // The wait of 3 starts at tick 100, so 103 is its target and 102 is the last tick before
        // it.
        AudioTick::sCurrent = c.reached ? 103 : 102;
        EXPECT_EQ(a.ProcessActivationState(), c.held) << c.state << " " << c.reached;
        EXPECT_EQ(a.GetActivationState(), c.after) << c.state << " " << c.reached;
        EXPECT_EQ(a.completed, c.completed) << c.state << " " << c.reached;
        EXPECT_EQ(a.deactivated, c.deactivated) << c.state << " " << c.reached;
    }
}

TEST(DelayedActivationBaseTest, WithoutWaitingActivationCompletesInTheCall)
{
    Immediate a;
    // False means there is nothing to wait for, so the activation completes here and no tick is
    // needed.
    a.HandleActivationCompletion(false);
    EXPECT_EQ(a.completed, 1);
    EXPECT_EQ(a.GetActivationState(), DelayedActivationBase::Active);
    EXPECT_TRUE(a.ProcessActivationState());
}

// --- storage ----------------------------------------------------------------

TEST(EffectStorageTest, TypeConverterMapsIndexAndCase)
{
    Registry();
    const ParameterDescriptor& d = ParameterDescriptorEffectType::Instance;
    // A registry index is stored as the field number of its message in the Effect oneof: index 4
    // becomes 64 and comes back as 4. Indices can shift when types are added, field numbers
    // cannot.
    EXPECT_EQ(d.ConvertValueToStorage(ParameterValue(4)).GetInt32(), 64);
    EXPECT_EQ(d.ConvertValueFromStorage(ParameterValue(64)).GetInt32(), 4);
    EXPECT_EQ(d.ConvertValueToStorage(ParameterValue(0)).GetInt32(), 10);
    // The internal algorithm is stored like the bypass, so the way back gives Off, not index 85.
    EXPECT_EQ(d.ConvertValueToStorage(ParameterValue(85)).GetInt32(), 10);
    // Numbers without a selectable effect fall back to Off. That includes 24 and 25, which do have
    // names in the name table.
    for (int stored : {0, 10, 24, 25, 85, 98, -3})
        EXPECT_EQ(d.ConvertValueFromStorage(ParameterValue(stored)).GetInt32(), 0) << stored;
    EXPECT_EQ(d.ConvertValueFromStorage(ParameterValue(1.5f)).GetInt32(), 0);
    // Field numbers do not follow the order of the types: 75 leads to type 51 at index 49, while
    // 76 leads to type 11 at index 9.
    EXPECT_EQ(d.ConvertValueFromStorage(ParameterValue(75)).GetInt32(), IndexOf(51));
    EXPECT_EQ(d.ConvertValueFromStorage(ParameterValue(76)).GetInt32(), IndexOf(11));
}

TEST(EffectStorageTest, OffAndTheValveDriveStoreNoCase)
{
    for (int index : {0, 85})
    {
        std::unique_ptr<EffectBase> effect = Create(index);
        TavuProtocolMessage::Effect message;
        EffectStorageUtil::StoreEffect(*effect, message);
        EXPECT_EQ(message.effect_type_case(), TavuProtocolMessage::Effect::EFFECT_TYPE_NOT_SET) << index;
    }
}

TEST(EffectStorageTest, ACaseStoresAndAMismatchRecallsTheDefaults)
{
    std::unique_ptr<EffectBase> orange = Create(IndexOf(51));
    // Child 2 is Wet/Dry, behind the meters and Enable.
    Set(*dynamic_cast<ParameterBase*>(orange->GetMutableChildObject(2)), 30);
    TavuProtocolMessage::Effect message;
    // A different case is set beforehand to show that storing replaces it; a oneof holds one
    // member at a time.
    message.mutable_bypass_effect();
    EffectStorageUtil::StoreEffect(*orange, message);
    EXPECT_EQ(static_cast<int>(message.effect_type_case()), 75);
    const TavuProtocolMessage::EffectCommon* common = EffectStorageUtil::FindEffectCommon(message);
    ASSERT_NE(common, nullptr);
    EXPECT_FLOAT_EQ(common->wet_dry_signed_percent().value(), 30.0f);

    std::unique_ptr<EffectBase> black = Create(IndexOf(11));
    // A case that does not fit is treated like an empty message: Enable goes off and Wet/Dry to 0,
    // and the values of the other effect are not taken over.
    EffectStorageUtil::RecallEffect(*black, message); // case 75, black stores under 76
    EXPECT_FALSE(black->IsEffectEnabled());
    EXPECT_EQ(black->GetMutableChildObject(2)->GetValue().GetInt32(), 0);

    TavuProtocolMessage::Effect none;
    EXPECT_EQ(EffectStorageUtil::FindEffectCommon(none), nullptr);
    none.mutable_bypass_effect();
    EXPECT_EQ(EffectStorageUtil::FindEffectCommon(none), nullptr);
    // Choosing this member clears the bypass. The type has a common field, but it was not set, and
    // the lookup reports null instead of an empty default.
    none.mutable_auto_pan_delay_effect();
    EXPECT_EQ(EffectStorageUtil::FindEffectCommon(none), nullptr); // no common set
}

// Every effect's message names its common settings by the one field of the
// common type; a message without one (the bypass, the settings themselves)
// has none.
TEST(EffectStorageTest, TheCommonSettingsFieldOfEveryEffectMessage)
{
    const google::protobuf::Descriptor* effect = TavuProtocolMessage::Effect::descriptor();
    for (int i = 0; i < effect->field_count(); ++i)
    {
        const google::protobuf::FieldDescriptor* type = effect->field(i);
        // Keeps just the effect alternatives; plain fields such as the name lie outside the oneof.
        if (type->type() != google::protobuf::FieldDescriptor::TYPE_MESSAGE ||
            type->containing_oneof() == nullptr)
            continue;
        const google::protobuf::Descriptor* message = type->message_type();
        std::vector<const google::protobuf::FieldDescriptor*> commons;
        // message_type() is null for fields that are not messages, so those never match the common
        // type.
        for (int f = 0; f < message->field_count(); ++f)
            if (message->field(f)->message_type() == TavuProtocolMessage::EffectCommon::descriptor())
                commons.push_back(message->field(f));
        ASSERT_LE(commons.size(), 1u) << message->full_name();
        const google::protobuf::FieldDescriptor* found = EffectStorageUtil::FindEffectCommonField(message);
        EXPECT_EQ(found, commons.empty() ? nullptr : commons[0]) << message->full_name();
        // The bypass is the one alternative without common settings. A new effect message lacking
        // them fails here.
        EXPECT_EQ(found == nullptr, type->number() == EffectTypeTable::kBypassFieldNumber)
            << message->full_name();
        if (found != nullptr)
            EXPECT_FALSE(found->is_repeated()) << message->full_name();
    }
    EXPECT_EQ(EffectStorageUtil::FindEffectCommonField(TavuProtocolMessage::EffectCommon::descriptor()),
              nullptr);
    EXPECT_EQ(EffectStorageUtil::FindEffectCommonField(TavuProtocolMessage::Effect::descriptor()), nullptr);
}

TEST(EffectStorageTest, EffectNamesOfStoredCases)
{
    // Names go by stored field number, not by registry index, so 64 is the Auto-Pan Delay although
    // its index is 4. Numbers with no entry, negative ones included, read as Unknown.
    const struct
    {
        int effectCase;
        const char* name;
    } cases[] = {{0, "Off"},
                 {10, "Off"},
                 {24, "Reversible Looper"},
                 {25, "Vinyl Break"},
                 {27, "EP Amp Cabinet"},
                 {86, "Wave Shaper"},
                 {64, "Auto-Pan Delay"},
                 {75, "Orange Phase"},
                 {85, "Unknown"},
                 {98, "Unknown"},
                 {-1, "Unknown"}};
    for (const auto& c : cases)
        EXPECT_STREQ(EffectStorageUtil::GetEffectName(c.effectCase), c.name) << c.effectCase;
}

#ifdef QUORVANE_PROTOC
TEST(EffectStorageTest, AStoredEffectDecodesWithProtoc)
{
    std::unique_ptr<EffectBase> effect = Create(4);
    TavuProtocolMessage::Effect message;
    message.set_name("Insert FX 1");
    EffectStorageUtil::StoreEffect(*effect, message);
    // The process id keeps test runs that go on at the same time from sharing files.
    const std::string base = ::testing::TempDir() + "/effect_framework_" + std::to_string(::getpid());
    {
        // The inner block closes the stream, which writes its buffer out before protoc opens the
        // file.
        std::ofstream out(base + ".bin", std::ios::binary);
        out << message.SerializeAsString();
    }
    const std::string command = std::string("'") + QUORVANE_PROTOC +
                                "' -I '" QUORVANE_SCHEMA_ROOT
                                "' --decode=TavuProtocolMessage.Effect SubRate/Fx/Effect.proto < '" +
                                base + ".bin' > '" + base + ".txt'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(base + ".txt");
    std::stringstream text;
    text << in.rdbuf();
    // The text is already in memory, so the files can go before the check that might fail.
    std::remove((base + ".bin").c_str());
    std::remove((base + ".txt").c_str());
    EXPECT_NE(text.str().find("auto_pan_delay_effect {\n  common {\n    enable {\n      value: true"),
              std::string::npos)
        << text.str();
}
#endif

} // namespace
} // namespace Quorvane
