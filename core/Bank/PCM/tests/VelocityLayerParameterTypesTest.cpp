/*
 * Pins down the values, texts and storage numbers of the parameter descriptors used by velocity
 * layers, and the behaviour of a parameter that holds a UUID. The start offset tests hand a
 * descriptor one multisample after another and look at which values stay valid and how they read.
 * Storage conversion is then tried in both directions, including input that has no counterpart.
 * The last test gives a parameter child routes through a process-wide factory, so it has to
 * install the factory first and remove it at the end.
 */
#include "Bank/PCM/VelocityLayerParameterTypes.h"

#include "Bank/PCM/SampleBankBase.h"
#include "Bank/PCM/SampleReference.pb.h"
#include "Parameter/Descriptors/DatabaseSelectorParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Parameter/ParameterValue.pb.h"
#include "Storage/TypedStorableObjectBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
// A multisample that is only a count of valid start offsets.
class CountedMultiSample : public MultiSampleBase
{
  public:
    // The valid offset count and the loaded flag are the two answers a test can vary; a count of 0
    // with loaded false stands for a multisample whose metadata is still on its way.
    explicit CountedMultiSample(int valid, bool loaded = true) : mValid(valid), mLoaded(loaded) {}
    std::string_view GetMultiSampleName() const override { return "Counted"; }
    int GetNumKeyZones() const override { return 0; }
    MultiSampleKeyZoneBase* GetZone(int) const override { return nullptr; }
    bool IsMetadataCompletelyLoaded() const override { return mLoaded; }
    int GetValidStartOffsets() const override { return mValid; }

  private:
    int mValid;
    bool mLoaded;
};

// Walks the values 0 to 8 upwards and keeps the texts of the valid ones, so the result also shows
// their order. With four offsets the values 0, 1, 2, 7 and 8 give Off, 1st, 2nd, 3rd and 4th.
std::vector<std::string> Texts(const StartOffsetParameterDescriptor& descriptor)
{
    std::vector<std::string> texts;
    for (int value = 0; value <= 8; ++value)
        if (descriptor.IsValidValue(ParameterValue(value)))
            texts.push_back(descriptor.ConvertValueToText(ParameterValue(value)));
    return texts;
}

// Values 7 and 8 are the last two offsets and 1 to 6 the additional ones before them. The ordinal
// is therefore not the value: 7 reads 3rd when two additional offsets precede it.
TEST(StartOffsetDescriptor, TextsNumberTheValidOffsetsOfTheMultiSample)
{
    StartOffsetParameterDescriptor descriptor;
    EXPECT_STREQ(descriptor.GetName(), "MultiSample Set Velocity Zone Start Offset");
    EXPECT_EQ(descriptor.GetParameterType(), ParameterDescriptor::TypeStringList);
    EXPECT_EQ(descriptor.GetMaxValue(), 8);
    EXPECT_EQ(descriptor.GetMaxTextLength(), 9);

    const CountedMultiSample two(2);
    descriptor.UpdateMultiSample(&two);
    EXPECT_EQ(descriptor.GetAdditionalCount(), 0);
    EXPECT_EQ(Texts(descriptor), (std::vector<std::string>{"Off", "1st", "2nd"}));
    // Two valid offsets are covered by 7 and 8 alone, which leaves the values between Off and 7
    // without a meaning.
    for (int additional = 1; additional <= 6; ++additional)
        EXPECT_FALSE(descriptor.IsValidValue(ParameterValue(additional)));

    const CountedMultiSample four(4);
    descriptor.UpdateMultiSample(&four);
    // The additional count is the valid offsets less the two that 7 and 8 stand for: 4 - 2 = 2.
    EXPECT_EQ(descriptor.GetAdditionalCount(), 2);
    EXPECT_EQ(Texts(descriptor), (std::vector<std::string>{"Off", "1st", "2nd", "3rd", "4th"}));
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(7)), "3rd");
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(8)), "4th");

    const CountedMultiSample many(20);
    descriptor.UpdateMultiSample(&many);
    // 20 - 2 would be 18, but there are just six additional values, so the count stops at 6 and
    // value 8 reads 8th.
    EXPECT_EQ(descriptor.GetAdditionalCount(), 6);
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(8)), "8th");
    EXPECT_FALSE(descriptor.IsValidValue(ParameterValue(9)));

    const CountedMultiSample loopOnly(1);
    descriptor.UpdateMultiSample(&loopOnly);
    EXPECT_EQ(Texts(descriptor), (std::vector<std::string>{"Off", "1st"}));
    // Value 7 has no offset left to name and falls back to Off, so the single 1st in the list
    // comes from another value.
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(7)), "Off");

    // Without a multisample, or before its metadata is in, everything goes.
    descriptor.UpdateMultiSample(nullptr);
    EXPECT_FALSE(descriptor.IsLoopOnlyValid());
    EXPECT_TRUE(descriptor.IsValidValue(ParameterValue(5)));
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(8)), "Off");
    const CountedMultiSample loading(0, false);
    descriptor.UpdateMultiSample(&loading);
    // A count of 0 must not rule out a value while the metadata is loading, or a stored setting
    // would look invalid too early. Even a fraction passes here.
    EXPECT_TRUE(descriptor.IsValidValue(ParameterValue(7)));
    EXPECT_TRUE(descriptor.IsValidValue(ParameterValue(1.5f)));
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue("x")), "Off");
}

TEST(StartOffsetDescriptor, StorageUsesTheLayerMessagesNumbers)
{
    StartOffsetParameterDescriptor descriptor;
    // Additional offsets are stored nine higher, 1 as 10 and 6 as 15, while 7 and 8 become 1 and
    // 2. Values outside 0 to 8 are stored as 0, which is Off.
    const std::pair<int, int> toStorage[] = {{0, 0}, {7, 1}, {8, 2}, {1, 10}, {6, 15}, {9, 0}, {-1, 0}};
    for (auto [value, stored] : toStorage)
        EXPECT_EQ(descriptor.ConvertValueToStorage(ParameterValue(value)), ParameterValue(stored)) << value;
    // The type counts as well as the number: a float 7 is stored as Off, not as 1.
    EXPECT_EQ(descriptor.ConvertValueToStorage(ParameterValue(7.0f)), ParameterValue(0));

    // The stored numbers 3 to 9 are a gap between the two groups; its ends, 3 and 9, read back as
    // Off, like numbers above 15 or below 0.
    const std::pair<int, int> fromStorage[] = {{0, 0},  {1, 7},   {2, 8}, {10, 1}, {15, 6},
                                               {16, 0}, {100, 0}, {3, 0}, {9, 0},  {-5, 0}};
    for (auto [stored, value] : fromStorage)
        EXPECT_EQ(descriptor.ConvertValueFromStorage(ParameterValue(stored)), ParameterValue(value))
            << stored;
    EXPECT_EQ(descriptor.ConvertValueFromStorage(ParameterValue(1.0f)), ParameterValue(0));
    EXPECT_EQ(descriptor.ConvertValueFromStorage(descriptor.ConvertValueToStorage(ParameterValue(7))),
              ParameterValue(7));
}

TEST(ChannelSelectDescriptor, StoresTheSampleReferenceEnumeration)
{
    const StereoChannelSelectParameterDescriptor& descriptor =
        StereoChannelSelectParameterDescriptor::Instance;
    EXPECT_STREQ(descriptor.GetName(), "Channel Select");
    EXPECT_FALSE(descriptor.CanModulate());
    EXPECT_EQ(descriptor.GetMaxValue(), 2);
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(0)), "Original");
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(1)), "Left");
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(2)), "Right");
    // Comparing with the message's own enumerator ties the value to the saved format, so a
    // renumbered enumeration shows up here.
    EXPECT_EQ(
        descriptor.ConvertValueToStorage(ParameterValue(2)),
        ParameterValue(static_cast<int32_t>(TavuProtocolMessage::SampleReference::CHANNEL_SELECT_RIGHT)));
    EXPECT_EQ(descriptor.ConvertValueToStorage(ParameterValue(1)), ParameterValue(1));
    EXPECT_EQ(descriptor.ConvertValueFromStorage(ParameterValue(1)), ParameterValue(1));
    // An unknown stored number becomes 0, Original.
    EXPECT_EQ(descriptor.ConvertValueFromStorage(ParameterValue(5)), ParameterValue(0));
}

TEST(VelocityLayerDescriptors, SharedRanges)
{
    EXPECT_STREQ(MultiSampleSetDescriptors::VelocityFadeRange->GetName(), "MS Velocity Fade Range");
    EXPECT_EQ(MultiSampleSetDescriptors::VelocityFadeRange->GetMaxValue(), 126);
    EXPECT_STREQ(MultiSampleSetDescriptors::VelocityFadeStateRange->GetName(),
                 "MS Velocity Fade State Range");
    EXPECT_EQ(MultiSampleSetDescriptors::VelocityFadeStateRange->GetMaxValue(), 254);
    EXPECT_FALSE(MultiSampleSetDescriptors::VelocityFadeStateRange->CanModulate());
    EXPECT_STREQ(MultiSampleSetDescriptors::VelocityZoneDetune->GetName(), "Velocity Zone Detune");
    EXPECT_EQ(MultiSampleSetDescriptors::VelocityZoneDetune->GetUnitText(), "cents");
    EXPECT_FALSE(MultiSampleSetDescriptors::VelocityZoneDetune->CanModulate());
}

TEST(OrdinalNumbers, Texts)
{
    // 11 takes th although it ends in 1, so the last digit alone does not decide the suffix.
    const std::pair<int, const char*> cases[] = {{1, "1st"}, {2, "2nd"},   {3, "3rd"}, {4, "4th"},
                                                 {8, "8th"}, {11, "11th"}, {0, "0th"}};
    for (auto [n, text] : cases)
        EXPECT_EQ(MakeOrdinalNumberString(n), text);
}

// The least a route needs to exist as a child object; it contributes nothing and stores nothing.
class Route : public TypedStorableObjectBase<TavuProtocolMessage::Modulation, ModulationRouteBase>
{
  public:
    explicit Route(const char* name) : TypedStorableObjectBase(name) {}
    int CalculateQ30(const ModulatableIntParameterBase&, const ModulationSourceData*) const override
    {
        return 0;
    }
    bool IsValid(const ModulationSourceData*) const override { return false; }
    void Store(TavuProtocolMessage::Modulation&) const override {}
    void Recall(const TavuProtocolMessage::Modulation&) override {}
};

// The layers' selector, here with routes so that dropping them shows.
class RoutedSelector : public MultiSampleSelectorParameterDescriptor
{
  public:
    RoutedSelector() : MultiSampleSelectorParameterDescriptor("MultiSample") {}
    bool CanModulate() const override { return true; }
};

TEST(UuidParameterTest, HoldsAUuidOrTheNullUuid)
{
    const Poco::UUID some("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    UuidParameter parameter;
    EXPECT_EQ(parameter.GetNativeValue(), Poco::UUID::null());
    EXPECT_TRUE(parameter.IsValueEditable());
    parameter.SetParameterValueInternal(ParameterValue(some));
    EXPECT_EQ(parameter.GetValue(), ParameterValue(some));
    // A value of another type does not leave the old UUID in place: it resets the parameter to the
    // null UUID, and the value's type stays UUID.
    parameter.SetParameterValueInternal(ParameterValue(5));
    EXPECT_EQ(parameter.GetNativeValue(), Poco::UUID::null());
    EXPECT_EQ(parameter.GetValue().GetType(), ParameterValue::TypeUuid);

    // The factory is static and shared by all parameters, so it must be in place before child
    // routes are created.
    ParameterBase::SetRouteFactory([](ParameterBase&, const char* name) -> ModulationRouteBase*
                                   { return new Route(name); });
    RoutedSelector selector;
    UuidParameter routed;
    routed.InitializeValue("MultiSample", &selector, ParameterValue(Poco::UUID::null()), Object::Enabled);
    ASSERT_EQ(routed.CreateChildObjectsAt(0, 2, Object::ChangeTypeInternal), 2);
    // Resetting takes the given UUID as the new value and also drops both routes created above.
    routed.ResetParameter(some);
    EXPECT_EQ(routed.GetNativeValue(), some);
    EXPECT_EQ(routed.GetNumChildObjects(), 0);
    ParameterBase::SetRouteFactory(nullptr);
}
} // namespace
} // namespace Quorvane
