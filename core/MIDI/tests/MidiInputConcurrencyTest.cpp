/*
 * Drives MIDI input across real threads. Bytes written to a pipe-backed port are read by a job on
 * a shared thread pool, cut into messages and handed to listeners, so the port tests send first
 * and then wait for a message count. The group tests skip the port and change registrations on the
 * main thread while a second thread publishes or walks the inputs. Tests that create a device type
 * first make a scratch directory the platform root, and put the root back once they are done with
 * it.
 */
#include "MIDI/AlsaRawMidiDevice.h"
#include "MIDI/MidiDeviceGroup.h"
#include "MidiTestSupport.h"
#include "Util/PlatformRoot.h"
#include "platform/RawMidi/PipeRawMidiBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace Quorvane;
using namespace Quorvane::MidiTest;

namespace
{
PipeRawMidiBackend::Side Ports(const std::string& name)
{
    PipeRawMidiBackend::Side side;
    side.name = name;
    side.subdevices = {""};
    return side;
}

// The path joins the process id and the running test's name, so parallel processes and successive
// tests do not share a directory. It needs a current test, so it can only be called while one is
// running.
std::filesystem::path MakeSandbox(bool withDevSnd)
{
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path root = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") /
                                 ("midi-conc-" + std::to_string(::getpid()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can be reused, so remains of an earlier run are cleared before the directories
    // are made.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(withDevSnd ? root / "dev" / "snd" : root);
    SetPlatformRoot(root.string());
    return root;
}

// Counts change callbacks that arrive on another thread. The count changes under the mutex, so a
// thread waiting on the condition cannot miss one between its check and its sleep.
struct ChangeWaiter : ChangeListener
{
    void ChangeListenerCallback(ChangeBroadcaster*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++calls;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
};

// Gives each test one scanned card whose single device has both an input and an output side.
class InputPath : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        mRoot = MakeSandbox(false);
        backend = std::make_shared<PipeRawMidiBackend>();
        // Card 1 with device 0 becomes port id hw:1,0, and the scan lists it as "USB MIDI
        // (hw:1,0)", the name the tests ask for.
        backend->SetCards({{1, true, {{0, Ports("USB MIDI"), Ports("USB MIDI")}}}});
        type = std::make_unique<AlsaRawMidiDeviceType>(backend);
        type->ScanForDevices();
    }
    void TearDown() override
    {
        // The type goes before the platform root is reset and the directory removed, so it never
        // sees its root disappear.
        type.reset();
        SetPlatformRoot("");
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }

    void Send(const std::string& hex)
    {
        const std::vector<uint8_t> bytes = Bytes(hex);
        // A failed ASSERT leaves only this helper; the calling test runs on and then fails in its
        // own wait.
        ASSERT_TRUE(backend->SendToInput("hw:1,0", bytes.data(), bytes.size()));
    }

    std::shared_ptr<PipeRawMidiBackend> backend;
    std::unique_ptr<AlsaRawMidiDeviceType> type;

  private:
    std::filesystem::path mRoot;
};
} // namespace

TEST_F(InputPath, BytesThroughThePortReachTheListeners)
{
    std::shared_ptr<MidiInputDevice> input = type->CreateInputDevice("USB MIDI (hw:1,0)");
    ASSERT_TRUE(input);
    auto* raw = dynamic_cast<AlsaRawMidiInputDevice*>(input.get());
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(raw->IsOpen());
    EXPECT_EQ(raw->GetPortId(), "hw:1,0");
    RecordingListener listener;
    input->AddListener(&listener);

    // The real-time F8 sits inside an unfinished exclusive message. It is delivered at once, so it
    // comes second, while F0 43 12 00 is held until the F7 of the next send completes it.
    Send("90 3C 64 F0 43 12 F8 00");
    Send("F7 90 3E 64");
    ASSERT_TRUE(listener.WaitFor(4));
    EXPECT_EQ(listener.Received(),
              std::vector<std::string>({"90 3C 64", "F8", "F0 43 12 00 F7", "90 3E 64"}));
    EXPECT_EQ(input->GetClockSync().GetEventCount(), 1);

    // More than one read's worth arrives whole.
    std::string many;
    // 200 messages of three bytes make 600 bytes; with the four messages before them the listener
    // must reach 204.
    for (int i = 0; i < 200; ++i)
        many += "80 3C 00 ";
    Send(many);
    ASSERT_TRUE(listener.WaitFor(204)) << listener.Received().size();
    EXPECT_EQ(listener.Received().back(), "80 3C 00");
    input->RemoveListener(&listener);
}

TEST_F(InputPath, ActiveSensingWatchReleasesAfterSilence)
{
    std::shared_ptr<MidiInputDevice> input = type->CreateInputDevice("USB MIDI (hw:1,0)");
    ASSERT_TRUE(input);
    RecordingListener listener;
    input->AddListener(&listener);
    Send("FE");
    // FE itself, then 48 messages once nothing follows it: three for each of 16 channels, from B0
    // 78 00 at index 1 to BF 79 00 at index 48.
    ASSERT_TRUE(listener.WaitFor(1 + 48));
    const std::vector<std::string> received = listener.Received();
    EXPECT_EQ(received[0], "FE");
    EXPECT_EQ(received[1], "B0 78 00");
    EXPECT_EQ(received[48], "BF 79 00");
    input->RemoveListener(&listener);
}

TEST_F(InputPath, VanishedPortStaysSilentUntilReleased)
{
    std::shared_ptr<MidiInputDevice> input = type->CreateInputDevice("USB MIDI (hw:1,0)");
    ASSERT_TRUE(input);
    RecordingListener listener;
    input->AddListener(&listener);
    Send("90 3C 64");
    ASSERT_TRUE(listener.WaitFor(1));
    ThreadPool* pool = MidiInputDevice::GetThreadPool();
    // The pool is shared by the inputs of the process, so the test compares against this count
    // instead of a fixed number.
    const std::size_t jobs = pool->GetNumberOfJobs();
    EXPECT_GE(jobs, 1u);

    backend->RemovePort("hw:1,0");
    backend->SetCards({});
    EXPECT_TRUE(type->ScanForDevices());
    // The returned pointer is a temporary that dies with this statement, so it does not keep the
    // device alive past the reset below.
    EXPECT_EQ(type->CreateInputDevice("USB MIDI (hw:1,0)"), input) << "the live device is handed out again";

    input->RemoveListener(&listener);
    // Dropping the test's reference must end the reading job and close the port, even though the
    // port is already gone.
    input.reset();
    EXPECT_EQ(pool->GetNumberOfJobs(), jobs - 1);
    EXPECT_EQ(backend->GetNumOpenPorts(), 0);
    EXPECT_EQ(listener.Received().size(), 1u);
}

TEST_F(InputPath, PortThatCannotBeOpenedGivesASilentDevice)
{
    // The scan in SetUp still lists the name, so creation succeeds and only opening fails. The
    // caller gets a device that reports closed and whose job has nothing to do.
    backend->RemovePort("hw:1,0");
    std::shared_ptr<MidiInputDevice> input = type->CreateInputDevice("USB MIDI (hw:1,0)");
    ASSERT_TRUE(input);
    EXPECT_FALSE(dynamic_cast<AlsaRawMidiInputDevice*>(input.get())->IsOpen());
    EXPECT_FALSE(dynamic_cast<AlsaRawMidiInputDevice*>(input.get())->RunJob());
}

// Listeners come and go on one thread while another publishes.
TEST(MidiInputDeviceConcurrency, ListenersChangeWhilePublishing)
{
    TestInput input("In");
    MidiDeviceGroup group("Group");
    RecordingListener steady;
    input.AddListener(&steady);
    std::atomic<bool> done{false};
    std::thread publisher(
        [&]
        {
            for (int i = 0; i < 20000; ++i)
                input.PublishMessage(&input, Message("90 3C 64"));
            done = true;
        });
    while (!done)
    {
        group.RegisterInputDevice(&input);
        group.UnregisterInputDevice(&input);
    }
    // The join comes before the count is read, so all 20000 publishes have returned by then. The
    // steady listener must have each message once, however often the group was added and removed
    // meanwhile.
    publisher.join();
    EXPECT_EQ(steady.Received().size(), 20000u);
    input.RemoveListener(&steady);
}

// The sub-rate thread walks the inputs without the lock while another thread
// unregisters them and lets them go: no walk reaches an input once its
// unregistration has returned.
TEST(MidiDeviceGroupConcurrency, WalkWithoutLockNeverReachesAnUnregisteredInput)
{
    MidiDeviceGroup group("Group");
    TestInput steady("Steady");
    group.RegisterInputDevice(&steady);
    std::atomic<const MidiInputDevice*> gone{nullptr};
    std::atomic<int> walks{0};
    std::atomic<int> lateVisits{0};
    std::atomic<bool> stop{false};
    std::thread walker(
        [&]
        {
            while (!stop)
            {
                group.ForEachInputWithoutLock(
                    [&](MidiInputDevice* input)
                    {
                        if (input == gone.load())
                            ++lateVisits;
                        // Touches the input, as the clock followers do.
                        (void)input->GetClockSync().GetState();
                    });
                ++walks;
            }
        });
    // Goes on until both limits are met, so a slow walker still gets 2000 walks against changing
    // registrations.
    for (int round = 0; round < 2000 || walks < 2000; ++round)
    {
        auto input = std::make_shared<TestInput>("Passing");
        MidiInputDevice* address = input.get();
        // The next input may take the address of the last.
        gone = nullptr;
        // The group receives shared ownership and the test drops its own reference, so
        // unregistering may destroy the input. After that the address serves only for comparison.
        group.RegisterInputDevice(std::shared_ptr<MidiInputDevice>(input));
        input.reset();
        group.UnregisterInputDevice(address);
        // Set only after unregistering has returned: a walk that meets the input during the call
        // is allowed and not counted.
        gone = address;
    }
    stop = true;
    walker.join();
    EXPECT_EQ(lateVisits.load(), 0);
    // The steady input is a local declared after the group and so dies first; the group must let
    // go of it here.
    group.Clear();
}

TEST(AlsaRawMidiDeviceTypeConcurrency, ChangeUnderDevSndRescans)
{
    const std::filesystem::path root = MakeSandbox(true);
    auto backend = std::make_shared<PipeRawMidiBackend>();
    ChangeWaiter waiter; // outlives the type, whose timer thread calls it
    AlsaRawMidiDeviceType type(backend);
    ASSERT_TRUE(type.IsWatchingDirectory());
    type.ScanForDevices();

    type.AddChangeListener(&waiter);

    // The new card is in place before any file is touched, so whichever rescan comes first already
    // finds it.
    backend->SetCards({{1, true, {{0, Ports("USB MIDI"), Ports("USB MIDI")}}}});
    // The watcher may start listening a moment after it was made: touch
    // new entries until the rescan comes.
    bool rescanned = false;
    for (int attempt = 0; attempt < 50 && !rescanned; ++attempt)
    {
        // The temporary stream closes at the end of the statement, so the entry is complete before
        // the wait. With 50 attempts of 200 ms the test gives up after about ten seconds.
        std::ofstream(root / "dev" / "snd" / ("midiC1D" + std::to_string(attempt))) << "x";
        std::unique_lock<std::mutex> lock(waiter.mutex);
        rescanned =
            waiter.changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return waiter.calls > 0; });
    }
    ASSERT_TRUE(rescanned);
    EXPECT_EQ(type.GetInputNames(), std::vector<std::string>{"USB MIDI (hw:1,0)"});
    SetPlatformRoot("");
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
