/*
 * Tests selectors that hold a MIDI port chosen by index but remember it by name. Each test edits
 * the port names of a listed device type and rescans; the selector then looks its name up again
 * and corrects its index and device. A port that vanishes leaves index -1 and its name, so it can
 * be found again, whereas setting -1 directly forgets it. A small subclass records the device
 * names the selector asks for, which shows when a device is created anew.
 */
#include "MIDI/MidiDeviceSelector.h"
#include "MIDI/MidiDeviceParameterDescriptor.h"
#include "MidiTestSupport.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Quorvane::MidiTest;

TEST(MidiDeviceSelector, FollowsItsPortByNameAcrossListChanges)
{
    ListedDeviceType type;
    type.inputs = {"A", "B"};
    type.ScanForDevices();
    MidiInputSelector selector("Input", &type);
    EXPECT_EQ(selector.GetInt(), -1);
    EXPECT_FALSE(selector.GetSelectedDevice());
    RecordingListener listener;
    selector.AddListener(&listener);

    selector.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    ASSERT_TRUE(selector.GetSelectedDevice());
    EXPECT_EQ(selector.GetSelectedDevice()->GetName(), "B");
    EXPECT_EQ(selector.GetSelectedName(), "B");
    // A plain pointer, kept to check later that the very same device stays selected; it doesn't
    // keep the device alive.
    auto* input = static_cast<TestInput*>(selector.GetSelectedDevice().get());
    input->PublishMessage(input, Message("90 3C 64"));
    EXPECT_EQ(listener.Received(), std::vector<std::string>{"90 3C 64"});
    EXPECT_EQ(listener.Sources(), std::vector<std::string>{"B"});

    // B moves to index 0.
    type.inputs = {"B", "C"};
    type.ScanForDevices();
    EXPECT_EQ(selector.GetInt(), 0);
    EXPECT_EQ(selector.GetSelectedDevice().get(), input) << "the same device stays selected";

    // B goes away: none selected, its name kept.
    type.inputs = {"C"};
    // The selector lets go of B here, so the plain pointer taken above may no longer be used.
    type.ScanForDevices();
    EXPECT_EQ(selector.GetInt(), -1);
    EXPECT_FALSE(selector.GetSelectedDevice());
    EXPECT_EQ(selector.GetSelectedName(), "B");

    // B comes back and is selected again.
    type.inputs = {"C", "B"};
    type.ScanForDevices();
    EXPECT_EQ(selector.GetInt(), 1);
    ASSERT_TRUE(selector.GetSelectedDevice());
    EXPECT_EQ(selector.GetSelectedDevice()->GetName(), "B");

    // Choosing no port differs from losing one: B is still listed, yet the scan must not select it
    // again.
    selector.SetValue(ParameterValue(-1), Object::ChangeTypeInternal, false);
    EXPECT_FALSE(selector.GetSelectedDevice());
    type.ScanForDevices();
    EXPECT_EQ(selector.GetInt(), -1);
    // The listener was declared after the selector and is destroyed first, so it has to be removed
    // before the test ends.
    selector.RemoveListener(&listener);
}

TEST(MidiDeviceSelector, OutputSelectorHoldsTheSelectedOutput)
{
    ListedDeviceType type;
    type.outputs = {"Out 1", "Out 2"};
    type.ScanForDevices();
    MidiOutputSelector selector("Output", &type);
    EXPECT_EQ(selector.GetParameterDescriptor(),
              static_cast<const ParameterDescriptor*>(&type.GetOutputDescriptor()));
    selector.SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    ASSERT_TRUE(selector.GetSelectedDevice());
    selector.GetSelectedDevice()->SendMessage(Message("F8"));
    EXPECT_EQ(static_cast<RecordingOutput*>(selector.GetSelectedDevice().get())->Sent(),
              std::vector<std::string>{"F8"});
    selector.SetValue(ParameterValue(5), Object::ChangeTypeInternal, false);
    EXPECT_EQ(selector.GetInt(), 1) << "clipped to the list";
    EXPECT_EQ(selector.GetSelectedDevice()->GetName(), "Out 2");

    // Without a type there is no list to choose from, so setting index 0 must leave no device.
    MidiOutputSelector orphan("Orphan", nullptr);
    orphan.SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    EXPECT_FALSE(orphan.GetSelectedDevice());
}

namespace
{
// Notes every name the selector hands to its subclass ("<null>" for none).
class NoteCreatedSelector : public MidiDeviceSelectorBase
{
  public:
    explicit NoteCreatedSelector(MidiDeviceType* type)
        : MidiDeviceSelectorBase("Selector", type, &type->GetOutputDescriptor())
    {
        // Called here and not in the base constructor, where a virtual call would not yet reach
        // this class's DoCreateDevice.
        Start();
    }
    // Stops while the override and the list it writes to still exist; both are gone once the base
    // destructor runs.
    ~NoteCreatedSelector() override { Stop(); }

    std::vector<std::string> created;

  protected:
    // A null name can't be turned into a std::string, so it's recorded as a marker.
    void DoCreateDevice(const char* name) override { created.push_back(name != nullptr ? name : "<null>"); }
};
} // namespace

TEST(MidiDeviceSelector, KeepsItsDeviceByNameWhenTheListChanges)
{
    ListedDeviceType type;
    type.outputs = {"X", "Y", "A"};
    type.ScanForDevices();
    NoteCreatedSelector selector(&type);
    selector.SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
    // The single entry also shows that building the selector, with nothing selected, asked for no
    // device.
    EXPECT_EQ(selector.created, std::vector<std::string>{"A"});

    // Inserted before A: A moves to 3 and is created again.
    type.outputs = {"X", "W", "Y", "A"};
    type.ScanForDevices();
    EXPECT_EQ(selector.GetInt(), 3);
    EXPECT_EQ(selector.created, (std::vector<std::string>{"A", "A"}));

    // A change that keeps A at 3 changes nothing.
    type.outputs = {"X", "W", "Z", "A", "B"};
    type.ScanForDevices();
    EXPECT_EQ(selector.GetInt(), 3);
    EXPECT_EQ(selector.GetSelectedName(), "A");
    EXPECT_EQ(selector.created.size(), 2u);

    // A goes: -1 and no device, its name kept; it is found again wherever it returns.
    type.outputs = {"X"};
    type.ScanForDevices();
    EXPECT_EQ(selector.GetInt(), -1);
    EXPECT_EQ(selector.created.back(), "<null>");
    EXPECT_EQ(selector.GetSelectedName(), "A");
    type.outputs = {"A", "X"};
    type.ScanForDevices();
    EXPECT_EQ(selector.GetInt(), 0);
    EXPECT_EQ(selector.created.back(), "A");
    EXPECT_EQ(selector.GetSelectedName(), "A");

    // -1 set directly drops the device and remembers "None".
    selector.SetValue(ParameterValue(-1), Object::ChangeTypeInternal, false);
    EXPECT_EQ(selector.created.back(), "<null>");
    EXPECT_EQ(selector.GetSelectedName(), "None");
    // The remembered name is now "None", so the return of A at another index must neither select
    // it nor add a call.
    const size_t calls = selector.created.size();
    type.outputs = {"X", "A"};
    type.ScanForDevices();
    EXPECT_EQ(selector.GetInt(), -1);
    EXPECT_EQ(selector.created.size(), calls);
}
