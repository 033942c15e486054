/*
 * Runs the VLDFilter for single control ticks and compares its Q30 output word with worked values,
 * then takes its one parameter through store and recall. Both tests use the filter directly,
 * without a voice or a patch.
 */
#include "SubRate/Components/Filter/VLDFilter/VLDFilter.h"

#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvane
{
namespace
{
int32_t FilterWord(VLDFilter& filter, int cutoff, int32_t lidQ14, int32_t tableQ14)
{
    filter.GetFilterCutoff().SetValue(ParameterValue(cutoff), Object::ChangeTypeInternal, false);
    // Starts at -1, a word that no case expects, so a tick that wrote nothing would fail in each
    // row.
    VLDFilterAudioRateParams out{-1};
    filter.ProcessSubRate(nullptr, &out, lidQ14, tableQ14);
    return out.coefficientQ30;
}

TEST(PianoFilter, TheWordFollowsCutoffLidAndNoteTable)
{
    VLDFilter filter("Filter");
    struct Case
    {
        int cutoff;
        int32_t lid;
        int32_t table;
        int32_t word;
    };
    // The word is 1 - y x y, with 1.0 as 2^30. First row: 32766 x 32766 = 1073610756, which leaves
    // 131068.
    const Case cases[] = {
        {100, 16384, 0, 131068}, // k = 16383, y = 32766
        {0, 16384, 0, 1 << 30},  // no cutoff: 1 - 0
        {0, 0, -8192, 1 << 30},  // nor with a lowering table
        {0, 16384, 16384, 0},    // +100.00 % reaches 1.0 whatever the cutoff
        {37, 5000, 16384, 0},
        {100, 16384, -16384, 1 << 30},       // -100.00 % takes it to 0
        {50, 0, 0, (1 << 30) - 9830 * 9830}, // lid closed: k = 0.6, x = 8192 x 9830
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterWord(filter, c.cutoff, c.lid, c.table), c.word)
            << c.cutoff << " " << c.lid << " " << c.table;
}

TEST(PianoFilter, OnlyFieldTwoIsStoredAndItsAbsenceRecallsZero)
{
    VLDFilter filter("Filter");
    EXPECT_EQ(filter.GetFilterCutoff().GetInt(), 100);
    filter.GetFilterCutoff().SetValue(ParameterValue(70), Object::ChangeTypeInternal, false);
    TavuProtocolMessage::VLDFilter message;
    filter.StoreVLDFilter(message);
    const std::string text = Testing::DecodeWithProtoc("TavuProtocolMessage.VLDFilter",
                                                       "SubRate/Components/Filter/VLDFilter/VLDFilter.proto",
                                                       message.SerializeAsString());
    // rfind with position 0 matches only at the start, so the cutoff must be the first text protoc
    // prints.
    EXPECT_EQ(text.rfind("filter_cutoff_percent {\n  value: 70\n", 0), 0u) << text;
    EXPECT_EQ(TavuProtocolMessage::VLDFilter::descriptor()->field_count(), 1);
    EXPECT_EQ(TavuProtocolMessage::VLDFilter::descriptor()->field(0)->number(), 2);

    VLDFilter copy("Filter");
    copy.RecallVLDFilter(message);
    EXPECT_EQ(copy.GetFilterCutoff().GetInt(), 70);
    // The copy holds 70 here and a new filter holds 100, so 0 can only come from the missing
    // field.
    copy.RecallVLDFilter(TavuProtocolMessage::VLDFilter());
    EXPECT_EQ(copy.GetFilterCutoff().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
