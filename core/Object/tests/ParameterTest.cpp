/*
 * Exercises parameters: how a value is turned into the type a leaf holds, clipped by its
 * descriptor, normalised to fixed point, and written to and read from protocol messages. Most
 * tests give a parameter its descriptor and first value, then change it through one route and read
 * it back. Setting internally converts the type, initialisation keeps the value as given, and a
 * recall puts up with missing or wrong input. A modulatable parameter holds its modulation routes
 * as children, made by a static factory. Tests that need paths first set an engine directory and
 * clear it before it goes out of scope.
 */
#include <gtest/gtest.h>

#include "Object/ObjectDirectory.h"
#include "Object/UndoManager.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/ModulationIntensityParameterDescriptor.h"
#include "Parameter/ParameterBase.h"
#include "Storage/TypedStorableObjectBase.h"

#include "HeapCallCounter.h"

#include <string>

namespace Quorvane
{
namespace
{

// A stand-in route: stores only its intensity number.
class TestRoute : public TypedStorableObjectBase<TavuProtocolMessage::Modulation, ModulationRouteBase>
{
  public:
    explicit TestRoute(const char* name) : TypedStorableObjectBase(name) {}
    int CalculateQ30(const ModulatableIntParameterBase&, const ModulationSourceData*) const override
    {
        // Together with IsValid returning false this makes the route inert: it exists to be
        // created, stored and recalled.
        return 0;
    }
    bool IsValid(const ModulationSourceData*) const override { return false; }
    void Store(TavuProtocolMessage::Modulation& message) const override
    {
        // This number lets a round trip show that the right route came back in the right place.
        message.mutable_intensity()->set_int_value(intensity);
    }
    void Recall(const TavuProtocolMessage::Modulation& message) override
    {
        intensity = message.intensity().int_value();
    }
    int intensity = 0;
};

// Sets the factory that parameters call to make their routes. It is static, so it is cleared at
// the end of the scope, or later tests would make these routes too.
class RouteFactoryScope
{
  public:
    RouteFactoryScope()
    {
        ParameterBase::SetRouteFactory([](ParameterBase&, const char* name) -> ModulationRouteBase*
                                       { return new TestRoute(name); });
    }
    ~RouteFactoryScope() { ParameterBase::SetRouteFactory(nullptr); }
};

TEST(ParameterTest, LeavesConvertIncomingValuesToTheirOwnType)
{
    IntegerParameterDescriptor anyInt("Any", -1000, 1000, false);
    BoolParameter boolean;
    boolean.InitializeValue("b", nullptr, ParameterValue(0), Object::Enabled);
    // A non-zero integer counts as true and is held as 1. The float 1.0 below is not an integer,
    // so it turns into 0 and not into true.
    boolean.SetParameterValueInternal(ParameterValue(5));
    EXPECT_EQ(boolean.GetValue(), ParameterValue(1));
    boolean.SetParameterValueInternal(ParameterValue(1.0f));
    EXPECT_EQ(boolean.GetValue(), ParameterValue(0));

    IntParameter integer;
    integer.InitializeValue("i", &anyInt, ParameterValue(0), Object::Enabled);
    integer.SetParameterValueInternal(ParameterValue("12"));
    EXPECT_EQ(integer.GetValue(), ParameterValue(0)) << "a text is no integer";

    StringParameter text;
    text.SetParameterValueInternal(ParameterValue(std::string(80, 'x')));
    EXPECT_EQ(text.GetValue(), ParameterValue(std::string(80, 'x')));
    // Text gets no number formatting: an integer replaces the long text with an empty one.
    text.SetParameterValueInternal(ParameterValue(3));
    EXPECT_EQ(text.GetValue(), ParameterValue(""));

    ObjectIdParameter id;
    // Needs 37 bits, so it would come back changed if the id passed through a 32-bit integer.
    id.SetParameterValueInternal(ParameterValue(static_cast<long long>(0x123456789ALL)));
    EXPECT_EQ(id.GetValue(), ParameterValue(static_cast<long long>(0x123456789ALL)));
    // A plain int is not widened to an id; it sets the id to 0.
    id.SetParameterValueInternal(ParameterValue(7));
    EXPECT_EQ(id.GetValue(), ParameterValue(static_cast<long long>(0)));

    ReadOnlyBoolParameter readOnly;
    // Read-only bars editing, yet the internal setter still stores, and -3 counts as true like
    // other non-zero values.
    readOnly.SetParameterValueInternal(ParameterValue(-3));
    EXPECT_TRUE(readOnly.GetBool());
    EXPECT_FALSE(readOnly.IsValueEditable());
    EXPECT_FALSE(ReadOnlyStringParameter().IsValueEditable());
    EXPECT_FALSE(ReadOnlyIntParameter().IsValueEditable());
    EXPECT_TRUE(DatabaseIdParameter().IsValueEditable());
}

TEST(ParameterTest, InitializationStoresWithoutClippingOrNotification)
{
    IntegerParameterDescriptor small("Small", 0, 10, false);
    IntParameter parameter;
    // Before initialisation a parameter points to a shared dummy descriptor, so there is one to
    // ask even then.
    EXPECT_EQ(parameter.GetParameterDescriptor(), &IntParameterDescriptor::sDummyInstance);
    // 50 lies outside 0 to 10 and is kept; clipping belongs to later changes, not to the first
    // value.
    parameter.InitializeValue("Level", &small, ParameterValue(50), Object::Disabled);
    EXPECT_STREQ(parameter.GetName(), "Level");
    EXPECT_FALSE(parameter.IsEnabled());
    EXPECT_EQ(parameter.GetValue(), ParameterValue(50));
    EXPECT_TRUE(parameter.HasValue());

    ServerObject owner("owner");
    IntParameter registered;
    // This overload initialises the parameter and also makes it a child, found under the name
    // given here.
    owner.RegisterParameter(registered, "Volume", &small, ParameterValue(3), Object::Enabled);
    EXPECT_EQ(owner.GetMutableChildObject("Volume"), &registered);
    EXPECT_EQ(registered.GetParent(), &owner);
}

TEST(ParameterTest, NormalisedValueFollowsTheIntensityDescriptor)
{
    IntegerParameterDescriptor plain("Plain", 0, 127, false);
    IntParameter unmodulated;
    unmodulated.InitializeValue("u", &plain, ParameterValue(100), Object::Enabled);
    // A descriptor without modulation has no scale to normalise by, so the result is 0 although
    // the value is 100.
    EXPECT_EQ(unmodulated.GetValueNormalizedQ30(), 0);

    IntegerParameterDescriptor modulatable("Mod", -64, 63, true);
    const ModulationIntensityParameterDescriptor* intensity = modulatable.GetModulationIntensityDescriptor();
    ASSERT_NE(intensity, nullptr);
    IntParameter parameter;
    parameter.InitializeValue("m", &modulatable, ParameterValue(0), Object::Enabled);
    // The ends of the range and the values around zero, where rounding and sign mistakes would
    // show first.
    for (int v : {-64, -1, 0, 1, 33, 63})
    {
        parameter.SetValue(ParameterValue(v), Object::ChangeTypeInternal, false);
        EXPECT_EQ(
            parameter.GetValueNormalizedQ30(),
            ModulatableIntParameterBase::Normalize(v, intensity->GetMultiplier(), intensity->GetShift()));
    }
    parameter.SetValue(ParameterValue(10), Object::ChangeTypeInternal, false);
    // An offset of full scale from 10 overshoots in both directions, so the result stops at the
    // descriptor's normalised limits; an offset of 0 gives the plain normalised value.
    EXPECT_EQ(parameter.GetRelativeAdjustedValueNormalizedQ30(1 << 30), intensity->GetNormalizedMax());
    EXPECT_EQ(parameter.GetRelativeAdjustedValueNormalizedQ30(-(1 << 30)), intensity->GetNormalizedMin());
    EXPECT_EQ(parameter.GetRelativeAdjustedValueNormalizedQ30(0), parameter.GetValueNormalizedQ30());
}

// A level in tenths of a decibel, unmodulated, as the linear gain the
// effects and voices use.
TEST(ParameterTest, ALevelAsALinearGain)
{
    GainDecibelParameterDescriptor level("Level", -24.0f, 24.0f, true);
    IntParameter parameter;
    parameter.InitializeValue("l", &level, ParameterValue(0), Object::Enabled);
    // The gain is 10 to the power of dB / 20: 60 tenths are 6 dB, and 10^0.3 is about 1.9953; -200
    // tenths are -20 dB, which is 0.1.
    const struct
    {
        int tenths;
        float gain;
    } cases[] = {{0, 1.0f}, {60, 1.9953f}, {-60, 0.50119f}, {-200, 0.1f}, {200, 10.0f}};
    for (const auto& c : cases)
    {
        parameter.SetValue(ParameterValue(c.tenths), Object::ChangeTypeInternal, false);
        // The tolerance is a thousandth of the expected gain, so small and large gains are held to
        // the same relative accuracy.
        EXPECT_NEAR(parameter.GetLinearGainWithModulations(nullptr), c.gain, c.gain * 1e-3f) << c.tenths;
        // Compared exactly: the direct result has to be the same float as the one worked out from
        // the Q14 value.
        EXPECT_EQ(parameter.GetLinearGainWithModulations(nullptr),
                  GainDecibelParameterDescriptor::CalculateLinearGain(
                      parameter.GetValueWithModulationsQ14(nullptr)))
            << c.tenths;
    }
}

TEST(ParameterTest, NormalisationRoundsHalvesAwayFromZeroAndSaturates)
{
    struct Case
    {
        int value, multiplier, shift, expected;
    };
    // The result is value times multiplier, divided by 2 to the power of shift. In the last two
    // cases the product is 2^40 or its negative, far beyond 32 bits, and must stop at the limit
    // instead of wrapping. The lowest int is written as a subtraction because 2147483648 does not
    // fit an int.
    const Case cases[] = {
        {3, 1, 1, 2},   // 1.5 -> 2
        {-3, 1, 1, -2}, // -1.5 -> -2
        {5, 1, 2, 1},   // 1.25 -> 1
        {-5, 1, 2, -1}, // -1.25 -> -1
        {7, 3, 0, 21},  {1 << 20, 1 << 20, 0, 2147483647}, {-(1 << 20), 1 << 20, 0, -2147483647 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModulatableIntParameterBase::Normalize(c.value, c.multiplier, c.shift), c.expected)
            << c.value << " " << c.multiplier << " " << c.shift;
}

TEST(ParameterTest, Q30ToQ14RoundsHalvesAwayFromZero)
{
    // With a full scale of 1, one parameter unit is 1 << 30 in Q30 and 1 << 14 in Q14, so one Q14
    // step is 0x10000. 0x8000 is exactly half a step and goes away from zero to 1 or -1; 0x7FFF
    // falls just short and gives 0.
    IntegerParameterDescriptor unit("Unit", 0, 1, true); // full scale 1
    IntParameter parameter;
    parameter.InitializeValue("p", &unit, ParameterValue(0), Object::Enabled);
    ASSERT_EQ(unit.GetModulationIntensityDescriptor()->GetFullScale(), 1u);
    EXPECT_EQ(parameter.ConvertValueNormalizedQ30ToParameterUnitsQ14(-0x8000), -1);
    EXPECT_EQ(parameter.ConvertValueNormalizedQ30ToParameterUnitsQ14(-0x7FFF), 0);
    EXPECT_EQ(parameter.ConvertValueNormalizedQ30ToParameterUnitsQ14(0x8000), 1);
    EXPECT_EQ(parameter.ConvertValueNormalizedQ30ToParameterUnitsQ14(0x7FFF), 0);
    EXPECT_EQ(parameter.ConvertValueNormalizedQ30ToParameterUnitsQ14(1 << 30), 1 << 14);
}

TEST(ParameterTest, RecallNeverRejects)
{
    IntegerParameterDescriptor range("Range", 10, 20, false);
    IntParameter parameter;
    parameter.InitializeValue("p", &range, ParameterValue(15), Object::Enabled);

    TavuProtocolMessage::IntParameter absent; // no value: 0, clipped to 10
    parameter.RecallParameter(absent);
    EXPECT_EQ(parameter.GetValue(), ParameterValue(10));

    TavuProtocolMessage::IntParameter high;
    high.set_value(99);
    parameter.RecallParameter(high);
    EXPECT_EQ(parameter.GetValue(), ParameterValue(20));

    // The value 17 would fit the range but is not converted: a message of the wrong kind is
    // treated like one without a value, 0 clipped to 10, and the earlier 20 does not survive.
    TavuProtocolMessage::FloatParameter asFloat; // the wrong kind for an integer descriptor
    asFloat.set_value(17.0f);
    parameter.RecallParameter(asFloat);
    EXPECT_EQ(parameter.GetValue(), ParameterValue(10));

    BoolParameter boolean;
    boolean.InitializeValue("b", &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0),
                            Object::Enabled);
    TavuProtocolMessage::BoolParameter on;
    on.set_value(true);
    boolean.RecallParameter(on);
    EXPECT_TRUE(boolean.GetBool());

    StringParameter name;
    name.InitializeValue("n", &NameStringParameterDescriptor::Instance, ParameterValue(""), Object::Enabled);
    TavuProtocolMessage::StringParameter longName;
    longName.set_value(std::string(300, 'a'));
    name.RecallParameter(longName);
    EXPECT_EQ(name.GetValue().GetString().size(), 256u) << "clipped by the name descriptor";
}

// A name is set, read and compared as its value, held in place: a text up to
// the value's own room touches no heap, as a slice setting one needs; a
// longer one is kept whole.
TEST(ParameterTest, TextsUpToTheValuesRoomAreSetAndReadWithoutTheHeap)
{
    struct Case
    {
        size_t length;
        bool heapFree;
    };
    // The lengths sit on both sides of the limit. A false entry does not demand heap calls; it
    // leaves the count unchecked and still expects the whole text back.
    const Case cases[] = {{0, true},
                          {15, true},
                          {18, true},
                          {ParameterValue::kMaxShortStringLength, true},
                          {ParameterValue::kMaxShortStringLength + 1, false},
                          {200, false}};
    for (const Case& c : cases)
    {
        StringParameter name;
        // Begins with a different text, so that setting the new one is a real change even for the
        // empty case.
        name.InitializeValue("n", &NameStringParameterDescriptor::Instance,
                             ParameterValue(std::string(40, 'o')), Object::Enabled);
        // Built before counting starts, as making the string may itself use the heap.
        const ParameterValue text(std::string(c.length, 'x'));
        Testing::StartCountingHeapCalls();
        name.SetValue(text, Object::ChangeTypeInternal, false);
        // Kept in a bool so that the expectation, which may allocate, runs after counting has
        // stopped.
        const bool same = name.GetValue() == text;
        const long calls = Testing::StopCountingHeapCalls();
        EXPECT_TRUE(same) << c.length;
        EXPECT_EQ(name.GetNativeValue(), std::string(c.length, 'x')) << c.length;
        if (c.heapFree)
            EXPECT_EQ(calls, 0) << c.length;
        // Back to a short one: the long text's room goes.
        name.SetValue(ParameterValue("Lead"), Object::ChangeTypeInternal, false);
        EXPECT_EQ(name.GetNativeValue(), "Lead") << c.length;
    }
}

TEST(ParameterTest, StoredFormsOfValuesAndRoutes)
{
    RouteFactoryScope factory;
    IntegerParameterDescriptor modulatable("Mod", 0, 127, true);
    IntParameter parameter;
    parameter.InitializeValue("p", &modulatable, ParameterValue(64), Object::Enabled);

    TavuProtocolMessage::IntParameter stored;
    parameter.StoreParameter(&stored);
    EXPECT_EQ(stored.value(), 64);
    EXPECT_TRUE(stored.has_modulation_list()) << "a modulatable parameter always carries its list";
    EXPECT_EQ(stored.modulation_list().modulation_size(), 0);

    EXPECT_EQ(parameter.CreateChildObjectsAt(0, 2, Object::ChangeTypeInternal), 2);
    // Just the second route gets a number, so a list stored or recalled in the wrong order would
    // show.
    static_cast<TestRoute*>(parameter.GetMutableChildObject(1))->intensity = 42;
    // Emptied first, so that both entries below can come from this store alone.
    stored.Clear();
    parameter.StoreParameter(&stored);
    ASSERT_EQ(stored.modulation_list().modulation_size(), 2);
    EXPECT_EQ(stored.modulation_list().modulation(1).intensity().int_value(), 42);

    IntParameter copy;
    copy.InitializeValue("p", &modulatable, ParameterValue(0), Object::Enabled);
    TavuProtocolMessage::IntParameter parsed;
    // Goes through the serialised bytes, so the fields have to survive the wire form and not just
    // the message object.
    ASSERT_TRUE(parsed.ParseFromString(stored.SerializeAsString()));
    // The copy has no routes yet: the recall has to create two through the factory before it can
    // fill them, and it names them by position, so the second is "1".
    copy.RecallParameter(parsed);
    EXPECT_EQ(copy.GetValue(), ParameterValue(64));
    ASSERT_EQ(copy.GetNumChildObjects(), 2);
    EXPECT_EQ(static_cast<TestRoute*>(copy.GetMutableChildObject(1))->intensity, 42);
    EXPECT_STREQ(copy.GetMutableChildObject(1)->GetName(), "1");

    TavuProtocolMessage::IntParameter noList;
    noList.set_value(5);
    copy.RecallParameter(noList);
    EXPECT_EQ(copy.GetNumChildObjects(), 0) << "an absent list deletes every route";

    IntegerParameterDescriptor plain("Plain", 0, 127, false);
    IntParameter unmodulatable;
    unmodulatable.InitializeValue("q", &plain, ParameterValue(0), Object::Enabled);
    // Refused although a factory is set, because the descriptor does not allow modulation; the
    // return value is the number made.
    EXPECT_EQ(unmodulatable.CreateChildObjectsAt(0, 1, Object::ChangeTypeInternal), 0);
    EXPECT_STREQ(unmodulatable.GetChildStorageTypeName(), "Modulation");
}

TEST(ParameterTest, StringAndUuidStorage)
{
    StringParameter text;
    text.InitializeValue("t", &NameStringParameterDescriptor::Instance, ParameterValue("Lead"),
                         Object::Enabled);
    TavuProtocolMessage::UuidParameter asUuid;
    text.StoreParameter(&asUuid);
    EXPECT_EQ(asUuid.value(), std::string(16, '\0'));
    TavuProtocolMessage::StringParameter asText;
    text.StoreParameter(&asText);
    EXPECT_EQ(asText.value(), "Lead");

    // A descriptor whose values are ids, with just enough behaviour for storing and recalling. 36
    // is the length of an id in its usual text form with hyphens.
    struct UuidDescriptor : ParameterDescriptor
    {
        UuidDescriptor() : ParameterDescriptor("Uuid") {}
        ParameterType GetParameterType() const override { return TypeString; }
        ParameterValue ConvertTextToValue(const std::string&) const override { return {}; }
        std::string ConvertValueToText(const ParameterValue& v) const override
        {
            return v.GetUuid().toString();
        }
        int GetMaxTextLength() const override { return 36; }
        std::string GetUnitText() const override { return {}; }
    } descriptor;
    struct UuidParameter : ParameterBaseWithValue<Poco::UUID>
    {
        // The base class keeps the native value but leaves the conversion to the leaf, as the
        // other parameter types do for theirs.
        void SetParameterValueInternal(const ParameterValue& value) override
        {
            StoreNativeValue(value.GetUuid());
        }
    } uuid;
    uuid.InitializeValue("u", &descriptor, ParameterValue(Poco::UUID::null()), Object::Enabled);
    const Poco::UUID someUuid("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    TavuProtocolMessage::UuidParameter message;
    char bytes[16];
    // The message carries the 16 raw bytes of the id, not its text of 36 characters.
    someUuid.copyTo(bytes);
    message.set_value(bytes, 16);
    uuid.RecallParameter(message);
    EXPECT_EQ(uuid.GetNativeValue(), someUuid);
    TavuProtocolMessage::UuidParameter written;
    uuid.StoreParameter(&written);
    EXPECT_EQ(written.value(), std::string(bytes, 16));

    // One byte short of an id: the recall replaces the earlier id with the null one instead of
    // keeping it or reading past the end.
    message.set_value(std::string(15, '\x01'));
    uuid.RecallParameter(message);
    EXPECT_EQ(uuid.GetNativeValue(), Poco::UUID::null());
}

TEST(ParameterTest, NewDescriptorClipsAsAnInternalChange)
{
    ServerObject root("");
    RootObjectDirectory directory(&root);
    ObjectDirectory::SetEngineDirectory(&directory);
    IntegerParameterDescriptor wide("Wide", 0, 100, false), narrow("Narrow", 0, 10, false);
    IntParameter parameter;
    root.RegisterParameter(parameter, "p", &wide, ParameterValue(50), Object::Enabled);
    // Emptied after the set-up, so anything that can be undone further down would have to come
    // from the descriptor change.
    UndoManager::defaultInstance.ClearUndoHistory();

    struct Counter : Object::Listener
    {
        int reassigned = 0, changed = 0;
        void ObjectValueDescriptorReassigned(Object*) override { ++reassigned; }
        void ObjectValueChanged(Object*) override { ++changed; }
    } counter;
    parameter.AddListener(&counter);
    // 50 does not fit 0 to 10 and becomes 10, which gives one notice for the new descriptor and
    // one for the changed value.
    parameter.SetParameterDescriptor(&narrow);
    EXPECT_EQ(parameter.GetValue(), ParameterValue(10));
    EXPECT_EQ(counter.reassigned, 1);
    EXPECT_EQ(counter.changed, 1);
    EXPECT_FALSE(UndoManager::defaultInstance.CanUndo());
    // Assigning the descriptor it already has is no change, so the count stays at 1.
    parameter.SetParameterDescriptor(&narrow);
    EXPECT_EQ(counter.reassigned, 1);
    parameter.RemoveListener(&counter);
    // The directory is a local, so the static pointer to it has to be cleared before it is
    // destroyed.
    ObjectDirectory::SetEngineDirectory(nullptr);
}

TEST(ParameterTest, ReferringValuesAreRestoredByPath)
{
    ServerObject root("");
    RootObjectDirectory directory(&root);
    ObjectDirectory::SetEngineDirectory(&directory);
    IntegerParameterDescriptor range("Range", 0, 100, false);
    ServerObject track("Track");
    IntParameter send, gone;
    root.AddChildObject(&track);
    track.RegisterParameter(send, "Send", &range, ParameterValue(30), Object::Enabled);
    track.RegisterParameter(gone, "Gone", &range, ParameterValue(40), Object::Enabled);
    IntParameter detached;
    detached.InitializeValue("Detached", &range, ParameterValue(1), Object::Enabled);

    ReferringParameterValueList list;
    list.AddParameter(&send);
    list.AddParameter(&gone);
    list.AddParameter(&detached); // its path does not resolve: not recorded
    EXPECT_EQ(list.GetRecords().size(), 2u);

    send.SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    // The parameter itself lives on, but its recorded path no longer leads to it, so it can't be
    // restored.
    track.RemoveChildObject("Gone", false);
    // The record that fails must not stop the rest: the send still goes back from 0 to 30.
    list.RestoreParameters();
    EXPECT_EQ(send.GetValue(), ParameterValue(30));
    // Asked on its own, the record of the removed parameter reports the failure that the
    // whole-list call passed over.
    EXPECT_FALSE(list.GetRecords()[1].RestoreParameter());
    ObjectDirectory::SetEngineDirectory(nullptr);
}

} // namespace
} // namespace Quorvane
