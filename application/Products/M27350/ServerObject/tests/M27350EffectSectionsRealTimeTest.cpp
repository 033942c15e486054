// The effect, delay and reverb sections on the aux tracks of a sounding
// performance, with presets written as object files by the fixture script;
// the engine's sub-rate thread is paced by the DSP stand-in's real-time ticks.
#include "application/Products/M27350/ServerObject/M27350DelayReverbSections.h"
#include "application/Products/M27350/ServerObject/M27350EffectSection.h"

#include "Bank/AuxTrack.h"
#include "Bank/TrackEffectRack.h"
#include "Bank/TrackEffectRack.pb.h"
#include "ProductBase/SectionElements/Sections/tests/SectionPerformanceFixture.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/tests/RecordingPanelDriver.h"
#include "application/Products/M27350/ServerObject/Components/Controllers/M27350Keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace Quorvane::M27350
{
namespace
{
using SectionTest::SectionPerformanceTest;

constexpr TrackType I = TrackTypeInstrument;
constexpr TrackType A = TrackTypeAux;

// Holds the one shared timer thread inside its own callback, so that no
// other timer fires until it is released: the test then drives the timers
// it looks at by hand.
class TimerGate : public SharedThreadTimer
{
  public:
    // Releasing comes first: a callback still waiting inside the gate must be let go before the
    // timer is stopped and the mutex and condition variable are destroyed.
    ~TimerGate() override
    {
        Release();
        StopTimer();
    }
    // False when the timer thread never came.
    bool Close()
    {
        StartTimer(0);
        std::unique_lock<std::mutex> lock(mMutex);
        return mCondition.wait_for(lock, std::chrono::seconds(30), [this] { return mEntered; });
    }
    // May be called more than once, as by a test and then by the destructor: mReleased is set to
    // true and not taken back. A gate once released therefore cannot hold the thread again.
    void Release()
    {
        StopTimerInternal(false);
        {
            // The flag changes under the mutex so that the waiting callback cannot check it, find
            // it false and then miss the notification.
            std::lock_guard<std::mutex> lock(mMutex);
            mReleased = true;
        }
        mCondition.notify_all();
    }

  protected:
    // Runs on the shared timer thread and keeps it there by not returning. The 60 second limit
    // frees the thread even if nobody releases the gate, and is longer than the 30 seconds Close
    // may spend waiting.
    void TimerCallback() override
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mEntered = true;
        mCondition.notify_all();
        mCondition.wait_for(lock, std::chrono::seconds(60), [this] { return mReleased; });
    }

  private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    // Both flags are guarded by mMutex: the callback sets mEntered for Close, and Release sets
    // mReleased for the callback.
    bool mEntered = false;
    bool mReleased = false;
};

// Algorithm types, which are not what a slot's type parameter holds: that is an index into the
// algorithm registry, with 0 for bypass. Tests convert these with RegistryIndex before they
// compare.
constexpr EffectAlgorithmType kChorus = static_cast<EffectAlgorithmType>(13);
constexpr EffectAlgorithmType kTapeEcho = static_cast<EffectAlgorithmType>(76);
constexpr EffectAlgorithmType kWahAutoWah = static_cast<EffectAlgorithmType>(86);
constexpr EffectAlgorithmType kReverb = static_cast<EffectAlgorithmType>(63);

// Two Number Generators, as the effect presets bring them for the knobs.
const char* const kKnobModulators =
    "modulator { name: \"Depth\" id: 1 enable { value: true } number_generator { } }\n"
    "modulator { name: \"Control\" id: 2 enable { value: true } number_generator { } }\n";

// A section of the base alone, reading ".trackeffectrack" presets, with its
// own switch.
class RackPresetSection : public ProductSectionElements::AuxSingleEffectSectionBase
{
  public:
    // The position in this list is the effect type, and the name is the stem of the preset file,
    // so type 2 reads SAME2.trackeffectrack.
    static constexpr const char* kNames[3] = {"FIRST", "SAME1", "SAME2"};
    static const FixedStringListParameterDescriptor& Descriptor()
    {
        static const FixedStringListParameterDescriptor descriptor("Test Rack Preset", kNames, 3);
        return descriptor;
    }
    explicit RackPresetSection(const std::string& folder)
        : AuxSingleEffectSectionBase(folder, 4, "Rack Test", kNames, 3, &Descriptor(), 0, false)
    {
    }
    // The mute timer is stopped while the object is still whole, because its callback runs on
    // another thread and could otherwise reach a section being taken apart.
    ~RackPresetSection() override { StopMuteTimer(); }
};

// SetUp writes the preset files before a test builds a section with Bind, since a section is given
// the folder and reads its presets from there. Some files are wrong on purpose or absent, and the
// tests rely on which ones.
class M27350SectionsTest : public SectionPerformanceTest
{
  protected:
    void SetUp() override
    {
        EffectAlgorithmRegistration::RegisterAll();
        SectionPerformanceTest::SetUp();
        folder = root.Path() + "/M27350";
        std::filesystem::create_directories(folder);
        const std::string rack = "effect_rack { ";
        WritePreset("CHORUS.track", "Track",
                    std::string("aux_track { ") + kKnobModulators + rack +
                        "effect { name: \"Chorus\" chorus_effect { } } } }");
        WritePreset("WAH.track", "Track",
                    "aux_track { effect_rack { effect { name: \"Wah\" wah_auto_wah_effect { } } } }");
        // Not an aux track, and not a track at all.
        WritePreset("COMP.track", "Track", "instrument_track { }");
        // The name says track but the content is a bare effect rack, so the type stored in the
        // file does not match.
        WritePreset("PHASER.track", "TrackEffectRack", "effect { name: \"Phaser\" chorus_effect { } }");
        WritePreset("DELAY.track", "Track",
                    "aux_track { effect_rack { effect { name: \"Delay\" tape_echo_effect { } } } }");
        WritePreset("TAPE.track", "Track",
                    "aux_track { effect_rack { effect { name: \"Tape\" tape_echo_effect { } } "
                    "effect { name: \"Tape Chorus\" chorus_effect { } } } }");
        WritePreset("HALL1.track", "Track",
                    "aux_track { effect_rack { effect { name: \"Hall\" reverb_effect { } } } }");
        WritePreset("SPRING.track", "Track",
                    "aux_track { effect_rack { effect { name: \"Spring\" reverb_effect { } } } }");
        WritePreset("FIRST.trackeffectrack", "TrackEffectRack",
                    "effect { name: \"First\" chorus_effect { } } effect { name: \"2\" chorus_effect { } } "
                    "effect { name: \"3\" chorus_effect { } } eq { trim_db { value: -3 } }");
        // SAME1 and SAME2 share the effect name but not the algorithm, which lets the recall test
        // tell a match by name from a match by algorithm.
        WritePreset("SAME1.trackeffectrack", "TrackEffectRack",
                    "effect { name: \"Same\" tape_echo_effect { } }");
        WritePreset("SAME2.trackeffectrack", "TrackEffectRack",
                    "effect { name: \"Same\" chorus_effect { } }");
        // A truncated ".track": its payload ends early.
        WritePreset("DRIVE.track", "Track",
                    "aux_track { effect_rack { effect { name: \"Drive\" chorus_effect { } } } }");
        // The file is written whole and then loses its last five bytes, so its beginning is still
        // in order and the end of the payload is missing.
        std::filesystem::resize_file(folder + "/DRIVE.track",
                                     std::filesystem::file_size(folder + "/DRIVE.track") - 5);
    }
    // Turns protobuf text into an object file by way of the fixture script, with a temporary text
    // file beside the result. A failed assertion here returns from this function only, so SetUp
    // goes on to the next preset.
    void WritePreset(const std::string& name, const char* type, const std::string& text)
    {
        const std::string textFile = folder + "/" + name + ".txt";
        std::ofstream(textFile) << text;
        // Paths stand in single quotes so that spaces survive the shell; the schema roots are left
        // bare, so the shell can split them into separate arguments.
        const std::string command = std::string("'") + QUORVANE_PYTHON +
                                    "' '" QUORVANE_TEST_DIR "/make_section_preset.py' '" + QUORVANE_PROTOC +
                                    "' '" + folder + "/" + name + "' " + type + " '" + textFile + "' " +
                                    QUORVANE_SCHEMA_ROOTS;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::filesystem::remove(textFile);
    }
    Performance* MakeCurrent(const std::vector<TrackType>& types, int slots)
    {
        return MakeCurrentWithInserts("Sections", types, slots);
    }
    // Hung below the object server, as below the product's root, and bound.
    template <class S> SectionTest::HungSection<S> Bind()
    {
        SectionTest::HungSection<S> section = SectionTest::Hang<S>(folder);
        // The section looks up its track in the current performance here; the empty job after it
        // lets the sub-rate thread catch up before the test reads anything.
        section->UpdateTrackList();
        OnSubRate([] {});
        return section;
    }
    // Null when the track at this index is not an aux track; callers use the result unchecked, so
    // they must ask for an index they made as A.
    AuxTrack* Aux(Performance* performance, int index)
    {
        return dynamic_cast<AuxTrack*>(TrackOf(performance, index));
    }
    static int RegistryIndex(EffectAlgorithmType type)
    {
        return EffectAlgorithmManager::GetInstance().GetRegistryIndex(type);
    }
    // Changes a parameter and lets the sub-rate thread run once. The default stands for a user's
    // turn of the control; ChangeTypeInternal is passed for changes that come from elsewhere.
    // Tests add another OnSubRate where the change sets off further work.
    void Set(Object& parameter, int value, Object::ChangeType change = Object::ChangeTypeUser)
    {
        parameter.SetValue(ParameterValue(value), change, false);
        OnSubRate([] {});
    }
    static DynamicInsertEffect* Slot(AuxTrack* track, int index)
    {
        return track->GetEffectRack().GetInsertEffects().GetChild(index);
    }
    static int SlotType(AuxTrack* track, int index)
    {
        return Slot(track, index)->GetTypeParameter().GetInt();
    }
    // A missing object gives a number no test expects, so the comparison fails instead of the
    // process crashing.
    static int Value(Object* object) { return object != nullptr ? object->GetValue().GetInt32() : -99999; }

    std::string folder;
};

TEST_F(M27350SectionsTest, ADelayTypeChangeMutesTheTrackUntil100MsAfterTheLastLoad)
{
    Performance* performance = MakeCurrent({I, I, I, I, A, A, A, A}, 4);
    auto delay = Bind<DelaySection>();
    AuxTrack* track = Aux(performance, 5);
    // Declared after the section, so it is destroyed before it: the timer thread has been released
    // by the time the section goes, even if an assertion ends the test early.
    TimerGate gate;
    ASSERT_TRUE(gate.Close()) << "no timer fires while the test looks";

    Set(delay->GetEffectType(), 2); // TAPE
    OnSubRate([] {});
    EXPECT_EQ(track->GetMute().GetInt(), 1);
    EXPECT_TRUE(delay->GetMuteTimer().IsTimerRunning());
    EXPECT_EQ(delay->GetMuteTimer().GetTimerInterval(), 100);
    EXPECT_EQ(SlotType(track, 0), RegistryIndex(kTapeEcho));
    EXPECT_EQ(SlotType(track, 1), RegistryIndex(kChorus));
    EXPECT_EQ(SlotType(track, 2), 0) << "past the preset's effects: bypass";
    EXPECT_EQ(SlotType(track, 3), 0);
    EXPECT_EQ(Slot(track, 0)->GetNameParameter().GetValue().GetString(), "Tape");
    EXPECT_EQ(delay->GetSectionVolume().GetInt(), -40) << "-4.0 dB";
    EXPECT_EQ(track->GetOutput().GetVolume().GetInt(), -40);
    // 833 of 1000 is where -4.0 dB lies on a straight line from -24.0 dB to 0 dB: 20 / 24 = 0.833.
    EXPECT_EQ(delay->GetDepth().GetInt(), 833);

    // A second change before the unmute keeps the track muted.
    Set(delay->GetEffectType(), 3); // MOD DLY: no file
    OnSubRate([] {});
    EXPECT_EQ(track->GetMute().GetInt(), 1);
    EXPECT_EQ(delay->GetMuteTimer().GetTimerInterval(), 100) << "restarted by the second load";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(SlotType(track, i), 0) << "a missing preset bypasses every slot " << i;
    EXPECT_EQ(track->GetEffectRack().GetEQ().GetTrim().GetInt(), 0) << "and recalls the default EQ";

    // The gate still holds the timer thread, so the unmute is run by hand, and the mute seen until
    // now cannot have been cut short by the real timer.
    delay->GetMuteTimer().TimerCallback();
    OnSubRate([] {});
    EXPECT_EQ(track->GetMute().GetInt(), 0);
    EXPECT_FALSE(delay->GetMuteTimer().IsTimerRunning());
    gate.Release();
}

TEST_F(M27350SectionsTest, RackPresetsLoadWhatFitsAndRecallFindsTheLowerOfTwoAlike)
{
    Performance* performance = MakeCurrent({I, I, I, I, A, A, A, A}, 2);
    auto section = Bind<RackPresetSection>();
    AuxTrack* track = Aux(performance, 4);
    ASSERT_EQ(section->GetTrack(), track);
    ASSERT_EQ(section->GetPresets()[0]->effect_size(), 3);

    // Passing through type 1 makes the step to 0 a change of value, whatever type the section
    // started with.
    Set(section->GetEffectType(), 1);
    Set(section->GetEffectType(), 0); // FIRST: three effects on two slots
    OnSubRate([] {});
    EXPECT_EQ(track->GetEffectRack().GetInsertEffects().GetNumChildObjects(), 2) << "no slot is added";
    EXPECT_EQ(SlotType(track, 0), RegistryIndex(kChorus));
    EXPECT_EQ(SlotType(track, 1), RegistryIndex(kChorus));
    EXPECT_EQ(track->GetEffectRack().GetEQ().GetTrim().GetInt(), -30);
    EXPECT_EQ(track->GetEnable().GetInt(), 1);

    // The rack now holds "Same" first: the lower preset is found.
    Slot(track, 0)->Recall(section->GetPresets()[2]->effect(0));
    OnSubRate([] {});
    // The slot now holds the chorus of SAME2. The type is set to 0 first so that the 1 found below
    // can only come from RecallEffect, which goes by the effect name and takes SAME1 although its
    // algorithm differs.
    Set(section->GetEffectType(), 0, Object::ChangeTypeInternal);
    section->RecallEffect();
    EXPECT_EQ(section->GetEffectType().GetInt(), 1);

    Slot(track, 0)->GetNameParameter().SetValue(ParameterValue(std::string("Nobody")),
                                                Object::ChangeTypeInternal, false);
    section->RecallEffect();
    EXPECT_EQ(section->GetEffectType().GetInt(), 1) << "no match leaves the type";
}

TEST_F(M27350SectionsTest, UnreadablePresetsAreEmptyAndANonAuxTrackChangesNothing)
{
    auto effect = Bind<EffectSection>();
    ASSERT_EQ(effect->GetPresets().size(), static_cast<std::size_t>(EffectSection::kNumTypes));
    EXPECT_EQ(effect->GetPresets()[0]->effect_size(), 1) << "CHORUS reads";
    EXPECT_EQ(effect->GetPresetModulators(0)->size(), 2);
    // Unreadable presets keep their place in the list as empty ones, so the index still equals the
    // effect type.
    for (const int type : {1, 3, 4})
    {
        EXPECT_EQ(effect->GetPresets()[type]->effect_size(), 0)
            << "another type, no aux track, truncated: " << type;
        EXPECT_TRUE(effect->GetPresetModulators(type)->empty()) << type;
    }

    // The section was bound before this performance was made, so it has to notice the change by
    // itself. Index 4, where it looks for its track, is now an instrument track.
    Performance* performance = MakeCurrent({I, I, I, I, I, A, A, A}, 1);
    EXPECT_EQ(effect->GetTrack(), nullptr);
    Set(effect->GetEffectType(), 5);
    Set(effect->GetDepth(), 100);
    OnSubRate([] {});
    EXPECT_EQ(
        Aux(performance, 5)->GetEffectRack().GetInsertEffects().GetChild(0)->GetTypeParameter().GetInt(), 0);
    EXPECT_EQ(performance->GetTracks().GetChild(4)->GetTrack()->GetMute().GetInt(), 0);
}

TEST_F(M27350SectionsTest, TheEffectKnobsDriveTheNumberGeneratorsAndRecallReadsThemBack)
{
    Performance* performance = MakeCurrent({I, I, I, I, A, A, A, A}, 1);
    auto effect = Bind<EffectSection>();
    AuxTrack* track = Aux(performance, 4);
    EXPECT_EQ(track->GetMixerMidiControl().GetEnableCc11().GetInt(), 0) << "the effect track ignores CC 11";

    Set(effect->GetEffectType(), 1);
    Set(effect->GetEffectType(), 0); // CHORUS brings the two generators
    OnSubRate([] {});
    ASSERT_EQ(track->GetModulators().GetNumChildObjects(), 2);
    Object* depthTarget = effect->GetEffectParameter(0);
    Object* controlTarget = effect->GetEffectParameter(1);
    ASSERT_NE(depthTarget, nullptr);
    ASSERT_NE(controlTarget, nullptr);
    // The knob's 0 to 100 maps to 0 to 10000 on the target, a factor of 100: 25 gives 2500.
    for (const auto& [depth, value] : {std::pair{0, 0}, {50, 5000}, {100, 10000}, {25, 2500}})
    {
        Set(effect->GetDepth(), depth);
        OnSubRate([] {});
        EXPECT_EQ(Value(depthTarget), value) << depth;
    }
    Set(effect->GetControl(), 80);
    OnSubRate([] {});
    EXPECT_EQ(Value(controlTarget), 8000);

    // The targets are moved without the knobs; the recall divides by 100 again, so 7000 reads as
    // 70 and 1000 as 10.
    Set(*depthTarget, 7000, Object::ChangeTypeInternal);
    Set(*controlTarget, 1000, Object::ChangeTypeInternal);
    OnSubRate([] {});
    effect->RecallEffect();
    EXPECT_EQ(effect->GetDepth().GetInt(), 70);
    EXPECT_EQ(effect->GetControl().GetInt(), 10);
    EXPECT_EQ(Value(depthTarget), 7000) << "a read-back drives nothing";

    // WAH has no modulators: the track keeps its generators.
    Set(effect->GetEffectType(), 5);
    OnSubRate([] {});
    EXPECT_EQ(track->GetModulators().GetNumChildObjects(), 2);
    EXPECT_EQ(effect->GetEffectParameter(0), depthTarget);
}

TEST_F(M27350SectionsTest, TheWahSweepFollowsTheControlPedal)
{
    Testing::RecordingPanelDriver panel;
    PanelEventManager::GetInstance()->RegisterDriver(&panel, false);
    ServerObject product{"M27350"};
    IntegerParameterDescriptor modeDescriptor{"Test Sections Panel Mode", 0, 22, false};
    IntParameter panelMode;
    product.RegisterParameter(panelMode, "Panel Mode", &modeDescriptor, ParameterValue(0), Object::Enabled);
    auto keyboard = std::make_unique<Keyboard>(&product);
    product.AddChildObject(keyboard.get());
    auto jack = [&](bool plugged)
    {
        TavuProtocolMessage::PanelEvent event;
        event.mutable_audio_event()->set_type(TavuProtocolMessage::AudioEvent::TYPE_ASSIGNABLE_PEDAL_DETECT);
        event.mutable_audio_event()->set_value(plugged);
        keyboard->HandlePanelEvent(event);
        OnSubRate([] {});
    };
    {
        // The inner block ends the section's life before the keyboard's, since Initialize gives
        // the section a reference to the keyboard.
        Performance* performance = MakeCurrent({I, I, I, I, A, A, A, A}, 1);
        auto effect = Bind<EffectSection>();
        effect->Initialize(*keyboard);
        AuxTrack* track = Aux(performance, 4);
        // The pedal is plugged in before the wah is loaded, so the first check shows that loading
        // takes up the state already present; the later changes show that it is also followed
        // live.
        jack(true);
        Set(keyboard->GetControlPedalTarget(), Keyboard::ControlPedalTargetAuto, Object::ChangeTypeInternal);
        Set(effect->GetEffectType(), EffectSection::kWahType);
        OnSubRate([] {});
        ASSERT_EQ(SlotType(track, 0), RegistryIndex(kWahAutoWah));
        Object* sweep = Slot(track, 0)->GetEffect()->GetMutableChildObject("Sweep Mode");
        ASSERT_NE(sweep, nullptr);
        EXPECT_EQ(Value(sweep), 1) << "connected, Auto";
        Set(keyboard->GetControlPedalTarget(), Keyboard::ControlPedalTargetExpression,
            Object::ChangeTypeInternal);
        OnSubRate([] {});
        EXPECT_EQ(Value(sweep), 0) << "Expression, at once";
        Set(keyboard->GetControlPedalTarget(), Keyboard::ControlPedalTargetAuto, Object::ChangeTypeInternal);
        OnSubRate([] {});
        EXPECT_EQ(Value(sweep), 1);
        jack(false);
        EXPECT_EQ(Value(sweep), 0) << "unplugged";
    }
    // The product was given the keyboard as a plain pointer while the unique_ptr owns it, so the
    // child is taken out before the keyboard is deleted.
    product.RemoveChildObject(0, product.GetNumChildObjects(), false);
    keyboard.reset();
    PanelEventManager::GetInstance()->UnregisterDriver(&panel);
}

TEST_F(M27350SectionsTest, InsertEffectOnOffSwitchesEveryInsertAndATrackSwitchedOffTurnsItOff)
{
    Performance* performance = MakeCurrent({I, I, I, I, A, A, A, A}, 2);
    auto effect = Bind<EffectSection>();
    AuxTrack* track = Aux(performance, 4);
    // Chorus in both slots.
    Slot(track, 1)->GetTypeParameter().SetValue(ParameterValue(RegistryIndex(kChorus)),
                                                Object::ChangeTypeInternal, true);
    Set(effect->GetEffectType(), 1);
    Set(effect->GetEffectType(), 0);
    OnSubRate([] {});
    // CHORUS has one effect, so loading it put slot 1 back to bypass; the second chorus has to be
    // set again.
    Slot(track, 1)->GetTypeParameter().SetValue(ParameterValue(RegistryIndex(kChorus)),
                                                Object::ChangeTypeInternal, true);
    OnSubRate([] {});
    BoolParameter& onOff = *effect->GetInsertEffectOnOff();
    Set(onOff, 0);
    OnSubRate([] {});
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Slot(track, i)->GetEffect()->GetEnableParameter().GetInt(), 0) << "slot " << i;
    Set(onOff, 1);
    OnSubRate([] {});
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Slot(track, i)->GetEffect()->GetEnableParameter().GetInt(), 1) << "slot " << i;

    // The track is disabled from outside while the switch is on. The section answers by turning
    // its switch, and with it the inserts, off and enabling the track again; once the switch is
    // off, the same change is left to stand.
    Set(track->GetEnable(), 0, Object::ChangeTypeInternal);
    OnSubRate([] {});
    EXPECT_EQ(onOff.GetInt(), 0) << "the track switched off elsewhere turns the switch off";
    EXPECT_EQ(track->GetEnable().GetInt(), 1) << "and the track runs on";
    EXPECT_EQ(Slot(track, 0)->GetEffect()->GetEnableParameter().GetInt(), 0);
    Set(track->GetEnable(), 0, Object::ChangeTypeInternal);
    OnSubRate([] {});
    EXPECT_EQ(track->GetEnable().GetInt(), 0) << "with the switch off the track may be disabled";
}

TEST_F(M27350SectionsTest, TheReverbDepthFollowsTheVolumeLawOfItsType)
{
    using Spring = ReverbSection::SpringVolumeGainDbParameterDescriptor;
    const ParameterDescriptor& spring = Spring::Instance();
    // The values from 0.5 up lie on a straight line of 24 dB over the full travel with +6.0 dB at
    // the top: 0.75 gives 6 - 0.25 * 24 = 0 dB. Near the bottom the law falls faster, to -50.0 dB
    // at 0.01, and position 0 gives the minimum.
    for (const auto& [position, value] : {std::pair{0.01f, -500}, {0.5f, -60}, {0.75f, 0}, {1.0f, 60}})
        EXPECT_EQ(spring.TransformControlPositionToValue(position).GetInt32(), value) << position;
    EXPECT_EQ(spring.TransformControlPositionToValue(0.0f).GetInt32(), spring.GetMinValue());

    Performance* performance = MakeCurrent({I, I, I, I, A, A, A, A}, 1);
    auto reverb = Bind<ReverbSection>();
    AuxTrack* track = Aux(performance, 6);
    Set(reverb->GetEffectType(), 4); // SPRING
    OnSubRate([] {});
    EXPECT_EQ(SlotType(track, 0), RegistryIndex(kReverb));
    // Compared by address: the section swaps the descriptor of its volume when the type changes,
    // so the same depth can mean another volume.
    EXPECT_EQ(reverb->GetSectionVolume().GetParameterDescriptor(), &spring);
    EXPECT_EQ(track->GetOutput().GetVolume().GetInt(), -120) << "the spring starts at -12.0 dB";
    Set(reverb->GetDepth(), 1000);
    OnSubRate([] {});
    EXPECT_EQ(track->GetOutput().GetVolume().GetInt(), 60) << "+6.0 dB";

    Set(reverb->GetEffectType(), 0); // HALL1
    OnSubRate([] {});
    EXPECT_NE(reverb->GetSectionVolume().GetParameterDescriptor(), &spring);
    EXPECT_EQ(track->GetOutput().GetVolume().GetInt(), -240);
    Set(reverb->GetDepth(), 500);
    OnSubRate([] {});
    EXPECT_EQ(track->GetOutput().GetVolume().GetInt(), -120) << "the midpoint, -12.0 dB";
    Set(reverb->GetDepth(), 0);
    OnSubRate([] {});
    EXPECT_EQ(track->GetOutput().GetVolume().GetInt(),
              reverb->GetSectionVolume().GetParameterDescriptor()->GetMinValue())
        << "minus infinity";

    // A recall recomputes "Depth" from the volume and leaves the volume.
    Set(track->GetOutput().GetVolume(), -300, Object::ChangeTypeInternal);
    OnSubRate([] {});
    reverb->RecallEffect();
    OnSubRate([] {});
    EXPECT_EQ(track->GetOutput().GetVolume().GetInt(), -300);
    EXPECT_EQ(reverb->GetEffectType().GetInt(), 0);
    // The expected depth is worked out with the section's own descriptor, as the position times
    // 1000 rounded to the nearest whole number.
    const float position =
        reverb->GetSectionVolume().GetParameterDescriptor()->TransformValueToControlPosition(
            ParameterValue(-300));
    EXPECT_EQ(reverb->GetDepth().GetInt(), static_cast<int>(std::nearbyint(1000.0f * position)));
}

TEST_F(M27350SectionsTest, ASectionGoneWhileItsUnmuteIsDueLeavesTheTrackAlone)
{
    Performance* performance = MakeCurrent({I, I, I, I, A, A, A, A}, 1);
    AuxTrack* track = Aux(performance, 5);
    {
        auto delay = Bind<DelaySection>();
        Set(delay->GetEffectType(), 1);
        EXPECT_TRUE(delay->GetMuteTimer().IsTimerRunning());
        // Freed while the 100 ms wait is still running; with no section left, nothing unmutes the
        // track, which is why the test does so itself at the end.
        delay.reset();
    }
    EXPECT_EQ(track->GetMute().GetInt(), 1) << "the stopped timer never ran into the freed section";
    Set(track->GetMute(), 0, Object::ChangeTypeInternal);
}
} // namespace
} // namespace Quorvane::M27350
