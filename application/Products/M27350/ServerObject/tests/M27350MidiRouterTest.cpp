// The product's MIDI router on a sounding performance with the product's
// track layout: what each source reaches, the external echo, controllers,
// program changes and the coarse-tuning message.
#include "application/Products/M27350/ServerObject/M27350MidiRouter.h"

#include "Bank/DynamicTrack.h"
#include "Bank/Performance.h"
#include "Bank/SoundingTrackData.h"
#include "Bank/Track.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SubRateInterfaces.h"
#include "Engine/SystemPreferences.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "MIDI/MidiDevice.h"
#include "MIDI/MidiMessage.h"
#include "Object/ObjectDirectory.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"
#include "Util/SharedThreadTimer.h"
#include "application/Products/M27350/ServerObject/Components/Controllers/M27350Keyboard.h"
#include "application/Products/M27350/ServerObject/M27350DemoSongParams.h"
#include "application/Products/M27350/ServerObject/M27350EffectSection.h"
#include "application/Products/M27350/ServerObject/M27350MainOutput.h"
#include "application/Products/M27350/ServerObject/M27350MatrixControl.h"
#include "application/Products/M27350/ServerObject/M27350RootObject.h"
#include "application/Products/M27350/ServerObject/M27350SceneSection.h"
#include "application/Products/M27350/ServerObject/Sections/M27350KeyLayerSection.h"
#include "application/Products/M27350/ServerObject/Sections/M27350OrganSection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Quorvane::M27350
{
namespace
{
// The scene choice starts the object server's selector timer: the shared
// timer thread ends with the tests, before the program's statics go.
class RouterTimerShutdown : public ::testing::Environment
{
  public:
    void TearDown() override { SharedThreadTimer::Shutdown(); }
};
::testing::Environment* const kRouterTimerShutdown =
    ::testing::AddGlobalTestEnvironment(new RouterTimerShutdown);

// Stands in for an external MIDI output and keeps each message as upper-case hex, so a test can
// compare plain strings: the bytes 0x95, 0x3E, 0x5A become "95 3E 5A".
class RouterRecordingOutput : public MidiOutputDevice
{
  public:
    RouterRecordingOutput() : MidiOutputDevice(nullptr, "Router Test Out") {}
    void SendMessage(const MidiMessage& message) override
    {
        std::string hex;
        for (int i = 0; i < message.GetRawDataSize(); ++i)
        {
            // Four characters hold the longest piece: a space, two digits and the terminating
            // zero.
            char byte[4];
            std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", message.GetRawData()[i]);
            hex += byte;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        mSent.push_back(hex);
    }
    // Returns what was sent and empties the list, so a check covers just the messages since the
    // previous one.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return std::exchange(mSent, {});
    }

  private:
    std::mutex mMutex;
    std::vector<std::string> mSent;
};

// Sends its resets to the test's performance.
class FixedPerformanceRouter : public MidiRouter
{
  public:
    FixedPerformanceRouter(RootObject* root, Performance* performance)
        : MidiRouter(root), mPerformance(performance)
    {
    }

  protected:
    Performance* GetCurrentPerformance() const override { return mPerformance; }

  private:
    // Borrowed; TearDown destroys the router before the performance.
    Performance* mPerformance;
};

// The message is as long as the list, which lets tests build cut-off messages such as a program
// change without its data byte.
MidiMessage Bytes(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> data;
    for (int b : bytes)
        data.push_back(static_cast<uint8_t>(b));
    return MidiMessage(data.data(), static_cast<int>(data.size()));
}

// Describes where a message comes from. The velocity here is the one before the velocity curve and
// is separate from the velocity in the message bytes, so tests give the two different numbers to
// see which one is used.
MidiMessageContext Source(int origin, bool localOff = false, int velocity = 0)
{
    MidiMessageContext context;
    context.origin = origin;
    context.localOff = localOff;
    context.receivedVelocity = velocity;
    return context;
}

// Feeds messages straight into the router's handlers and looks at three places: the notes and
// controllers the performance's tracks hold, the product's parameters, and what reached the
// external output. The test thread plays the sub-rate thread, so ticks and queued tasks happen
// when a test asks for them; background tasks run on the engine's side and have to be waited for.
class MidiRouterTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The cost table is filled in before it is made current, and made current before the
        // performance is activated.
        Testing::ConfigureTestCost(cost);
        // A fatal failure inside the helper would end just the helper; the wrapper ends SetUp too,
        // before the engine is used.
        ASSERT_NO_FATAL_FAILURE(Testing::StartTestHost(host));
        engine = Engine::GetInstance();
        engine->StartThread(5, SchedulingPolicy::OTHER);
        engine->GetExternalMidi().RegisterOutputDevice(&out);
        preferences = engine->GetSystemPreferences();
        product = std::make_unique<RootObject>();
        // The router's user changes find their undo history and objects by path from here.
        tree.AddChildObject(product.get());
        previousDirectory = ObjectDirectory::GetEngineDirectory();
        ObjectDirectory::SetEngineDirectory(&directory);
        performance = std::make_unique<Performance>();
        router = std::make_unique<FixedPerformanceRouter>(product.get(), performance.get());
        // The current cost is process-wide and will point to a member of this fixture, so the old
        // one is kept for TearDown.
        previousCost = SystemCost::GetCurrent();
        SystemCost::SetCurrent(&cost);
        performance->Activate(0, true);
        // Gives the product's layout: tracks 0 to 3 are instruments, with the organ on 0 and the
        // key layer on 3, and track 4 is the aux track. The tests address tracks by these indices.
        for (TrackType type : {TrackTypeInstrument, TrackTypeInstrument, TrackTypeInstrument,
                               TrackTypeInstrument, TrackTypeAux})
        {
            TrackList& tracks = performance->GetTracks();
            // Index -1 appends, which is why the new track is fetched as the last child to set its
            // type.
            ASSERT_EQ(tracks.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
            tracks.GetChild(tracks.GetNumChildObjects() - 1)->SetType(type);
        }
        // Lets the performance process the new tracks before the router is switched on.
        Tick();
        Set(product->GetEnableMidiRouter(), 1);
    }
    void TearDown() override
    {
        // The router goes first because it points to both the performance and the product.
        router.reset();
        performance.reset();
        // The object server's, which later tests resolve their paths through.
        ObjectDirectory::SetEngineDirectory(previousDirectory);
        tree.RemoveChildObject(tree.GetIndexOfChildObject(product.get()), 1, false);
        product.reset();
        engine->GetExternalMidi().UnregisterOutputDevice(&out);
        // The preferences belong to the engine, not to this fixture, so changed values would carry
        // over into later tests.
        Set(preferences->GetGlobalChannel(), 0);
        Set(preferences->GetLocalControl(), 1);
        // A settings write the test's changes asked for would land in the working folder.
        engine->StopTimer();
        engine->GetBackgroundTaskQueue().Wakeup();
        engine->StopThread(2000);
        // Comes after the engine thread has stopped. Without it the current cost would point to a
        // member that is destroyed with the fixture.
        SystemCost::SetCurrent(previousCost);
    }
    // One sub-rate step by hand: the global tick advances first, so the performance processes
    // under a new tick number. Parameter changes such as the transpose need a tick before a test
    // relies on them.
    void Tick()
    {
        ++AudioTick::sCurrent;
        performance->ProcessSubRate();
    }
    static void Set(Object& parameter, int value) { Testing::SetTestValue(parameter, value); }
    Track* TrackAt(int index) { return performance->GetTracks().GetTrack(index)->GetTrack(); }
    // The controller and bend values as the track's sounding side holds them, which shows whether
    // a message really got there.
    const ChannelValuesBase& Values(int index)
    {
        return TrackAt(index)->GetSoundingTrackData()->GetChannelValues();
    }
    // (track index, channel index) of every voice of `note` the performance holds.
    std::set<std::pair<int, int>> Holders(int note)
    {
        std::set<std::pair<int, int>> holders;
        // The note map names the track by pointer, so it is looked up among the performance's
        // tracks to get an index. A set is returned, so several voices on the same track and
        // channel count once.
        performance->GetNoteMap().VisitNote(note,
                                            [&](const NoteOutputDescription& entry)
                                            {
                                                for (int i = 0; i < performance->GetTracks().GetNumTracks();
                                                     ++i)
                                                    if (TrackAt(i) == entry.track)
                                                        holders.insert({i, entry.channelIndex});
                                            });
        return holders;
    }
    // Chooses the handler from the message itself. The handlers return true when the router has
    // dealt with the message and false when it is left to the performance.
    bool Note(const MidiMessageContext& context, std::initializer_list<int> bytes)
    {
        const MidiMessage message = Bytes(bytes);
        return message.IsNoteOff() ? router->HandleNoteOffMessage(context, message, performance.get())
                                   : router->HandleNoteOnMessage(context, message, performance.get());
    }
    // The status byte is fixed to channel 0; tests vary the source through the context.
    bool Controller(const MidiMessageContext& context, int controller, int value)
    {
        return router->HandleControllerMessage(context, Bytes({0xB0, controller, value}), performance.get());
    }
    // Runs what the router queued for the sub-rate thread, which this test is.
    void RunSubRateTasks() { Testing::RunSubRateTasks(*engine); }
    void BackgroundBarrier()
    {
        // Queues an empty task and waits for it. Tasks queued earlier have run by then, so a check
        // that nothing happened means something.
        ASSERT_TRUE(engine->GetBackgroundTaskQueue().PushAndWaitForExecution([] {}));
    }

    Testing::TempPlatformRoot root;
    SystemCost cost;
    SystemCost* previousCost = nullptr;
    std::unique_ptr<DspSharedMemHostInterface> host;
    Engine* engine = nullptr;
    SystemPreferences* preferences = nullptr;
    // Declared before the directory that keeps its address, and used as the parent of the product.
    ServerObject tree{""};
    RootObjectDirectory directory{&tree};
    ObjectDirectory* previousDirectory = nullptr;
    RouterRecordingOutput out;
    std::unique_ptr<RootObject> product;
    std::unique_ptr<MidiRouter> router;
    std::unique_ptr<Performance> performance;
};

using Holding = std::set<std::pair<int, int>>;

TEST_F(MidiRouterTest, SwitchedOffItTakesNothing)
{
    Set(product->GetEnableMidiRouter(), 0);
    // The enabled router would take and echo this source's notes, so the refusals below come from
    // the switch and not from the source.
    const MidiMessageContext own = Source(MidiMessageContext::Internal, false, 90);
    EXPECT_FALSE(Note(own, {0x90, 60, 100}));
    EXPECT_FALSE(Note(own, {0x80, 60, 0}));
    EXPECT_FALSE(Controller(own, 11, 40));
    EXPECT_FALSE(router->HandlePitchWheelMessage(own, Bytes({0xE0, 0, 0x40}), performance.get()));
    EXPECT_FALSE(router->HandleChannelPressureMessage(own, Bytes({0xD0, 9}), performance.get()));
    EXPECT_FALSE(router->HandlePolyAfterMessage(own, Bytes({0xA0, 60, 9}), performance.get()));
    EXPECT_EQ(router->HandleSysExMessage(own, Bytes({0xF0, 0x7F, 0x7F, 0x04, 0x04, 0x00, 0x3E, 0xF7})), 0);
    router->HandleProgramChangeMessage(Bytes({0xC0, 9}));
    // Program changes are carried out in the background. Program 9 would select bank 2, so a bank
    // still at 0 after the barrier shows it was refused.
    BackgroundBarrier();
    EXPECT_EQ(product->GetSceneControl().GetSceneBank().GetInt(), 0);
    EXPECT_EQ(performance->GetNoteMap().GetCount(), 0);
    EXPECT_TRUE(out.Take().empty());
}

TEST_F(MidiRouterTest, TheOwnKeyboardPlaysTheFourInstrumentsAndEchoesOnTheGlobalChannel)
{
    // The channel appears in the echo's status byte: 0x90 with channel 5 gives 0x95, and the
    // note-off gives 0x85.
    Set(preferences->GetGlobalChannel(), 5);
    // Builds the router anew with the global channel already set to 5.
    router = std::make_unique<FixedPerformanceRouter>(product.get(), performance.get());
    // Note 60 leaves as 62, which is 0x3E, and the context's velocity 90 as 0x5A. The tracks still
    // hold the note under its played number 60.
    Set(performance->GetTranspose(), 2);
    Tick();
    const MidiMessageContext own = Source(MidiMessageContext::Internal, false, 90);
    EXPECT_TRUE(Note(own, {0x90, 60, 100}));
    // The four instruments on channel 0; the aux track takes no notes.
    EXPECT_EQ(Holders(60), (Holding{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    // The echo carries the transpose and the velocity before the curve.
    EXPECT_EQ(out.Take(), std::vector<std::string>{"95 3E 5A"});
    // False although the echo goes out: the performance still has to release its own voices. The
    // echoed velocity again comes from the context, which is 0 here.
    EXPECT_FALSE(Note(Source(MidiMessageContext::Internal), {0x80, 60, 0}));
    EXPECT_EQ(out.Take(), std::vector<std::string>{"85 3E 00"});

    // Local off: only the echo, which its note-off releases.
    const MidiMessageContext localOff = Source(MidiMessageContext::Internal, true, 70);
    // Taken although nothing sounds. 64 plus the transpose is 66, 0x42, and velocity 70 is 0x46.
    EXPECT_TRUE(Note(localOff, {0x90, 64, 100}));
    EXPECT_EQ(Holders(64), Holding{});
    EXPECT_EQ(out.Take(), std::vector<std::string>{"95 42 46"});
    // Sent notes are counted under the key that was played, 64, not under the transposed 66. The
    // note-off finds the entry by that key and removes it.
    EXPECT_EQ(router->CountSentNotes(64), 1);
    EXPECT_FALSE(Note(localOff, {0x80, 64, 0}));
    EXPECT_EQ(out.Take(), std::vector<std::string>{"85 42 46"});
    EXPECT_EQ(router->GetNumSentNotes(), 0);

    // With the echo switched off, or on another channel, nothing leaves.
    Set(preferences->GetDebugSettings().GetEnableExternalMidiOutput(), 0);
    EXPECT_TRUE(Note(localOff, {0x90, 65, 100}));
    Set(preferences->GetDebugSettings().GetEnableExternalMidiOutput(), 1);
    // The status byte says channel 1 here, and the note is taken without an echo. The empty output
    // below covers this case and the switched-off one before it.
    EXPECT_TRUE(Note(localOff, {0x91, 66, 100}));
    EXPECT_TRUE(out.Take().empty());
}

TEST_F(MidiRouterTest, ExternalSourcesReachTheirTracks)
{
    // Channel 3 matches the status byte 0x93 below.
    Set(product->GetKeyboard().GetLowerMidiChannel(), 3);
    const MidiMessageContext other = Source(MidiMessageContext::ExternalOther);
    // The pair {0, 1} is track 0 on channel index 1, the lower manual; the upper manual uses index
    // 0.
    EXPECT_TRUE(Note(other, {0x93, 48, 100}));
    EXPECT_EQ(Holders(48), (Holding{{0, 1}})) << "the organ's lower manual only";
    EXPECT_FALSE(Note(other, {0x92, 49, 100})) << "another channel is the performance's";
    EXPECT_EQ(Holders(49), Holding{});

    // For this source the origin decides and not the message's own channel: 0x97 reaches the
    // instruments although channel 7 was not set up anywhere in the test.
    const MidiMessageContext global = Source(MidiMessageContext::ExternalGlobal);
    EXPECT_TRUE(Note(global, {0x97, 50, 100}));
    EXPECT_EQ(Holders(50), (Holding{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    EXPECT_TRUE(out.Take().empty()) << "only the own keyboard is echoed";

    // A track that does not take the keyboard is left out.
    Set(TrackAt(2)->GetEnableKeyboard(), 0);
    EXPECT_TRUE(Note(global, {0x97, 51, 100}));
    EXPECT_EQ(Holders(51), (Holding{{0, 0}, {1, 0}, {3, 0}}));
}

TEST_F(MidiRouterTest, ExpressionSkipsTheInstrumentsWhileThePedalSweepsTheWah)
{
    const MidiMessageContext own = Source(MidiMessageContext::Internal);
    Keyboard& keyboard = product->GetKeyboard();
    // The parameter is read-only to users of the keyboard. The cast lets the test act as the pedal
    // being plugged in.
    auto& connected = const_cast<ReadOnlyBoolParameter&>(keyboard.GetControlPedal().GetConnectedParameter());
    Set(connected, 1);
    // The wah takes the pedal under a combination of conditions: pedal connected, target 0, effect
    // type 5 and the insert effect switched on. The test sets up all four.
    Set(keyboard.GetControlPedalTarget(), 0);
    Set(product->GetEffect().GetEffectType(), 5);
    // The getter returns a pointer, so it is checked before the next line dereferences it.
    ASSERT_NE(product->GetEffect().GetInsertEffectOnOff(), nullptr);
    Set(*product->GetEffect().GetInsertEffectOnOff(), 1);
    EXPECT_TRUE(Controller(own, 11, 40));
    // The aux track does get the expression; the four instruments are left out so that the sweep
    // does not change their volume as well.
    EXPECT_EQ(Values(4).GetControllerValue(11), 40);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(Values(i).GetControllerValue(11), 40) << i;
    // The pedal's value is remembered even while the instruments are skipped, because it is needed
    // again when the wah ends.
    EXPECT_EQ(router->GetLastExpression(), 40);

    // Another effect type releases the pedal, and the same controller reaches all five tracks.
    Set(product->GetEffect().GetEffectType(), 4);
    EXPECT_TRUE(Controller(own, 11, 41));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Values(i).GetControllerValue(11), 41) << i;

    // Local off: the own side's controllers go nowhere, the external ones pass.
    EXPECT_TRUE(Controller(Source(MidiMessageContext::Internal, true), 11, 42));
    EXPECT_FALSE(Controller(Source(MidiMessageContext::ExternalGlobal, true), 11, 42));
    EXPECT_EQ(Values(4).GetControllerValue(11), 41);
    EXPECT_FALSE(Controller(own, 7, 100)) << "other controllers are the performance's";
}

TEST_F(MidiRouterTest, TheWahAndTheBendAloneOnKeyLayerAreUndoneWhenTheyEnd)
{
    Keyboard& keyboard = product->GetKeyboard();
    auto& connected = const_cast<ReadOnlyBoolParameter&>(keyboard.GetControlPedal().GetConnectedParameter());
    Set(connected, 1);
    Set(keyboard.GetControlPedalTarget(), 0);
    Set(*product->GetEffect().GetInsertEffectOnOff(), 1);
    // Runs what the set-up queued, so that the later results come from the steps that follow.
    RunSubRateTasks();
    // The wah is not active yet, so 30 goes to the instruments and is remembered as the pedal's
    // last value.
    EXPECT_TRUE(Controller(Source(MidiMessageContext::Internal), 11, 30));
    // Changing the type queues the reset instead of doing it at once, so the tasks have to be run
    // before the tracks show it. The same holds when the effect ends below.
    Set(product->GetEffect().GetEffectType(), 5);
    RunSubRateTasks();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Values(i).GetControllerValue(11), 127) << "the wah takes the pedal: full expression";
    Set(product->GetEffect().GetEffectType(), 3);
    RunSubRateTasks();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Values(i).GetControllerValue(11), 30) << "back to the pedal's last value";

    // Switches off the three other sections, leaving the key layer as the one that is on. That is
    // the state in which the bend belongs to it alone.
    for (int role = 0; role < 3; ++role)
        Set(role == 0   ? product->GetOrgan().GetSectionOnOff()
            : role == 1 ? product->GetElectricPiano().GetSectionOnOff()
                        : product->GetAcousticPiano().GetSectionOnOff(),
            0);
    Set(product->GetKeyLayer().GetSectionOnOff(), 1);
    EXPECT_TRUE(router->IsPitchBendToKeyLayer());
    // Bends the track directly, without the router. The second data byte 0x60 lies above the
    // centre 0x40, so the bend is not zero.
    TrackAt(3)->HandleMidiMessage(nullptr, Bytes({0xE0, 0x00, 0x60}));
    // A precondition: without a bend in place, the zero checked at the end would prove nothing.
    ASSERT_NE(Values(3).GetPitchBend(), 0);
    // Empties the queue before the organ comes on, so the centring seen below is caused by that
    // change.
    RunSubRateTasks();
    // A second sounding section ends the key layer's sole hold on the bend. The router queues a
    // centring message, because a bend left standing would keep the key layer out of tune.
    Set(product->GetOrgan().GetSectionOnOff(), 1);
    EXPECT_FALSE(router->IsPitchBendToKeyLayer());
    RunSubRateTasks();
    EXPECT_EQ(Values(3).GetPitchBend(), 0) << "E0 00 40 centres it";
}

// Keeps every value the scene choice takes, before the scene section acts on it.
class SceneChoiceRecorder : public Object::Listener
{
  public:
    // Both parameters report into one list, so it also shows the order in which they changed. The
    // lock is needed because the changes are made on another thread than the one that reads the
    // list.
    void ObjectValueChanged(Object* object) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        values.push_back(object->GetValue().GetInt32());
    }
    // Returns a copy made under the lock, so the caller can look at it while further values
    // arrive.
    std::vector<int> Values()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return values;
    }

  private:
    std::mutex mutex;
    std::vector<int> values;
};

TEST_F(MidiRouterTest, ProgramChangesChooseScenesUpTo15)
{
    SceneSection& scenes = product->GetSceneControl();
    SceneChoiceRecorder recorder;
    scenes.GetSceneBank().AddListener(&recorder);
    scenes.GetScene().AddListener(&recorder);
    // 20 is above the highest program, 15, and the second message has no data byte. Neither may
    // change a scene.
    router->HandleProgramChangeMessage(Bytes({0xC0, 20}));
    router->HandleProgramChangeMessage(Bytes({0xC0}));
    BackgroundBarrier();
    EXPECT_TRUE(recorder.Values().empty());
    // 9 splits as 2 * 4 + 1, which gives bank 2 and scene 1. The bank is set first.
    router->HandleProgramChangeMessage(Bytes({0xC0, 9}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (recorder.Values().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::vector<int> values = recorder.Values();
    // At least two, since the scene section may change the values again once it acts on them; the
    // first two are the router's.
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values[0], 2) << "Scene Bank";
    EXPECT_EQ(values[1], 1) << "Scene";
    // The recorder is a local object, so background work is let finish before it is taken off the
    // parameters.
    BackgroundBarrier();
    scenes.GetSceneBank().RemoveListener(&recorder);
    scenes.GetScene().RemoveListener(&recorder);
}

TEST_F(MidiRouterTest, WhileADemoPlaysProgramChangesAreTakenUnused)
{
    SceneChoiceRecorder recorder;
    SceneSection& scenes = product->GetSceneControl();
    BoolParameter& playing = product->GetDemoSong().GetPlaying();
    // Starting the demo takes a while; the loop waits for the parameter to be enabled again before
    // the test goes on.
    Set(playing, 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!playing.IsEnabled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Listening begins after the start, so that scene changes made by starting the demo itself are
    // not recorded.
    scenes.GetSceneBank().AddListener(&recorder);
    scenes.GetScene().AddListener(&recorder);
    router->HandleProgramChangeMessage(Bytes({0xC0, 9}));
    BackgroundBarrier();
    EXPECT_TRUE(recorder.Values().empty());
    // Nor is the demo's expression kept as the pedal's.
    EXPECT_TRUE(Controller(Source(MidiMessageContext::Internal), 11, 20));
    EXPECT_EQ(router->GetLastExpression(), 127);
    scenes.GetSceneBank().RemoveListener(&recorder);
    scenes.GetScene().RemoveListener(&recorder);
    Set(playing, 0);
    // Shares the deadline of the first wait, so starting and stopping together have 30 seconds.
    while (!playing.IsEnabled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(playing.IsEnabled());
}

TEST_F(MidiRouterTest, CoarseTuningSetsTheTransposeOnlyForThisDevice)
{
    struct Case
    {
        std::vector<int> bytes;
        bool taken;
        int transpose;
    };
    // 64 maps to exactly one half, which a plain division by 127 would miss (about 0.504). A
    // controller in its middle position can therefore hit a centred value.
    EXPECT_EQ(MidiRouter::CentredPosition(0), 0.0f);
    EXPECT_EQ(MidiRouter::CentredPosition(64), 0.5f);
    EXPECT_EQ(MidiRouter::CentredPosition(127), 1.0f);
    // Decoded for device 5. The third byte must be 0x7F, which addresses all devices, or 5 itself;
    // 0x06 is refused. The second-to-last byte less 64 is the transpose: 0x3E is 62 and gives -2,
    // 0x43 gives 3. The byte before it, the fine part, has no influence. A missing data byte,
    // another sub-ID, a non-realtime 0x7E or a lone 0xF0 are refused.
    const Case cases[] = {
        {{0xF0, 0x7F, 0x7F, 0x04, 0x04, 0x00, 0x3E, 0xF7}, true, -2},
        {{0xF0, 0x7F, 0x05, 0x04, 0x04, 0x00, 0x43, 0xF7}, true, 3},
        {{0xF0, 0x7F, 0x7F, 0x04, 0x04, 0x7F, 0x7F, 0xF7}, true, 63},
        {{0xF0, 0x7F, 0x06, 0x04, 0x04, 0x00, 0x3E, 0xF7}, false, 0},
        {{0xF0, 0x7F, 0x7F, 0x04, 0x04, 0x00, 0xF7}, false, 0},
        {{0xF0, 0x7F, 0x7F, 0x04, 0x03, 0x00, 0x3E, 0xF7}, false, 0},
        {{0xF0, 0x7E, 0x7F, 0x04, 0x04, 0x00, 0x3E, 0xF7}, false, 0},
        {{0xF0}, false, 0},
    };
    const MidiMessageContext global = Source(MidiMessageContext::ExternalGlobal);
    EXPECT_EQ(router->HandleSysExMessage(global, Bytes({0xF0, 0x7F, 0x7F, 0x04, 0x04, 0x00, 0x3E, 0xF7})), 1);
    EXPECT_EQ(performance->GetTranspose().GetInt(), -2);
    EXPECT_EQ(router->HandleSysExMessage(global, Bytes({0xF0, 0x7F, 0x7F, 0x04, 0x04, 0x00, 0xF7})), 0);
    // Addressed to another device. It would have set the transpose to 0, so the -2 below shows
    // that it was ignored.
    EXPECT_EQ(router->HandleSysExMessage(global, Bytes({0xF0, 0x7F, 0x02, 0x04, 0x04, 0x00, 0x40, 0xF7})), 0);
    EXPECT_EQ(performance->GetTranspose().GetInt(), -2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        std::vector<uint8_t> data(c.bytes.begin(), c.bytes.end());
        // 99 is outside what one data byte can express (-64 to 63), so a match shows that the
        // decoder wrote the value. For refused messages it is not looked at.
        int transpose = 99;
        EXPECT_EQ(MidiRouter::DecodeCoarseTuning(MidiMessage(data.data(), static_cast<int>(data.size())), 5,
                                                 transpose),
                  c.taken);
        if (c.taken)
        {
            EXPECT_EQ(transpose, c.transpose);
        }
    }
}

TEST_F(MidiRouterTest, DrawbarControllersFollowTheMatrixTarget)
{
    const MidiMessageContext own = Source(MidiMessageContext::Internal);
    MatrixControl& matrix = product->GetMatrixControl();
    MainOutput output;
    tree.AddChildObject(&output);
    // The product's router has no equaliser of its own in this test, so the controllers get the
    // test's output to work on.
    router->BindMainOutput(&output);
    matrix.SetTarget(MatrixControl::TargetEQ);
    IntParameter& band = output.GetMasterEQ().GetBand(2);
    // Starts at 0.9, away from the centre, so that the controller's effect is visible.
    Set(band, band.GetParameterDescriptor()->TransformControlPositionToValue(0.9f).GetInt32());
    // Controllers from 102 on map to the bars in order: 104 is index 2, 105 index 3, 109 index 7.
    // The value 64 becomes position 0.5.
    EXPECT_TRUE(Controller(own, 104, 64));
    EXPECT_EQ(band.GetInt(), band.GetParameterDescriptor()->TransformControlPositionToValue(0.5f).GetInt32())
        << "band 3 centred";

    matrix.SetTarget(MatrixControl::TargetKeyLayer);
    KeyLayerSection& keyLayer = product->GetKeyLayer();
    // Key/layer bars without a binding are disabled, so the two under test are enabled by hand.
    for (int i : {3, 7})
        keyLayer.GetBar(i).SetEnabled(true);
    EXPECT_TRUE(Controller(own, 105, 127));
    EXPECT_EQ(keyLayer.GetBar(3).GetInt(),
              keyLayer.GetBar(3).GetParameterDescriptor()->TransformControlPositionToValue(1.0f).GetInt32());
    // Makes the control behind bar 7 a switch. Its controller value is then cut at 64 instead of
    // scaled, so 63 gives position 0 and not nearly one half.
    Set(keyLayer.GetAssignableType(0), 1);
    EXPECT_TRUE(Controller(own, 109, 63));
    EXPECT_EQ(keyLayer.GetBar(7).GetInt(),
              keyLayer.GetBar(7).GetParameterDescriptor()->TransformControlPositionToValue(0.0f).GetInt32())
        << "a switch below 64 is off";

    // CC 111 chooses the matrix target, in the background.
    EXPECT_TRUE(Controller(own, 111, 3));
    EXPECT_TRUE(Controller(own, 111, 0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (matrix.GetTarget().GetInt() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(matrix.GetTarget().GetInt(), 0);
    // Background work has to finish before the output is unbound, since it may still concern the
    // matrix target. The output is a local object and must leave both the router and the tree
    // before the test returns.
    BackgroundBarrier();
    router->BindMainOutput(nullptr);
    tree.RemoveChildObject(tree.GetIndexOfChildObject(&output), 1, false);
}

TEST_F(MidiRouterTest, DrawbarSelectAndTheRotaryControllerReachTheOrgan)
{
    const MidiMessageContext own = Source(MidiMessageContext::Internal);
    // Controller 112 chooses the organ's manual, with 0 and 1 as its valid values.
    EXPECT_TRUE(Controller(own, 112, 1));
    EXPECT_EQ(product->GetOrgan().GetUpperLower().GetInt(), 1);
    EXPECT_TRUE(Controller(own, 112, 2)) << "out of range: taken, unused";
    EXPECT_EQ(product->GetOrgan().GetUpperLower().GetInt(), 1);
    // No organ bound: the drawbar and rotary controllers are taken and go nowhere.
    EXPECT_TRUE(Controller(own, 102, 100));
    EXPECT_TRUE(Controller(own, 82, 127));
    // The rotary controller was reported as taken, and it did not reach the organ track's channel
    // values either.
    EXPECT_EQ(Values(0).GetControllerValue(82), 0);
}
} // namespace
} // namespace Quorvane::M27350
