/*
 * Runs the parameter descriptor service behind a started server and calls it through an RPC stub,
 * as a client would. Each test builds descriptors on its own stack or heap, obtains an identifier
 * for them from ParameterDescriptorServiceImpl and sends that identifier in its requests, so the
 * service has to find the live object again. Since client and service share one process, a test
 * can also look directly at what a call did to the descriptor. Results are judged by the result
 * code first and then by the fields of the answer.
 */
#include "ObjectServerTestSupport.h"

#include "API/Message/ParameterDescriptorMessages.pb.h"
#include "API/ObjectServer/ParameterDescriptorServiceImpl.h"
#include "Parameter/ParameterDescriptor.h"

namespace Quorvane
{
namespace
{
using namespace ObjectServerTesting;
using namespace TavuProtocolMessage;

// A string list min..max whose odd values are invalid, with or without two
// value groups; it records the text its converter is given.
class ListDescriptor : public IntParameterDescriptor
{
  public:
    // The range includes both ends: 0 and 3 give the four values 0, 1, 2 and 3, of which 0 and 2
    // are valid.
    ListDescriptor(int minimum, int maximum, bool grouped, std::string unit = "")
        : IntParameterDescriptor("List"), mMinimum(minimum), mMaximum(maximum), mGrouped(grouped),
          mUnit(std::move(unit))
    {
    }
    ParameterType GetParameterType() const override { return TypeStringList; }
    int GetMinValue() const override { return mMinimum; }
    int GetMaxValue() const override { return mMaximum; }
    // Negative odd values are invalid too, since their remainder is -1 and not 0.
    bool IsValidValue(const ParameterValue& value) const override { return value.ToInt32() % 2 == 0; }
    void ClipValue(ParameterValue& value) const override
    {
        // std::clamp needs a minimum that is not above the maximum, so the constructor must be
        // given them in that order.
        value.SetInt32(std::clamp(value.ToInt32(), mMinimum, mMaximum));
    }
    std::string ConvertValueToText(const ParameterValue& value) const override
    {
        // Null is tested before the value is read, which lets a test tell a missing value from the
        // number 0.
        return value.IsNull() ? "null" : "item " + std::to_string(value.ToInt32());
    }
    ParameterValue ConvertTextToValue(const std::string& text) const override
    {
        // The text is what the tests look at; the returned value is just its length.
        converted = text;
        return ParameterValue(static_cast<int32_t>(text.size()));
    }
    std::string GetUnitText() const override { return mUnit; }
    int GetNumValueGroups() const override { return mGrouped ? 2 : 0; }
    int GetValueGroupForParameterValue(const ParameterValue& value) const override
    {
        // Puts 0 and 1 in group 0, and 2 and 3 in group 1, so the result matches the two groups
        // announced above for the range 0 to 3.
        return value.ToInt32() / 2;
    }

    // Mutable because the converter that fills it is const. It keeps the last text until the next
    // conversion.
    mutable std::string converted;

  private:
    int mMinimum;
    int mMaximum;
    bool mGrouped;
    std::string mUnit;
};

class DescriptorService : public testing::Test
{
  protected:
    DescriptorService()
    {
        rpcz::application& client = started.ClientApplication();
        stub = std::make_unique<ParameterDescriptorService_Stub>(
            client.create_rpc_channel(Loopback(started.Port())), true);
    }

    GetParameterDescriptorDigestResponse Digest(int64_t id)
    {
        GetParameterDescriptorDigestRequest request;
        request.set_value_descriptor_id(id);
        GetParameterDescriptorDigestResponse response;
        stub->GetDigest(request, &response, 5000);
        return response;
    }
    // Returns the text that the descriptor's converter received, not the converted value in the
    // answer. If a call failed, the text of the previous conversion would still be there, so the
    // result code is checked as well.
    std::string ConverterGets(ListDescriptor& descriptor, const std::string& text)
    {
        ConvertTextToValueRequest request;
        request.set_value_descriptor_id(ParameterDescriptorServiceImpl::RequestDescriptorID(&descriptor));
        request.set_text(text);
        ConvertTextToValueResponse response;
        stub->ConvertTextToValue(request, &response, 5000);
        EXPECT_EQ(response.result(), RESULT_OK);
        return descriptor.converted;
    }

    Server server{"_quorvane._tcp"};
    StartedServer started{server};
    std::unique_ptr<ParameterDescriptorService_Stub> stub;
};

TEST_F(DescriptorService, OnlyIdentifiersHandedOutAndStillAliveNameADescriptor)
{
    ListDescriptor live(0, 3, false);
    // Asked before any identifier has been requested for this descriptor, so the address is all
    // the service has to go by.
    EXPECT_EQ(Digest(static_cast<int64_t>(reinterpret_cast<std::intptr_t>(&live))).result(), RESULT_NO_OBJECT)
        << "an address is no identifier";
    EXPECT_EQ(Digest(0).result(), RESULT_NO_OBJECT);
    const int64_t id = ParameterDescriptorServiceImpl::RequestDescriptorID(&live);
    EXPECT_EQ(Digest(id).result(), RESULT_OK);

    // Allocated on the heap so that it can be deleted in the middle of the test, after its
    // identifier has been handed out.
    auto* gone = new ListDescriptor(0, 1, false);
    const int64_t goneId = ParameterDescriptorServiceImpl::RequestDescriptorID(gone);
    delete gone;
    EXPECT_EQ(Digest(goneId).result(), RESULT_NO_OBJECT) << "a deleted descriptor's identifier";
}

TEST_F(DescriptorService, AStringListDigestHasOneEntryPerValue)
{
    ListDescriptor grouped(0, 3, true);
    ListDescriptor plain(0, 3, false);
    GetParameterDescriptorDigestResponse digest =
        Digest(ParameterDescriptorServiceImpl::RequestDescriptorID(&grouped));
    ASSERT_EQ(digest.result(), RESULT_OK);
    EXPECT_EQ(std::vector<std::string>(digest.string_list_value().begin(), digest.string_list_value().end()),
              std::vector<std::string>({"item 0", "item 1", "item 2", "item 3"}));
    // The groups run parallel to the texts: entry 2 belongs to "item 2" and holds 2 / 2 = 1.
    EXPECT_EQ(std::vector<int>(digest.value_group().begin(), digest.value_group().end()),
              std::vector<int>({0, 0, 1, 1}));
    // Unlike the texts, this list holds just the valid values, 0 and 2, so its index is not the
    // value: entry 1 is 2.
    ASSERT_EQ(digest.valid_value_size(), 2);
    EXPECT_EQ(digest.valid_value(1).int_value(), 2);
    EXPECT_EQ(digest.value_descriptor().max_value().int_value(), 3);

    digest = Digest(ParameterDescriptorServiceImpl::RequestDescriptorID(&plain));
    EXPECT_EQ(digest.string_list_value_size(), 4);
    EXPECT_EQ(digest.value_group_size(), 0) << "no groups, no group entries";

    IntegerParameterDescriptor numeric("Numeric", 0, 100, false);
    digest = Digest(ParameterDescriptorServiceImpl::RequestDescriptorID(&numeric));
    EXPECT_EQ(digest.result(), RESULT_OK);
    // Sizes cannot be negative, so a sum of 0 means that all three lists are empty for a
    // descriptor that is not a string list.
    EXPECT_EQ(digest.string_list_value_size() + digest.value_group_size() + digest.valid_value_size(), 0);

    // The range holds 1073741825 values, far too many to list in one answer. The digest still
    // succeeds and leaves the texts out.
    ListDescriptor huge(0, 1 << 30, true);
    digest = Digest(ParameterDescriptorServiceImpl::RequestDescriptorID(&huge));
    EXPECT_EQ(digest.result(), RESULT_OK);
    EXPECT_EQ(digest.string_list_value_size(), 0) << "past the cap the client asks per value";
}

TEST_F(DescriptorService, ABatchAnswersEveryIdentifierInOrder)
{
    ListDescriptor a(0, 1, false), c(0, 2, false);
    GetParameterDescriptorMultipleDigestsRequest request;
    request.add_value_descriptor_id(ParameterDescriptorServiceImpl::RequestDescriptorID(&a));
    // An identifier that was not handed out stands between two good ones, to show that it neither
    // stops the batch nor shifts the later answers.
    request.add_value_descriptor_id(999999999);
    request.add_value_descriptor_id(ParameterDescriptorServiceImpl::RequestDescriptorID(&c));
    GetParameterDescriptorMultipleDigestsResponse response;
    stub->GetMultipleDigests(request, &response, 5000);
    EXPECT_EQ(response.result(), RESULT_OK);
    ASSERT_EQ(response.digest_size(), 3);
    EXPECT_EQ(response.digest(0).string_list_value_size(), 2);
    EXPECT_EQ(response.digest(1).result(), RESULT_NO_OBJECT);
    // One byte for the field's tag and one for its value, so no other field can be present.
    EXPECT_EQ(response.digest(1).ByteSizeLong(), 2u) << "only the result";
    EXPECT_EQ(response.digest(2).string_list_value_size(), 3);

    // The response still holds three digests from the call above; an empty request must leave none
    // of them.
    stub->GetMultipleDigests(GetParameterDescriptorMultipleDigestsRequest(), &response, 5000);
    EXPECT_EQ(response.result(), RESULT_OK);
    EXPECT_EQ(response.digest_size(), 0);
}

TEST_F(DescriptorService, TextLosesItsUnitAndValuesPassThroughTheDescriptor)
{
    ListDescriptor decibels(0, 3, false, "dB");
    ListDescriptor bare(0, 3, false);
    const struct
    {
        ListDescriptor* descriptor;
        const char* text;
        const char* converted;
    } cases[] = {
        {&decibels, "  12 dB  ", "12 "}, {&decibels, "12db", "12"}, {&decibels, "12DB", "12"},
        {&decibels, " 12 ", "12"},       {&decibels, "1dB2", "1"},  {&bare, "  a b  ", "a b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConverterGets(*c.descriptor, c.text), c.converted) << c.text;

    const int64_t id = ParameterDescriptorServiceImpl::RequestDescriptorID(&decibels);
    ClipValueRequest clip;
    clip.set_value_descriptor_id(id);
    // 9 lies above the range 0 to 3 and comes back as its upper end.
    clip.mutable_value()->set_int_value(9);
    ClipValueResponse clipped;
    stub->ClipValue(clip, &clipped, 5000);
    EXPECT_EQ(clipped.value().int_value(), 3);

    ConvertValueToTextRequest text;
    text.set_value_descriptor_id(id);
    ConvertValueToTextResponse converted;
    stub->ConvertValueToText(text, &converted, 5000);
    EXPECT_EQ(converted.text(), "null") << "no value converts the null value";

    IsValidValueRequest valid;
    valid.set_value_descriptor_id(id);
    valid.mutable_value()->set_int_value(2);
    IsValidValueResponse answer;
    stub->IsValidValue(valid, &answer, 5000);
    EXPECT_TRUE(answer.is_valid());
    // The same answer object is used again, so the result code must replace the one from the
    // successful call.
    valid.set_value_descriptor_id(12345678);
    stub->IsValidValue(valid, &answer, 5000);
    EXPECT_EQ(answer.result(), RESULT_NO_OBJECT);

    GetModulationSourceObjectRequest source;
    source.set_value_descriptor_id(id);
    source.set_source_id(3);
    GetModulationSourceObjectResponse none;
    stub->GetModulationSourceObject(source, &none, 5000);
    // Having no modulation source is not an error: the call succeeds and object 0 stands for none.
    EXPECT_EQ(none.result(), RESULT_OK);
    EXPECT_EQ(none.object_id(), 0);

    IsAssociatedLeafObjectRequest leaf;
    leaf.set_value_descriptor_id(id);
    leaf.set_object_id(server.GetObjectID().GetValue());
    IsAssociatedLeafObjectResponse isLeaf;
    stub->IsAssociatedLeafObject(leaf, &isLeaf, 5000);
    EXPECT_EQ(isLeaf.result(), RESULT_OK);
    EXPECT_TRUE(server.IsPublishingEnabled()) << "the object named is published";
    // The descriptor's identifier is still good here, so the failure comes from the object's.
    leaf.set_object_id(1);
    stub->IsAssociatedLeafObject(leaf, &isLeaf, 5000);
    EXPECT_EQ(isLeaf.result(), RESULT_NO_OBJECT);
}
} // namespace
} // namespace Quorvane
