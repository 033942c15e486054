/*
 * Tests a parameter bound to one field of a protobuf message. It takes its first value from the
 * message when it is built, and from then on each SetValue is clipped if needed and written
 * through to the field. The link runs one way, so later edits of the message do not reach the
 * parameter. Without a message, or with a field kind that gets no descriptor, nothing is written.
 */
#include <gtest/gtest.h>

#include "DescriptorCases.h"
#include "Parameter/Descriptors/ProtobufFieldParameter.h"
#include "Parameter/Descriptors/tests/support/FieldTest.pb.h"

using namespace Quorvane;
using TavuProtocolMessage::FieldTest::Command;

namespace
{

const google::protobuf::FieldDescriptor* Field(const char* name)
{
    return Command::descriptor()->FindFieldByName(name);
}

} // namespace

TEST(ProtobufFieldParameterTest, MirrorsItsField)
{
    Command command;
    command.set_label("start");
    command.set_colour(Command::B);
    command.set_level(12);

    // The fields are filled before this point because the parameters pick up their values on
    // construction. They write to this message later, so it has to outlive them.
    ProtobufFieldParameter label(&command, Field("label"));
    ProtobufFieldParameter colour(&command, Field("colour"));
    ProtobufFieldParameter level(&command, Field("level"));
    EXPECT_STREQ(label.GetName(), "label");
    EXPECT_EQ(label.GetValue(), ParameterValue("start"));
    EXPECT_EQ(colour.GetValue(), ParameterValue(1));
    EXPECT_EQ(level.GetValue(), ParameterValue(12));
    // The general descriptor and the field descriptor are the same object, so clipping and field
    // access follow the same rules.
    EXPECT_EQ(colour.GetParameterDescriptor(), colour.GetFieldDescriptor());

    label.SetValue(ParameterValue("changed"), Object::ChangeTypeInternal, false);
    EXPECT_EQ(command.label(), "changed");
    level.SetValue(ParameterValue(-40), Object::ChangeTypeInternal, false);
    EXPECT_EQ(command.level(), -40);
    colour.SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    EXPECT_EQ(command.colour(), Command::A);

    // An index past the enum is clipped before it reaches the field.
    colour.SetValue(ParameterValue(9), Object::ChangeTypeInternal, false);
    // The parameter itself also holds the clipped index 1, not the 9 that was passed, so it agrees
    // with the message.
    EXPECT_EQ(colour.GetValue(), ParameterValue(1));
    EXPECT_EQ(command.colour(), Command::B);

    // Direct changes of the message are not seen by the parameter.
    command.set_level(3);
    EXPECT_EQ(level.GetValue(), ParameterValue(-40));
}

TEST(ProtobufFieldParameterTest, NoMessageAndUnsupportedFields)
{
    ProtobufFieldParameter detached(nullptr, Field("level"));
    detached.SetValue(ParameterValue(5), Object::ChangeTypeInternal, false);
    // With a null message the parameter still works as a plain holder of its value.
    EXPECT_EQ(detached.GetValue(), ParameterValue(5));

    Command command;
    command.set_gain(1.5f);
    ProtobufFieldParameter gain(&command, Field("gain"));
    EXPECT_EQ(gain.GetFieldDescriptor(), nullptr);
    gain.SetValue(ParameterValue(3), Object::ChangeTypeInternal, false);
    EXPECT_EQ(command.gain(), 1.5f);
}
