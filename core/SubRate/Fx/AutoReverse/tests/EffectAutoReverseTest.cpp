/*
 * Checks the auto reverse effect through the block of words it hands to the audio side and through
 * its stored form. The fixture creates the effect through the algorithm manager and hangs it under
 * a performance context that holds one controllable modulation source. Tests change parameters by
 * name, run one sub-rate pass with Write and compare the resulting words, so nothing shows in the
 * block until the next pass. The last test sends the parameters through a protocol message into a
 * second effect.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "SubRate/Fx/AutoReverse/EffectAutoReverse.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

namespace Quorvane
{
// Named: the tests compile in batches.
namespace EffectAutoReverseTesting
{
using ModulationTest::ContextOwner;
using ModulationTest::FixedSource;
using ModulationTest::Tree;

// The id under which the fixture adds its source. Tests give the same number to "Rec Gate
// Modulation Source" to select it.
constexpr ModulationSourceId kSource = 275;

class EffectAutoReverseTest : public ::testing::Test
{
  protected:
    // The order matters: algorithms are registered before one is looked up, and the context is in
    // the tree with its source before the effect is created with a pointer to it.
    EffectAutoReverseTest()
        : performance("Performance", nullptr, "Modulation Source Performance",
                      "Modulation Target Performance")
    {
        EffectAlgorithmRegistration::RegisterAll();
        tree.root.AddChildObject(&performance);
        source = &performance.AddSource(kSource, "Perf LFO", 0);
        const int index = EffectAlgorithmManager::GetInstance().GetRegistryIndex(EffectAutoReverse::kType);
        effect.reset(EffectAlgorithmManager::GetInstance().CreateEffect(
            index, EffectSlotConfiguration{nullptr, &performance, nullptr, nullptr}));
        performance.AddChildObject(effect.get());
        // Cleared so that a word the effect leaves unwritten reads as 0 and not as leftover
        // memory.
        std::memset(&record, 0, sizeof record);
    }
    // The effect goes first, while its parent is still in the tree. Members are destroyed in
    // reverse order, so performance would die before tree; taking it out of the root here keeps
    // the root from holding a destroyed child.
    ~EffectAutoReverseTest() override
    {
        effect.reset();
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&performance), 1, false);
    }

    // Returns the first child with this name. A miss records a failure without stopping the test,
    // and Enable stands in so that the reference stays valid; a Set with a misspelt name therefore
    // changes Enable. The cast requires the named child to be a parameter.
    ParameterBase& Child(const char* name)
    {
        for (int i = 0; i < effect->GetNumChildObjects(); ++i)
            if (std::strcmp(effect->GetMutableChildObject(i)->GetName(), name) == 0)
                return *static_cast<ParameterBase*>(effect->GetMutableChildObject(i));
        ADD_FAILURE() << name;
        return effect->GetEnableParameter();
    }
    // Takes the raw integer of the parameter, not its display unit: Reverse Time 26400 is 2.64 s,
    // in steps of 0.1 ms.
    void Set(const char* name, int value)
    {
        Child(name).SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
    // The words of the block after one write of the record.
    const AutoReverseAudioRateParams& Write()
    {
        effect->ProcessSubRate(nullptr, &record, nullptr, true);
        // The reference points into the fixture's record, so a later Write changes the words seen
        // through an earlier result.
        return *reinterpret_cast<const AutoReverseAudioRateParams*>(record.block);
    }

    Tree tree;
    ContextOwner performance;
    FixedSource* source = nullptr;
    // Owned here; performance is given only the raw pointer.
    std::unique_ptr<EffectBase> effect;
    EffectSlotAudioRateParams record;
};

TEST_F(EffectAutoReverseTest, AlgorithmAndChildren)
{
    const EffectAlgorithmBase* algorithm = effect->GetEffectAlgorithm();
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Auto Reverse");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(16000, 6000));
    // 68 bytes are the 17 four-byte words that DefaultBlock checks, the last one at offset 64.
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 68u);
    ASSERT_NE(dynamic_cast<EffectAutoReverse*>(effect.get()), nullptr);

    // The order is checked as well as the names, because StoredFormAndRecall reaches children 5,
    // 7, 9 and 10 by index.
    const char* const names[] = {"I/O Meters",
                                 "Enable",
                                 "Wet/Dry",
                                 "Rec Gate Envelope Select",
                                 "Rec Gate Modulation Status",
                                 "Rec Gate Modulation Source",
                                 "Rec Gate Modulation Threshold",
                                 "Rec Gate Input Threshold",
                                 "Control Response",
                                 "Reverse Mode",
                                 "Reverse Time",
                                 "Direct Mix"};
    // Stops the test on a wrong count, so the loop cannot ask for a child that does not exist.
    ASSERT_EQ(effect->GetNumChildObjects(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_STREQ(effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_EQ(effect->GetWetDryParameter().GetInt(), 100);
    EXPECT_EQ(Child("Reverse Time").GetValue(), ParameterValue(26400));
    EXPECT_EQ(Child("Reverse Time").ValueToString(false), "2.64 sec");
    EXPECT_EQ(Child("Direct Mix").ValueToString(false), "Always On");
    EXPECT_EQ(Child("Rec Gate Envelope Select").ValueToString(false), "Input");

    // Defaults: "Input", so only the input threshold is enabled; the status never is.
    EXPECT_TRUE(Child("Rec Gate Input Threshold").IsEnabled());
    EXPECT_FALSE(Child("Rec Gate Modulation Source").IsEnabled());
    EXPECT_FALSE(Child("Rec Gate Modulation Threshold").IsEnabled());
    EXPECT_FALSE(Child("Rec Gate Modulation Status").IsEnabled());
    // 0 selects the modulation source as the envelope, which swaps the enabled controls.
    Set("Rec Gate Envelope Select", 0);
    EXPECT_FALSE(Child("Rec Gate Input Threshold").IsEnabled());
    EXPECT_TRUE(Child("Rec Gate Modulation Source").IsEnabled());
    EXPECT_TRUE(Child("Rec Gate Modulation Threshold").IsEnabled());
    EXPECT_FALSE(Child("Rec Gate Modulation Status").IsEnabled());
}

TEST_F(EffectAutoReverseTest, DefaultBlock)
{
    const AutoReverseAudioRateParams& p = Write();
    // Wet/Dry at 100 gives full-scale wet and no dry signal.
    EXPECT_EQ(p.wetGain, 0x7FFFFFFF);
    EXPECT_EQ(p.dryGain, 0);
    EXPECT_EQ(p.fixed8, 0x40000000);
    EXPECT_EQ(p.fixed12, 0);
    // The word is 0x7FFFFFFF less the length in samples at 48 kHz: 2.64 s is 126720 samples, and
    // 2147483647 - 126720 = 2147356927.
    EXPECT_EQ(p.reverseLength, 2147356927);
    EXPECT_EQ(p.fixed20, 0x7F000000);
    EXPECT_EQ(p.directAlwaysOn, 0x7FFFFFFF);
    // The threshold of 50 lies midway between the words for 0 (0x7FFFFFFF) and 100 (43726592), so
    // the word falls as the threshold rises.
    EXPECT_EQ(p.inputThreshold, 1095605120);
    EXPECT_EQ(p.responseCoefficient, 32749 * 65536);
    EXPECT_EQ(p.fixed36, 0x0CCC0000);
    EXPECT_EQ(p.fixed40, 0x06660000);
    // Of the two envelope words, the selected one is full scale and the other is 0.
    EXPECT_EQ(p.inputEnvelope, 0x7FFFFFFF);
    EXPECT_EQ(p.modulationEnvelope, 0);
    EXPECT_EQ(p.modulationGate, 0);
    EXPECT_EQ(p.singleMode, 0x40000000);
    EXPECT_EQ(p.crossFade, 0);
    EXPECT_EQ(p.fixed64, 2720);
    EXPECT_EQ(Child("Rec Gate Modulation Status").GetValue(), ParameterValue(false));
}

// Checks single words at chosen settings, then the settings that act on each other's words.
TEST_F(EffectAutoReverseTest, WordsOfTheFormulas)
{
    struct Case
    {
        const char* name;
        int value;
        std::ptrdiff_t offset;
        int32_t word;
    };
    // The cases run in order on one effect and their settings add up, so each row reads only the
    // word its own parameter drives. Control Response 39 and 40 lie on either side of a break:
    // from 0 to 39 the upper half of the word falls by 39, from 32759 to 32720, and the next step
    // alone drops it by 121 to 32599.
    const Case cases[] = {
        {"Control Response", 0, offsetof(AutoReverseAudioRateParams, responseCoefficient), 0x7FF70000},
        {"Control Response", 39, offsetof(AutoReverseAudioRateParams, responseCoefficient), 0x7FD00000},
        {"Control Response", 40, offsetof(AutoReverseAudioRateParams, responseCoefficient), 0x7F570000},
        {"Control Response", 100, offsetof(AutoReverseAudioRateParams, responseCoefficient), 0x7EA30000},
        {"Rec Gate Input Threshold", 0, offsetof(AutoReverseAudioRateParams, inputThreshold), 0x7FFFFFFF},
        {"Rec Gate Input Threshold", 100, offsetof(AutoReverseAudioRateParams, inputThreshold), 43726592},
        {"Reverse Time", 10000, offsetof(AutoReverseAudioRateParams, reverseLength), 0x7FFF447F},
        {"Direct Mix", 1, offsetof(AutoReverseAudioRateParams, directAlwaysOn), 0},
        {"Direct Mix", 2, offsetof(AutoReverseAudioRateParams, crossFade), 0x7FFFFFFF},
        {"Reverse Mode", 1, offsetof(AutoReverseAudioRateParams, singleMode), 0},
    };
    for (const Case& c : cases)
    {
        Set(c.name, c.value);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&Write());
        int32_t word;
        // Copies the word from its byte offset, so one loop can check different members of the
        // block.
        std::memcpy(&word, bytes + c.offset, sizeof word);
        EXPECT_EQ(word, c.word) << c.name << " " << c.value;
    }

    // "Multi" limits the length to 1.32 s; 1 s is the same in both modes.
    Set("Reverse Mode", 1);
    Set("Reverse Time", 26400);
    // The 2.64 s setting is cut to 1.32 s, which is 63360 samples or 0xF780, and 0x7FFFFFFF -
    // 0xF780 = 0x7FFF087F. One second is 48000 samples, 0xBB80, and gives 0x7FFF447F.
    EXPECT_EQ(Write().reverseLength, 0x7FFF087F);
    Set("Reverse Time", 10000);
    EXPECT_EQ(Write().reverseLength, 0x7FFF447F);
    Set("Reverse Mode", 0);
    EXPECT_EQ(Write().reverseLength, 0x7FFF447F);

    // The modulation source selects the envelope words; the input threshold word rests.
    Set("Rec Gate Envelope Select", 0);
    const AutoReverseAudioRateParams& p = Write();
    EXPECT_EQ(p.inputEnvelope, 0);
    EXPECT_EQ(p.modulationEnvelope, 0x7FFFFFFF);
    // The cases left the input threshold at 100, whose word is 43726592, so 0x40000000 shows that
    // the setting no longer reaches the block.
    EXPECT_EQ(p.inputThreshold, 0x40000000);
}

// Relies on the default modulation threshold of 50, which is not set here. The envelope select
// also stays on "Input", so the gate word follows the source even when the input envelope is
// selected.
TEST_F(EffectAutoReverseTest, GateOpensOnlyAboveTheThreshold)
{
    Set("Rec Gate Modulation Source", kSource);
    // 50 as a Q14 fraction of 100: 50 * 16384 / 100.
    const int threshold = 50 * 16384 / 100;
    // The threshold is 8192. A source exactly on it keeps the gate closed, and 8193 opens it.
    source->value = threshold;
    EXPECT_EQ(Write().modulationGate, 0);
    EXPECT_EQ(Child("Rec Gate Modulation Status").GetValue(), ParameterValue(false));
    source->value = threshold + 1;
    EXPECT_EQ(Write().modulationGate, 0x7FFFFFFF);
    EXPECT_EQ(Child("Rec Gate Modulation Status").GetValue(), ParameterValue(true));

    // While disabled the block and the status rest.
    Set("Enable", 0);
    source->value = 0;
    effect->ProcessSubRate(nullptr, &record, nullptr, true);
    EXPECT_EQ(reinterpret_cast<const AutoReverseAudioRateParams*>(record.block)->modulationGate, 0x7FFFFFFF);
    EXPECT_EQ(Child("Rec Gate Modulation Status").GetValue(), ParameterValue(true));
}

TEST_F(EffectAutoReverseTest, StoredFormAndRecall)
{
    Set("Rec Gate Envelope Select", 0);
    Set("Rec Gate Modulation Source", kSource);
    // Values such as 70 here and 12345 for the time differ from the defaults 50 and 26400, so a
    // field lost on the way shows up when a fresh effect is compared.
    Set("Rec Gate Modulation Threshold", 70);
    Set("Control Response", 33);
    Set("Reverse Mode", 1);
    Set("Reverse Time", 12345);
    Set("Direct Mix", 2);

    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*effect, message);
    // Stops here if another effect's message was filled, since the reads below would then see only
    // default fields.
    ASSERT_TRUE(message.has_auto_reverse_effect());
    const TavuProtocolMessage::AutoReverseEffect& stored = message.auto_reverse_effect();
    EXPECT_EQ(stored.envelope_select().value(), TavuProtocolMessage::AutoReverseEffect::ENVELOPE_MANUAL);
    // The source is stored by its stored number, not its id.
    EXPECT_NE(stored.record_source().type(), 0);
    EXPECT_FLOAT_EQ(stored.record_threshold_unsigned_percent().value(), 70.0f);
    // The input threshold was not touched above, so this is its default.
    EXPECT_FLOAT_EQ(stored.threshold().value(), 50.0f);
    EXPECT_FLOAT_EQ(stored.response_percent().value(), 33.0f);
    EXPECT_EQ(stored.reverse_mode().value(), TavuProtocolMessage::AutoReverseEffect::MODE_MULTI);
    // The time is stored in seconds: 12345 steps of 0.1 ms are 1.2345 s.
    EXPECT_FLOAT_EQ(stored.reverse_time_sec().value(), 1.2345f);
    EXPECT_EQ(stored.direct_mix().value(), TavuProtocolMessage::AutoReverseEffect::MIX_CROSS_FADE);
    EXPECT_TRUE(stored.common().enable().value());

    // Into a fresh effect: the same values, and the enablement follows.
    std::unique_ptr<EffectBase> other(EffectAlgorithmManager::GetInstance().CreateEffect(
        effect->GetEffectAlgorithm()->GetRegistryIndex(),
        EffectSlotConfiguration{nullptr, &performance, nullptr, nullptr}));
    performance.AddChildObject(other.get());
    EffectStorageUtil::RecallEffect(*other, message);
    for (int i = 0; i < effect->GetNumChildObjects(); ++i)
        EXPECT_EQ(other->GetMutableChildObject(i)->GetValue(), effect->GetMutableChildObject(i)->GetValue())
            << effect->GetMutableChildObject(i)->GetName();
    // Child 5 is the modulation source and child 7 the input threshold. Their enablement comes
    // from the recalled envelope select, here the modulation source.
    EXPECT_TRUE(other->GetMutableChildObject(5)->IsEnabled());
    EXPECT_FALSE(other->GetMutableChildObject(7)->IsEnabled());

    // A message without the source and with an unknown mode number.
    TavuProtocolMessage::Effect bare;
    bare.mutable_auto_reverse_effect()->mutable_reverse_mode()->set_value(7);
    // Recalled into the effect that still holds the first message's values, so the checks show
    // that missing or unknown fields overwrite the old settings: the source goes from 275 to 0 and
    // the mode from 1 to 0.
    EffectStorageUtil::RecallEffect(*other, bare);
    EXPECT_EQ(other->GetMutableChildObject(5)->GetValue(), ParameterValue(0));
    EXPECT_EQ(other->GetMutableChildObject(9)->GetValue(), ParameterValue(0));
    // A missing time reads 0 s and is clipped to the shortest, 0.02 s.
    EXPECT_EQ(other->GetMutableChildObject(10)->GetValue(), ParameterValue(200));
    other.reset();
}

} // namespace EffectAutoReverseTesting
} // namespace Quorvane
