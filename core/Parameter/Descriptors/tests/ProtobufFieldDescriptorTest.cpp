/*
 * Exercises descriptors that are built at run time from the fields of a protobuf message. The
 * first test checks which kinds of field get a descriptor and what limits it reports. The second
 * uses one message for the whole run and moves values between it, ParameterValue and text.
 * Unsigned fields travel in signed values of the same width, and enum fields travel as an index.
 * Values of the wrong type and null messages must do no harm. Since the message is shared, later
 * checks see what earlier writes left behind.
 */
#include <gtest/gtest.h>

#include "DescriptorCases.h"
#include "Parameter/Descriptors/ProtobufFieldParameterDescriptor.h"
#include "Parameter/Descriptors/tests/support/FieldTest.pb.h"

using namespace Quorvane;
using TavuProtocolMessage::FieldTest::Command;

namespace
{

// EXPECT_NE only records a failure and goes on, and Create returns null for a null field. Without
// that check, a misspelt name would look just like a field kind that gets no descriptor. The
// caller owns the result.
std::unique_ptr<ProtobufFieldParameterDescriptor> For(const char* field)
{
    const auto* f = Command::descriptor()->FindFieldByName(field);
    EXPECT_NE(f, nullptr) << field;
    return ProtobufFieldParameterDescriptor::Create(f);
}

} // namespace

TEST(ProtobufFieldDescriptorTest, KindsAndRanges)
{
    // The limits are listed twice, as int and as ParameterValue, because int cannot hold the wider
    // ranges. The int form is the low 32 bits: INT64_MIN gives 0 and INT64_MAX gives -1. The
    // unsigned maximum of mask also shows as -1, so a plain signed comparison against 0 and -1
    // would accept nothing.
    struct Case
    {
        const char* field;
        bool created;
        ParameterDescriptor::ParameterType type;
        int min;
        int max;
        ParameterValue minValue;
        ParameterValue maxValue;
    } const cases[] = {
        {"level", true, ParameterDescriptor::TypeNumericInt, INT32_MIN, INT32_MAX, ParameterValue(INT32_MIN),
         ParameterValue(INT32_MAX)},
        {"mask", true, ParameterDescriptor::TypeNumericInt, 0, -1, ParameterValue(0), ParameterValue(-1)},
        {"position", true, ParameterDescriptor::TypeNumericInt, 0, -1, ParameterValue(INT64_MIN),
         ParameterValue(INT64_MAX)},
        {"serial", true, ParameterDescriptor::TypeNumericInt, 0, -1, ParameterValue(0LL),
         ParameterValue(-1LL)},
        {"enabled", true, ParameterDescriptor::TypeToggle, 0, 1, ParameterValue(0), ParameterValue(1)},
        {"colour", true, ParameterDescriptor::TypeStringList, 0, 1, ParameterValue(0), ParameterValue(1)},
        {"label", true, ParameterDescriptor::TypeString, 0, 0, ParameterValue(0), ParameterValue(0)},
        {"gain", false, {}, 0, 0, {}, {}},
        {"ratio", false, {}, 0, 0, {}, {}},
        {"child", false, {}, 0, 0, {}, {}},
        {"steps", false, {}, 0, 0, {}, {}},
    };
    for (const auto& c : cases)
    {
        const auto d = For(c.field);
        // The assertion ends the test when a descriptor is missing against expectation, so the
        // null check below only skips rows where null is the right answer.
        ASSERT_EQ(d != nullptr, c.created) << c.field;
        if (!d)
        {
            continue;
        }
        EXPECT_STREQ(d->GetName(), c.field);
        EXPECT_EQ(d->GetParameterType(), c.type) << c.field;
        EXPECT_EQ(d->GetMinValue(), c.min) << c.field;
        EXPECT_EQ(d->GetMaxValue(), c.max) << c.field;
        EXPECT_EQ(d->GetMinValueAsParameterValue(), c.minValue) << c.field;
        EXPECT_EQ(d->GetMaxValueAsParameterValue(), c.maxValue) << c.field;
        EXPECT_EQ(d->GetMaxTextLength(), 0);
        EXPECT_EQ(d->GetUnitText(), "");
    }
    EXPECT_EQ(ProtobufFieldParameterDescriptor::Create(nullptr), nullptr);
}

TEST(ProtobufFieldDescriptorTest, ReadWriteAndTexts)
{
    Command command;
    command.set_mask(4000000000u);
    command.set_colour(Command::B);
    command.set_serial(18446744073709551615ull);

    const auto mask = For("mask");
    // The value keeps the 32 bits of the field: 4000000000 - 4294967296 = -294967296. The text
    // shows this signed number, yet the unsigned spelling is accepted as input and wraps to the
    // same value.
    EXPECT_EQ(mask->ReadFromMessage(&command), ParameterValue(-294967296));
    EXPECT_EQ(mask->ConvertValueToText(mask->ReadFromMessage(&command)), "-294967296");
    EXPECT_EQ(mask->ConvertTextToValue("4000000000"), ParameterValue(-294967296));
    mask->WriteToMessage(&command, ParameterValue(-1));
    EXPECT_EQ(command.mask(), 4294967295u);

    const auto colour = For("colour");
    // The value is the position in the enum's list, here 0 for A and 1 for B. An unknown name
    // reads as 0, while an index with no entry prints as empty text.
    EXPECT_EQ(colour->ReadFromMessage(&command), ParameterValue(1));
    colour->WriteToMessage(&command, ParameterValue(0));
    EXPECT_EQ(command.colour(), Command::A);
    EXPECT_EQ(colour->ConvertValueToText(ParameterValue(1)), "B");
    EXPECT_EQ(colour->ConvertTextToValue("B"), ParameterValue(1));
    EXPECT_EQ(colour->ConvertTextToValue("Z"), ParameterValue(0));
    EXPECT_EQ(colour->ConvertValueToText(ParameterValue(7)), "");
    // Indices outside the enum are clipped, never handed to reflection as null.
    for (int index : {7, -3, INT32_MAX})
    {
        colour->WriteToMessage(&command, ParameterValue(index));
        EXPECT_TRUE(command.colour() == Command::A || command.colour() == Command::B);
        ParameterValue v(index);
        colour->ClipValue(v);
        // A negative index goes to the first entry and one that is too large to the last, so 7 and
        // INT32_MAX both become 1.
        EXPECT_EQ(v, ParameterValue(index < 0 ? 0 : 1));
        EXPECT_FALSE(colour->IsValidValue(ParameterValue(index)));
    }

    const auto enabled = For("enabled");
    EXPECT_EQ(enabled->ConvertValueToText(ParameterValue(1)), "1");
    EXPECT_EQ(enabled->ConvertValueToText(ParameterValue(0)), "0");
    EXPECT_EQ(enabled->ConvertTextToValue("1"), ParameterValue(1));
    EXPECT_EQ(enabled->ConvertTextToValue("0"), ParameterValue(0));
    // The toggle reads digits, not words, so "true" ends up as 0.
    EXPECT_EQ(enabled->ConvertTextToValue("true"), ParameterValue(0));
    // An int32 other than 0 switches the field on; it need not be 1.
    enabled->WriteToMessage(&command, ParameterValue(5));
    EXPECT_TRUE(command.enabled());
    enabled->WriteToMessage(&command, ParameterValue(5L)); // not tag 1: false
    EXPECT_FALSE(command.enabled());

    const auto level = For("level");
    EXPECT_EQ(level->ConvertTextToValue("-42"), ParameterValue(-42));
    EXPECT_EQ(level->ConvertTextToValue("abc"), ParameterValue(0));
    // A string is not parsed on writing: "12" stores 0. Text has to go through ConvertTextToValue
    // first.
    level->WriteToMessage(&command, ParameterValue("12"));
    EXPECT_EQ(command.level(), 0);
    level->WriteToMessage(&command, ParameterValue(-7));
    EXPECT_EQ(level->ReadFromMessage(&command), ParameterValue(-7));

    const auto serial = For("serial");
    // The largest uint64 has the same bits as -1LL. Unlike the 32-bit mask, its text is printed
    // unsigned, so the full number appears.
    EXPECT_EQ(serial->ReadFromMessage(&command), ParameterValue(-1LL));
    EXPECT_EQ(serial->ConvertValueToText(ParameterValue(-1LL)), "18446744073709551615");

    const auto position = For("position");
    position->WriteToMessage(&command, ParameterValue(-5LL));
    EXPECT_EQ(command.position(), -5);
    // This number does not fit in 32 bits, so it shows that text for a 64-bit field is read at
    // full width.
    EXPECT_EQ(position->ConvertTextToValue("123456789012"), ParameterValue(123456789012LL));

    const auto label = For("label");
    label->WriteToMessage(&command, ParameterValue("hello"));
    EXPECT_EQ(command.label(), "hello");
    // A number is not turned into text for a string field; it clears the field instead.
    label->WriteToMessage(&command, ParameterValue(3));
    EXPECT_EQ(command.label(), "");
    EXPECT_EQ(label->ConvertTextToValue("x"), ParameterValue("x"));

    // Another message type, or none, is left alone.
    TavuProtocolMessage::FieldTest::Command::Colour const before = command.colour();
    colour->WriteToMessage(nullptr, ParameterValue(1));
    // Reading without a message yields int 0 for the enum field, the same value as its first
    // entry.
    EXPECT_EQ(colour->ReadFromMessage(nullptr), ParameterValue(0));
    EXPECT_EQ(command.colour(), before);
}
