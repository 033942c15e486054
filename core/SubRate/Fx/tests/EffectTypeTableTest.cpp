/*
 * Checks the table that maps effect type numbers to fields of the stored effect message against
 * that message's own protobuf descriptor. The first test goes from every type to its field and
 * back, collecting the field numbers to show that types and oneof fields pair up one to one, apart
 * from type 79, which shares the bypass field. The second compares chosen rows with literal names
 * and numbers, counts the named types and probes values outside the table.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <google/protobuf/descriptor.h>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectTypeTable.h"

namespace Quorvane
{
namespace
{

TEST(EffectTypeTableTest, EveryEntryNamesAFieldOfTheEffectOneof)
{
    const google::protobuf::Descriptor* effect = TavuProtocolMessage::Effect::descriptor();
    const google::protobuf::OneofDescriptor* oneof = effect->FindOneofByName("effect_type");
    ASSERT_NE(oneof, nullptr);
    // 87 effect fields: 10 to 97 without 85.
    EXPECT_EQ(oneof->field_count(), 87);
    EXPECT_EQ(effect->FindFieldByNumber(85), nullptr);
    ASSERT_NE(effect->FindFieldByNumber(1), nullptr);
    EXPECT_EQ(effect->FindFieldByNumber(1)->name(), "name");

    std::set<int> fieldsUsed;
    for (int type = 0; type < EffectTypeTable::kNumEffectTypes; ++type)
    {
        SCOPED_TRACE(type);
        const int number = EffectTypeTable::GetFieldNumber(type);
        const google::protobuf::FieldDescriptor* field = effect->FindFieldByNumber(number);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->containing_oneof(), oneof);
        ASSERT_EQ(field->type(), google::protobuf::FieldDescriptor::TYPE_MESSAGE);
        // Type 79 must leave the loop before the insert below: type 0 has already put field 10
        // into the set, so a second insert would fail. The way back is skipped too, since field 10
        // reads as type 0.
        if (type == 79)
        {
            EXPECT_EQ(number, EffectTypeTable::kBypassFieldNumber) << "Valve Drive has no field";
            EXPECT_FALSE(EffectTypeTable::HasOwnField(type));
            continue;
        }
        EXPECT_TRUE(fieldsUsed.insert(number).second) << "one field per type";
        // Type 0 has its field in the set yet reports none of its own, because that field is the
        // bypass message.
        EXPECT_EQ(EffectTypeTable::HasOwnField(type), type != 0);
        // The field is named after its message, which begins with common
        // (the organ component's message carries effect_common instead).
        const google::protobuf::Descriptor* message = field->message_type();
        if (type == 0)
        {
            EXPECT_EQ(message->full_name(), "TavuProtocolMessage.Effect.BypassEffect");
            EXPECT_EQ(message->field_count(), 0);
        }
        else if (type == 15)
        {
            EXPECT_EQ(message->name(), "TW3VibratoChorus");
            ASSERT_NE(message->FindFieldByNumber(15), nullptr);
            EXPECT_EQ(message->FindFieldByNumber(15)->message_type()->name(), "EffectCommon");
        }
        else
        {
            ASSERT_NE(message->FindFieldByNumber(1), nullptr) << message->name();
            EXPECT_EQ(message->FindFieldByNumber(1)->name(), "common");
            EXPECT_EQ(message->FindFieldByNumber(1)->message_type()->name(), "EffectCommon");
        }
        // Back from the field to the type.
        EXPECT_EQ(EffectTypeTable::GetEffectTypeOfField(number), type);
    }
    // With 88 types and type 79 left out, 87 insertions match the 87 oneof fields, so no field is
    // without a type.
    EXPECT_EQ(static_cast<int>(fieldsUsed.size()), oneof->field_count()) << "every field has its type";
}

TEST(EffectTypeTableTest, NamesAndTheTypesWithoutAnAlgorithm)
{
    struct Case
    {
        int type;
        int field;
        const char* name;
        const char* message;
    };
    // Types 11 and 51 share a message but differ in field number, 76 and 75, so the message name
    // alone cannot tell them apart.
    const Case cases[] = {
        {0, 10, "Off", "BypassEffect"},
        {1, 24, nullptr, "ReversibleLooperEffect"},
        {2, 25, nullptr, "VinylBreakEffect"},
        {11, 76, "Black Phase", "OrangeBlackPhaseEffect"},
        {13, 22, "Chorus", "ChorusEffect"},
        {15, 70, "TW-3 Vibrato/Chorus", "TW3VibratoChorus"},
        {51, 75, "Orange Phase", "OrangeBlackPhaseEffect"},
        {59, 57, "Pitch Shift Mod.", "PitchShiftModEffect"},
        {66, 58, "TW-3 Rotary Speaker", "RotarySpeakerEffect"},
        {79, 10, "Valve Drive", "BypassEffect"},
        {84, 87, "Vocoder", "VocoderEffect"},
        {87, 86, "WaveShaper", "WaveShaperEffect"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(EffectTypeTable::GetFieldNumber(c.type), c.field);
        const char* name = EffectTypeTable::GetAlgorithmName(c.type);
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr);
        else
            EXPECT_STREQ(name, c.name);
        EXPECT_EQ(
            TavuProtocolMessage::Effect::descriptor()->FindFieldByNumber(c.field)->message_type()->name(),
            c.message);
    }
    int named = 0;
    for (int type = 0; type < EffectTypeTable::kNumEffectTypes; ++type)
        named += EffectTypeTable::GetAlgorithmName(type) != nullptr ? 1 : 0;
    // 88 types less the two unnamed ones, 1 and 2.
    EXPECT_EQ(named, 86);

    // Outside the table: bypass, no name; unknown fields read as type 0.
    for (int type : {-1, 88, 1000})
    {
        EXPECT_EQ(EffectTypeTable::GetFieldNumber(type), 10);
        EXPECT_EQ(EffectTypeTable::GetAlgorithmName(type), nullptr);
    }
    // 9 and 98 lie just outside the used range, 85 is its gap and 1 is the name field. Field 10
    // gives type 0 as well, so a result of 0 does not show whether the field is known.
    for (int field : {0, 1, 9, 85, 98, -5})
        EXPECT_EQ(EffectTypeTable::GetEffectTypeOfField(field), 0) << field;
}

} // namespace
} // namespace Quorvane
