/*
 * Exercises an organ section object against stored performances built in memory, checking which
 * program parameter each panel control is bound to. A test writes a performance for one voice
 * model, plays it, then edits either the section's parameter or the program's own and reads the
 * other side back. The reads and writes of parameters go through jobs on the sub-rate thread,
 * since the section follows the program there. Later tests feed raw MIDI messages to the section
 * and close the loop with a keyboard object whose rotor pedal depends on the speed the section
 * publishes.
 */
#include "application/Products/M27350/ServerObject/Sections/M27350OrganSection.h"

#include "Bank/InstrumentTrack.h"
#include "Bank/TrackEffectRack.h"
#include "Engine/Engine.h"
#include "MIDI/MidiMessage.h"
#include "SectionPerformanceFixture.h"
#include "SubRate/Fx/DynamicInsertEffect.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"
#include "SubRate/VoiceModels/ComboCompact/VoiceModelComboCompact.h"
#include "SubRate/VoiceModels/DynamicProgramPatch.h"
#include "SubRate/VoiceModels/JexBelvontaine/VoiceModelJexBelvontaine.h"
#include "SubRate/VoiceModels/RQ1/VoiceModelRQ1.h"
#include "SubRate/VoiceModels/TW3/VoiceModelTW3.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "UI/PanelDriver/LED.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/tests/PanelDriverTestSupport.h"
#include "application/Products/M27350/ServerObject/Components/Controllers/M27350Keyboard.h"
#include "application/Products/M27350/ServerObject/Sections/M27350OrganObjects.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Quorvane::M27350
{
namespace
{
constexpr int kRQ1Type = 4;
// Path from a program to its first patch. It ends with the separator, so At can append a path
// below the patch directly.
constexpr const char* kPatch = "Patches|#0|Object|";

// A stored performance whose organ track plays a program of one model,
// selected through the object server's selector; the section follows it
// on the sub-rate thread as on the instrument.
class OrganSectionTest : public SectionTest::SectionPerformanceTest
{
  protected:
    // The model manager outlives a single test, so a model is registered only while its index is
    // still 0 or below; otherwise each further test in the process would register the same models
    // again.
    void SetUp() override
    {
        SectionTest::SectionPerformanceTest::SetUp();
        EffectAlgorithmRegistration::RegisterAll();
        VoiceModelManager* models = VoiceModelManager::GetInstance();
        for (VoiceModelBase* model : {static_cast<VoiceModelBase*>(VoiceModelTW3::GetInstance()),
                                      static_cast<VoiceModelBase*>(VoiceModelRQ1::GetInstance()),
                                      static_cast<VoiceModelBase*>(VoiceModelJexBelvontaine::GetInstance()),
                                      static_cast<VoiceModelBase*>(VoiceModelComboCompact::GetInstance())})
            if (models->GetVoiceModelIndex(model->GetVoiceModelType()) <= 0)
                models->RegisterNewVoiceModel(model);
    }
    // The section goes before the base fixture tears down the performance and the objects the
    // section is bound to.
    void TearDown() override
    {
        section.reset();
        SectionTest::SectionPerformanceTest::TearDown();
    }

    // The organ track's program: a first patch of the model, and a rotary
    // speaker in the second of two inserts when asked.
    int64_t WriteOrgan(int modelType, bool rotaryInsert = false,
                       const std::function<void(Program&)>& shape = nullptr)
    {
        return WritePerformance(
            "Organ", {TrackTypeInstrument, TrackTypeInstrument, TrackTypeAux},
            [&](Performance& performance)
            {
                auto* track = dynamic_cast<InstrumentTrack*>(performance.GetTracks().GetChild(0)->GetTrack());
                track->GetEnableKeyboard().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
                Program& program = *track->GetProgram();
                // The patch has to exist before GetPatch(0) below can give it a type.
                program.GetPatches().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
                // A patch type is the model's index in the manager, not the enum value, so the
                // model type is translated first. This is why SetUp must have registered the
                // model.
                program.GetPatches().GetPatch(0)->SetType(
                    VoiceModelManager::GetInstance()->GetVoiceModelIndex(
                        static_cast<VoiceModelType>(modelType)));
                // Only a patch that has a tone mixer gets a stop set; for other models the path
                // finds nothing and the step is skipped. Tests reach the new set as "Tone Stop
                // Sets|#0".
                if (Object* sets = At(program, "Tone Mixer|Tone Stop Sets"))
                    sets->CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
                if (rotaryInsert)
                {
                    InsertEffectGroup& inserts = program.GetEffectRack().GetInsertEffects();
                    inserts.CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
                    EffectAlgorithmManager& effects = EffectAlgorithmManager::GetInstance();
                    // An insert's type is likewise a position in the effect list, so the loop
                    // looks for the position whose algorithm is the rotary speaker. It goes into
                    // slot 1 and slot 0 keeps the type it was created with.
                    for (int i = 0; i < effects.GetNumEffectAlgorithms(); ++i)
                        if (static_cast<int>(effects.GetEffectAlgorithmType(i)) == kRotarySpeakerEffectType)
                            inserts.GetChild(1)->SetType(i);
                }
                // Runs last, so the callback finds the patch with its model, the stop set and the
                // inserts in place and can change or delete them before the performance is ever
                // played.
                if (shape)
                    shape(program);
            });
    }
    static Object* At(Program& program, const std::string& belowPatch)
    {
        return FindChildByPath(&program, (kPatch + belowPatch).c_str());
    }
    // Selects the performance and waits until the section shows its program.
    Program* Play(int64_t row)
    {
        // The section is hung once and kept for later calls, so a second Play in the same test
        // checks how a live section moves from one program to the next.
        if (!section)
            section = SectionTest::Hang<OrganSection>();
        // The condition handed over accepts the section at once; the empty job that follows makes
        // the test wait until the sub-rate thread has come round once more.
        Program* program = PlayOn(*section, row, [](OrganSection&) { return true; });
        OnSubRate([] {});
        return program;
    }
    void Set(Object* object, int value, Object::ChangeType type = Object::ChangeTypeInternal)
    {
        // A failed assertion returns from this helper only. The test goes on, with the failure
        // recorded and nothing written.
        ASSERT_NE(object, nullptr);
        // A panel edit: the object server opens a transaction per request.
        if (type == Object::ChangeTypeUser)
            if (Performance* performance = Held())
                performance->GetPerformanceUndoManager().BeginNewTransaction("");
        OnSubRate([&] { object->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false); });
    }
    // The job writes into a local by reference, which works because OnSubRate returns only after
    // the job has run. The -999 is overwritten by the job and is there to stand out if it were
    // not.
    int Get(Object* object)
    {
        int value = -999;
        OnSubRate([&] { value = IntegerValueOrZero(object); });
        return value;
    }
    bool Enabled(Object* object)
    {
        bool enabled = false;
        OnSubRate([&] { enabled = object->IsEnabled(); });
        return enabled;
    }

    SectionTest::HungSection<OrganSection> section;
};

// Each row is checked in both directions: a change of the program's parameter must show in the
// section without an undo step, and a change in the section must reach the program.
TEST_F(OrganSectionTest, OneTableOfBindingsServesTheThreeModels)
{
    struct Row
    {
        const char* parameter;
        const char* target; // below the patch; "!" starts a path below the rotary insert
        // Read only for rows that are not drawbars. Drawbar rows are driven with 100 and compared
        // with the target's maximum, so their number here has no effect.
        int value;
    };
    struct Case
    {
        int model;
        int type;
        std::vector<Row> rows;
    };
    // The order of rows matters for the combo model: its "Percussion" row switches the booster on,
    // which binds the drawbars to other targets, so "Drawbar 2" has to be checked against its tone
    // stop before that.
    const Case cases[] = {
        {OrganModelTW3,
         0,
         {{"Organ Split", "Manual|Split On/Off", 1},
          {"Organ Split Point", "Manual|Split Point", 48},
          {"Percussion", "Percussion|On/Off", 1},
          {"Vibrato/Chorus", "Vibrato/Chorus|Upper On/Off", 1},
          {"Rotary Enable", "Rotary|On/Off", 1},
          {"Rotary Speed", "Rotary|Speed Switch", 1},
          {"Rotary Slow", "Rotary|Horn|Slow Speed", 800},
          {"Drawbar 3", "Oscillator|Upper Drawbars|Drawbar Sets|#0|8'", 0}}},
        {OrganModelJexBelvontaine,
         1,
         {{"Organ Split", "Manual|Split On/Off", 1},
          {"Organ Split Point", "Manual|Split Point", 50},
          {"Vibrato/Chorus", "Vibrato|On/Off", 1},
          {"Rotary Enable", "!Enable", 1},
          {"Rotary Fast", "!Rotary|Horn|Fast Speed", 6000},
          {"Drawbar 4", "Drawbars|Upper|Drawbar Sets|#0|II", 0}}},
        {OrganModelComboCompact,
         2,
         {{"Drawbar 2", "Tone Mixer|Tone Stop Sets|#0|Tone Stops|Strings 16", 1},
          {"Percussion", "Tone Mixer|Tone Stop Sets|#0|Multi-tone-Booster|Enable", 1},
          {"Vibrato/Chorus", "Vibrato|On/Off", 1},
          {"Rotary Speed", "!Rotary|Speed Switch", 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.model);
        // All three programs carry a rotary insert. For the TW3 model the rows still name the
        // rotary inside the patch, so the insert must not be chosen there, while the other two
        // models have to use it.
        Program* program = Play(WriteOrgan(c.model, true));
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(Get(&section->GetCategory()), c.type);
        Performance* performance = Held();
        for (const Row& row : c.rows)
        {
            SCOPED_TRACE(row.parameter);
            Object* parameter = section->GetMutableChildObject(row.parameter);
            // The leading "!" is skipped with + 1 and the rest is looked up below the rotary
            // insert; other paths are looked up below the first patch.
            Object* target = row.target[0] == '!'
                                 ? FindChildByPath(FindRotarySpeakerEffect(*program), row.target + 1)
                                 : At(*program, row.target);
            ASSERT_NE(parameter, nullptr);
            ASSERT_NE(target, nullptr);
            EXPECT_TRUE(Enabled(parameter));
            // True when the name starts with "Drawbar". Drawbars run from 0 to 100 whatever the
            // range of their target, so they need their own expected values below.
            const bool drawbar = std::string(row.parameter).rfind("Drawbar", 0) == 0;
            const ParameterDescriptor* descriptor = target->GetParameterDescriptor();
            // An edit elsewhere is mirrored as an internal change.
            const int steps = UndoSteps(performance);
            // Starting from the minimum gives a known state and makes the section's edit further
            // down a real change, which the count of undo steps relies on.
            Set(target, descriptor->GetMinValue());
            EXPECT_EQ(Get(parameter), drawbar ? 0 : descriptor->GetMinValue());
            EXPECT_EQ(UndoSteps(performance), steps);
            // The panel's edit reaches the patch as one undoable change; a
            // full drawbar gives the target's maximum.
            Set(parameter, drawbar ? 100 : row.value, Object::ChangeTypeUser);
            EXPECT_EQ(Get(target), drawbar ? descriptor->GetMaxValue() : row.value);
            EXPECT_EQ(UndoSteps(performance), steps + 1);
        }
    }

    // A piano first patch: the type stays, the organ controls go, the
    // drawbars keep what they showed unbound, and the rotary controls take
    // the program's rotary insert.
    Set(&section->GetDrawbar(0), 40);
    // The position is read back here and compared after the program change, so the check doesn't
    // depend on how the section treated the 40.
    const int before = Get(&section->GetDrawbar(0));
    Program* piano = Play(WriteOrgan(kRQ1Type, true));
    ASSERT_NE(piano, nullptr);
    // 2 is the category left by the combo program, the last case of the loop; a program without an
    // organ model doesn't reset it.
    EXPECT_EQ(Get(&section->GetCategory()), 2);
    for (IntParameter* parameter :
         {&section->GetUpperLower(), &section->GetOrganSplit(), &section->GetOrganSplitPoint(),
          &section->GetPercussion(), &section->GetVibratoChorus()})
    {
        EXPECT_FALSE(Enabled(parameter)) << parameter->GetName();
        EXPECT_EQ(Get(parameter), 0) << parameter->GetName();
    }
    for (int i = 0; i < OrganSection::kNumDrawbars; ++i)
        EXPECT_EQ(section->GetDrawbarTarget(i), nullptr);
    EXPECT_EQ(Get(&section->GetDrawbar(0)), before);
    EffectBase* rotary = FindRotarySpeakerEffect(*piano);
    ASSERT_NE(rotary, nullptr);
    // Compares object identity, so the control must be bound to this program's insert and not to
    // the equally named parameter of the program played before.
    EXPECT_EQ(section->GetRotarySpeedTarget(), FindChildByPath(rotary, "Rotary|Speed Switch"));
    EXPECT_TRUE(Enabled(&section->GetRotaryEnable()));
}

// With the booster off, each of the nine drawbars drives one tone stop; switching it on moves four
// drawbars to booster parameters and leaves the other five without a target.
TEST_F(OrganSectionTest, TheBoosterRebindsTheComboDrawbars)
{
    Program* program = Play(WriteOrgan(OrganModelComboCompact));
    ASSERT_NE(program, nullptr);
    // Listed in drawbar order: stops[i] is the stop that drawbar i must switch.
    const char* const stops[9] = {"Bass 16",   "Strings 16", "Flute 8",   "Oboe 8",   "Trumpet 8",
                                  "Strings 8", "Flute 4",    "Piccolo 4", "Strings 4"};
    for (int i = 0; i < 9; ++i)
    {
        Set(&section->GetDrawbar(i), 100);
        EXPECT_EQ(Get(At(*program, std::string("Tone Mixer|Tone Stop Sets|#0|Tone Stops|") + stops[i])), 1)
            << stops[i];
    }
    // For this model the percussion control is the booster's enable switch, so this edit both
    // changes the patch and causes the rebinding checked below.
    Set(&section->GetPercussion(), 1);
    const std::string booster = "Tone Mixer|Tone Stop Sets|#0|Multi-tone-Booster|";
    EXPECT_EQ(Get(At(*program, booster + "Enable")), 1);
    EXPECT_EQ(section->GetDrawbarTarget(0), At(*program, booster + "16"));
    EXPECT_EQ(section->GetDrawbarTarget(1), At(*program, booster + "8"));
    EXPECT_EQ(section->GetDrawbarTarget(2), At(*program, booster + "4"));
    EXPECT_EQ(section->GetDrawbarTarget(8), At(*program, "Tone Mixer|Multi-tone-Booster Amount"));
    // Drawbars that lose their target inside the same program are disabled and fall to 0, although
    // the loop above left them at 100. This differs from a change to a piano program, where they
    // keep their position.
    for (int i = 3; i < 8; ++i)
    {
        EXPECT_EQ(section->GetDrawbarTarget(i), nullptr);
        EXPECT_FALSE(Enabled(&section->GetDrawbar(i)));
        EXPECT_EQ(Get(&section->GetDrawbar(i)), 0);
    }
}

// Showing the lower manual only changes what the controls are bound to; the patch's own manual
// selection stays on upper, which is 1.
TEST_F(OrganSectionTest, ShowLowerKeepsTheUpperManualPlaying)
{
    Program* program = Play(WriteOrgan(OrganModelTW3));
    ASSERT_NE(program, nullptr);
    Object* manual = At(*program, "Manual|Manual Select");
    Set(&section->GetUpperLower(), OrganSection::UpperLowerShowLower);
    EXPECT_EQ(Get(manual), 1) << "the patch plays the upper manual";
    EXPECT_EQ(section->GetDrawbarTarget(0), At(*program, "Oscillator|Lower Drawbars|Drawbar Sets|#0|16'"));
    // The edit must land on the lower manual's switch and leave the upper one alone, as the
    // controls now stand for the lower manual.
    Set(&section->GetVibratoChorus(), 1);
    EXPECT_EQ(Get(At(*program, "Vibrato/Chorus|Lower On/Off")), 1);
    EXPECT_EQ(Get(At(*program, "Vibrato/Chorus|Upper On/Off")), 0);
    // A change of manual made in the patch must not pull the section out of showing the lower
    // manual.
    Set(manual, 0);
    EXPECT_EQ(Get(&section->GetUpperLower()), OrganSection::UpperLowerShowLower);
    // Choosing upper does write to the patch: the manual selection goes from the 0 set above back
    // to 1, and the drawbars return to the upper set.
    Set(&section->GetUpperLower(), OrganSection::UpperLowerUpper);
    EXPECT_EQ(Get(manual), 1);
    EXPECT_EQ(section->GetDrawbarTarget(0), At(*program, "Oscillator|Upper Drawbars|Drawbar Sets|#0|16'"));
}

// The section shows the split point as a played key, the patch stores it after transposition. Here
// the shift is 2 from the program, -1 from the patch and 12 from one octave on the track, 13 in
// all.
TEST_F(OrganSectionTest, SplitPointFollowsTranspositionAndDrawbarsAreNotRewritten)
{
    Program* program = Play(WriteOrgan(
        OrganModelTW3, false,
        [](Program& p)
        {
            p.GetTranspose().SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
            At(p, "Transpose")->SetValue(ParameterValue(-1), Object::ChangeTypeInternal, false);
            At(p, "Manual|Split Point")->SetValue(ParameterValue(70), Object::ChangeTypeInternal, false);
        }));
    ASSERT_NE(program, nullptr);
    Set(TrackOf(Held(), 0)->GetMutableChildObject("Octave Shift"), 1);
    Set(At(*program, "Manual|Split Point"), 70);
    // 74 differs from the 70 already stored, so this is a real change made after the octave shift,
    // and the section has to work out its value with the full shift.
    Set(At(*program, "Manual|Split Point"), 74);
    EXPECT_EQ(Get(&section->GetOrganSplitPoint()), 74 - 13);
    // The other direction adds the shift: 60 on the panel becomes 60 + 13 = 73 in the patch.
    Set(&section->GetOrganSplitPoint(), 60);
    EXPECT_EQ(Get(At(*program, "Manual|Split Point")), 73);

    // A drawbar position that already gives the patch's value stays.
    Object* drawbar = At(*program, "Oscillator|Upper Drawbars|Drawbar Sets|#0|16'");
    Set(&section->GetDrawbar(0), 40);
    // A patch drawbar is already full at 8, so many of the panel's 101 positions share one patch
    // value. Computing the position back from that value could move the drawbar away from 40.
    const int value = Get(drawbar);
    Set(drawbar, value);
    OnSubRate([&] { section->RecallDrawbarValue(0); });
    EXPECT_EQ(Get(&section->GetDrawbar(0)), 40);
    // The position 40 doesn't give 8, so this time the section must follow, and a full value shows
    // as 100.
    Set(drawbar, 8);
    EXPECT_EQ(Get(&section->GetDrawbar(0)), 100);
}

TEST_F(OrganSectionTest, BendLeverAndControllerSwitchTheRotary)
{
    Program* program = Play(WriteOrgan(OrganModelTW3));
    ASSERT_NE(program, nullptr);
    Object* speed = At(*program, "Rotary|Speed Switch");
    Performance* performance = Held();
    // Builds a pitch bend message on the first channel, the 14-bit value split into its low and
    // high seven bits: 8192, the centre, becomes 0x00 0x40. Each call opens its own transaction,
    // so a second switch could not hide in the undo step of the first.
    auto bend = [&](int value)
    {
        const uint8_t bytes[3] = {0xE0, static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7)};
        performance->GetPerformanceUndoManager().BeginNewTransaction("");
        OnSubRate([&] { section->HandlePitchWheelMessage(nullptr, MidiMessage(bytes, 3)); });
    };
    const int steps = UndoSteps(performance);
    bend(16383);
    EXPECT_EQ(Get(speed), 1);
    // Moving from the top back through 12000 to the centre must neither change the speed nor add
    // an undo step; the lever switches at its ends and doesn't have to be held.
    bend(12000);
    bend(8192);
    EXPECT_EQ(Get(speed), 1);
    EXPECT_EQ(UndoSteps(performance), steps + 1) << "one switch to fast";
    bend(0);
    EXPECT_EQ(Get(speed), 0);
    // 100 is still close to the bottom and the rotary is already slow, so the count stays at two
    // steps.
    bend(100);
    EXPECT_EQ(UndoSteps(performance), steps + 2) << "one switch to slow";

    // Controller 82 works as a switch with its threshold at 64. The pair starts from slow, so 64
    // must really turn it to fast and 63 back to slow.
    for (const auto& [value, expected] : std::vector<std::pair<int, int>>{{64, 1}, {63, 0}})
    {
        const uint8_t bytes[3] = {0xB0, 82, static_cast<uint8_t>(value)};
        OnSubRate([&] { section->HandleControllerMessage(nullptr, MidiMessage(bytes, 3)); });
        EXPECT_EQ(Get(speed), expected) << value;
    }
    EXPECT_EQ(section->GetPublishedRotarySpeed(), 0);
    Set(&TrackOf(performance, 0)->GetEnable(), 0);
    EXPECT_EQ(section->GetPublishedRotarySpeed(), OrganSection::kNoRotarySpeed) << "not active";
}

TEST_F(OrganSectionTest, MissingObjectsLeaveBindingsNull)
{
    // A tonewheel patch without drawbar sets, and a rotary insert deleted
    // while bound.
    Program* program = Play(WriteOrgan(OrganModelJexBelvontaine, true,
                                       [](Program& p)
                                       {
                                           Object* sets = At(p, "Drawbars|Upper|Drawbar Sets");
                                           sets->DeleteChildObjects(0, sets->GetNumChildObjects(),
                                                                    Object::ChangeTypeInternal);
                                       }));
    ASSERT_NE(program, nullptr);
    for (int i = 0; i < OrganSection::kNumDrawbars; ++i)
    {
        EXPECT_EQ(section->GetDrawbarTarget(i), nullptr);
        EXPECT_FALSE(Enabled(&section->GetDrawbar(i)));
    }
    // Without this the wait below would succeed at once even if the insert had never been bound.
    ASSERT_NE(section->GetRotarySpeedTarget(), nullptr);
    // A value other than 0, so that keeping it after the insert is gone can be told from a reset.
    Set(&section->GetRotarySpeed(), 1);
    // The old insert goes once the DSP has seen its slot off, a few ticks on.
    OnSubRate([&] { program->GetEffectRack().GetInsertEffects().GetChild(1)->SetType(0); });
    // The target is read in a sub-rate job at each poll, because the section clears it on that
    // thread some time after the slot's type was changed.
    EXPECT_TRUE(BankTest::WaitFor(
        [&]
        {
            Object* target = nullptr;
            OnSubRate([&] { target = section->GetRotarySpeedTarget(); });
            return target == nullptr;
        },
        20000));
    EXPECT_EQ(Get(&section->GetRotarySpeed()), 1) << "keeps its value until the next rebinding";
    Set(&section->GetRotarySpeed(), 0); // bound to nothing: no crash
}
TEST_F(OrganSectionTest, EveryProgramChangeReturnsTheVariationDisplayToPreset)
{
    EventHandlerBase mode{"Organ Test Mode"};
    auto* display = new LEDSet("Organ_Variation", 7);
    ASSERT_EQ(mode.AddLEDSet(7, display), display);
    display->AddState("Preset");
    display->AddState("Edit");
    PanelEventManager* manager = PanelEventManager::GetInstance();
    manager->ReplacePanelEventHandler(&mode);
    // The handler is a local of this test while the manager is a singleton. Declared after the
    // handler, this guard is destroyed before it and takes the pointer out of the manager, also
    // when an assertion returns early.
    struct ModeGone
    {
        PanelEventManager* manager;
        ~ModeGone() { manager->ReplacePanelEventHandler(nullptr); }
    } gone{manager};
    for (int model : {OrganModelTW3, OrganModelJexBelvontaine})
    {
        // Put to "Edit" before each program, so that "Preset" afterwards can only come from the
        // program change.
        OnSubRate([&] { display->SetCurrentState("Edit", false); });
        ASSERT_NE(Play(WriteOrgan(model)), nullptr);
        std::string state;
        OnSubRate([&] { state = display->GetCurrentStateName(); });
        EXPECT_EQ(state, "Preset") << model;
    }
}

// What the "Internal MIDI" group hears from the keyboard.
class RotorMidiCollector : public MidiInputDevice::Listener
{
  public:
    RotorMidiCollector() { Engine::GetInstance()->GetInternalMidi().AddListener(this); }
    ~RotorMidiCollector() override { Engine::GetInstance()->GetInternalMidi().RemoveListener(this); }
    // Other devices feed the same group, so only messages from the device named "Keyboard" are
    // kept. The bytes are copied because the message is only lent for the call.
    void HandleMidiMessage(MidiInputDevice* device, const MidiMessage& message) override
    {
        if (device == nullptr || device->GetName() != "Keyboard")
            return;
        std::lock_guard<std::mutex> lock(mutex);
        messages.emplace_back(message.GetRawData(), message.GetRawData() + message.GetRawDataSize());
    }
    // Hands over what has arrived and leaves the list empty, so each press is judged by its own
    // messages alone.
    std::vector<std::vector<uint8_t>> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(messages, {});
    }

    std::mutex mutex;
    std::vector<std::vector<uint8_t>> messages;
};

// The pedal itself holds no speed: the keyboard sends the opposite of what the section last
// published, so the same movement gives 127 the first time and 0 the second.
TEST_F(OrganSectionTest, TheRotorPedalTogglesWhatTheSectionPublished)
{
    ServerObject root{"M27350"};
    IntegerParameterDescriptor modes{"Rotor Test Panel Mode", 0, 22, false};
    IntParameter mode;
    root.RegisterParameter(mode, "Panel Mode", &modes, ParameterValue(0), Object::Enabled);
    Keyboard keyboard(&root);
    root.AddChildObject(&keyboard);
    RotorMidiCollector midi;
    // Hung here instead of by Play, so that the publisher is in place before the first program is
    // bound; Play then keeps this section.
    section = SectionTest::Hang<OrganSection>();
    section->SetRotarySpeedPublisher([&keyboard](int speed)
                                     { keyboard.PublishOrganRotarySpeedSwitch(speed); });
    // The section goes before the keyboard, also when an assertion ends the test.
    struct SectionGone
    {
        SectionTest::HungSection<OrganSection>& section;
        ServerObject& root;
        Keyboard& keyboard;
        // The section's publisher refers to the keyboard, so the section goes first. The keyboard
        // and the mode parameter are locals destroyed before the root, so they are taken out of it
        // here.
        ~SectionGone()
        {
            section.reset();
            root.RemoveChildObject(root.GetIndexOfChildObject(&keyboard), 1, false);
            root.RemoveChildObject("Panel Mode", false);
        }
    } gone{section, root, keyboard};
    Program* program = Play(WriteOrgan(OrganModelTW3));
    ASSERT_NE(program, nullptr);

    auto analog = [&](int value)
    { keyboard.HandlePanelEvent(Testing::AnalogPanelEvent(Keyboard::kRotorSpeedChannel, value)); };
    TavuProtocolMessage::PanelEvent jack;
    jack.mutable_audio_event()->set_type(TavuProtocolMessage::AudioEvent::TYPE_ROTARY_SPEED_PEDAL_DETECT);
    jack.mutable_audio_event()->set_value(1);
    keyboard.HandlePanelEvent(jack);
    // Each press goes to the section as the router will hand it on.
    auto press = [&]
    {
        // One press is a low reading followed by a high one. Handing the resulting message to the
        // section makes it switch the rotary and publish the new speed, which the next press
        // depends on.
        analog(16);
        analog(1000);
        std::vector<std::vector<uint8_t>> sent = midi.Take();
        for (const std::vector<uint8_t>& bytes : sent)
            OnSubRate([&] { section->HandleControllerMessage(nullptr, MidiMessage(bytes.data(), 3)); });
        return sent;
    };
    using Sent = std::vector<std::vector<uint8_t>>;
    EXPECT_EQ(press(), (Sent{{0xB0, 82, 127}}));
    EXPECT_EQ(Get(At(*program, "Rotary|Speed Switch")), 1);
    EXPECT_EQ(press(), (Sent{{0xB0, 82, 0}}));
    EXPECT_EQ(Get(At(*program, "Rotary|Speed Switch")), 0);

    // With its track off the section publishes that there is no rotary speed, which leaves the
    // keyboard nothing to toggle.
    Set(&TrackOf(Held(), 0)->GetEnable(), 0);
    EXPECT_TRUE(press().empty()) << "the organ track is off";
}
} // namespace
} // namespace Quorvane::M27350
