/*
 * Recalls tuning scales from protobuf messages and checks the pitch offset they give for a note
 * and a base key, in semitones scaled by 65536. The message's type decides which implementation a
 * Scale holds: octave (0), octave with key offsets (1) or arbitrary (2). The database tests write
 * scale records, then reach them through the ScaleManager, through a ScaleList with an index over
 * it, and through UUIDs in stored messages. The manager is a single shared instance and the
 * preferences' factory is static, so those tests touch state beyond their own objects.
 */
#include "Bank/Scale.h"
#include "Bank/ScaleAndKey.h"
#include "Engine/SystemPreferences.h"
#include "Parameter/ObjectIndex.h"

#include "BankTestSupport.h"
#include "SoundLibraryFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quorvane
{
namespace
{
using ScaleMessage = TavuProtocolMessage::Scale;

// Writes exactly as many offsets as it is given, without padding or cutting, so callers can build
// messages that are too short or too long. An empty vector would leave the type unset, since only
// the loop body selects octave.
ScaleMessage Octave(const std::vector<float>& pitch)
{
    ScaleMessage message;
    message.set_name("Octave");
    for (float p : pitch)
        message.mutable_octave()->add_pitch_offset(p);
    return message;
}

// Gives each position its own value, 0.0, 0.1, 0.2 and so on, so that an offset read from the
// wrong position shows up: index 11 is 1.1.
std::vector<float> Tenths(int count)
{
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back(0.1f * static_cast<float>(i));
    return values;
}

TEST(ScaleTest, OctaveScaleCountsPitchClassesFromTheBaseKey)
{
    Scale scale;
    scale.Recall(Octave(Tenths(12)));
    const ScaleImplementationBase* octave = scale.GetImplementation();
    ASSERT_NE(octave, nullptr);
    EXPECT_EQ(octave->GetType(), 0);
    EXPECT_EQ(octave->GetPitchOffset(62, 2), 0) << "D over key D is pitch[0]";
    // The index is the distance from the base key modulo 12: 61 - 2 = 59, and 59 mod 12 = 11.
    EXPECT_EQ(octave->GetPitchOffset(61, 2), ScaleImplementationBase::SemitonesToQ16(1.1f)) << "pitch[11]";
    EXPECT_EQ(octave->GetPitchOffset(64, 2), ScaleImplementationBase::SemitonesToQ16(0.2f));
    // A note below the base key must still wrap upward: 0 - 11 = -11 becomes index 1. A plain C++
    // remainder would stay at -11 and miss the table.
    EXPECT_EQ(octave->GetPitchOffset(0, 11), ScaleImplementationBase::SemitonesToQ16(0.1f));
    // 197 = 16 * 12 + 5, so it shares its pitch class with note 5.
    EXPECT_EQ(octave->GetPitchOffset(197, 0), octave->GetPitchOffset(5, 0))
        << "notes above 127 wrap by octave";
}

TEST(ScaleTest, KeyOffsetsLowerEveryNote)
{
    ScaleMessage message;
    auto* scale = message.mutable_octave_with_key_offsets();
    for (int i = 0; i < 12; ++i)
    {
        // Multiples of a quarter are exact both as floats and in 1/65536 steps, so the comparison
        // below can demand equality without a tolerance.
        scale->add_pitch_offset(0.25f * static_cast<float>(i));
        scale->add_key_offset(0.5f * static_cast<float>(i));
    }
    Scale withKeys;
    withKeys.Recall(message);
    Scale plain;
    // The same pitch offsets without key offsets, which leaves the key offset as the only
    // difference between the two scales.
    plain.Recall(Octave(std::vector<float>(scale->pitch_offset().begin(), scale->pitch_offset().end())));
    ASSERT_EQ(withKeys.GetImplementation()->GetType(), 1);
    // Each key's offset is half a semitone times the key, or 32768 steps, and is subtracted: key 3
    // lies 98304 below the plain scale. Stepping by 7, which shares no factor with 12, still
    // visits all pitch classes.
    for (int key = 0; key < 12; ++key)
        for (int note = 0; note < 256; note += 7)
            ASSERT_EQ(withKeys.GetImplementation()->GetPitchOffset(note, key),
                      plain.GetImplementation()->GetPitchOffset(note, key) - key * 32768)
                << "note " << note << " key " << key;
}

TEST(ScaleTest, ArbitraryScaleIgnoresTheKeyAndEndsAtNote127)
{
    ScaleMessage message;
    // Entry i holds i / 100 semitones. The 200 entries run past the last MIDI note on purpose.
    for (int i = 0; i < 200; ++i)
        message.mutable_arbitrary()->add_pitch_offset(static_cast<float>(i) / 100.0f);
    Scale scale;
    scale.Recall(message);
    const ScaleImplementationBase* arbitrary = scale.GetImplementation();
    ASSERT_EQ(arbitrary->GetType(), 2);
    EXPECT_EQ(arbitrary->GetPitchOffset(100, 0), arbitrary->GetPitchOffset(100, 7));
    EXPECT_EQ(arbitrary->GetPitchOffset(127, 3), ScaleImplementationBase::SemitonesToQ16(1.27f));
    // The message has 1.38 at this position, yet the result is 0: notes above 127 are neither read
    // from the longer message nor wrapped by octave.
    EXPECT_EQ(arbitrary->GetPitchOffset(138, 0), 0);
    EXPECT_EQ(arbitrary->GetPitchOffset(255, 0), 0);

    // Store works on a message that already has entries, so it starts from a copy of the original,
    // with all 200 in place.
    ScaleMessage stored = message;
    scale.Store(stored);
    EXPECT_EQ(stored.arbitrary().pitch_offset_size(), 200) << "the message's own length stays";
    // The value went through whole 1/65536 steps and lost its remainder, so it may be off by up to
    // one step.
    EXPECT_NEAR(stored.arbitrary().pitch_offset(127), 1.27f, 1.0f / 65536);
    EXPECT_FLOAT_EQ(stored.arbitrary().pitch_offset(150), 1.5f) << "entries past 128 are left as they were";
}

TEST(ScaleTest, OffsetsTruncateTowardZeroAndMissingOnesAreZero)
{
    struct Case
    {
        float semitones;
        int32_t q16;
    };
    // -0.00001 * 65536 is about -0.66, which truncates to 0 where rounding down would give -1.
    // Finite values too large for 32 bits stop at the limits, but infinity counts as invalid like
    // NaN and gives 0.
    const Case cases[] = {{0.5f, 32768},      {-0.00001f, 0},      {-0.5f, -32768}, {1.0f / 65536.0f, 1},
                          {1e30f, INT32_MAX}, {-1e30f, INT32_MIN}, {NAN, 0},        {INFINITY, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ScaleImplementationBase::SemitonesToQ16(c.semitones), c.q16) << c.semitones;

    Scale scale;
    scale.Recall(Octave({0.5f, -0.00001f, 1, 2, 3}));
    // The cast is valid because the message just recalled has the octave type; GetPitch belongs to
    // that class and not to the base.
    const auto* octave = static_cast<const OctaveScale*>(scale.GetImplementation());
    EXPECT_EQ(octave->GetPitch(0), 32768);
    EXPECT_EQ(octave->GetPitch(1), 0);
    // Five offsets were given, so positions 5 to 11 must read as zero.
    for (int i = 5; i < 12; ++i)
        EXPECT_EQ(octave->GetPitch(i), 0) << i;

    // Only the first 12 of the 20 offsets count, so the last position holds 1.1 and not a later
    // value.
    ScaleMessage longer = Octave(Tenths(20));
    scale.Recall(longer);
    EXPECT_EQ(static_cast<const OctaveScale*>(scale.GetImplementation())->GetPitch(11),
              ScaleImplementationBase::SemitonesToQ16(1.1f));

    // Twelve pitch offsets but a single key offset leave only position 0 filled. Note 1 then has
    // pitch 0 minus key offset 1.0, which is -65536, while note 0 has 1.0 - 1.0 = 0.
    ScaleMessage uneven;
    for (int i = 0; i < 12; ++i)
        uneven.mutable_octave_with_key_offsets()->add_pitch_offset(1.0f);
    uneven.mutable_octave_with_key_offsets()->add_key_offset(1.0f);
    scale.Recall(uneven);
    EXPECT_EQ(scale.GetImplementation()->GetPitchOffset(1, 0), -65536) << "both arrays bound the count";
    EXPECT_EQ(scale.GetImplementation()->GetPitchOffset(0, 0), 0);
}

TEST(ScaleTest, StoreRewritesItsOwnTypeAndWritesAnyOtherInFull)
{
    Scale scale;
    // A name without a scale type leaves a new Scale with no implementation, and Store then writes
    // the name alone.
    ScaleMessage empty;
    empty.set_name("Nothing");
    scale.Recall(empty);
    EXPECT_EQ(scale.GetImplementation(), nullptr);
    ScaleMessage nameOnly;
    scale.Store(nameOnly);
    EXPECT_EQ(nameOnly.name(), "Nothing");
    EXPECT_EQ(nameOnly.scale_type_case(), ScaleMessage::SCALE_TYPE_NOT_SET);

    scale.Recall(Octave(Tenths(12)));
    // The target holds another type with an entry of its own. Store has to switch it to octave,
    // which drops the old data, and write all 12 offsets.
    ScaleMessage other;
    other.mutable_arbitrary()->add_pitch_offset(9.0f);
    scale.Store(other);
    EXPECT_EQ(other.name(), "Octave");
    ASSERT_EQ(other.scale_type_case(), ScaleMessage::kOctave);
    EXPECT_EQ(other.octave().pitch_offset_size(), 12);
    EXPECT_NEAR(other.octave().pitch_offset(11), 1.1f, 1.0f / 65536);

    // The type matches here, so only the four existing entries are overwritten; the zeros make it
    // visible that the new values arrived.
    ScaleMessage shorter = Octave(std::vector<float>(4, 0.0f));
    scale.Store(shorter);
    EXPECT_EQ(shorter.octave().pitch_offset_size(), 4) << "a message of its own type keeps its length";
    EXPECT_NEAR(shorter.octave().pitch_offset(3), 0.3f, 1.0f / 65536);

    // One key offset and no pitch offsets are enough to choose the type. A message without a type
    // then receives both arrays in full, with 12 entries each.
    ScaleMessage withKeys;
    withKeys.mutable_octave_with_key_offsets()->add_key_offset(0.5f);
    scale.Recall(withKeys);
    ScaleMessage fresh;
    scale.Store(fresh);
    EXPECT_EQ(fresh.octave_with_key_offsets().pitch_offset_size(), 12);
    EXPECT_EQ(fresh.octave_with_key_offsets().key_offset_size(), 12);
    ScaleMessage arbitrary;
    // Calling the mutable accessor selects the type even though no offset is added; the full store
    // then writes 128 entries.
    arbitrary.mutable_arbitrary();
    scale.Recall(arbitrary);
    fresh.Clear();
    scale.Store(fresh);
    EXPECT_EQ(fresh.arbitrary().pitch_offset_size(), 128);
    // An implementation has to be in place before the typeless message, since the point is that it
    // survives. On the new Scale at the top the same kind of message left null.
    scale.Recall(Octave(Tenths(12)));

    ScaleMessage none;
    scale.Recall(none);
    EXPECT_EQ(scale.GetImplementation()->GetType(), 0) << "no type keeps the implementation";

    const std::string text = BankTest::Decode(Octave({0.5f}), "Bank/Scale.proto");
    EXPECT_NE(text.find("octave {\n  pitch_offset: 0.5\n}"), std::string::npos) << text;
}

// Scale records written through the real database and object files.
class ScaleDatabaseTest : public ::testing::Test
{
  protected:
    // The Scale lives only for this call; what remains is the record, and the returned row id is
    // the handle the tests use to find it again.
    int64_t WriteScale(const ScaleMessage& message)
    {
        Scale scale;
        scale.Recall(message);
        return scale.WriteToDatabase(0, nullptr);
    }

    // GoogleTest builds a new fixture object for each test, so no test sees records written by
    // another.
    BankTest::TemporarySoundLibrary library;
};

TEST_F(ScaleDatabaseTest, TheManagerReadsEveryScaleRecordAndSelectionsResolveThem)
{
    const int64_t octave = WriteScale(Octave(Tenths(12)));
    ScaleMessage arbitrary;
    arbitrary.set_name("Arbitrary");
    for (int i = 0; i < 128; ++i)
        arbitrary.mutable_arbitrary()->add_pitch_offset(1.0f);
    const int64_t second = WriteScale(arbitrary);
    ASSERT_GT(octave, 0);
    ASSERT_GT(second, octave);
    // Both records must appear under data type 8, and the comparison of the whole text also rules
    // out additional rows of type 5 or 8.
    EXPECT_EQ(library.Query("select ID,DataType from SoundDatabase where DataType in (5,8) order by ID"),
              std::to_string(octave) + "|8\n" + std::to_string(second) + "|8\n");

    ScaleManager& manager = ScaleManager::GetInstance();
    // Called after the records are written, so that both are there to be read.
    manager.Initialize();
    EXPECT_EQ(manager.GetNumberOfScales(), 2u);
    Scale* read = manager.GetScale(octave);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetScaleName(), "Octave");
    ASSERT_NE(read->GetImplementation(), nullptr);
    EXPECT_EQ(manager.GetScale(octave), read) << "one scale per record";
    // Row 0 means no scale and gives null, while an unknown row such as 999 below gives a lasting
    // object without an implementation. Callers therefore need to check both pointers.
    EXPECT_EQ(manager.GetScale(0), nullptr);
    Scale* missing = manager.GetScale(999);
    ASSERT_NE(missing, nullptr) << "an unknown record is kept, without a type";
    EXPECT_EQ(missing->GetImplementation(), nullptr);
    EXPECT_EQ(manager.GetScale(999), missing);

    // A list with an index over it, as a performance holds them.
    ScaleList list;
    // The index starts at 0, so the first lookups below use entry 0 without setting it.
    ObjectIndex index("Scale", &list);
    ASSERT_EQ(list.CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
    list.GetChild(0)->GetScaleId().SetValue(ParameterValue(static_cast<long long>(octave)),
                                            Object::ChangeTypeInternal, false);
    list.GetChild(0)->GetBaseKey().SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
    EXPECT_EQ(list.GetChild(0)->GetScale(), read);
    // With base key 2, note 62 is position 0 and note 61 is position 11, the same arithmetic as
    // for the scale on its own.
    EXPECT_EQ(GetScalePitchOffset(list, index, nullptr, 62), 0);
    EXPECT_EQ(GetScalePitchOffset(list, index, nullptr, 61), ScaleImplementationBase::SemitonesToQ16(1.1f));

    index.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    EXPECT_EQ(GetScalePitchOffset(list, index, nullptr, 61), 0) << "\"Scale Id\" 0 is no scale";

    // Stored by UUID, recalled by row.
    TavuProtocolMessage::ScaleAndKey stored;
    list.GetChild(0)->Store(stored);
    EXPECT_EQ(stored.scale_uuid().size(), 16u);
    TavuProtocolMessage::ScaleAndKey none;
    list.GetChild(1)->Store(none);
    EXPECT_EQ(none.scale_uuid(), std::string(16, '\0'));
    // Entry 1 is still the selected one, so the lookup of note 61 that gave 0 before now gives
    // 1.1: the UUID has been turned back into the row.
    list.GetChild(1)->Recall(stored);
    EXPECT_EQ(list.GetChild(1)->GetScaleId().GetNativeValue(), octave);
    EXPECT_EQ(list.GetChild(1)->GetBaseKey().GetInt(), 2);
    EXPECT_EQ(GetScalePitchOffset(list, index, nullptr, 61), ScaleImplementationBase::SemitonesToQ16(1.1f));
    const std::string text = BankTest::Decode(stored, "Bank/ScaleAndKey.proto");
    EXPECT_NE(text.find("base_key {\n  value: 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("scale_uuid: "), std::string::npos) << text;

    // Recalling an empty message clears the selection and the base key; earlier values are not
    // kept.
    list.GetChild(1)->Recall(TavuProtocolMessage::ScaleAndKey());
    EXPECT_EQ(list.GetChild(1)->GetScaleId().GetNativeValue(), 0);
    EXPECT_EQ(list.GetChild(1)->GetBaseKey().GetInt(), 0);
}

TEST_F(ScaleDatabaseTest, TheSystemPreferencesHoldRealScaleSelections)
{
    const int64_t octave = WriteScale(Octave(Tenths(12)));
    // The preferences create their list entries through this static factory, so it has to be set
    // before they recall a message with scales.
    SystemPreferences::SetScaleAndKeyFactory([](const char* name) -> Object*
                                             { return new ScaleAndKey(name); });
    TavuProtocolMessage::SystemPreferences message;
    // WriteScale returns only the row id, so the record is loaded again to learn its UUID.
    Scale written;
    ASSERT_TRUE(written.LoadFromDatabase(octave, true));
    char uuid[16];
    written.GetDatabaseUuid().copyTo(uuid);
    TavuProtocolMessage::ScaleAndKey* entry = message.add_scale_and_key();
    // The array holds raw bytes without a terminating zero, so the length must be passed along.
    entry->set_scale_uuid(uuid, sizeof uuid);
    entry->mutable_base_key()->set_value(2);
    {
        // The inner scope ends the preferences, and the entries made by the factory, before the
        // factory is taken away below.
        SystemPreferences preferences;
        preferences.Recall(message);
        // The path goes one level down, to the first child of "Scale List". The dynamic cast
        // confirms that the factory's own type was created.
        auto* selection = dynamic_cast<ScaleAndKey*>(preferences.GetMutableChildObjectByPath("Scale List|0"));
        ASSERT_NE(selection, nullptr);
        EXPECT_EQ(selection->GetScaleId().GetNativeValue(), octave);
        ASSERT_NE(selection->GetScale(), nullptr);
        EXPECT_EQ(selection->GetScale()->GetScaleName(), "Octave");
        TavuProtocolMessage::SystemPreferences stored;
        preferences.Store(stored);
        EXPECT_EQ(stored.scale_and_key(0).scale_uuid(), entry->scale_uuid());
        EXPECT_EQ(stored.scale_and_key(0).base_key().value(), 2);
    }
    // The setting is static and would otherwise stay in force for tests that run later in the same
    // process.
    SystemPreferences::SetScaleAndKeyFactory(nullptr);
}

TEST_F(ScaleDatabaseTest, AnIndexPastTheListAndLongStoredListsGiveNothingOrAreCut)
{
    ScaleList list;
    ObjectIndex index("Scale", &list);
    EXPECT_EQ(GetScalePitchOffset(list, index, nullptr, 60), 0) << "an empty list";

    google::protobuf::RepeatedPtrField<TavuProtocolMessage::ScaleAndKey> field;
    // 200 entries exceed the limit, and the base keys repeat from 0 to 11 so that a kept entry can
    // be recognised by its position: the last one, 127, has 127 % 12 = 7.
    for (int i = 0; i < 200; ++i)
        field.Add()->mutable_base_key()->set_value(i % 12);
    list.Recall(field);
    EXPECT_EQ(list.GetNumChildObjects(), ScaleList::kMaxNumScales);
    EXPECT_EQ(list.GetChild(127)->GetBaseKey().GetInt(), 127 % 12);
    // A full list refuses another entry by returning 0 as the number created.
    EXPECT_EQ(list.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 0);
    // The index follows the length of the list, so 500 is clipped to the last entry.
    index.SetValue(ParameterValue(500), Object::ChangeTypeInternal, false);
    EXPECT_EQ(index.GetInt(), 127);

    // The function accepts a general object as its list, so one of another type has to give no
    // offset instead of being read as scales.
    ServerObject notAList("Other");
    EXPECT_EQ(GetScalePitchOffset(notAList, index, nullptr, 60), 0);
}
} // namespace
} // namespace Quorvane
