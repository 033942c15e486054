/*
 * Exercises ParameterTableEffect through small probe effects whose static rows tie a member
 * parameter to a name, a descriptor, a start value, a stored path and a word in the slot record's
 * block. Each probe's constructor calls RegisterParameters; the tests then change values with Set,
 * let ProcessSubRate write words that WordAt reads back, and move values through protobuf messages
 * with Store and Recall. Two probes carry faulty tables: one is refused at construction, the other
 * when it stores or recalls. The algorithm is declared before the effects built on it, so it
 * outlives them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/AutoPanDelay/AutoPanDelayEffect.pb.h"
#include "SubRate/Fx/MultitapChorusDelay/MultitapChorusDelayEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

namespace Quorvane
{
// Named: the tests compile in batches.
namespace EffectParameterTableTesting
{
using TapMessage = TavuProtocolMessage::MultitapChorusDelayEffect;

// The tests compare this descriptor by address, so rows must point at this very object, not at an
// equal one.
const PercentParameterDescriptor kPlainPercent("Table Test Percent", -100.0f, 100.0f, true);
const char* const kSwitchNames[] = {"1", "2", "3", "4"};
// The count must match kSwitchNames. The tests set the values 0 to 3, not the printed names.
const FixedStringListParameterDescriptor kSwitchList("Table Test Switch", kSwitchNames, 4);

// A table effect over a message with a repeated field: words of every
// standard conversion, a stored element of the repeated field, a
// disabled row, a row the table leaves unstored.
class TableProbeEffect : public ParameterTableEffect<TableProbeEffect, TapMessage>
{
  public:
    // The bipolar law leaves room for the negative wet/dry of -20 that the store test sets and
    // finds in the signed percent field.
    TableProbeEffect(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
        : ParameterTableEffect(configuration, algorithm, WetDryBipolar, 30, FeatureEnable | FeatureWetDry)
    {
        // Called from this body and not from the base constructor, because the member parameters
        // are constructed only after the base.
        RegisterParameters();
    }

    static const EffectParameterRow kRows[];
    static const EffectParameterTable kParameters;

    IntParameter mFeedback;
    IntParameter mTapLevel;
    BoolParameter mInterpolation;
    IntParameter mSwitch;
    IntParameter mUnstored;
};

// The rows with a word take adjacent four-byte places from 8 to 23, so a neighbour overwritten by
// a wrong offset or width shows in the word test. Unstored names neither a path nor a word. The
// path of Tap 3 Depth picks element index 2 of the repeated field, the third tap.
const EffectParameterRow TableProbeEffect::kRows[] = {
    {EffectMember<&TableProbeEffect::mFeedback>, "Feedback", PercentParameterDescriptor::SignedInstance, 25,
     Stored(4), 8, &EffectWord::Q31},
    {EffectMember<&TableProbeEffect::mTapLevel>, "Tap 3 Depth", &kPlainPercent, -40, StoredElement(3, 2, 1),
     12, &EffectWord::Value},
    {EffectMember<&TableProbeEffect::mInterpolation>, "Interpolation",
     BoolParameterDescriptor::ModulatableInstance, 1, Stored(6), 16, &EffectWord::OnOff},
    {EffectMember<&TableProbeEffect::mSwitch>, "Switch", &kSwitchList, 3, Stored(5), 20, &EffectWord::Q14,
     Object::Disabled},
    {EffectMember<&TableProbeEffect::mUnstored>, "Unstored", PercentParameterDescriptor::UnsignedInstance, 9},
};
// Recalled in reverse.
const uint8_t kReverse[] = {4, 3, 2, 1, 0};
// kReverse names the five rows by index, 4 down to 0, so adding or removing a row means revisiting
// it as well. Registration still follows the order of kRows.
const EffectParameterTable TableProbeEffect::kParameters{kRows, kReverse};

// A table whose word lies beyond the block.
class OversizeProbeEffect : public ParameterTableEffect<OversizeProbeEffect, TapMessage>
{
  public:
    OversizeProbeEffect(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
        : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, 0)
    {
        RegisterParameters();
    }
    static const EffectParameterRow kRows[];
    static const EffectParameterTable kParameters;
    IntParameter mLevel;
};
// The word would fill bytes 24 to 27, while the probe algorithm's block ends at 24.
const EffectParameterRow OversizeProbeEffect::kRows[] = {
    {EffectMember<&OversizeProbeEffect::mLevel>, "Level", &kPlainPercent, 0, NotStored(), 24,
     &EffectWord::Value},
};
const EffectParameterTable OversizeProbeEffect::kParameters{kRows};

// A table whose stored path is no parameter message of the schema.
class WrongFieldProbeEffect : public ParameterTableEffect<WrongFieldProbeEffect, TapMessage>
{
  public:
    WrongFieldProbeEffect(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
        : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, 0)
    {
        RegisterParameters();
    }
    static const EffectParameterRow kRows[];
    static const EffectParameterTable kParameters;
    IntParameter mLevel;
};
// The row is accepted at construction; the bad path shows when Store or Recall follows it.
const EffectParameterRow WrongFieldProbeEffect::kRows[] = {
    {EffectMember<&WrongFieldProbeEffect::mLevel>, "Level", &kPlainPercent, 0, Stored(2)},
};
const EffectParameterTable WrongFieldProbeEffect::kParameters{kRows};

// A nested path: one side's delay time of the auto-pan delay's message.
class NestedProbeEffect
    : public ParameterTableEffect<NestedProbeEffect, TavuProtocolMessage::AutoPanDelayEffect>
{
  public:
    NestedProbeEffect(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
        : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, 0)
    {
        RegisterParameters();
    }
    static const EffectParameterRow kRows[];
    static const EffectParameterTable kParameters;
    IntParameter mRightFeedback;
};
// The path steps through field 8 and then field 5, which the nested test reads as the right side's
// feedback percent.
const EffectParameterRow NestedProbeEffect::kRows[] = {
    {EffectMember<&NestedProbeEffect::mRightFeedback>, "Feedback R",
     PercentParameterDescriptor::SignedInstance, 0, Stored(8, 5)},
};
const EffectParameterTable NestedProbeEffect::kParameters{kRows};

// The block size of 24 bytes just holds TableProbeEffect's last word at 20 to 23 and is too small
// for OversizeProbeEffect's word at 24.
constexpr EffectAlgorithmRow kProbeRow{48, {0, 0}, 24, EffectBase::WetDryLaw::Linear, false};

// Takes the Object base so that one helper serves integer and bool parameters alike.
void Set(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Copies the bytes instead of casting the pointer, which keeps the read free of alignment and
// aliasing trouble. The offset counts from the start of the block, not of the record.
int32_t WordAt(const EffectSlotAudioRateParams& record, int offset)
{
    int32_t word;
    std::memcpy(&word, record.block + offset, sizeof word);
    return word;
}

TEST(EffectParameterTableTest, RowsRegisterInOrderAfterTheBase)
{
    const EffectAlgorithm<TableProbeEffect> algorithm(kProbeRow);
    TableProbeEffect effect(EffectSlotConfiguration{}, algorithm);
    const char* const names[] = {"Enable",        "Wet/Dry", "Feedback", "Tap 3 Depth",
                                 "Interpolation", "Switch",  "Unstored"};
    // The base contributes Enable and Wet/Dry, then the five rows follow, which makes seven.
    ASSERT_EQ(effect.GetNumChildObjects(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(effect.GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_EQ(effect.mFeedback.GetInt(), 25);
    EXPECT_EQ(effect.mFeedback.GetParameterDescriptor(), &*PercentParameterDescriptor::SignedInstance);
    EXPECT_EQ(effect.mTapLevel.GetParameterDescriptor(), &kPlainPercent);
    EXPECT_EQ(effect.mTapLevel.GetInt(), -40);
    EXPECT_TRUE(effect.mFeedback.IsEnabled());
    // The row's Object::Disabled flag reaches the parameter; rows that omit the flag, such as
    // Feedback, come out enabled.
    EXPECT_FALSE(effect.mSwitch.IsEnabled());
    EXPECT_EQ(effect.GetEffectAlgorithm(), &algorithm);
}

TEST(EffectParameterTableTest, BlockWordsOfTheStandardConversions)
{
    const EffectAlgorithm<TableProbeEffect> algorithm(kProbeRow);
    TableProbeEffect effect(EffectSlotConfiguration{}, algorithm);
    EffectSlotAudioRateParams record;
    // A fill that is neither zero nor a value expected below makes untouched bytes recognisable.
    std::memset(&record, 0xC3, sizeof record);

    struct Case
    {
        int feedback, level, interpolation, switchValue;
        int32_t words[4];
    };
    // Q31 maps 100 to 0x7FFFFFFF and -100 to its exact negative 0x80000001, not to 0x80000000.
    // Value passes the integer through, OnOff gives 0 or 0x7FFFFFFF, and Q14 shifts by 14 bits, so
    // 3 becomes 49152.
    const Case cases[] = {
        {100, 7, 1, 3, {0x7FFFFFFF, 7, 0x7FFFFFFF, 3 << 14}},
        {-100, -100, 0, 0, {static_cast<int32_t>(0x80000001), -100, 0, 0}},
        {0, 100, 1, 2, {0, 100, 0x7FFFFFFF, 2 << 14}},
    };
    for (const Case& c : cases)
    {
        Set(effect.mFeedback, c.feedback);
        Set(effect.mTapLevel, c.level);
        Set(effect.mInterpolation, c.interpolation);
        // Switch is registered disabled, yet it still takes a value and its word is still written.
        Set(effect.mSwitch, c.switchValue);
        effect.ProcessSubRate(nullptr, &record, nullptr, true);
        // Word w lies at 8 + 4 * w, so the four cover offsets 8, 12, 16 and 20 in row order.
        for (int w = 0; w < 4; ++w)
            EXPECT_EQ(WordAt(record, 8 + 4 * w), c.words[w]) << c.feedback << " word " << w;
        // Nothing may be written past the algorithm's 24 bytes, so the fill must survive from
        // there on.
        for (unsigned b = 24; b < sizeof record.block; ++b)
            ASSERT_EQ(record.block[b], 0xC3) << b;
    }

    // Disabled: the words keep their last values.
    Set(effect.GetEnableParameter(), 0);
    // The last case left 100 in this word; 55 differs from it, so a write while the effect is
    // disabled would show.
    Set(effect.mTapLevel, 55);
    effect.ProcessSubRate(nullptr, &record, nullptr, true);
    EXPECT_EQ(WordAt(record, 12), 100);
}

TEST(EffectParameterTableTest, StoreAndRecallFollowThePaths)
{
    const EffectAlgorithm<TableProbeEffect> algorithm(kProbeRow);
    TableProbeEffect effect(EffectSlotConfiguration{}, algorithm);
    Set(effect.mFeedback, -60);
    Set(effect.mTapLevel, 35);
    Set(effect.mInterpolation, 0);
    Set(effect.mSwitch, 2);
    Set(effect.mUnstored, 44);
    Set(effect.GetWetDryParameter(), -20);

    TapMessage message;
    effect.Store(message);
    EXPECT_FLOAT_EQ(message.feedback_percent().value(), -60.0f);
    // Storing to element index 2 must grow the empty repeated field to three elements; the ones
    // before it are created but stay unset.
    ASSERT_EQ(message.tap_size(), 3);
    EXPECT_FLOAT_EQ(message.tap(2).depth_percent().value(), 35.0f);
    EXPECT_FALSE(message.tap(0).has_depth_percent());
    // A false switch is still stored as a present field, so presence and value are checked apart.
    EXPECT_TRUE(message.has_delay_time_ip_enable());
    EXPECT_FALSE(message.delay_time_ip_enable().value());
    EXPECT_EQ(message.tapnumswitch().value(), 2);
    EXPECT_FLOAT_EQ(message.common().wet_dry_signed_percent().value(), -20.0f);

    TableProbeEffect other(EffectSlotConfiguration{}, algorithm);
    other.Recall(message);
    EXPECT_EQ(other.mFeedback.GetInt(), -60);
    EXPECT_EQ(other.mTapLevel.GetInt(), 35);
    EXPECT_EQ(other.mInterpolation.GetInt(), 0);
    EXPECT_EQ(other.mSwitch.GetInt(), 2);
    // The stored 44 never reached the message, so the fresh effect keeps the row's start value of
    // 9.
    EXPECT_EQ(other.mUnstored.GetInt(), 9);
    EXPECT_EQ(other.GetWetDryParameter().GetInt(), -20);

    // Absent fields and a missing element recall the message defaults.
    TapMessage empty;
    // One element exists but the row asks for index 2, so Recall has to cope with a list that is
    // too short.
    empty.add_tap();
    other.Recall(empty);
    // An absent field gives 0, not the row's start value of 25.
    EXPECT_EQ(other.mFeedback.GetInt(), 0);
    EXPECT_EQ(other.mTapLevel.GetInt(), 0);
    EXPECT_EQ(other.mSwitch.GetInt(), 0);
    EXPECT_EQ(other.GetEnableParameter().GetInt(), 0);

    // Through the dispatch's view: only its own message type.
    TavuProtocolMessage::AutoPanDelayEffect foreign;
    EXPECT_FALSE(effect.StoreEffectMessage(foreign));
    EXPECT_FALSE(other.RecallEffectMessage(foreign));
    EXPECT_TRUE(other.RecallEffectMessage(message));
    // The recall of the empty message had left 0 here, so 35 shows that the dispatch really
    // recalled.
    EXPECT_EQ(other.mTapLevel.GetInt(), 35);
}

TEST(EffectParameterTableTest, NestedPaths)
{
    const EffectAlgorithm<NestedProbeEffect> algorithm(kProbeRow);
    NestedProbeEffect effect(EffectSlotConfiguration{}, algorithm);
    Set(effect.mRightFeedback, -15);
    TavuProtocolMessage::AutoPanDelayEffect message;
    effect.Store(message);
    EXPECT_FLOAT_EQ(message.right_params().feedback_percent().value(), -15.0f);
    // Following the path creates only the submessage it passes through, not its sibling.
    EXPECT_FALSE(message.has_left_params());
    NestedProbeEffect other(EffectSlotConfiguration{}, algorithm);
    other.Recall(message);
    EXPECT_EQ(other.mRightFeedback.GetInt(), -15);
}

TEST(EffectParameterTableTest, FaultyTablesAreRefused)
{
    const EffectAlgorithm<OversizeProbeEffect> small(kProbeRow);
    EXPECT_THROW(OversizeProbeEffect(EffectSlotConfiguration{}, small), std::logic_error);
    // FindWordOutside returns the index of a row whose word does not fit the given size, or -1
    // when they all fit. The word at 24 needs 28 bytes, so 24 fails and 28 passes.
    EXPECT_EQ(OversizeProbeEffect::kParameters.FindWordOutside(24), 0);
    EXPECT_EQ(OversizeProbeEffect::kParameters.FindWordOutside(28), -1);
    // Rows 0 to 2 end by byte 19; row 3 starts at 20 and is the one outside.
    EXPECT_EQ(TableProbeEffect::kParameters.FindWordOutside(20), 3);

    const EffectAlgorithm<WrongFieldProbeEffect> algorithm(kProbeRow);
    // Constructed outside EXPECT_THROW, since this table has no word to check against the block
    // and its path is refused only on use.
    WrongFieldProbeEffect effect(EffectSlotConfiguration{}, algorithm);
    TapMessage message;
    EXPECT_THROW(effect.Store(message), std::logic_error);
    EXPECT_THROW(effect.Recall(message), std::logic_error);
}

} // namespace EffectParameterTableTesting
} // namespace Quorvane
