/*
 * Exercises the compact combo organ's tone generator through its public calls: default parameters,
 * pitch and vibrato words per card, PCM wave locations, and storing and recalling. The fixture
 * keeps one generator, one depth word and one audio-rate block; a test sets parameters or the
 * depth, runs a sub-rate step and reads the cards back from the block. Expected pitches come from
 * the same PitchUtil conversion, so the tests check which pitch is asked for and not the
 * conversion itself. The wave locations are measured from the pool that the shared environment
 * maps, which has to be registered before gtest starts running tests.
 */
#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganToneGenerator.h"

#include "SubRate/Components/ComboOrganToneGenerator/tests/support/ComboOrganComponentTestSupport.h"
#include "Util/PitchUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace Testing;

// Initialised at namespace scope, hence before main: gtest needs global environments registered
// before RUN_ALL_TESTS. The host behind PoolBase is created in SetUp, so the pointer may be kept
// here but PoolBase has to wait until a test runs.
const ComboOrganPcmEnvironment* const kToneGeneratorEnvironment = SharedComboOrganPcmEnvironment();

// Phase increment of a MIDI note plus a Q16 semitone offset, counted from note 69 as pitch 0. Note
// 36 gives -33 x 65536; an offset of -65536 equals the next note down.
uint32_t PhaseOfNote(int note, int32_t offsetQ16 = 0)
{
    return PitchUtil::ConvertPitchQ16ToPhaseInc((note - 69) * 65536 + offsetQ16);
}

class ComboToneGenerator : public ::testing::Test
{
  protected:
    // Returns a reference to the fixture's block, which the next call overwrites. Copy a value out
    // first if it has to be compared across two steps.
    const ComboOrganToneGeneratorAudioRateParams& Process()
    {
        // No modulation data is passed, so what a test sees comes from the parameters, the depth
        // and any route it adds itself.
        generator.ProcessSubRate(nullptr, &state, &block);
        return block;
    }

    ComboCompactToneGenerator generator{"Tone Generator"};
    int32_t depth = 0;
    // Holds the address of depth, not its value: a test that assigns depth changes what the next
    // Process reads.
    ComboOrganToneGeneratorSubRateParams state{&depth};
    ComboOrganToneGeneratorAudioRateParams block{};
};

TEST_F(ComboToneGenerator, ChildrenAndDefaults)
{
    std::vector<std::string> names;
    // Comparing the collected names as one vector pins the number and the order of the children as
    // well as their names.
    for (int i = 0; i < generator.GetNumChildObjects(); ++i)
        names.emplace_back(generator.GetMutableChildObject(i)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Tune", "Card Tune Scale", "Card Tune"}));
    ComboOrganToneGeneratorBase::CardTuningSet& set = generator.GetCardTuningSet();
    // An assertion that ends the test on failure, because the lines below index children 1 and 11.
    ASSERT_EQ(set.GetNumChildObjects(), 12);
    EXPECT_STREQ(set.GetMutableChildObject(1)->GetName(), "C#");
    EXPECT_STREQ(set.GetMutableChildObject(11)->GetName(), "B");
    EXPECT_EQ(generator.GetCardTuneScale().GetInt(), 100);
    EXPECT_EQ(generator.GetBaseNote(), 36);
    EXPECT_EQ(JexBelvontaineToneGenerator("Tone Generator").GetBaseNote(), 36);
    EXPECT_EQ(generator.GetCardTune(0).GetParameterDescriptor()->GetUnitText(), "cents");
    // Card tunes count tenths of a cent, so 1000 is 100.0 cents, one semitone. The overall tune
    // below counts whole cents, and -700 is seven semitones down.
    EXPECT_EQ(generator.GetCardTune(0).GetParameterDescriptor()->GetMaxValue(), 1000);
    EXPECT_EQ(generator.GetTune().GetParameterDescriptor()->GetMinValue(), -700);
}

TEST_F(ComboToneGenerator, CardsSoundFromNoteThirtySixInSemitones)
{
    Process();
    for (int i = 0; i < ComboOrganCardCount; ++i)
    {
        // At default tuning card i sounds note 36 + i with no offset; with depth 0 both vibrato
        // words have to be exactly 0.
        EXPECT_EQ(block.cards[i].phaseIncrement, PhaseOfNote(36 + i)) << i;
        EXPECT_EQ(block.cards[i].depthA, 0) << i;
        EXPECT_EQ(block.cards[i].depthB, 0) << i;
    }
    // 700 cents are seven semitones, which moves card 0 from note 36 to 43. The -50 further down
    // is half a semitone, 32768 in Q16, below card 3's note 39.
    SetComboOrganValue(generator.GetTune(), 700);
    Process();
    EXPECT_EQ(block.cards[0].phaseIncrement, PhaseOfNote(43));
    SetComboOrganValue(generator.GetTune(), -50);
    Process();
    EXPECT_EQ(block.cards[3].phaseIncrement, PhaseOfNote(39, -32768));
}

TEST_F(ComboToneGenerator, CardTunesFollowTheScale)
{
    // Both ends of the range and one small value: -1000 and 1000 shift a card by a whole semitone,
    // while 5 shows how the integer arithmetic rounds down.
    SetComboOrganValue(generator.GetCardTune(ComboOrganCardD), -1000);
    SetComboOrganValue(generator.GetCardTune(ComboOrganCardE), 1000);
    SetComboOrganValue(generator.GetCardTune(ComboOrganCardF), 5);
    Process();
    // -100.0 cents lowers the card by exactly one semitone (offset -65536).
    EXPECT_EQ(block.cards[ComboOrganCardD].phaseIncrement, PhaseOfNote(38, -65536));
    EXPECT_EQ(block.cards[ComboOrganCardD].phaseIncrement, PhaseOfNote(37));
    EXPECT_EQ(block.cards[ComboOrganCardE].phaseIncrement, PhaseOfNote(41));
    // 0.5 cent: 81920 / 10 x 4 / 100 = 327.
    EXPECT_EQ(block.cards[ComboOrganCardF].phaseIncrement, PhaseOfNote(41, 327));

    // The scale is a percentage applied to the card tunes: at 50 the full semitone of cards D and
    // E shrinks to 32768. At 0, further down, the set tunes lose their effect though they keep
    // their values.
    SetComboOrganValue(generator.GetCardTuneScale(), 50);
    Process();
    EXPECT_EQ(block.cards[ComboOrganCardD].phaseIncrement, PhaseOfNote(38, -32768));
    EXPECT_EQ(block.cards[ComboOrganCardE].phaseIncrement, PhaseOfNote(40, 32768));

    SetComboOrganValue(generator.GetCardTuneScale(), 0);
    Process();
    for (int i = 0; i < ComboOrganCardCount; ++i)
        EXPECT_EQ(block.cards[i].phaseIncrement, PhaseOfNote(36 + i)) << "equal temperament, card " << i;
}

TEST_F(ComboToneGenerator, VibratoDepthWordsFollowEachCardsProfile)
{
    depth = 13107; // 0.2 semitone
    Process();
    // Card C of the ZR-1 organ: factor 0.431, ratio -0.318459.
    const float a = (13107.0f / 65536.0f) * 0.431f;
    // The second word's depth is a ratio of the first, not of the full depth, so its sign is that
    // of the ratio.
    const float b = a * -0.318459f;
    // Turns semitones into the deviation of the frequency factor from 1: Q24 minus 1 << 24, times
    // 128, gives Q31. Widening to 64 bits keeps the difference signed, which b needs because its
    // factor is below 1.
    const auto word = [](float semitones)
    {
        return static_cast<int32_t>(
            (int64_t{PitchUtil::ConvertPitchQ16ToFreqScaleQ24(static_cast<int32_t>(semitones * 65536.0f))} -
             (1 << 24)) *
            128);
    };
    EXPECT_EQ(block.cards[0].depthA, word(a));
    EXPECT_EQ(block.cards[0].depthB, word(b));
    EXPECT_GT(block.cards[0].depthA, 0);
    EXPECT_LT(block.cards[0].depthB, 0);
    // Card G# of the ZR-1 organ deviates the other way in its second word.
    EXPECT_GT(block.cards[ComboOrganCardGSharp].depthB, 0);

    // The organ's own table: card B of the other organ follows fully.
    JexBelvontaineToneGenerator jex("Tone Generator");
    // Shares state and block with the fixture, so this overwrites the results checked above. The
    // depth is still 13107, and card B is expected to take it undiminished.
    jex.ProcessSubRate(nullptr, &state, &block);
    EXPECT_EQ(block.cards[ComboOrganCardB].depthA, word(13107.0f / 65536.0f));

    depth = 0;
    Process();
    EXPECT_EQ(block.cards[0].depthA, 0);
    EXPECT_EQ(block.cards[0].depthB, 0);
}

TEST_F(ComboToneGenerator, InitializeDescribesTheModelsCardsInPcmMemory)
{
    // Declared outside the scope below because the model data holds a pointer to it while the
    // generator initialises.
    ComboCompactWaveData cards;
    ASSERT_TRUE(cards.Load(ComboOrganTestFile("tonegen/zr1")));
    ComboOrganModelData data;
    data.waveData = &cards;
    {
        // Publishes the cards for this block alone; the destructor empties the model's data again,
        // and the second Initialize further down depends on that.
        ComboOrganModelDataScope scope(ComboOrganModel::ComboCompact, data);
        generator.Initialize(nullptr, &state, &block);
    }
    for (int i = 0; i < ComboOrganCardCount; ++i)
    {
        const ComboOrganWaveDataBase::Card& card = cards.GetCard(i);
        EXPECT_EQ(block.cards[i].pcmOffset, reinterpret_cast<const uint8_t*>(card.GetWaveData()) -
                                                kToneGeneratorEnvironment->PoolBase())
            << i;
        // The expected sizes are those of the generated test files: lengths rise from 8 to 19
        // across the cards, and card 0 has one wave more than the rest.
        EXPECT_EQ(block.cards[i].waveLength, 8 + i);
        EXPECT_EQ(block.cards[i].waveCount, i == 0 ? 7 : 6);
    }

    // Without the model's data (or data outside the pool) nothing points anywhere.
    generator.Initialize(nullptr, &state, &block);
    EXPECT_EQ(block.cards[0].pcmOffset, -1);
    EXPECT_EQ(block.cards[0].waveLength, 0);
    EXPECT_EQ(block.cards[0].waveCount, 0);
    ComboCompactWaveData empty;
    ComboOrganToneGeneratorBase::InitializeCards(&empty, &block);
    EXPECT_EQ(block.cards[5].pcmOffset, -1);
}

TEST_F(ComboToneGenerator, StoreAndRecall)
{
    SetComboOrganValue(generator.GetTune(), -300);
    // A different value on each card, 10 to 120, so a swapped or shifted entry would show up.
    for (int i = 0; i < ComboOrganCardCount; ++i)
        SetComboOrganValue(generator.GetCardTune(i), 10 * (i + 1));
    SetComboOrganValue(generator.GetCardTuneScale(), 40);
    TavuProtocolMessage::ComboCompactToneGenerator stored;
    generator.Store(stored);
    ASSERT_EQ(stored.common().card_tuning_set().card_tune_cents_size(), 12);
    // Entry 2 was set to 30 tenths and is stored as 3.0 cents: the message carries cents, the
    // parameter tenths.
    EXPECT_FLOAT_EQ(stored.common().card_tuning_set().card_tune_cents(2).value(), 3.0f);
    EXPECT_FLOAT_EQ(stored.common().card_tune_scale_percent().value(), 40.0f);

    ComboCompactToneGenerator copy("Tone Generator");
    copy.Recall(stored);
    EXPECT_EQ(copy.GetTune().GetInt(), -300);
    EXPECT_EQ(copy.GetCardTune(11).GetInt(), 120);
    EXPECT_EQ(copy.GetCardTuneScale().GetInt(), 40);

    // Five entries set C to E; F to B go back to 0.
    auto& common = *stored.mutable_common();
    auto* cents = common.mutable_card_tuning_set()->mutable_card_tune_cents();
    // Removes seven entries from index 5, leaving 0 to 4. Since cents points into stored, the next
    // Recall sees the shortened list.
    cents->DeleteSubrange(5, 7);
    copy.Recall(stored);
    EXPECT_EQ(copy.GetCardTune(ComboOrganCardE).GetInt(), 50);
    for (int i = ComboOrganCardF; i < ComboOrganCardCount; ++i)
        EXPECT_EQ(copy.GetCardTune(i).GetInt(), 0) << i;
    // More than twelve: the rest is ignored.
    for (int i = 0; i < 10; ++i)
        cents->Add()->set_value(9.0f);
    copy.Recall(stored);
    // Five old entries and ten new ones make fifteen; index 11 is one of the new, and 9.0 cents
    // becomes 90 tenths.
    EXPECT_EQ(copy.GetCardTune(ComboOrganCardB).GetInt(), 90);
}

TEST_F(ComboToneGenerator, AbsentCardTuneScaleRecallsAHundredWithoutRoutes)
{
    ComboOrganRouteScope routes(1 << 28);
    SetComboOrganValue(generator.GetCardTuneScale(), 30);
    ComboOrganRouteScope::AddRoute(generator.GetCardTuneScale());
    // The route counts as a child of the parameter, so the child count shows whether Recall
    // removed it.
    ASSERT_EQ(generator.GetCardTuneScale().GetNumChildObjects(), 1);
    TavuProtocolMessage::ComboCompactToneGenerator message;
    // Setting the tune makes the common part present while the scale stays absent, so this tests a
    // missing field and not a missing message.
    message.mutable_common()->mutable_tune_cents()->set_value(2.0f);
    generator.Recall(message);
    EXPECT_EQ(generator.GetCardTuneScale().GetInt(), 100);
    EXPECT_EQ(generator.GetCardTuneScale().GetNumChildObjects(), 0);
    EXPECT_EQ(generator.GetTune().GetInt(), 2);

    SetComboOrganValue(generator.GetCardTuneScale(), 30);
    generator.Recall(TavuProtocolMessage::ComboCompactToneGenerator::default_instance());
    EXPECT_EQ(generator.GetCardTuneScale().GetInt(), 100);
    EXPECT_EQ(generator.GetTune().GetInt(), 0);

    message.mutable_common()->mutable_card_tune_scale_percent()->set_value(25.0f);
    generator.Recall(message);
    EXPECT_EQ(generator.GetCardTuneScale().GetInt(), 25);
}

TEST_F(ComboToneGenerator, ModulatedCardTuneAndScale)
{
    ComboOrganRouteScope routes(1 << 29); // half the intensity's full scale
    SetComboOrganValue(generator.GetCardTuneScale(), 0);
    ComboOrganRouteScope::AddRoute(generator.GetCardTuneScale());
    SetComboOrganValue(generator.GetCardTune(ComboOrganCardA), -1000);
    Process();
    // Copied out of the block. The scale's own value is 0, so without the route card A would sound
    // exactly note 45; a pitch below 45 but not below 44 shows the route opening the scale by part
    // of its range.
    const uint32_t modulated = block.cards[ComboOrganCardA].phaseIncrement;
    EXPECT_LT(modulated, PhaseOfNote(45));
    EXPECT_GE(modulated, PhaseOfNote(44));
}
} // namespace
} // namespace Quorvane
