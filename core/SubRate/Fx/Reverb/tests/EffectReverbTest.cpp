/*
 * Tests the reverb effect from its parameters to the words of its audio-rate block. Most tests
 * create an effect in a host, set parameters by name, run a tick and compare the block with decay
 * table entries or worked constants. Others follow a type change through undo and through the
 * sub-rate task queue, since both must keep the reverb time consistent with the type. The rest
 * cover storing and recalling, including malformed messages, and compare whole scenarios with
 * golden records and a reference script.
 */
#include <gtest/gtest.h>

#include "Object/SubRateTasks.h"
#include "Object/tests/support/HeldSubRateTasks.h"
#include "SubRate/Fx/Reverb/EffectReverb.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectInPerformance.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

namespace Quorvane
{
namespace EffectReverbTestImpl
{
using EffectTest::EffectHost;
using ReverbBlock = ReverbAudioRateParams;

int32_t ReverbEntry(int type, int stage, int entry)
{
    return ReverbDecayTables::Get().Table(type, stage)[entry];
}

TEST(EffectReverbTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectReverb::kType);
    // The 108 is the size of ReverbAudioRateParams, and the names must come in registration order,
    // which is not the order of the message's fields.
    EffectWordCheck::ExpectAlgorithmAndChildren(host, "Reverb", Cost(90000, 15000), 108,
                                                {"I/O Meters", "Enable", "Wet/Dry", "Reverb Type",
                                                 "Input Trim", "Low EQ Freq", "Low EQ Gain", "High EQ Freq",
                                                 "High EQ Gain", "Reverb Time", "High Damping", "Pre-Delay",
                                                 "Pre-Delay Thru", "ER Level", "Reverb Level"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 20);
    EXPECT_EQ(host.Child("Reverb Time").GetInt(), 3000);
    EXPECT_STREQ(host.Child("Reverb Time").GetParameterDescriptor()->GetName(), "Reverb Time");
    EXPECT_STREQ(host.Child("Pre-Delay").GetParameterDescriptor()->GetName(), "Reverb PreDelay Time");
    // The type selects tables and swaps the range of another parameter, so it is a plain setting
    // that no source may move.
    EXPECT_FALSE(host.Child("Reverb Type").GetParameterDescriptor()->CanModulate());
    // The default type is Hall, so both room levels start out disabled though they already hold
    // their defaults.
    EXPECT_FALSE(host.Child("ER Level").IsEnabled());
    EXPECT_FALSE(host.Child("Reverb Level").IsEnabled());
    EXPECT_EQ(host.Child("ER Level").GetInt(), -60);
    EXPECT_EQ(host.Child("Reverb Level").GetInt(), -20);

    // One tick changes every byte of the block but the pads after the type
    // byte and the shelves' shift bytes.
    const std::vector<int> written = EffectWordCheck::BytesWrittenOverPoison(host);
    // The bytes left out are the pads: 9 to 11 after the type, 57 to 59 in the low shelf and 73 to
    // 75 in the high shelf.
    const std::vector<int> expected = EffectWordCheck::ByteRange(0, 107, {9, 10, 11, 57, 58, 59, 73, 74, 75});
    EffectWordCheck::ExpectWrittenWithin(written, expected);
    // A written byte can happen to equal the poison and go unnoticed, so the full range is just an
    // upper bound. These bytes, from the type at 8 to the last early reflection at 104, have to
    // show up.
    for (int b : {8, 12, 16, 24, 56, 88, 104})
        EXPECT_NE(std::find(written.begin(), written.end(), b), written.end()) << "byte " << b;
    const ReverbBlock& p = *reinterpret_cast<const ReverbBlock*>(host.record.block);
    // Still the poison value, so the tick stored the type as a single byte.
    EXPECT_EQ(p.unused[0], 0xA5);
    EXPECT_EQ(p.unused[2], 0xA5);
    EXPECT_EQ(p.type, 0);
    EXPECT_EQ(p.inputTrim, 0x40000000);
    // The default of 600 steps of 0.1 ms is 60 ms, or 2880 samples at 48 kHz, plus one.
    EXPECT_EQ(p.preDelay, 2881);
    // Worked by hand from the rule: a loop of 5450 samples and 3 s give 32767 * 10^(-3 * 5450 /
    // 144000), rounded down to 25228.
    EXPECT_EQ(p.stage[0][0], 25228 * 65536);
    // 3000 ms is entry 29, because entry 0 already stands for 100 ms. The stages at index 1 and 3
    // are negated.
    EXPECT_EQ(p.stage[1][0], -ReverbEntry(ReverbBlock::Hall, 1, 29));
    EXPECT_EQ(p.stage[2][0], ReverbEntry(ReverbBlock::Hall, 2, 29));
    EXPECT_EQ(p.stage[3][0], -ReverbEntry(ReverbBlock::Hall, 3, 29));
    EXPECT_EQ(p.lateLevel, 0x7FFFFFFF);
    for (int32_t gain : p.earlyReflections)
        EXPECT_EQ(gain, 0);
}

// The tables as the DSP has them: a dump of all 24 against an independent
// regeneration, and the interpolation between their entries.
TEST(EffectReverbTest, DecayTablesAndTheirInterpolation)
{
    const ReverbDecayTables& tables = ReverbDecayTables::Get();
    const std::string dump = EffectWordCheck::TempBase("reverb_tables") + ".bin";
    {
        // The inner scope closes the stream, so the data is on disk before the script opens the
        // file.
        std::ofstream out(dump, std::ios::binary);
        for (int type = 0; type < ReverbBlock::NumReverbTypes; ++type)
            for (int stage = 0; stage < ReverbBlock::kNumStages; ++stage)
                out.write(reinterpret_cast<const char*>(tables.Table(type, stage)),
                          static_cast<std::streamsize>(tables.NumEntries(type) * sizeof(int32_t)));
    }
#ifdef QUORVANE_PYTHON
    // The script reports a mismatch through its exit status. A build without QUORVANE_PYTHON skips
    // this comparison but still runs the checks below.
    const std::string command = std::string("'") + QUORVANE_PYTHON +
                                "' '" QUORVANE_TEST_DIR "/../Reverb/tests/decay_tables.py' '" + dump +
                                "' > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
#endif
    std::remove(dump.c_str());
    // One of the two exceptions: the table holds 16906 where the rule gives 16905. The pair of
    // checks fails if the exception is dropped or the rule's rounding changes.
    EXPECT_EQ(ReverbEntry(ReverbBlock::SmoothHall, 3, 11), 16906 * 65536);
    EXPECT_EQ(ReverbDecayTables::RuleEntry(5518, 11), 16905 * 65536);
    EXPECT_EQ(ReverbEntry(ReverbBlock::DryPlate, 0, 45), 26159 * 65536);
    // Wet Plate and Hall have the same loop lengths, so their tables must agree entry by entry.
    EXPECT_EQ(ReverbEntry(ReverbBlock::WetPlate, 2, 60), ReverbEntry(ReverbBlock::Hall, 2, 60));

    EffectHost host(EffectReverb::kType);
    // Each case names the table entry and fraction its time must split into. 150 ms lies halfway
    // between entries 0 and 1, hence 8192. 1234 ms is 12.34 tenths, less one for the first entry,
    // which gives entry 11 and 5570 of 16384 after truncation.
    struct Case
    {
        int type;
        int milliseconds;
        int entry;
        int fraction; // of 16384 toward the next entry
    } const cases[] = {
        {ReverbBlock::Hall, 100, 0, 0},
        {ReverbBlock::Hall, 150, 0, 8192},
        {ReverbBlock::Hall, 3000, 29, 0},
        {ReverbBlock::DryPlate, 10000, 99, 0},
        {ReverbBlock::BrightRoom, 100, 0, 0},
        {ReverbBlock::Room, 3000, 29, 0},
        {ReverbBlock::SmoothHall, 1234, 11, 5570},
    };
    for (const Case& c : cases)
    {
        // The type goes first because it sets the range of the time: 10000 ms would be clipped if
        // a room type were still in force.
        host.Set("Reverb Type", c.type);
        host.Set("Reverb Time", c.milliseconds);
        const ReverbBlock& p = host.TickAs<ReverbBlock>();
        for (int stage = 0; stage < ReverbBlock::kNumStages; ++stage)
        {
            const int64_t low = ReverbEntry(c.type, stage, c.entry);
            // An exact hit does not look at the next entry, which for the last one would lie
            // outside the type's table.
            const int64_t high = c.fraction == 0 ? low : ReverbEntry(c.type, stage, c.entry + 1);
            // Repeats the 64-bit product and shift of SetTimeCoeffs, so the comparison is exact to
            // the last bit.
            const int32_t gain = static_cast<int32_t>(low + ((high - low) * c.fraction >> 14));
            EXPECT_EQ(p.stage[stage][0], stage % 2 == 0 ? gain : -gain)
                << c.type << " " << c.milliseconds << " ms, stage " << stage + 1;
        }
    }

    // Modulated past the room table's end, or a room read with a hall time:
    // the last entry, never one past it.
    host.Set("Reverb Type", ReverbBlock::Room);
    host.Set("Reverb Time", 3000);
    // The setting already stands at the top of the room range, so the route can only push it
    // beyond the table.
    ModulationTest::AddRoute(host.Child("Reverb Time"), EffectHost::kSource, 100);
    host.source->value = 16384;
    EXPECT_EQ(host.TickAs<ReverbBlock>().stage[0][0], ReverbEntry(ReverbBlock::Room, 0, 29));
    ReverbBlock block{};
    // Calls the function directly, since a parameter of a room type would clip 10000 ms before it
    // got here. The time asks for entry 99 and must end at 29.
    EffectReverb::SetTimeCoeffs(block, ReverbBlock::BrightRoom, 10000 * 16384);
    EXPECT_EQ(block.stage[3][0], -ReverbEntry(ReverbBlock::BrightRoom, 3, 29));
    // A time of zero lies below the first entry and would give index -1 without the lower clamp.
    EffectReverb::SetTimeCoeffs(block, ReverbBlock::Hall, 0);
    EXPECT_EQ(block.stage[0][0], ReverbEntry(ReverbBlock::Hall, 0, 0));
}

TEST(EffectReverbTest, WordsOfTheSettings)
{
    EffectHost host(EffectReverb::kType);
    // Each case is a parameter, its value, a byte offset into the block and the word expected
    // there. Offset 12 is the trim, 16 the pre-delay, 20 the thru, and 28 and 52 are the damping
    // words of the first and last stages. A pre-delay of 2000 is 200 ms, or 9600 samples plus one.
    EffectWordCheck::ExpectWordsOfCases(host, {
                                                  {"Pre-Delay", 0, 16, 1},
                                                  {"Pre-Delay", 2000, 16, 9601},
                                                  {"Input Trim", -850, 12, 0},
                                                  {"Input Trim", 0, 12, 0x40000000},
                                                  {"Pre-Delay Thru", 100, 20, 0x7FFFFFFF},
                                                  {"Pre-Delay Thru", 0, 20, 0},
                                                  {"High Damping", 0, 28, 0},
                                                  {"High Damping", 0, 52, 0},
                                                  {"High Damping", 100, 28, 0x7FFFFFFF},
                                              });
    // Relies on High Damping still being 100 from the last case, where each word is simply the
    // stage's factor. Damping words lie 8 bytes apart, after the gain of their stage.
    for (int stage = 1; stage < ReverbBlock::kNumStages; ++stage)
        EXPECT_EQ(host.Word(28 + 8 * stage),
                  FloatToQ31(EffectReverb::DampingFactor(ReverbBlock::Hall, stage)));

    // The hall and plate types ignore both levels.
    host.Child("ER Level").SetEnabled(true);
    host.Set("ER Level", 0);
    host.Set("Reverb Level", -300);
    for (int type :
         {ReverbBlock::Hall, ReverbBlock::SmoothHall, ReverbBlock::WetPlate, ReverbBlock::DryPlate})
    {
        host.Set("Reverb Type", type);
        const ReverbBlock& p = host.TickAs<ReverbBlock>();
        EXPECT_EQ(p.type, type);
        EXPECT_EQ(p.lateLevel, 0x7FFFFFFF) << type;
        for (int32_t gain : p.earlyReflections)
            EXPECT_EQ(gain, 0) << type;
    }
    host.Set("Reverb Type", ReverbBlock::Room);
    host.Set("Reverb Level", 0);
    const ReverbBlock& room = host.TickAs<ReverbBlock>();
    // With the level at 0 dB the words are the bare scales: 0.75 of 2^31 is 0x60000000 and 32767 /
    // 32768 of it is 0x7FFF0000.
    EXPECT_EQ(room.earlyReflections[0], 0x60000000);
    EXPECT_EQ(room.earlyReflections[1], 0x7FFF0000);
    EXPECT_EQ(room.earlyReflections[2], 0x30000000);
    EXPECT_EQ(room.earlyReflections[3], 0x48000000);
    // A gain of 1.0 has no exact Q31 form and saturates to the largest word.
    EXPECT_EQ(room.lateLevel, 0x7FFFFFFF);
    // The bottom of the range means silence: the words must be exactly zero, not the small gain
    // that -85 dB would give.
    host.Set("ER Level", -850);
    host.Set("Reverb Level", -850);
    const ReverbBlock& silent = host.TickAs<ReverbBlock>();
    EXPECT_EQ(silent.lateLevel, 0);
    for (int32_t gain : silent.earlyReflections)
        EXPECT_EQ(gain, 0);
    // Back to a hall type, the next tick clears them again.
    host.Set("ER Level", 0);
    host.Set("Reverb Type", ReverbBlock::Hall);
    EXPECT_EQ(host.TickAs<ReverbBlock>().earlyReflections[1], 0);
}

class ReverbDescriptorListener : public Object::Listener
{
  public:
    // Counts the exchanges of the time's descriptor, so the test can tell one swap from none or
    // several.
    void ObjectValueDescriptorReassigned(Object* /*object*/) override { ++reassigned; }
    int reassigned = 0;
};

// A client's user change goes through the performance's undo manager.
TEST(EffectReverbTest, ATypeChangeClipsTheTimeAndUndoGivesItBack)
{
    EffectTest::EffectInPerformance host(EffectReverb::kType, "Reverb");
    auto& type = host.Child("Reverb Type");
    auto& time = host.Child("Reverb Time");
    auto& erLevel = host.Child("ER Level");
    auto& reverbLevel = host.Child("Reverb Level");
    ReverbDescriptorListener listener;
    time.AddListener(&listener);

    // 8000 ms fits the hall range but not the room range, so the type change has to clip it. It is
    // set as an internal change, and the undo below has to take back the type change alone.
    time.SetValue(ParameterValue(8000), Object::ChangeTypeInternal, false);
    type.SetValue(ParameterValue(ReverbBlock::Room), Object::ChangeTypeUser, false);
    EXPECT_EQ(type.GetInt(), ReverbBlock::Room);
    // Clipped to the 3.0 s limit of the room range.
    EXPECT_EQ(time.GetInt(), 3000);
    EXPECT_STREQ(time.GetParameterDescriptor()->GetName(), "Reverb Room Time");
    EXPECT_EQ(listener.reassigned, 1);
    EXPECT_TRUE(erLevel.IsEnabled());
    EXPECT_TRUE(reverbLevel.IsEnabled());

    UndoManager& undo = host.Undo();
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(type.GetInt(), ReverbBlock::Hall);
    // Shows the order inside the undo: the hall range has to be back before the time, or 8000
    // would be clipped to 3000 again.
    EXPECT_EQ(time.GetInt(), 8000);
    EXPECT_STREQ(time.GetParameterDescriptor()->GetName(), "Reverb Time");
    // One exchange for the change and one for its undo.
    EXPECT_EQ(listener.reassigned, 2);
    EXPECT_FALSE(erLevel.IsEnabled());
    EXPECT_FALSE(reverbLevel.IsEnabled());

    // Two type changes in a row undo to the time before the first.
    undo.BeginNewTransaction("types");
    // The first change saves 8000 and clips it. The second sees only 3000, so the merged action
    // must keep the first one's value for the single undo below.
    type.SetValue(ParameterValue(ReverbBlock::BrightRoom), Object::ChangeTypeUser, false);
    type.SetValue(ParameterValue(ReverbBlock::Room), Object::ChangeTypeUser, false);
    EXPECT_EQ(time.GetInt(), 3000);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(type.GetInt(), ReverbBlock::Hall);
    EXPECT_EQ(time.GetInt(), 8000);

    // The listener is a local declared after the host and is destroyed before it, so it has to be
    // detached here.
    time.RemoveListener(&listener);
}

// A sounding effect's type changes where the sub-rate thread runs its
// tasks: until then the type and its time stay as they were.
class ReverbSoundingOwner : public ModulationTest::ContextOwner
{
  public:
    using ContextOwner::ContextOwner;
    // A sounding owner makes the type change wait for the sub-rate queue; the other tests see it
    // take effect at once.
    bool IsSounding() const override { return true; }
};

TEST(EffectReverbTest, ASoundingEffectChangesItsTypeOnTheSubRateThread)
{
    // The algorithm has to be registered before its registry index can be looked up.
    EffectAlgorithmRegistration::RegisterAll();
    ModulationTest::Tree tree;
    ReverbSoundingOwner owner("Performance", nullptr, "Modulation Source Reverb", "Modulation Target Reverb");
    tree.root.AddChildObject(&owner);
    const int index = EffectAlgorithmManager::GetInstance().GetRegistryIndex(EffectReverb::kType);
    // The unique pointer owns the effect, while the tree gets a raw pointer to it, which decides
    // the order of the teardown below.
    std::unique_ptr<EffectBase> effect(EffectAlgorithmManager::GetInstance().CreateEffect(
        index, EffectSlotConfiguration{nullptr, &owner, nullptr, nullptr}));
    owner.AddChildObject(effect.get());
    auto& type = *dynamic_cast<IntParameter*>(effect->GetMutableChildObject("Reverb Type"));
    auto& time = *dynamic_cast<IntParameter*>(effect->GetMutableChildObject("Reverb Time"));
    // Done before the held queue is installed, so the queue sees nothing but the type change.
    time.SetValue(ParameterValue(8000), Object::ChangeTypeInternal, false);

    Testing::HeldSubRateTasks queue;
    SubRateTasks::SetInstance(&queue);
    type.SetValue(ParameterValue(ReverbBlock::Room), Object::ChangeTypeInternal, false);
    // Both values are still the old ones: a tick that ran now would find a hall type with a hall
    // time.
    EXPECT_EQ(type.GetInt(), ReverbBlock::Hall);
    EXPECT_EQ(time.GetInt(), 8000);
    // A single task carries the type and the clipping of the time, so no other task can run
    // between the two.
    ASSERT_EQ(queue.tasks.size(), 1u);
    queue.RunAll();
    // The queue is a local, so the global pointer to it is cleared as soon as its tasks have run.
    SubRateTasks::SetInstance(nullptr);
    EXPECT_EQ(type.GetInt(), ReverbBlock::Room);
    EXPECT_EQ(time.GetInt(), 3000);

    // Children are unlinked before they are destroyed: the effect from its owner, then the owner
    // from the root.
    owner.RemoveChildObject(owner.GetIndexOfChildObject(effect.get()), 1, false);
    effect.reset();
    tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
}

TEST(EffectReverbTest, StoredFormRecallAndBadInput)
{
    EffectHost host(EffectReverb::kType);
    // The type is set first, so that the time of 2500 is taken under the room range.
    host.Set("Reverb Type", ReverbBlock::Room);
    host.Set("Reverb Time", 2500);
    host.Set("Low EQ Freq", 1);
    host.Set("ER Level", -120);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectReverb::kType);
    ASSERT_TRUE(message.has_reverb_effect());
    const auto& stored = message.reverb_effect();
    EXPECT_EQ(stored.reverb_type().value(), TavuProtocolMessage::ReverbEffect::TYPE_ROOM);
    // The message holds seconds and decibels, the parameters integer steps: 2500 ms is 2.5 s, the
    // untouched pre-delay of 600 is 0.06 s, and -120 tenths are -12 dB.
    EXPECT_FLOAT_EQ(stored.reverb_time_seconds().value(), 2.5f);
    EXPECT_FLOAT_EQ(stored.pre_delay_seconds().value(), 0.06f);
    EXPECT_FLOAT_EQ(stored.er_level_db().value(), -12.0f);
    EXPECT_EQ(stored.pre_leq_fc().value(), TavuProtocolMessage::TwoAlgorithmEQ::TYPE_MID_LOW);

    const std::string text = EffectWordCheck::DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("reverb_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("er_level_db {"), std::string::npos) << text;

    EffectHost other(EffectReverb::kType);
    TavuProtocolMessage::Effect preset = message;
    // Five seconds is valid for a hall but not for the room type in the same message. The
    // receiving effect starts as a hall, so ending at 3000 shows that the recalled type decides
    // the range.
    preset.mutable_reverb_effect()->mutable_reverb_time_seconds()->set_value(5.0f);
    EffectStorageUtil::RecallEffect(*other.effect, preset);
    EXPECT_EQ(other.Child("Reverb Type").GetInt(), ReverbBlock::Room);
    EXPECT_EQ(other.Child("Reverb Time").GetInt(), 3000);
    EXPECT_TRUE(other.Child("ER Level").IsEnabled());

    TavuProtocolMessage::Effect bad = message;
    auto* reverb = bad.mutable_reverb_effect();
    // No type has the number 9, so the recall falls back to Hall, and the level parameters are
    // disabled to match.
    reverb->mutable_reverb_type()->set_value(9);
    reverb->mutable_reverb_time_seconds()->set_value(std::numeric_limits<float>::quiet_NaN());
    reverb->mutable_pre_delay_seconds()->set_value(1e30f);
    reverb->mutable_input_trim_db()->set_value(std::numeric_limits<float>::infinity());
    reverb->mutable_high_damp_percent()->set_value(-std::numeric_limits<float>::infinity());
    EffectStorageUtil::RecallEffect(*other.effect, bad);
    EXPECT_EQ(other.Child("Reverb Type").GetInt(), ReverbBlock::Hall);
    EXPECT_FALSE(other.Child("ER Level").IsEnabled());
    // For a time that is not a number the test pins no particular result, just that it lies within
    // the hall range.
    const int time = other.Child("Reverb Time").GetInt();
    EXPECT_GE(time, 100);
    EXPECT_LE(time, 10000);
    // Huge and infinite values end at the limit on their side: 2000 for the pre-delay, 0 for the
    // trim and 0 for the damping.
    EXPECT_EQ(other.Child("Pre-Delay").GetInt(), 2000);
    EXPECT_EQ(other.Child("Input Trim").GetInt(), 0);
    EXPECT_EQ(other.Child("High Damping").GetInt(), 0);

    // An empty message: the message defaults, clipped.
    TavuProtocolMessage::Effect bare;
    // Touching the submessage marks it as present while all its fields stay unset.
    bare.mutable_reverb_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Reverb Type").GetInt(), ReverbBlock::Hall);
    // An unset field reads as zero, not as the parameter's default of 3000, and zero is then
    // clipped to the 100 ms minimum. In the same way ER Level becomes 0 and not -60.
    EXPECT_EQ(other.Child("Reverb Time").GetInt(), 100);
    EXPECT_EQ(other.Child("Pre-Delay").GetInt(), 0);
    EXPECT_EQ(other.Child("ER Level").GetInt(), 0);
    EXPECT_EQ(other.Child("Wet/Dry").GetInt(), 0);
}

TEST(EffectReverbTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // The parameters that the end-of-range steps move together; the type and the shelf frequencies
    // are set by steps of their own.
    const std::vector<const char*> all = {"Wet/Dry",     "Input Trim",   "Low EQ Gain", "High EQ Gain",
                                          "Reverb Time", "High Damping", "Pre-Delay",   "Pre-Delay Thru",
                                          "ER Level",    "Reverb Level"};
    std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"shelves Mid-Low +9 dB, Mid-High -9 dB",
         [](EffectHost& h)
         {
             h.Set("Low EQ Freq", 1);
             h.Set("High EQ Freq", 1);
             h.Set("Low EQ Gain", 90);
             h.Set("High EQ Gain", -90);
         }},
    };
    for (int type = 0; type < ReverbBlock::NumReverbTypes; ++type)
    {
        // The type is captured by value because the step runs after the loop has moved on.
        steps.push_back({ReverbTypeParameterDescriptor::kNames[type],
                         [type](EffectHost& h) { h.Set("Reverb Type", type); }});
        // Halfway between the first two table entries and valid for every type, so each type's
        // record includes an interpolated gain.
        steps.push_back({"0.15 s", [](EffectHost& h) { h.Set("Reverb Time", 150); }});
        steps.push_back(Ends("all at the top, routed down", all, true));
        steps.push_back(Ends("all at the bottom, routed up", all, false));
        // Brings the source back to zero, so its last value does not carry over into the next
        // type's steps.
        steps.push_back({"source at rest", [](EffectHost& h) { h.source->value = 0; }});
    }
    steps.push_back(Disabled());
    CompareWithGolden("Reverb", RunScenario(EffectReverb::kType, steps));
}

TEST(EffectReverbTest, DefaultsMatchTheSinglePrecisionReference)
{
    // Hands the default settings to a separate reference script, a check that does not depend on
    // the stored golden records.
    EffectGolden::CheckDefaultsAgainstReference("Reverb", "reverb_reference.py");
}
} // namespace EffectReverbTestImpl
} // namespace Quorvane
