/*
 * Checks the stored form of an effect slot, using a chorus slot that writes and reads the Effect
 * message itself. One test writes the slot to an object file, takes the file apart by its size
 * fields, has protoc decode the payload where it is configured, and reads the file into a second
 * slot. The others feed in bytes that do not parse and check how the message's effect field maps
 * to a type number. mRecalledType links the two sides: it holds the type found by Recall and stays
 * -1 until Recall runs.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Object/ServerObject.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectTypeTable.h"

namespace Quorvane
{
namespace
{

// A slot holding a chorus, as far as its stored form goes: the effect
// framework fills the same fields through the effect base and the effect.
class ChorusSlot : public StorableServerObject<TavuProtocolMessage::Effect, ServerObject, false>
{
  public:
    ChorusSlot() : StorableServerObject("Insert FX 1"), mLfo("LFO", 1.0f, 0, 0, 180, 0)
    {
        // Registration hands over the address of mBool, which is declared before the parameters
        // and so is destroyed after them.
        RegisterParameter(mEnable, "Enable", &mBool, ParameterValue(1), Enabled);
        RegisterParameter(mWetDry, "Wet/Dry", &PercentParameterDescriptor::SignedInstance, ParameterValue(50),
                          Enabled);
        AddChildObject(&mLfo);
    }
    // mLfo is a member and not a heap object, so it leaves the child list here, while it and the
    // slot are both still alive.
    ~ChorusSlot() override { RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false); }

    void Store(TavuProtocolMessage::Effect& message) const override
    {
        message.set_name(mSlotName);
        // Taking the mutable submessage is what selects the chorus in the oneof. No separate type
        // number is written, so Recall derives the type from the field that is set.
        TavuProtocolMessage::ChorusEffect& chorus = *message.mutable_chorus_effect();
        mEnable.StoreParameter(chorus.mutable_common()->mutable_enable());
        mWetDry.StoreParameter(chorus.mutable_common()->mutable_wet_dry_signed_percent());
        mLfo.Store(*chorus.mutable_effect_stereo_lfo());
    }

    void Recall(const TavuProtocolMessage::Effect& message) override
    {
        mSlotName = message.name();
        mRecalledType = EffectTypeTable::GetEffectTypeOfField(message.effect_type_case());
        // If another effect or none is set, protobuf returns the default chorus message here, so
        // the parameters recall its defaults rather than failing.
        const TavuProtocolMessage::ChorusEffect& chorus = message.chorus_effect();
        mEnable.RecallParameter(chorus.common().enable());
        mWetDry.RecallParameter(chorus.common().wet_dry_signed_percent());
        mLfo.Recall(chorus.effect_stereo_lfo());
    }

    IntegerParameterDescriptor mBool{"Bool", 0, 1, false};
    IntParameter mEnable;
    IntParameter mWetDry;
    EffectStereoLfo mLfo;
    std::string mSlotName = "Chorus Slot";
    int mRecalledType = -1;
};

void Set(IntParameter& parameter, int value)
{
    parameter.SetValue(ParameterValue(static_cast<int32_t>(value)), Object::ChangeTypeInternal, false);
}

// Yields an empty string when the file cannot be opened, which the size check in the file test
// then catches.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Starts at the highest byte and shifts down to the lowest: 34 12 00 00 in hex gives 0x1234. The
// cast to unsigned char stops bytes from 0x80 up from being sign-extended, and at() throws if the
// four bytes run past the end.
uint32_t LittleEndian32(const std::string& bytes, std::size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

// Returns what the shell command prints to standard output. The process id keeps concurrent runs
// apart, and removing the file lets the next call reuse the name. EXPECT is used because ASSERT
// needs a function returning void, so after a failed command the caller still gets whatever was
// written.
std::string RunCommand(const std::string& command)
{
    const std::string out = ::testing::TempDir() + "/effect_protoc_" + std::to_string(::getpid()) + ".out";
    EXPECT_EQ(std::system((command + " > '" + out + "'").c_str()), 0) << command;
    std::string text = ReadAll(out);
    std::remove(out.c_str());
    return text;
}

TEST(EffectStoredFormTest, AChorusSlotInAnObjectFileDecodesWithProtoc)
{
    ChorusSlot slot;
    // The value differs from the registered 50, so finding -30 later proves that it travelled
    // through the file.
    Set(slot.mWetDry, -30);
    Set(slot.mLfo.GetFrequencyParameter(), 2750);
    Set(slot.mLfo.GetTypeParameter(), 1);
    Set(slot.mLfo.GetPhaseOffsetParameter(), 90);

    const std::string base = ::testing::TempDir() + "/chorus_slot_" + std::to_string(::getpid());
    const std::string file = base + ".obj";
    ASSERT_TRUE(slot.WriteToFile(file, nullptr));

    // "Tavu", the sized file information, then the sized object.
    const std::string bytes = ReadAll(file);
    // Twelve bytes is the least the layout allows: the four-letter tag and two four-byte sizes,
    // with both sized parts empty.
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 4), "Tavu");
    const std::size_t infoSize = LittleEndian32(bytes, 4);
    // The information starts at 8, after the tag and its own size. With 20 bytes of it, the
    // object's size would lie at 28 and the object itself at 32.
    const std::size_t payloadAt = 8 + infoSize;
    const std::size_t payloadSize = LittleEndian32(bytes, payloadAt);
    // Equality, not a lower bound, so trailing bytes fail as well.
    ASSERT_EQ(bytes.size(), payloadAt + 4 + payloadSize);
    const std::string payload = bytes.substr(payloadAt + 4, payloadSize);
    {
        // The inner scope closes the stream, which flushes the payload before protoc reads the
        // file.
        std::ofstream out(base + ".bin", std::ios::binary);
        out << payload;
    }

#ifdef QUORVANE_PROTOC
    // Built only when the build defines the protoc path; otherwise the layout check and the read
    // back still run. The single quotes keep paths with spaces whole in the shell.
    const std::string protoc = std::string("'") + QUORVANE_PROTOC + "' -I '" QUORVANE_SCHEMA_ROOT "'";
    const std::string text = RunCommand(
        protoc + " --decode=TavuProtocolMessage.Effect SubRate/Fx/Effect.proto < '" + base + ".bin'");
    EXPECT_NE(text.find("name: \"Chorus Slot\""), std::string::npos) << text;
    // The text format indents two spaces per level, so matching line breaks and indentation pins
    // the nesting and not just the names.
    EXPECT_NE(text.find("chorus_effect {\n  common {\n    enable {\n      value: true"), std::string::npos)
        << text;
    EXPECT_NE(text.find("wet_dry_signed_percent {\n      value: -30"), std::string::npos) << text;
    EXPECT_NE(text.find("  effect_stereo_lfo {\n    lfo_mono_params {\n      lfo_base_params {"),
              std::string::npos)
        << text;
    // The parameter counts thousandths of a hertz while the message holds hertz: 2750 becomes
    // 2.75.
    EXPECT_NE(text.find("lfo_speed_hz {\n            value: 2.75"), std::string::npos) << text;
    EXPECT_NE(text.find("lfo_phase_right_degree {\n      value: 180"), std::string::npos) << text;
    const std::string raw = RunCommand(protoc + " --decode_raw < '" + base + ".bin'");
    // Raw decoding prints field numbers without the schema, so this pins name to field 1 and the
    // chorus to field 22. rfind with position 0 matches only at the very start.
    EXPECT_EQ(raw.rfind("1: \"Chorus Slot\"\n22 {", 0), 0u) << raw;
#endif

    // The file reads back into a fresh slot.
    ChorusSlot copy;
    ASSERT_TRUE(copy.ReadFromFile(file, nullptr));
    // The type number comes from EffectTypeTable and is not the field number 22.
    EXPECT_EQ(copy.mRecalledType, 13);
    EXPECT_EQ(copy.mSlotName, "Chorus Slot");
    EXPECT_EQ(copy.mWetDry.GetInt(), -30);
    EXPECT_EQ(copy.mLfo.GetFrequencyParameter().GetInt(), 2750);
    EXPECT_EQ(copy.mLfo.GetPhaseOffsetParameter().GetInt(), 90);
    std::string first, second;
    ASSERT_TRUE(slot.WriteToBuffer(&first));
    ASSERT_TRUE(copy.WriteToBuffer(&second));
    // Comparing the serialized bytes also covers what the checks above leave out, such as the
    // enable switch and the LFO type.
    EXPECT_EQ(first, second);

    std::remove(file.c_str());
    std::remove((base + ".bin").c_str());
}

TEST(EffectStoredFormTest, BytesThatDoNotParseRecallNothing)
{
    ChorusSlot slot;
    Set(slot.mLfo.GetFrequencyParameter(), 4321);
    for (const std::string& bytes : {std::string("\x0A\x7F", 2), std::string("\xB2\x01\x05\x0A", 4),
                                     std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 11)})
    {
        // The slot is shared by the inputs, so a failed read must leave it as it was: -1 shows
        // that Recall was not reached, and 4321 that the LFO kept its value.
        EXPECT_FALSE(slot.ReadFromBuffer(bytes));
        EXPECT_EQ(slot.mRecalledType, -1);
        EXPECT_EQ(slot.mLfo.GetFrequencyParameter().GetInt(), 4321);
    }
}

TEST(EffectStoredFormTest, SlotsWithoutAnEffectOfTheirOwnRecallTheBypass)
{
    // No field, the two types without an algorithm and Valve Drive's store.
    TavuProtocolMessage::Effect none;
    TavuProtocolMessage::Effect looper;
    // Calling the mutable accessor is enough to set the oneof case, even with the submessage left
    // empty.
    looper.mutable_reversible_looper_effect();
    TavuProtocolMessage::Effect vinyl;
    vinyl.mutable_vinyl_break_effect()->mutable_common();
    for (const TavuProtocolMessage::Effect* message : {&none, &looper, &vinyl})
    {
        const int type = EffectTypeTable::GetEffectTypeOfField(message->effect_type_case());
        // A type counts as bypass here if it is 0 or has no algorithm name. The looper takes the
        // second way, as type 1 with a null name.
        EXPECT_TRUE(type == 0 || EffectTypeTable::GetAlgorithmName(type) == nullptr) << type;
    }
    EXPECT_EQ(EffectTypeTable::GetEffectTypeOfField(looper.effect_type_case()), 1);
    EXPECT_EQ(EffectTypeTable::GetAlgorithmName(1), nullptr);
    EXPECT_EQ(EffectTypeTable::GetEffectTypeOfField(none.effect_type_case()), 0);

    // Every message of the oneof parses with only its common settings.
    const google::protobuf::Descriptor* effect = TavuProtocolMessage::Effect::descriptor();
    for (int type = 1; type < EffectTypeTable::kNumEffectTypes; ++type)
    {
        // Types without a field of their own cannot be told apart by the oneof case, so they would
        // not come back as themselves.
        if (!EffectTypeTable::HasOwnField(type))
            continue;
        const google::protobuf::FieldDescriptor* field =
            effect->FindFieldByNumber(EffectTypeTable::GetFieldNumber(type));
        TavuProtocolMessage::Effect message;
        google::protobuf::Message* sub = message.GetReflection()->MutableMessage(&message, field);
        const google::protobuf::FieldDescriptor* common = sub->GetDescriptor()->FindFieldByNumber(1);
        // The common settings are looked for in field 1 first and in field 15 if field 1 is absent
        // or not a message.
        if (common == nullptr || common->type() != google::protobuf::FieldDescriptor::TYPE_MESSAGE)
            common = sub->GetDescriptor()->FindFieldByNumber(15);
        ASSERT_NE(common, nullptr) << type;
        // Creates the common settings empty but present.
        sub->GetReflection()->MutableMessage(sub, common);
        TavuProtocolMessage::Effect parsed;
        // An empty submessage is still written as a tag with length zero, so the oneof case
        // survives the round trip and must lead back to the same type.
        ASSERT_TRUE(parsed.ParseFromString(message.SerializeAsString())) << type;
        EXPECT_EQ(EffectTypeTable::GetEffectTypeOfField(parsed.effect_type_case()), type);
    }
}

} // namespace
} // namespace Quorvane
