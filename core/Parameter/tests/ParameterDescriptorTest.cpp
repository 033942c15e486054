/*
 * Exercises descriptor ranges, text conversion, control positions, protobuf storage, listeners and
 * modulation intensity. Several tests run a table of inputs through a descriptor with a small
 * range, so results can be worked out by hand. Storing goes from a descriptor into a message, and
 * recalling goes from that message into a ParameterDescriptorStorage. Two constants read shared
 * instances before any test runs, and the listener test sets a static pointer that it must clear
 * again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>

#include "Parameter/ControlTaper.pb.h"
#include "Parameter/ModulationIntensityParameterDescriptor.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterDescriptor.pb.h"
#include "Parameter/Value.pb.h"
#include "Util/tests/support/TemporaryFolder.h"

using namespace Quorvane;

namespace
{

// Reads a shared instance during static initialisation of this file, which
// may run before the library's own initialisers.
const int kBoolMaxAtStartup = BoolParameterDescriptor::ModulatableInstance->GetMaxValue();
std::string const kNameAtStartup = NameStringParameterDescriptor::Instance->GetName();

// Counts the callbacks and keeps the last descriptor reported. With removeSelfFrom set it
// unregisters itself inside the change callback, so the notifying descriptor has to cope with its
// listener list shrinking during the walk.
class RecordingListener : public ParameterDescriptor::Listener
{
  public:
    void ParameterDescriptorChanged(const ParameterDescriptor* d) override
    {
        ++changed;
        last = d;
        if (removeSelfFrom != nullptr)
        {
            removeSelfFrom->RemoveDescriptorListener(this);
        }
    }
    void ParameterDescriptorDeleted(const ParameterDescriptor* d) override
    {
        ++deleted;
        last = d;
    }
    int changed = 0;
    int deleted = 0;
    const ParameterDescriptor* last = nullptr;
    const ParameterDescriptor* removeSelfFrom = nullptr;
};

// Gives a 0 to 1000 descriptor a control taper by overriding GetControlTaper, the hook through
// which the base class obtains it for position conversion and Store.
class TaperedDescriptor : public BasicParameterDescriptor
{
  public:
    explicit TaperedDescriptor(std::shared_ptr<const ParameterControlTaper> taper)
        : BasicParameterDescriptor("Tapered", 0, 1000, nullptr), mTaper(std::move(taper))
    {
    }
    const ParameterControlTaper* GetControlTaper() const override { return mTaper.get(); }

  private:
    std::shared_ptr<const ParameterControlTaper> mTaper;
};

} // namespace

TEST(ParameterDescriptorTest, SharedInstancesExistFromStaticInitialisation)
{
    EXPECT_EQ(kBoolMaxAtStartup, 1);
    EXPECT_EQ(kNameAtStartup, "Name String");
    EXPECT_STREQ(IntParameterDescriptor::sDummyInstance->GetName(), "Dummy");
    EXPECT_EQ(IntParameterDescriptor::sDummyInstance->GetMaxValue(), 0);
    // Taking the address of a shared instance yields a pointer to the descriptor it holds, the
    // same one Get() refers to.
    const ParameterDescriptor* pointer = &BoolParameterDescriptor::NonModulatableInstance;
    EXPECT_STREQ(pointer->GetName(), "Bool Non-Modulatable");
    EXPECT_EQ(pointer, &BoolParameterDescriptor::NonModulatableInstance.Get());
    EXPECT_TRUE(BoolParameterDescriptor::ModulatableInstance->CanModulate());
    EXPECT_FALSE(pointer->CanModulate());
}

TEST(ParameterDescriptorTest, IntegerClipAndValidate)
{
    const IntegerParameterDescriptor d("Range", 0, 127, false);
    // Only an int32 outside 0 to 127 is invalid. Other types, even the text "100" or the 64-bit
    // 100, count as valid, yet clipping replaces them with 0. Here 0 is also the minimum, so these
    // rows do not tell the two apart.
    struct Case
    {
        ParameterValue in;
        int32_t clipped;
        bool valid;
    } const cases[] = {
        {ParameterValue(200), 127, false},
        {ParameterValue(-5), 0, false},
        {ParameterValue(64), 64, true},
        {ParameterValue(3.5f), 0, true},
        {ParameterValue(std::string(80, 'z')), 0, true},
        {ParameterValue("100"), 0, true},
        {ParameterValue(100L), 0, true},
        {ParameterValue(), 0, true},
    };
    for (const auto& c : cases)
    {
        ParameterValue v(c.in);
        d.ClipValue(v);
        EXPECT_EQ(v, ParameterValue(c.clipped)) << c.in.ToString();
        EXPECT_EQ(d.IsValidValue(c.in), c.valid) << c.in.ToString();
    }

    // A range whose minimum exceeds its maximum clips to the maximum.
    const BasicParameterDescriptor inverted("Inverted", 10, 5, nullptr);
    // The results agree with raising to the minimum first and lowering to the maximum last: 7
    // would go to 10 and then to 5.
    for (int n : {-100, 7, 100})
    {
        ParameterValue v(n);
        inverted.ClipValue(v);
        EXPECT_EQ(v.GetInt32(), 5);
    }
}

TEST(ParameterDescriptorTest, TextsOfTheGeneralKinds)
{
    // The minimum decides the style of the number: with a negative one, positive values get a plus
    // sign, and 0 stays bare.
    const IntegerParameterDescriptor signedRange("Signed", -12, 12, false);
    const IntegerParameterDescriptor unsignedRange("Unsigned", 0, 12, false);
    const BoolParameterDescriptor& toggle = BoolParameterDescriptor::NonModulatableInstance;
    static const char* const kStrings[] = {"Low", "Middle", "High"};
    const FixedStringListParameterDescriptor list("List", kStrings, 3);

    // An integer range clips before printing, so 40 shows as +12, whereas a toggle or list gives
    // empty text for an index it does not have. The toggle reads a string value as 0, hence Off.
    struct Case
    {
        const ParameterDescriptor& d;
        ParameterValue value;
        std::string text;
    } const toText[] = {
        {signedRange, ParameterValue(5), "+5"},  {signedRange, ParameterValue(-5), "-5"},
        {signedRange, ParameterValue(0), "0"},   {signedRange, ParameterValue(40), "+12"},
        {unsignedRange, ParameterValue(5), "5"}, {toggle, ParameterValue(0), "Off"},
        {toggle, ParameterValue(1), "On"},       {toggle, ParameterValue(2), ""},
        {toggle, ParameterValue("On"), "Off"},   {list, ParameterValue(1), "Middle"},
        {list, ParameterValue(3), ""},           {list, ParameterValue(-1), ""},
    };
    for (const auto& c : toText)
    {
        EXPECT_EQ(c.d.ConvertValueToText(c.value), c.text) << c.d.GetName() << " " << c.value.ToString();
    }

    // Number parsing skips leading spaces and stops at the first character that does not fit, so "
    // -3x" gives -3. List names must match in case too; a failed match gives index 0, the same
    // result as the first entry.
    struct TextCase
    {
        const ParameterDescriptor& d;
        std::string text;
        ParameterValue value;
    } const fromText[] = {
        {signedRange, "+7", ParameterValue(7)},  {signedRange, " -3x", ParameterValue(-3)},
        {signedRange, "99", ParameterValue(12)}, {signedRange, "abc", ParameterValue(0)},
        {toggle, "On", ParameterValue(1)},       {toggle, "Off", ParameterValue(0)},
        {toggle, "1", ParameterValue(1)},        {list, "High", ParameterValue(2)},
        {list, "high", ParameterValue(0)},       {list, "Unknown", ParameterValue(0)},
    };
    for (const auto& c : fromText)
    {
        EXPECT_EQ(c.d.ConvertTextToValue(c.text), c.value) << c.d.GetName() << " " << c.text;
    }
    EXPECT_EQ(list.GetMaxTextLength(), 6);
    EXPECT_EQ(toggle.GetMaxTextLength(), 3);
    EXPECT_EQ(list.GetParameterType(), ParameterDescriptor::TypeStringList);
    EXPECT_EQ(toggle.GetParameterType(), ParameterDescriptor::TypeToggle);
}

TEST(ParameterDescriptorTest, NameStringsAreCut)
{
    const auto& d = NameStringParameterDescriptor::Instance.Get();
    ParameterValue name(std::string(300, 'n'));
    d.ClipValue(name);
    EXPECT_EQ(name.GetString(), std::string(256, 'n'));
    ParameterValue other(42);
    d.ClipValue(other);
    EXPECT_EQ(other, ParameterValue(42));
    EXPECT_EQ(d.GetMaxValue(), 256);
    EXPECT_EQ(d.ConvertValueToText(ParameterValue(5)), "");
    EXPECT_EQ(d.ConvertTextToValue("abc"), ParameterValue("abc"));

    // A limit of 0 means no limit, not an empty string.
    const StringParameterDescriptor unlimited("Unlimited", 0);
    ParameterValue longText(std::string(1000, 'u'));
    unlimited.ClipValue(longText);
    EXPECT_EQ(longText.GetString().size(), 1000u);
}

TEST(ParameterDescriptorTest, ControlPositionsWithoutTaper)
{
    // The position is scaled by the range of 4 and rounded, with halves going to the even number:
    // 0.375 gives 1.5 and then 2, but 0.125 gives 0.5 and then 0. Positions outside 0 to 1 are
    // clamped, and NaN gives 0.
    const BasicParameterDescriptor d("Four", 0, 4, nullptr);
    struct Case
    {
        float position;
        int32_t value;
    } const toValue[] = {
        {0.375f, 2}, {0.125f, 0}, {1.3f, 4},
        {-0.5f, 0},  {1.0f, 4},   {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : toValue)
    {
        EXPECT_EQ(d.TransformControlPositionToValue(c.position), ParameterValue(c.value)) << c.position;
    }
    EXPECT_FLOAT_EQ(d.TransformValueToControlPosition(ParameterValue(3)), 0.75f);
    EXPECT_FLOAT_EQ(d.TransformValueToControlPosition(ParameterValue(9)), 1.0f);
    EXPECT_FLOAT_EQ(d.TransformValueToControlPosition(ParameterValue("x")), 0.0f);

    // A range of zero width has nothing to divide by, so the position is 0 both on and off its
    // single value.
    const BasicParameterDescriptor flat("Flat", 3, 3, nullptr);
    EXPECT_EQ(flat.TransformValueToControlPosition(ParameterValue(3)), 0.0f);
    EXPECT_EQ(flat.TransformValueToControlPosition(ParameterValue(100)), 0.0f);
}

TEST(ParameterDescriptorTest, EmptyTaperFallsBackToLinear)
{
    TavuProtocolMessage::ControlTaper message;
    // Selects the piecewise linear form without adding a break point. The taper is still created
    // but has nothing to interpolate, so the plain range applies: 0.5 * 1000 = 500.
    message.mutable_piecewise_linear();
    auto taper = ParameterControlTaper::CreateAndRecall(message);
    ASSERT_TRUE(taper);
    const TaperedDescriptor d(taper);
    EXPECT_EQ(d.TransformControlPositionToValue(0.5f), ParameterValue(500));
    EXPECT_FLOAT_EQ(d.TransformValueToControlPosition(ParameterValue(250)), 0.25f);
}

TEST(ParameterDescriptorTest, RelativeSteps)
{
    // The sum may leave the range: the text value counts as 0, and -2 steps give -2. Only the
    // 32-bit limit holds, where INT32_MAX plus 5 stays at INT32_MAX instead of wrapping.
    const BasicParameterDescriptor d("Steps", 0, 10, nullptr);
    EXPECT_EQ(d.GetValueWithRelativeSteps(ParameterValue(5), 3, false), ParameterValue(8));
    EXPECT_EQ(d.GetValueWithRelativeSteps(ParameterValue(5), 30, true), ParameterValue(35)); // unclipped
    EXPECT_EQ(d.GetValueWithRelativeSteps(ParameterValue("x"), -2, false), ParameterValue(-2));
    EXPECT_EQ(d.GetValueWithRelativeSteps(ParameterValue(INT32_MAX), 5, false), ParameterValue(INT32_MAX));
}

TEST(ParameterDescriptorTest, TypeMapBothWays)
{
    // Pins the number written for each type, since stored messages depend on it. The numbers do
    // not follow the order of the rows.
    struct Case
    {
        ParameterDescriptor::ParameterType internal;
        int wire;
    } const cases[] = {
        {ParameterDescriptor::TypeNumericInt, 0},
        {ParameterDescriptor::TypeNumericFloat, 1},
        {ParameterDescriptor::TypeString, 2},
        {ParameterDescriptor::TypeStringList, 3},
        {ParameterDescriptor::TypeToggle, 4},
        {ParameterDescriptor::TypeDatabaseSelector, 5},
        {ParameterDescriptor::TypeMultiSampleSelector, 8},
        {ParameterDescriptor::TypeObjectAlias, 6},
        {ParameterDescriptor::TypeObjectSelector, 7},
    };
    for (const auto& c : cases)
    {
        const BasicParameterDescriptor d("Typed", 0, 1, nullptr, c.internal);
        TavuProtocolMessage::ParameterDescriptor message;
        d.Store(message);
        EXPECT_EQ(message.type(), c.wire);
        ParameterDescriptorStorage storage;
        storage.Recall(message);
        EXPECT_EQ(storage.GetParameterType(), c.internal);
    }
    TavuProtocolMessage::ParameterDescriptor unknown;
    unknown.set_type(static_cast<TavuProtocolMessage::ParameterDescriptor_Type>(42));
    ParameterDescriptorStorage storage;
    storage.Recall(unknown);
    EXPECT_EQ(storage.GetParameterType(), ParameterDescriptor::TypeNumericInt);
}

TEST(ParameterDescriptorTest, StoreAndRecall)
{
    // Three points give two slopes, 0 to 100 and then 100 to 1000. The later check at 0.75 lies
    // midway along the second, so it expects 100 + 0.5 * 900 = 550.
    auto taper = std::make_shared<PiecewiseLinearParameterControlTaper>();
    taper->AddBreakPoint(0.0f, ParameterValue(0));
    taper->AddBreakPoint(0.5f, ParameterValue(100));
    taper->AddBreakPoint(1.0f, ParameterValue(1000));
    const TaperedDescriptor d(taper);

    TavuProtocolMessage::ParameterDescriptor message;
    d.Store(message);
    EXPECT_EQ(message.name(), "Tapered");
    EXPECT_EQ(message.min_value().int_value(), 0);
    EXPECT_EQ(message.max_value().int_value(), 1000);
    EXPECT_TRUE(message.allow_undo());
    EXPECT_FALSE(message.can_modulate());
    EXPECT_FALSE(message.has_control_taper() == false);
    EXPECT_EQ(message.control_taper().piecewise_linear().break_point_size(), 3);

    ParameterDescriptorStorage storage;
    storage.Recall(message);
    EXPECT_STREQ(storage.GetName(), "Tapered");
    EXPECT_EQ(storage.GetMinValue(), 0);
    EXPECT_EQ(storage.GetMaxValue(), 1000);
    ASSERT_TRUE(storage.GetHeldControlTaper());
    EXPECT_EQ(storage.GetHeldControlTaper()->TransformControlPositionToValue(0.75f), ParameterValue(550));
    // The storage carries the description but no text conversion of its own, so 5 prints as empty
    // text and "5" reads as 0.
    EXPECT_EQ(storage.ConvertValueToText(ParameterValue(5)), "");
    EXPECT_EQ(storage.ConvertTextToValue("5"), ParameterValue(0));

    // A later message without a taper keeps the taper; group names follow the message.
    TavuProtocolMessage::ParameterDescriptor second;
    second.set_name("Second");
    second.add_value_group_name("A");
    second.add_value_group_name("B");
    storage.Recall(second);
    EXPECT_TRUE(storage.GetHeldControlTaper());
    EXPECT_EQ(storage.GetNumValueGroups(), 2);
    EXPECT_EQ(storage.GetValueGroupName(1), "B");
    EXPECT_EQ(storage.GetValueGroupName(2), "");
    EXPECT_EQ(storage.GetValueGroupName(-1), "");
    // Unlike the taper, the minimum does not survive: the second message has none, so it becomes
    // null instead of staying 0.
    EXPECT_TRUE(storage.GetMinValueAsParameterValue().IsNull());

    // An empty name is not written.
    const BasicParameterDescriptor unnamed("", 0, 1, nullptr);
    TavuProtocolMessage::ParameterDescriptor noName;
    unnamed.Store(noName);
    EXPECT_FALSE(noName.name().size() > 0);
    EXPECT_EQ(noName.ByteSizeLong() > 0, true);
}

// The stored bytes decode with protoc against the project's own schema.
TEST(ParameterDescriptorTest, StoredDescriptorDecodesWithProtoc)
{
    const IntegerParameterDescriptor d("Transpose", -12, 12, true);
    TavuProtocolMessage::ParameterDescriptor message;
    d.Store(message);
    const Testing::TemporaryFolder dir;
    const std::filesystem::path binary = dir / "descriptor.bin";
    const std::filesystem::path decoded = dir / "descriptor.txt";
    {
        // The inner scope ends the stream's life, which flushes and closes the file before protoc
        // reads it.
        std::ofstream out(binary, std::ios::binary);
        ASSERT_TRUE(message.SerializeToOstream(&out));
    }
    // With --decode, protoc takes the binary message on standard input and prints it as text. The
    // schema path is relative to the -I folder.
    std::string const command = "protoc -I " QUORVANE_SOURCE_DIR
                                "/core --decode=TavuProtocolMessage.ParameterDescriptor "
                                "Parameter/ParameterDescriptor.proto < " +
                                binary.string() + " > " + decoded.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(decoded);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("name: \"Transpose\""), std::string::npos) << text;
    EXPECT_NE(text.find("int_value: -12"), std::string::npos) << text;
    EXPECT_NE(text.find("can_modulate: true"), std::string::npos) << text;
}

TEST(ParameterDescriptorTest, ListenersAndGlobalListener)
{
    BasicParameterDescriptor d("Observed", 0, 1, nullptr);
    RecordingListener own;
    RecordingListener global;
    RecordingListener selfRemoving;
    selfRemoving.removeSelfFrom = &d;
    d.AddDescriptorListener(&own);
    // Adding the same listener twice must not register it twice: two notifications are expected to
    // give own a count of 2, not 4.
    d.AddDescriptorListener(&own);
    d.AddDescriptorListener(&selfRemoving);
    ParameterDescriptor::sGlobalListener = &global;
    d.NotifyDescriptorChanged();
    d.NotifyDescriptorChanged();
    // The pointer is static while the listener is local to this test, so leaving it set would let
    // later descriptors call a dead object.
    ParameterDescriptor::sGlobalListener = nullptr;
    EXPECT_EQ(own.changed, 2);
    EXPECT_EQ(selfRemoving.changed, 1);
    EXPECT_EQ(global.changed, 2);
    EXPECT_EQ(global.last, &d);

    // Declared outside the inner scope so that it outlives the descriptor, whose destructor
    // reports the deletion to it.
    RecordingListener deletion;
    {
        BasicParameterDescriptor temporary("Temporary", 0, 1, nullptr);
        temporary.AddDescriptorListener(&deletion);
    }
    EXPECT_EQ(deletion.deleted, 1);
}

TEST(ParameterDescriptorTest, ModulationIntensityRange)
{
    // The range spans 400, so the intensity runs from -400 to 400. Full scale is the larger
    // magnitude of the two bounds, 300, and the shift of 9 fits the first power of two not below
    // it, 512.
    const IntegerParameterDescriptor d("Depth", -100, 300, true);
    const auto* intensity = d.GetModulationIntensityDescriptor();
    ASSERT_NE(intensity, nullptr);
    EXPECT_TRUE(d.CanModulate());
    EXPECT_STREQ(intensity->GetName(), "Depth Modulation Intensity");
    EXPECT_EQ(intensity->GetMinValue(), -400);
    EXPECT_EQ(intensity->GetMaxValue(), 400);
    EXPECT_EQ(intensity->GetFullScale(), 300u);
    EXPECT_EQ(intensity->GetShift(), 9);
    // Q30 keeps 30 fractional bits, so 1 << 30 stands for 1.0 and 300 / 300 must hit it exactly.
    // An int32 ends just below 2.0; 3000 would be 10.0 and saturates.
    EXPECT_EQ(intensity->NormalizeQ30(300), 1 << 30);
    EXPECT_EQ(intensity->NormalizeQ30(-300), -(1 << 30));
    EXPECT_EQ(intensity->GetNormalizedMax(), 1 << 30);
    EXPECT_EQ(intensity->NormalizeQ30(3000), INT32_MAX);

    // Both bounds are 0, so there is no full scale to divide by; the multiplier and shift take
    // fixed values instead.
    const BasicParameterDescriptor zero("Zero", 0, 0, nullptr, ParameterDescriptor::TypeNumericInt, nullptr,
                                        true);
    EXPECT_EQ(zero.GetModulationIntensityDescriptor()->GetMultiplier(), -1);
    EXPECT_EQ(zero.GetModulationIntensityDescriptor()->GetShift(), 0);
}
