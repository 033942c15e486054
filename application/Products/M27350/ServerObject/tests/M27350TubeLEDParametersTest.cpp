/*
 * Checks the tube LED colour from its start values through storing to recall. The stored message
 * carries hue, saturation and value, and RGB is compared with HsvToRgb to show that both views
 * agree afterwards. One test has protoc decode the serialized bytes against the schema, so the
 * field names are checked apart from the generated class.
 */
#include "application/Products/M27350/ServerObject/M27350TubeLEDParameters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

using namespace Quorvane;
using Tube = M27350::RootObject::TubeLEDParameters;
using Hsv = ProductSectionElements::LogoLEDParametersBase::Hsv;
using Rgb = ProductSectionElements::LogoLEDParametersBase::Rgb;

namespace
{
// The stored bytes as protoc decodes them with the project's schema.
std::string TubeDecode(const std::string& bytes)
{
    // The process id keeps test processes running at the same time from sharing these files.
    const std::string base = ::testing::TempDir() + "/tube_color_" + std::to_string(::getpid());
    {
        // The inner scope closes the stream, so all bytes are on disk before protoc reads them.
        std::ofstream out(base + ".in", std::ios::binary);
        out << bytes;
    }
    // Error output goes to the same file, so protoc's complaint ends up in the returned text.
    const std::string command =
        std::string("'") + QUORVANE_PROTOC + "' " + QUORVANE_SCHEMA_ROOTS +
        " --decode=TavuProtocolMessage.M27350.TubeLEDColor ServerObject/M27350Product.proto < '" + base +
        ".in' > '" + base + ".out' 2>&1";
    // EXPECT lets a failed decode carry on to the removal of both files below.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(base + ".out", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());
    return text.str();
}
} // namespace

TEST(M27350TubeLEDParameters, StartsWithTheProductColour)
{
    Tube tube;
    EXPECT_STREQ(tube.GetName(), "Logo Params");
    EXPECT_EQ(tube.GetRgb(), (Rgb{127, 100, 31}));
    EXPECT_EQ(tube.GetHsv(), (Hsv{43, 76, 127}));
    EXPECT_STREQ(tube.GetStorageTypeName(), "TubeLEDColor");

    M27350::RootObject root;
    EXPECT_EQ(root.GetMutableChildObjectByPath("Logo Params|H"), &root.GetLogoParams().GetH());
}

TEST(M27350TubeLEDParameters, StoresTheHsvViewAndRecallsIt)
{
    Tube tube;
    // All three values differ from the start colour 43, 76, 127, so a lost write would show.
    tube.GetH().SetValue(ParameterValue(200), Object::ChangeTypeInternal, false);
    tube.GetS().SetValue(ParameterValue(40), Object::ChangeTypeInternal, false);
    tube.GetV().SetValue(ParameterValue(90), Object::ChangeTypeInternal, false);
    TavuProtocolMessage::M27350::TubeLEDColor message;
    tube.Store(message);
    const std::string text = TubeDecode(message.SerializeAsString());
    for (const char* field :
         {"hue {\n  value: 200\n", "saturation {\n  value: 40\n", "\nvalue {\n  value: 90\n"})
        EXPECT_NE(text.find(field), std::string::npos) << field << " in " << text;

    Tube copy;
    std::string bytes;
    ASSERT_TRUE(tube.WriteToBuffer(&bytes));
    ASSERT_TRUE(copy.ReadFromBuffer(bytes));
    EXPECT_EQ(copy.GetHsv(), (Hsv{200, 40, 90}));
    EXPECT_EQ(copy.GetRgb(), tube.GetRgb()) << "the last write leaves RGB matching";
    EXPECT_EQ(copy.GetRgb(), Tube::HsvToRgb({200, 40, 90}));
}

TEST(M27350TubeLEDParameters, ADarkOrMissingColourRestoresTheDefault)
{
    TavuProtocolMessage::M27350::TubeLEDColor dark;
    dark.mutable_hue()->set_value(200);
    dark.mutable_saturation()->set_value(40);
    dark.mutable_value()->set_value(0);
    TavuProtocolMessage::M27350::TubeLEDColor below = dark;
    below.mutable_value()->set_value(-3);
    // Missing sub-messages read as 0. The value 60 is above 0, so the result is 0, 0, 60 and not
    // the default.
    TavuProtocolMessage::M27350::TubeLEDColor onlyValue;
    onlyValue.mutable_value()->set_value(60);
    // Each part is limited by itself: 5000 becomes 360, 250 becomes 100 and 900 becomes 127.
    TavuProtocolMessage::M27350::TubeLEDColor wild;
    wild.mutable_hue()->set_value(5000);
    wild.mutable_saturation()->set_value(250.0f);
    wild.mutable_value()->set_value(900);

    struct Recalled
    {
        const char* what;
        const TavuProtocolMessage::M27350::TubeLEDColor& message;
        Hsv hsv;
    };
    // A value of 0 or less replaces the whole colour: 200, 40, 0 gives 43, 76, 127, not 200, 40,
    // 127.
    const Recalled cases[] = {
        {"value 0", dark, {43, 76, 127}},
        {"value below the range", below, {43, 76, 127}},
        {"no sub-messages", TavuProtocolMessage::M27350::TubeLEDColor::default_instance(), {43, 76, 127}},
        {"only a value", onlyValue, {0, 0, 60}},
        {"values beyond the ranges", wild, {360, 100, 127}},
    };
    for (const Recalled& c : cases)
    {
        Tube tube;
        // Moves the hue off its default first, so a recall that did nothing would fail the default
        // cases too.
        tube.GetH().SetValue(ParameterValue(10), Object::ChangeTypeInternal, false);
        tube.Recall(c.message);
        EXPECT_EQ(tube.GetHsv(), c.hsv) << c.what;
        EXPECT_EQ(tube.GetRgb(), Tube::HsvToRgb(c.hsv)) << c.what;
    }
}
