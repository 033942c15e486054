/*
 * Tests the tagged value type: its string storage, equality, getters, conversions and protobuf
 * form. The Get methods are expected to answer only for their own type, while the To methods
 * convert. RoundTrip serves several tests by passing a value through serialised bytes and back.
 * The last part replaces the global operator new and delete for the whole test program, so that a
 * counter can show which copies touch the heap.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "Parameter/ParameterValue.h"
#include "Parameter/Value.pb.h"

using Quorvane::ParameterValue;

namespace
{

// Goes through real bytes, not just the message object, so the wire form is covered too. The
// checks are EXPECT because ASSERT needs a function returning void.
ParameterValue RoundTrip(const ParameterValue& value)
{
    TavuProtocolMessage::Value message;
    value.ToMessageValue(&message);
    std::string bytes;
    EXPECT_TRUE(message.SerializeToString(&bytes));
    TavuProtocolMessage::Value parsed;
    EXPECT_TRUE(parsed.ParseFromString(bytes));
    ParameterValue back;
    back.FromMessageValue(parsed);
    return back;
}

Poco::UUID SampleUuid()
{
    return Poco::UUID("54617675-0001-0000-0003-0200ffffffff");
}

} // namespace

TEST(ParameterValueTest, StringTagFollowsLength)
{
    // The two lengths sit on either side of the limit: 55 characters plus the terminator take 56
    // bytes, and one more character switches to the long form.
    std::string const text55(55, 'a');
    std::string const text56(56, 'b');
    ParameterValue shortText(text55);
    ParameterValue longText(text56);
    EXPECT_EQ(shortText.GetType(), ParameterValue::TypeShortString);
    EXPECT_EQ(longText.GetType(), ParameterValue::TypeLongString);
    EXPECT_EQ(RoundTrip(shortText), shortText);
    EXPECT_EQ(RoundTrip(longText), longText);
    EXPECT_EQ(RoundTrip(longText).GetString(), text56);

    // Reassigning between the two forms, and from the value's own text.
    ParameterValue v(text56);
    // The argument points into the value's own buffer, so Set must copy the text before it
    // releases or overwrites the old storage.
    v.Set(v.GetCString());
    EXPECT_EQ(v.GetString(), text56);
    v = shortText;
    EXPECT_EQ(v.GetType(), ParameterValue::TypeShortString);
    v = longText;
    ParameterValue copy(v);
    v.SetNull();
    EXPECT_EQ(copy.GetString(), text56);
    ParameterValue moved(std::move(copy));
    EXPECT_EQ(moved.GetString(), text56);
    // A moved-from value is null, a promise of this class and not of C++ in general.
    EXPECT_TRUE(copy.IsNull());
}

TEST(ParameterValueTest, EqualityIsByTagAndBits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Unlike float comparison, 0.0 differs from -0.0 here and a NaN equals one with the same bits.
    // Type counts as well, so a 32-bit 5 is not a 64-bit 5. The prefix pairs run both ways to
    // catch a comparison that uses only the shorter length.
    struct Case
    {
        ParameterValue a;
        ParameterValue b;
        bool equal;
    } const cases[] = {
        {ParameterValue(), ParameterValue(), true},
        {ParameterValue(5), ParameterValue(5L), false},
        {ParameterValue(5), ParameterValue(5), true},
        {ParameterValue(0.0f), ParameterValue(-0.0f), false},
        {ParameterValue(nan), ParameterValue(nan), true},
        {ParameterValue("abc"), ParameterValue("abc"), true},
        {ParameterValue("abc"), ParameterValue("abcd"), false},
        {ParameterValue("abcd"), ParameterValue("abc"), false},
        {ParameterValue(std::string(60, 'x')), ParameterValue(std::string(60, 'x')), true},
        {ParameterValue(std::string(60, 'x')), ParameterValue(std::string(61, 'x')), false},
        {ParameterValue(SampleUuid()), ParameterValue(SampleUuid()), true},
        {ParameterValue(SampleUuid()), ParameterValue(Poco::UUID::null()), false},
        {ParameterValue(0), ParameterValue(), false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.ToString() << " vs " << c.b.ToString();
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(ParameterValueTest, AccessorsGiveNeutralValuesForOtherTags)
{
    const ParameterValue i(7);
    EXPECT_EQ(i.GetInt64(), 0);
    EXPECT_EQ(i.GetFloat(), 0.0f);
    EXPECT_EQ(i.GetString(), "");
    EXPECT_EQ(i.GetUuid(), Poco::UUID::null());
    EXPECT_EQ(ParameterValue("x").GetInt32(), 0);
    EXPECT_EQ(ParameterValue().GetValueSize(), 0u);
    EXPECT_EQ(ParameterValue(1).GetValueSize(), 4u);
    EXPECT_EQ(ParameterValue(1L).GetValueSize(), 8u);
    // The size of a text includes its terminator: 3 + 1 = 4.
    EXPECT_EQ(ParameterValue("abc").GetValueSize(), 4u);
    EXPECT_EQ(ParameterValue(SampleUuid()).GetValueSize(), 16u);
}

TEST(ParameterValueTest, Conversions)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Floats are cut toward zero, so 2.9 gives 2, and beyond the integer range they saturate; NaN
    // gives 0. A 64-bit integer instead keeps its low 32 bits: 2^32 + 5 gives 5. Text may hold
    // group commas, but "2.5" is no integer and gives 0, not 2.
    struct Case
    {
        ParameterValue value;
        int32_t int32;
        int64_t int64;
        float real;
        std::string text;
    } const cases[] = {
        {ParameterValue(-3), -3, -3, -3.0f, "-3"},
        {ParameterValue((1LL << 32) + 5), 5, (1LL << 32) + 5, 4294967301.0f, "4294967301"},
        {ParameterValue(2.9f), 2, 2, 2.9f, "2.900000"},
        {ParameterValue(-2.9f), -2, -2, -2.9f, "-2.900000"},
        {ParameterValue(0.5f), 0, 0, 0.5f, "0.500000"},
        {ParameterValue(3.4e38f), INT32_MAX, INT64_MAX, 3.4e38f,
         "339999995214436424907732413799364296704.000000"},
        {ParameterValue(-inf), INT32_MIN, INT64_MIN, -inf, "-inf"},
        {ParameterValue(inf), INT32_MAX, INT64_MAX, inf, "inf"},
        {ParameterValue(nan), 0, 0, nan, "nan"},
        {ParameterValue("1,234"), 1234, 1234, 1234.0f, "1,234"},
        {ParameterValue("42"), 42, 42, 42.0f, "42"},
        {ParameterValue("2.5"), 0, 0, 2.5f, "2.5"},
        {ParameterValue("abc"), 0, 0, 0.0f, "abc"},
        {ParameterValue("1e300"), 0, 0, inf, "1e300"},
        {ParameterValue(), 0, 0, 0.0f, "<null>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value.ToInt32(), c.int32);
        EXPECT_EQ(c.value.ToInt64(), c.int64);
        if (std::isnan(c.real))
        {
            EXPECT_TRUE(std::isnan(c.value.ToFloat()));
        }
        else
        {
            EXPECT_EQ(c.value.ToFloat(), c.real);
        }
        EXPECT_EQ(c.value.ToString(), c.text);
        EXPECT_EQ(c.value.ToUuid(), Poco::UUID::null());
    }
    const ParameterValue uuid(SampleUuid());
    EXPECT_EQ(uuid.ToString(), "54617675-0001-0000-0003-0200ffffffff");
    EXPECT_EQ(ParameterValue(uuid.ToString()).ToUuid(), SampleUuid());
    EXPECT_EQ(uuid.ToInt32(), 0);
}

TEST(ParameterValueTest, MessageForms)
{
    // Reused for the integer below, so writing a value must also replace the kind set before. Null
    // is written as an explicit kind, distinct from a message with nothing set.
    TavuProtocolMessage::Value message;
    ParameterValue().ToMessageValue(&message);
    EXPECT_EQ(message.value_type_case(), TavuProtocolMessage::Value::kNullValue);
    EXPECT_TRUE(RoundTrip(ParameterValue()).IsNull());

    // A zero integer is still written.
    ParameterValue(0).ToMessageValue(&message);
    EXPECT_EQ(message.value_type_case(), TavuProtocolMessage::Value::kIntValue);
    EXPECT_EQ(RoundTrip(ParameterValue(0)), ParameterValue(0));
    EXPECT_EQ(RoundTrip(ParameterValue(SampleUuid())), ParameterValue(SampleUuid()));
    EXPECT_EQ(RoundTrip(ParameterValue(-7L)), ParameterValue(-7L));
    EXPECT_EQ(RoundTrip(ParameterValue(1.25f)), ParameterValue(1.25f));

    // A UUID needs exactly 16 bytes. With these sizes the value keeps the UUID type but holds the
    // null UUID.
    for (size_t size : {15u, 17u, 0u})
    {
        TavuProtocolMessage::Value bad;
        bad.set_uuid_value(std::string(size, '\x11'));
        ParameterValue v;
        v.FromMessageValue(bad);
        EXPECT_EQ(v.GetType(), ParameterValue::TypeUuid);
        EXPECT_EQ(v.GetUuid(), Poco::UUID::null());
    }

    TavuProtocolMessage::Value empty;
    ParameterValue v(5);
    v.FromMessageValue(empty);
    EXPECT_TRUE(v.IsNull());
}

TEST(ParameterValueTest, ForcedTagOnRead)
{
    TavuProtocolMessage::Value text;
    text.set_string_value("42");
    TavuProtocolMessage::Value abc;
    abc.set_string_value("abc");
    TavuProtocolMessage::Value real;
    real.set_float_value(7.75f);
    // The requested type converts what the message holds: 7.75 becomes the integer 7 or the text
    // 7.750000. It is kept as an int so that rows can hold 9 and -1, which match no type and give
    // null.
    struct Case
    {
        const TavuProtocolMessage::Value& message;
        int requested;
        ParameterValue expected;
    } const cases[] = {
        {text, ParameterValue::TypeInt32, ParameterValue(42)},
        {text, ParameterValue::TypeInt64, ParameterValue(42L)},
        {text, ParameterValue::TypeFloat, ParameterValue(42.0f)},
        {abc, ParameterValue::TypeLongString, ParameterValue("abc")},
        {abc, ParameterValue::TypeShortString, ParameterValue("abc")},
        {real, ParameterValue::TypeInt32, ParameterValue(7)},
        {real, ParameterValue::TypeShortString, ParameterValue("7.750000")},
        {real, ParameterValue::TypeUuid, ParameterValue(Poco::UUID::null())},
        {real, ParameterValue::TypeNull, ParameterValue()},
        {real, 9, ParameterValue()},
        {real, -1, ParameterValue()},
    };
    for (const auto& c : cases)
    {
        const ParameterValue v(c.message, static_cast<ParameterValue::Type>(c.requested));
        EXPECT_EQ(v, c.expected) << c.requested;
    }
    // Length decides between the two string forms, even when the long one is requested.
    EXPECT_EQ(ParameterValue(abc, ParameterValue::TypeLongString).GetType(), ParameterValue::TypeShortString);
}

namespace
{
// Constant-initialised, so it is ready before startup code in other files allocates; atomic
// because any thread may call operator new.
std::atomic<long> gAllocations{0};
}

// Counts the call, then allocates with malloc. A size of 0 asks for 1 byte, because malloc(0) may
// return null and would look like a failure.
void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

// The compiler may pick this sized form when it knows the size, so it has to match malloc with
// free as well.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

// Values up to 55 characters, numbers and UUIDs copy without the heap.
TEST(ParameterValueTest, ShortValuesNeverAllocate)
{
    std::string const text(55, 'q');
    const ParameterValue sources[] = {
        ParameterValue(1),
        ParameterValue(2L),
        ParameterValue(1.5f),
        ParameterValue(text.c_str()),
        ParameterValue(SampleUuid()),
        ParameterValue(),
    };
    // Read only after the text and the sources are built, since those may allocate.
    const long before = gAllocations.load();
    // Covers copying, assigning, setting from text and moving. The comparison falls inside the
    // counted stretch too, so a passing one must not allocate.
    for (const auto& source : sources)
    {
        ParameterValue copy(source);
        ParameterValue assigned;
        assigned = copy;
        assigned.Set(text.c_str());
        ParameterValue moved(std::move(copy));
        EXPECT_EQ(moved, source);
    }
    const long after = gAllocations.load();
    EXPECT_EQ(after, before);

    const ParameterValue longText(std::string(56, 'q'));
    // Taken once longText exists, so the single extra allocation belongs to the copy: 56
    // characters are one too many for the short form.
    const long beforeLong = gAllocations.load();
    ParameterValue copy(longText);
    EXPECT_EQ(gAllocations.load(), beforeLong + 1);
}
