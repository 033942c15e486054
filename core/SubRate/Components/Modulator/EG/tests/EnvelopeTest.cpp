/*
 * Tests the envelopes by stepping them one processing step at a time and comparing output, stage
 * and segment state with exact figures. A fixture hangs the envelope under an owner with two fixed
 * modulation sources and keeps the running state in a record that note-on, step and release calls
 * share. Further tests check the curve table against its formula and the stored messages against
 * their schema. The tests that run Python or protoc have an empty body unless the build defines
 * the path of that tool.
 */
#include <gtest/gtest.h>

#include "SubRate/Components/Modulator/EG/EnvelopeModulators.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Quorvane
{
class VoiceModifiers;

namespace
{
using namespace ModulationTest;

// The fixture adds its two sources under these ids, and AddRoute names the same ids to connect a
// parameter to them.
constexpr ModulationSourceId kEnvelopeLevelSource = 275;
constexpr ModulationSourceId kEnvelopeTimeSource = 276;

// Takes the raw integer of the parameter, so a time is given in processing steps and a level in
// percent.
void SetEnvelopeValue(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Data whose voice modifiers the fake macro answers read.
struct MacroData : ChannelData
{
    VoiceModifiers* GetVoiceModifiers() const override
    {
        // VoiceModifiers is only declared here, so the pointer is this object in disguise; the
        // fake queries cast it back to read release. Null stands for data without macros, which is
        // the default.
        return withMacros ? reinterpret_cast<VoiceModifiers*>(const_cast<MacroData*>(this)) : nullptr;
    }
    bool withMacros = false;
    int32_t release = 0;
};

// Reports the macros as present for any modifiers and answers 0 for every macro except release.
const EGBase::MacroQueries kFakeMacros{
    [](const VoiceModifiers&) { return true; }, [](const VoiceModifiers& modifiers, EGBase::Macro macro)
    { return macro == EGBase::MacroRelease ? reinterpret_cast<const MacroData&>(modifiers).release : 0; }};

template <class Envelope> class EnvelopeFixture : public ::testing::Test
{
  protected:
    EnvelopeFixture()
        : owner("Owner", nullptr, "Modulation Source Performance", "Modulation Target Performance"),
          level(owner.AddSource(kEnvelopeLevelSource, "Level", 0)),
          time(owner.AddSource(kEnvelopeTimeSource, "Time", 0))
    {
        // The owner joins the tree before the envelope is created, so the envelope's parent is
        // already in place when its constructor runs.
        tree.root.AddChildObject(&owner);
        eg = std::make_unique<Envelope>(&owner, 1, true);
        owner.AddChildObject(eg.get());
    }
    ~EnvelopeFixture() override
    {
        // The fixture itself owns both the envelope and the owner, so each is taken out of its
        // parent before it is destroyed; the envelope goes first because its parent is the owner.
        owner.RemoveChildObject(owner.GetIndexOfChildObject(eg.get()), 1, false);
        eg.reset();
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
    }
    EGSubRateParams& State() { return EGBase::StateOf(record); }
    void NoteOn() { eg->ProcessNoteOn(&data, record); }
    void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            eg->ProcessSubRate(&data, record);
    }
    int Output() { return State().outputValue; }
    EGBase::EGStageParams& Group(EGBase::StageGroup g) { return eg->GetStage(g); }

    // Declaration order matters: level and time are references to sources that owner creates, so
    // owner has to be constructed before them.
    Tree tree;
    ContextOwner owner;
    FixedSource& level;
    FixedSource& time;
    std::unique_ptr<Envelope> eg;
    MacroData data;
    ModulatorBaseSubRateParams record{};
};

using AdsrTest = EnvelopeFixture<AdsrEG>;
using GeneralEGTest = EnvelopeFixture<GeneralEG>;

TEST(EGCurveTableTest, FiguresAndEnds)
{
    const auto& table = EGBase::CurveTable();
    // Spot values at a quarter, half and three quarters of a row. Row 0 at 512 is 65535 * (1 -
    // 1.5^-0.5) / (1 - 1/1.5), which is about 36078.
    const struct
    {
        int row;
        int at256, at512, at768;
    } figures[] = {{0, 18952, 36078, 51552},
                   {1, 20853, 38389, 53135},
                   {3, 30363, 48417, 59152},
                   {6, 43037, 58253, 63633},
                   {10, 54003, 63549, 65237}};
    for (const auto& f : figures)
    {
        EXPECT_EQ(table[f.row][256], f.at256) << f.row;
        EXPECT_EQ(table[f.row][512], f.at512) << f.row;
        EXPECT_EQ(table[f.row][768], f.at768) << f.row;
    }
    for (const auto& row : table)
    {
        // Every curve starts at 0 and ends at full scale, so a segment can meet its start and
        // target whatever its curve.
        EXPECT_EQ(row[0], 0);
        EXPECT_EQ(row[1024], 65535);
    }
}

TEST(EGCurveTableTest, EveryEntryWithinOneUnitOfThePythonFormula)
{
#ifdef QUORVANE_PYTHON
    // The process id keeps test processes that run side by side from overwriting each other's
    // files.
    const std::string base = ::testing::TempDir() + "/curves_" + std::to_string(::getpid());
    {
        std::ofstream out(base + ".txt");
        for (const auto& row : EGBase::CurveTable())
        {
            for (uint16_t v : row)
                out << v << ' ';
            out << '\n';
        }
    }
    // Row c uses base 2^c, but row 0 takes 1.5, since a base of 1 would make the divisor 1 - 1/b
    // zero. For row 1 at entry 512 the formula gives about 38389.5 against 38389 in the table,
    // inside the tolerance of 1. The script also fails unless there are 11 rows of 1025 entries.
    const std::string script =
        "import sys\n"
        "rows=[list(map(int,l.split())) for l in open(sys.argv[1])]\n"
        "bad=0\n"
        "for c,row in enumerate(rows):\n"
        "  b=1.5 if c==0 else 2.0**c\n"
        "  for i,v in enumerate(row):\n"
        "    e=65535*(1-b**(-i/1024))/(1-1/b)\n"
        "    bad+=abs(v-e)>1.0\n"
        "sys.exit(1 if bad or len(rows)!=11 or any(len(r)!=1025 for r in rows) else 0)\n";
    {
        std::ofstream out(base + ".py");
        out << script;
    }
    const std::string command = std::string(QUORVANE_PYTHON) + " '" + base + ".py' '" + base + ".txt'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::remove((base + ".txt").c_str());
    std::remove((base + ".py").c_str());
#endif
}

TEST_F(AdsrTest, ANewAdsrRisesDecaysSustainsAndReleases)
{
    // The trigger comes first, then the four parameters in the order in which the constructor
    // registers them.
    ASSERT_EQ(eg->GetNumChildObjects(), 5);
    const char* names[] = {"Trigger", "Attack Time", "Decay Time", "Sustain Level", "Release Time"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(eg->GetMutableChildObject(i)->GetName(), names[i]);
    EXPECT_TRUE(eg->GetTrigger().HasNoteOnSwitch());
    NoteOn();
    EXPECT_EQ(State().stage, EGSubRateParams::Attack);
    // The default attack takes 20 steps. Step 19 is still below the peak, and step 20 both reaches
    // 16384 and switches to the decay.
    Step(19);
    EXPECT_LT(Output(), 16384);
    Step();
    EXPECT_EQ(Output(), 16384);
    EXPECT_EQ(State().stage, EGSubRateParams::Decay);
    Step(19);
    EXPECT_GT(Output(), 8192);
    // The decay also takes 20 steps and goes straight to sustain at 50 percent, 8192, without
    // passing through a slope stage.
    Step();
    EXPECT_EQ(Output(), 8192);
    EXPECT_EQ(State().stage, EGSubRateParams::Sustain);
    Step(10);
    EXPECT_EQ(Output(), 8192);
    eg->Release(&data, record);
    EXPECT_EQ(State().stage, EGSubRateParams::Release);
    // The release of 40 steps falls from 8192 and reaches 0 only on its last step, which also ends
    // the stage.
    Step(39);
    EXPECT_GT(Output(), 0);
    Step();
    EXPECT_EQ(Output(), 0);
    EXPECT_EQ(State().stage, EGSubRateParams::PostRelease);
}

TEST_F(GeneralEGTest, ALongAttackFollowsCurveZero)
{
    // Trigger, start level and four groups of three parameters: 1 + 1 + 12 = 14.
    ASSERT_EQ(eg->GetNumChildObjects(), 14);
    SetEnvelopeValue(Group(EGBase::AttackGroup).time, 1024);
    NoteOn();
    Step(512);
    // Halfway through 1024 steps the curve stands at entry 512 of row 0: 36078 / 65535 * 16384 is
    // about 9019.6, cut to 9019.
    EXPECT_EQ(Output(), 9019);
    Step(511);
    EXPECT_LT(Output(), 16384);
    Step();
    EXPECT_EQ(Output(), 16384);
    EXPECT_EQ(State().stage, EGSubRateParams::Decay);
}

TEST_F(GeneralEGTest, ZeroTimeStages)
{
    // Attack, decay and slope all 0: straight to the sustain level.
    SetEnvelopeValue(Group(EGBase::DecayGroup).time, 0);
    SetEnvelopeValue(Group(EGBase::SlopeGroup).time, 0);
    SetEnvelopeValue(Group(EGBase::SlopeGroup).level, 40);
    SetEnvelopeValue(eg->GetStartLevel(), -100);
    NoteOn();
    // Note-on alone passes through all the zero-time stages without a single step. The start level
    // of -100 never shows, and 40 percent of 16384 is 6553.6, rounded to 6554.
    EXPECT_EQ(State().stage, EGSubRateParams::Sustain);
    EXPECT_EQ(Output(), 6554);

    // A zero-time stage entered later: one step, its jump the discontinuity.
    SetEnvelopeValue(eg->GetStartLevel(), 0);
    SetEnvelopeValue(Group(EGBase::AttackGroup).time, 10);
    SetEnvelopeValue(Group(EGBase::DecayGroup).level, 25);
    SetEnvelopeValue(Group(EGBase::SlopeGroup).time, 10);
    // A second note-on restarts the same record from the new start level, although it was still in
    // sustain.
    NoteOn();
    Step(10);
    EXPECT_EQ(Output(), 16384);
    EXPECT_EQ(State().stage, EGSubRateParams::Decay);
    Step();
    EXPECT_EQ(Output(), 4096);
    // The decay takes one step from the peak to 25 percent: 4096 - 16384 = -12288. The next step
    // moves smoothly again and clears the figure.
    EXPECT_EQ(State().outputDiscontinuity, 4096 - 16384);
    EXPECT_EQ(State().stage, EGSubRateParams::Slope);
    Step();
    EXPECT_EQ(State().outputDiscontinuity, 0);
}

TEST_F(AdsrTest, ADecayOfZeroJumpsToTheSustainLevel)
{
    SetEnvelopeValue(Group(EGBase::DecayGroup).time, 0);
    NoteOn();
    // The attack uses up its 20 steps first, so the jump to sustain falls in step 21 and is
    // reported as 8192 - 16384 = -8192.
    Step(20);
    EXPECT_EQ(Output(), 16384);
    Step();
    EXPECT_EQ(Output(), 8192);
    EXPECT_EQ(State().outputDiscontinuity, -8192);
    EXPECT_EQ(State().stage, EGSubRateParams::Sustain);
    Step();
    EXPECT_EQ(State().outputDiscontinuity, 0);
}

TEST_F(GeneralEGTest, ModulatedLevelsAndTimesTakeEffectInTheRunningSegment)
{
    // Sustain follows its modulation at once.
    SetEnvelopeValue(Group(EGBase::AttackGroup).time, 0);
    SetEnvelopeValue(Group(EGBase::DecayGroup).time, 0);
    SetEnvelopeValue(Group(EGBase::SlopeGroup).time, 0);
    SetEnvelopeValue(Group(EGBase::SlopeGroup).level, 50);
    // The source still gives 0, so the route changes nothing at note-on and sustain begins at 50
    // percent, 8192.
    AddRoute(Group(EGBase::SlopeGroup).level, kEnvelopeLevelSource, 50);
    NoteOn();
    EXPECT_EQ(Output(), 8192);
    level.value = 16384;
    Step();
    EXPECT_GT(Output(), 8192);
    // A modulated sustain level moves the output without reporting a discontinuity.
    EXPECT_EQ(State().outputDiscontinuity, 0);
    const int raised = Output();
    Step();
    // A steady source leaves the output where it is, so the modulation is applied to the set level
    // afresh and does not add up from step to step.
    EXPECT_EQ(Output(), raised);
}

TEST_F(GeneralEGTest, ABreakLevelMoveRestartsTheDecayOverTheRemainingSteps)
{
    SetEnvelopeValue(Group(EGBase::DecayGroup).time, 100);
    SetEnvelopeValue(Group(EGBase::DecayGroup).curve, 0);
    SetEnvelopeValue(Group(EGBase::DecayGroup).level, 0);
    AddRoute(Group(EGBase::DecayGroup).level, kEnvelopeLevelSource, 50);
    // The attack time is 0, so note-on already leaves the envelope at the start of the decay.
    NoteOn();
    ASSERT_EQ(State().stage, EGSubRateParams::Decay);
    Step(50);
    const int halfway = Output();
    level.value = 16384;
    Step();
    // A full source through a route of 50 lifts the target from 0 to 50 percent, 8192. The segment
    // restarts from the current output over the 50 steps that remain, and the step that notices
    // the change counts as the first, so 49 more finish it.
    EXPECT_EQ(State().segmentSteps, 50);
    EXPECT_EQ(State().startValue, halfway);
    EXPECT_EQ(State().targetLevel, 8192);
    Step(49);
    EXPECT_EQ(Output(), 8192);
    EXPECT_EQ(State().stage, EGSubRateParams::Slope);
}

TEST_F(GeneralEGTest, DoublingTheDecayTimeHalfwayKeepsThePhase)
{
    SetEnvelopeValue(Group(EGBase::DecayGroup).time, 100);
    NoteOn();
    Step(50);
    const uint32_t phase = State().phase;
    SetEnvelopeValue(Group(EGBase::DecayGroup).time, 200);
    Step();
    EXPECT_EQ(State().segmentSteps, 200);
    // Half of 100 steps becomes half of 200, so the elapsed count goes from 50 to 100, and this
    // step makes it 101. The phase only gains one step of the new length, 2^31 / 200 = 10737418,
    // so the output does not jump.
    EXPECT_EQ(State().elapsedSteps, 101);
    EXPECT_EQ(State().phase, phase + (1u << 31) / 200);
}

TEST_F(AdsrTest, MacroReleaseStretchesToElevenSecondsOrToNothing)
{
    // The queries are installed through a static call and outlive this fixture, so they are taken
    // out again at the end of the test.
    EGBase::InstallMacroQueries(&kFakeMacros);
    data.withMacros = true;
    eg->IncrementUsedAsBuiltInModulation();
    const struct
    {
        int32_t macro;
        // Full macro gives 11 seconds at 750 steps each, 8250; full negative gives 0; a centred
        // macro keeps the default release of 40.
        int steps;
    } cases[] = {{16384, 8250}, {-16384, 0}, {0, 40}};
    for (const auto& c : cases)
    {
        data.release = c.macro;
        NoteOn();
        eg->Release(&data, record);
        EXPECT_EQ(State().stageTime, c.steps) << c.macro;
    }
    // Without built-in use the macros do not act.
    eg->DecrementUsedAsBuiltInModulation();
    eg->DecrementUsedAsBuiltInModulation();
    data.release = 16384;
    NoteOn();
    eg->Release(&data, record);
    EXPECT_EQ(State().stageTime, 40);
    EGBase::InstallMacroQueries(nullptr);
}

TEST_F(AdsrTest, ReleaseOnAnIdleEnvelope)
{
    // With its note-on trigger off, the envelope stays idle through the note.
    eg->GetTrigger().GetTriggerAtNoteOn().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    NoteOn();
    EXPECT_EQ(State().stage, EGSubRateParams::Idle);
    eg->Release(&data, record);
    EXPECT_EQ(State().stage, EGSubRateParams::Release);
    // More than twice the default release of 40 steps passes, yet an envelope that never started
    // stays in the release stage at 0 and does not go on to PostRelease.
    Step(100);
    EXPECT_EQ(Output(), 0);
    EXPECT_EQ(State().stage, EGSubRateParams::Release);
}

TEST_F(AdsrTest, StoredForm)
{
    // An empty message recalls as zeros, not as the defaults of 20, 20, 50 and 40, so note-on goes
    // directly to a sustain of 0.
    eg->Recall(TavuProtocolMessage::ADSR());
    for (auto group : {EGBase::AttackGroup, EGBase::DecayGroup, EGBase::ReleaseGroup})
        EXPECT_EQ(Group(group).time.GetInt(), 0);
    EXPECT_EQ(Group(EGBase::SlopeGroup).level.GetInt(), 0);
    NoteOn();
    EXPECT_EQ(Output(), 0);
    EXPECT_EQ(State().stage, EGSubRateParams::Sustain);

    SetEnvelopeValue(Group(EGBase::AttackGroup).time, 75);
    TavuProtocolMessage::ADSR message;
    eg->Store(message);
    // Times are stored in seconds: 75 steps at 750 a second are 0.1.
    EXPECT_FLOAT_EQ(message.attack_time_secs().value(), 0.1f);
}

TEST_F(GeneralEGTest, StoredForm)
{
    AddRoute(Group(EGBase::SlopeGroup).level, kEnvelopeLevelSource, 20);
    AddRoute(Group(EGBase::ReleaseGroup).time, kEnvelopeTimeSource, 20);
    TavuProtocolMessage::EG message;
    eg->Store(message);
    ASSERT_EQ(message.stage_size(), 4);
    EXPECT_FLOAT_EQ(message.stage(0).level_signed_percent().value(), 100.0f);
    // The default decay of 750 steps is stored as one second, and it is recalled as 750 further
    // down.
    EXPECT_FLOAT_EQ(message.stage(1).time_seconds().value(), 1.0f);
    EXPECT_FLOAT_EQ(message.stage(3).curve().value(), 6.0f);

    // Two stages: slope and release become 0 and lose their routes; six:
    // the surplus is ignored.
    TavuProtocolMessage::EG two;
    *two.add_stage() = message.stage(0);
    *two.add_stage() = message.stage(1);
    eg->Recall(two);
    for (auto group : {EGBase::SlopeGroup, EGBase::ReleaseGroup})
    {
        EXPECT_EQ(Group(group).time.GetInt(), 0);
        EXPECT_EQ(Group(group).curve.GetInt(), 0);
        EXPECT_EQ(Group(group).level.GetInt(), 0);
        // The children of a parameter are its routes, so a count of 0 shows that the two routes
        // added above are gone.
        EXPECT_EQ(Group(group).level.GetNumChildObjects() + Group(group).time.GetNumChildObjects(), 0);
    }
    EXPECT_EQ(Group(EGBase::DecayGroup).time.GetInt(), 750);

    TavuProtocolMessage::EG six = message;
    for (int i = 0; i < 2; ++i)
        six.add_stage()->mutable_curve()->set_value(11.0f);
    // Stored values outside a parameter's range are limited on recall: a curve of 11 becomes 10
    // and -1 becomes 0, a time of -5 becomes 0 and 1e30 becomes the longest time, 90 seconds or
    // 67500 steps. For a time that is not a number, only a result of at least 0 is required.
    six.mutable_stage(0)->mutable_curve()->set_value(11.0f);
    six.mutable_stage(1)->mutable_curve()->set_value(-1.0f);
    six.mutable_stage(2)->mutable_time_seconds()->set_value(std::nanf(""));
    six.mutable_stage(3)->mutable_time_seconds()->set_value(-5.0f);
    six.mutable_stage(1)->mutable_time_seconds()->set_value(1e30f);
    eg->Recall(six);
    EXPECT_EQ(Group(EGBase::AttackGroup).curve.GetInt(), 10);
    EXPECT_EQ(Group(EGBase::DecayGroup).curve.GetInt(), 0);
    EXPECT_GE(Group(EGBase::SlopeGroup).time.GetInt(), 0);
    EXPECT_EQ(Group(EGBase::ReleaseGroup).time.GetInt(), 0);
    EXPECT_EQ(Group(EGBase::DecayGroup).time.GetInt(), 90 * 750);
}

TEST_F(GeneralEGTest, DecodedWithProtoc)
{
#ifdef QUORVANE_PROTOC
    const std::string base = ::testing::TempDir() + "/eg_" + std::to_string(::getpid());
    const struct
    {
        std::string bytes;
        const char* message;
        const char* file;
        std::vector<const char*> texts;
    } cases[] = {
        {[&]
         {
             TavuProtocolMessage::EG m;
             eg->Store(m);
             return m.SerializeAsString();
         }(),
         "EG",
         "SubRate/Components/Modulator/EG/EG.proto",
         {"stage {", "time_seconds {", "trigger {"}},
        {[]
         {
             // A new envelope without a parent is enough here, as its constructor sets all the
             // values to be stored.
             AdsrEG adsr(nullptr, 1, false);
             TavuProtocolMessage::ADSR m;
             adsr.Store(m);
             return m.SerializeAsString();
         }(),
         "ADSR",
         "SubRate/Components/Modulator/EG/ADSR.proto",
         {"attack_time_secs {", "sustain_level_percent {"}},
    };
    for (const auto& c : cases)
    {
        {
            std::ofstream out(base + ".bin", std::ios::binary);
            out << c.bytes;
        }
        // Decoding with the schema prints field names only where the field numbers in the bytes
        // match it, so finding the names proves the stored layout.
        const std::string command = std::string("'") + QUORVANE_PROTOC +
                                    "' -I '" QUORVANE_SCHEMA_ROOT "' --decode=TavuProtocolMessage." +
                                    c.message + " " + c.file + " < '" + base + ".bin' > '" + base + ".txt'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(base + ".txt");
        std::stringstream text;
        text << in.rdbuf();
        for (const char* t : c.texts)
            EXPECT_NE(text.str().find(t), std::string::npos) << t << "\n" << text.str();
        if (std::string(c.message) == "EG")
        {
            std::size_t count = 0;
            // All four stages have to appear in the output, so their messages are counted and not
            // just searched for.
            for (std::size_t at = text.str().find("stage {"); at != std::string::npos;
                 at = text.str().find("stage {", at + 1))
                ++count;
            EXPECT_EQ(count, 4u);
        }
    }
    std::remove((base + ".bin").c_str());
    std::remove((base + ".txt").c_str());
#endif
}
} // namespace
} // namespace Quorvane
