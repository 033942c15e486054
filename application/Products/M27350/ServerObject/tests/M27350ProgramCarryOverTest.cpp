/*
 * Tests that edits made to a playing program survive when its track reloads a program from the
 * database. A test stores programs, loads one into a track, edits objects by path, then reloads;
 * during Reload the product saves values from the old program into its record and writes them into
 * the new one. What is carried depends on the track index: organ registrations on 0, the piano
 * vibrato on 1, nothing on 2 and macros on 3. The organ tests also switch models between save and
 * restore, so the record's slots must mean something to each model.
 */
#include "application/Products/M27350/ServerObject/M27350ProgramCarryOver.h"

#include "Bank/DynamicTrack.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/Performance.h"
#include "Bank/TrackEffectRack.h"
#include "Bank/tests/SoundLibraryFixture.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "SubRate/Fx/DynamicInsertEffect.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"
#include "SubRate/VoiceModels/ComboCompact/VoiceModelComboCompact.h"
#include "SubRate/VoiceModels/DynamicProgramPatch.h"
#include "SubRate/VoiceModels/JexBelvontaine/VoiceModelJexBelvontaine.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"
#include "application/Products/M27350/ServerObject/M27350Product.h"
#include "application/Products/M27350/ServerObject/M27350Registrations.h"
#include "application/Products/M27350/ServerObject/Sections/M27350OrganObjects.h"
#include "core/Engine/tests/TempPlatformRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Quorvane::M27350
{
namespace
{
// The index is the drawbar's slot in the registration, and the strings are the last element of an
// object path, so both order and spelling matter.
constexpr const char* kTW3Feet[9] = {"16'", "5 1/3'", "8'", "4'", "2 2/3'", "2'", "1 3/5'", "1 1/3'", "1'"};
// Stop n pairs with drawbar n of the table above when a registration passes between the two
// models: "Flute 8" at 2 goes with the 8' drawbar.
constexpr const char* kZR1Stops[9] = {"Bass 16",   "Strings 16", "Flute 8",   "Oboe 8",   "Trumpet 8",
                                      "Strings 8", "Flute 4",    "Piccolo 4", "Strings 4"};
// Store takes a model type and looks up its index itself. Patches of this type have a Preamp with
// a vibrato switch, and they also serve as a first patch that is no organ.
constexpr int kRQ1Type = 4;

// The manual is a full object name such as "Upper Drawbars", and n runs from 0 to 8 unchecked.
// With n = 2 the path ends in "Upper Drawbars|Drawbar Sets|#0|8'".
std::string TW3Drawbar(const char* manual, int n)
{
    return std::string("Patches|#0|Object|Oscillator|") + manual + "|Drawbar Sets|#0|" + kTW3Feet[n];
}
std::string ZR1Stop(int n)
{
    return std::string("Patches|#0|Object|Tone Mixer|Tone Stop Sets|#0|Tone Stops|") + kZR1Stops[n];
}
// A prefix that ends in a separator: tests append the last name, such as "16" or "Enable".
constexpr const char* kZR1Booster = "Patches|#0|Object|Tone Mixer|Tone Stop Sets|#0|Multi-tone-Booster|";
constexpr const char* kJexLower = "Patches|#0|Object|Drawbars|Lower|Drawbar Sets|#0|";

// Programs of the product's models, stored in a real sound database and
// reloaded into a performance's tracks the way the performance reloads them:
// the product saves from the old program, the track loads the record and the
// product restores into the program that arrives.
class ProgramCarryOverTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        host = std::make_unique<DspSharedMemHostInterface>();
        ASSERT_TRUE(host->IsMapped());
        RegisterVoiceModelsAndEffects();
        // The combo organs' cards are no test data; their patches need none.
        VoiceModelManager* models = VoiceModelManager::GetInstance();
        // The manager is a singleton that outlives a test, so a model may already be registered by
        // an earlier SetUp. An index of 0 or less counts as not registered, and only then is it
        // added.
        for (VoiceModelBase* model : {static_cast<VoiceModelBase*>(VoiceModelJexBelvontaine::GetInstance()),
                                      static_cast<VoiceModelBase*>(VoiceModelComboCompact::GetInstance())})
            if (models->GetVoiceModelIndex(model->GetVoiceModelType()) <= 0)
                models->RegisterNewVoiceModel(model);
        engine = Engine::GetInstance();
        performance = std::make_unique<Performance>();
        TrackList& tracks = performance->GetTracks();
        // Five slots, with instruments at 0 to 3 and an auxiliary at 4. The index matters because
        // the product decides by it what to carry over.
        ASSERT_EQ(tracks.CreateChildObjectsAt(-1, 5, Object::ChangeTypeInternal), 5);
        for (int i = 0; i < 5; ++i)
            tracks.GetChild(i)->SetType(i < 4 ? TrackTypeInstrument : TrackTypeAux);
    }
    void TearDown() override
    {
        // The queues are drained while the performance still exists and again after it is
        // destroyed, so that work queued before or during its destruction is not left for the next
        // test.
        Drain();
        performance.reset();
        Drain();
    }
    void Drain() { Testing::DrainEngineQueues(*engine); }
    InstrumentTrack* Track(int i)
    {
        // Gives null for slot 4, which holds an auxiliary track, so the helpers below work only
        // with tracks 0 to 3.
        return dynamic_cast<InstrumentTrack*>(performance->GetTracks().GetChild(i)->GetTrack());
    }
    // A stored program whose first patch is of the model type (-1: none).
    std::int64_t Store(int modelType, bool rotaryEffect = false,
                       const std::vector<std::pair<std::string, int>>& values = {})
    {
        Program program("Stored");
        if (modelType >= 0)
        {
            program.GetPatches().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
            // SetType expects the model's index in the manager, not its type number, so the type
            // is looked up first.
            const int index =
                VoiceModelManager::GetInstance()->GetVoiceModelIndex(static_cast<VoiceModelType>(modelType));
            EXPECT_GT(index, 0) << modelType;
            program.GetPatches().GetPatch(0)->SetType(index);
            // Paths to tone stops go through "#0", which needs at least one set to exist. Models
            // without this object return null here and are left alone.
            if (Object* sets = FindChildByPath(&program, "Patches|#0|Object|Tone Mixer|Tone Stop Sets"))
                sets->CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
        }
        if (rotaryEffect)
        {
            InsertEffectGroup& inserts = program.GetEffectRack().GetInsertEffects();
            inserts.CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
            EffectAlgorithmManager& effects = EffectAlgorithmManager::GetInstance();
            // The effect's position in the manager is what SetType takes, so the list is searched
            // for the rotary speaker type. Only the first of the two inserts gets it.
            for (int i = 0; i < effects.GetNumEffectAlgorithms(); ++i)
                if (static_cast<int>(effects.GetEffectAlgorithmType(i)) == kRotarySpeakerEffectType)
                    inserts.GetChild(0)->SetType(i);
        }
        // Comes last, because the paths can point into the patch and the effect created above.
        for (const auto& [path, value] : values)
            Set(program, path, value);
        return program.WriteToDatabase(0, nullptr);
    }
    // The track plays the stored program.
    Program& Load(int track, std::int64_t row)
    {
        // The change is requested first and the new program is there only after Drain. The
        // returned reference belongs to the track and should not be used once that track loads
        // another program.
        Track(track)->DoSstProgramChange(row);
        Drain();
        return *Track(track)->GetProgram();
    }
    // The track reloads `row` with the product's carry-over around it.
    Program& Reload(int track, std::int64_t row)
    {
        // Holding the old program keeps it alive through the reload, so its address cannot be
        // reused and the check for a new program stays meaningful.
        const std::shared_ptr<Program> old = Track(track)->GetProgram();
        product.OriginalProgramAboutToLoad(performance.get(), track, old.get());
        Track(track)->DoSstProgramChange(
            row, [this, track](Program* reloaded)
            { product.OriginalProgramLoaded(performance.get(), track, reloaded); });
        Drain();
        EXPECT_NE(Track(track)->GetProgram(), old) << "a new program arrived";
        return *Track(track)->GetProgram();
    }
    static void Set(Program& program, const std::string& path, int value)
    {
        Object* object = FindChildByPath(&program, path.c_str());
        // A failure here leaves only Set, not the calling test.
        ASSERT_NE(object, nullptr) << path;
        object->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
    static int Get(Program& program, const std::string& path)
    {
        Object* object = FindChildByPath(&program, path.c_str());
        // An EXPECT, because an ASSERT is not allowed in a function that returns a value.
        EXPECT_NE(object, nullptr) << path;
        return IntegerValueOrZero(object);
    }

    // Members are destroyed in reverse order: the performance goes before the product, library and
    // host it may use, and the temporary root goes last.
    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    BankTest::TemporarySoundLibrary library;
    Engine* engine = nullptr;
    Product product;
    std::unique_ptr<Performance> performance;
};

TEST_F(ProgramCarryOverTest, ATonewheelRegistrationSurvivesItsReloadExactly)
{
    const std::int64_t row = Store(OrganModelTW3);
    Program& live = Load(0, row);
    std::vector<std::pair<std::string, int>> registration;
    for (int n = 0; n < 9; ++n)
    {
        // The lower drawbars get 0 to 8 and the upper ones 8 to 0, so a swap of manuals or slots
        // shows up everywhere except at slot 4, where both hold 4.
        registration.emplace_back(TW3Drawbar("Lower Drawbars", n), n % 9);
        registration.emplace_back(TW3Drawbar("Upper Drawbars", n), 8 - n);
    }
    for (const auto& [path, value] :
         std::vector<std::pair<std::string, int>>{{"Patches|#0|Object|Manual|Manual Select", 0},
                                                  {"Patches|#0|Object|Manual|Split On/Off", 1},
                                                  {"Patches|#0|Object|Manual|Split Point", 47},
                                                  {"Patches|#0|Object|Percussion|On/Off", 1},
                                                  {"Patches|#0|Object|Vibrato/Chorus|Upper On/Off", 1},
                                                  {"Patches|#0|Object|Vibrato/Chorus|Lower On/Off", 1},
                                                  {"Patches|#0|Object|Rotary|On/Off", 0},
                                                  {"Patches|#0|Object|Rotary|Speed Switch", 1}})
        registration.emplace_back(path, value);
    // All values are set before any is read back, so a setting that disturbed another one would be
    // noticed before the reload.
    for (const auto& [path, value] : registration)
        Set(live, path, value);
    for (const auto& [path, value] : registration)
        ASSERT_EQ(Get(live, path), value) << path << ": the test edits something";

    // Reloads the very row that was loaded, which holds none of the edits. Whatever matches
    // afterwards must have come through the record.
    Program& reloaded = Reload(0, row);
    for (const auto& [path, value] : registration)
        EXPECT_EQ(Get(reloaded, path), value) << path;
}

TEST_F(ProgramCarryOverTest, AComboRegistrationBecomesTonewheelDrawbars)
{
    Program& combo = Load(0, Store(OrganModelComboCompact));
    const int stops[9] = {1, 0, 1, 1, 0, 0, 1, 0, 1};
    for (int n = 0; n < 9; ++n)
        Set(combo, ZR1Stop(n), stops[n]);
    Set(combo, std::string(kZR1Booster) + "16", 1);
    Set(combo, std::string(kZR1Booster) + "8", 0);
    Set(combo, std::string(kZR1Booster) + "4", 1);
    Set(combo, std::string(kZR1Booster) + "Enable", 1);
    Set(combo, "Patches|#0|Object|Tone Mixer|Multi-tone-Booster Amount", 5);

    // These stored values are chosen to differ from the expected ones: manual select 1 must become
    // 0, split on must become off, split point 40 must become 60, and upper drawbar 4 must drop
    // from 6 to 0. A value that was never written would therefore show.
    const std::int64_t tw3 = Store(OrganModelTW3, false,
                                   {{"Patches|#0|Object|Manual|Manual Select", 1},
                                    {"Patches|#0|Object|Manual|Split On/Off", 1},
                                    {"Patches|#0|Object|Manual|Split Point", 40},
                                    {TW3Drawbar("Upper Drawbars", 4), 6}});
    Program& organ = Reload(0, tw3);
    // A stop is a switch and a drawbar has steps, so on becomes the full 8 and off becomes 0: the
    // stops 1, 0, 1, 1 give 8, 0, 8, 8.
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ(Get(organ, TW3Drawbar("Lower Drawbars", n)), stops[n] == 1 ? 8 : 0) << n;
    // The booster's 16, 8 and 4 switches land in upper slots 0, 1 and 2, again as 8 or 0. The
    // amount in slot 8 is copied as it is, without this scaling.
    EXPECT_EQ(Get(organ, TW3Drawbar("Upper Drawbars", 0)), 8);
    EXPECT_EQ(Get(organ, TW3Drawbar("Upper Drawbars", 1)), 0);
    EXPECT_EQ(Get(organ, TW3Drawbar("Upper Drawbars", 2)), 8);
    EXPECT_EQ(Get(organ, TW3Drawbar("Upper Drawbars", 4)), 0) << "the combo's unused slots carry 0";
    EXPECT_EQ(Get(organ, TW3Drawbar("Upper Drawbars", 8)), 5) << "the booster amount";
    EXPECT_EQ(Get(organ, "Patches|#0|Object|Manual|Manual Select"), 0);
    EXPECT_EQ(Get(organ, "Patches|#0|Object|Manual|Split On/Off"), 0);
    EXPECT_EQ(Get(organ, "Patches|#0|Object|Manual|Split Point"), 60);
    EXPECT_EQ(Get(organ, "Patches|#0|Object|Percussion|On/Off"), 1) << "the booster's switch";

    // And back: the tone stops read the drawbars as on or off.
    Set(organ, TW3Drawbar("Lower Drawbars", 1), 3);
    // The lower drawbars now stand at 8, 3, 8, 8, 0, 0, 8, 0, 8. Any value above 0 turns its stop
    // on, so stop 1 comes back on although it was off in the first registration.
    Program& again = Reload(0, Store(OrganModelComboCompact));
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ(Get(again, ZR1Stop(n)), n == 1 || stops[n] == 1 ? 1 : 0) << n;
    // The booster's 8 was off before, went into upper slot 1 as 0 and returns as off; Enable makes
    // the same round trip through the percussion switch.
    EXPECT_EQ(Get(again, std::string(kZR1Booster) + "8"), 0);
    EXPECT_EQ(Get(again, std::string(kZR1Booster) + "Enable"), 1);
}

TEST_F(ProgramCarryOverTest, AJexReloadReadsItsOwnSlotsAndTheRotaryEffect)
{
    // Slots 3, 4 and 8 of a tonewheel registration are not the Jex's.
    Program& tw3 = Load(0, Store(OrganModelTW3));
    // Each drawbar holds its own slot number, so the value found later tells which slot it was
    // read from.
    for (int n = 0; n < 9; ++n)
        Set(tw3, TW3Drawbar("Lower Drawbars", n), n);
    // Upper and lower vibrato are set differently, so the single Jex switch shows which of the two
    // it follows.
    Set(tw3, "Patches|#0|Object|Vibrato/Chorus|Upper On/Off", 1);
    Set(tw3, "Patches|#0|Object|Vibrato/Chorus|Lower On/Off", 0);
    Program& jex = Reload(0, Store(OrganModelJexBelvontaine));
    const char* const lower[6] = {"16'", "8'", "4'", "IV", "Flute", "Reed"};
    // The slots expected for the six lower drawbars, which are also their expected values: "IV"
    // must read 5, not 3.
    const int slots[6] = {0, 1, 2, 5, 6, 7};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(Get(jex, std::string(kJexLower) + lower[n]), slots[n]) << lower[n];
    EXPECT_EQ(Get(jex, "Patches|#0|Object|Vibrato|On/Off"), 1) << "from the upper vibrato";

    // A program without the rotary speaker saves it stopped and off; the
    // reloaded one with it takes that.
    const std::int64_t withRotary = Store(OrganModelJexBelvontaine, true,
                                          {{"Effect Rack|Insert Effects|#0|Object|Enable", 1},
                                           {"Effect Rack|Insert Effects|#0|Object|Rotary|Speed Switch", 1}});
    // The stored program has both switches at 1, so finding 0 afterwards proves that the restore
    // overwrote them.
    Program& rotary = Reload(0, withRotary);
    // Looks at the record itself, which separates what was saved from what the restore then did
    // with it.
    EXPECT_EQ(product.GetProgramCarryOver().GetRecord().organ[24], 0);
    EXPECT_EQ(Get(rotary, "Effect Rack|Insert Effects|#0|Object|Enable"), 0);
    EXPECT_EQ(Get(rotary, "Effect Rack|Insert Effects|#0|Object|Rotary|Speed Switch"), 0);
    // With it, the switches carry; a piano first patch still has them.
    Set(rotary, "Effect Rack|Insert Effects|#0|Object|Enable", 1);
    Set(rotary, "Effect Rack|Insert Effects|#0|Object|Rotary|Speed Switch", 1);
    // The effect sits in the program's effect rack and not in a patch, so its switches carry over
    // even though the first patch is now another model.
    Program& other = Reload(0, Store(kRQ1Type, true));
    EXPECT_EQ(Get(other, "Effect Rack|Insert Effects|#0|Object|Enable"), 1);
    EXPECT_EQ(Get(other, "Effect Rack|Insert Effects|#0|Object|Rotary|Speed Switch"), 1);
}

TEST_F(ProgramCarryOverTest, PianoVibratoAndKeyLayerMacrosCarryOtherTracksNothing)
{
    // An electric piano with a preamp keeps its vibrato switch.
    Program& piano = Load(1, Store(kRQ1Type));
    Set(piano, "Patches|#0|Object|Preamp|Vibrato On/Off", 1);
    EXPECT_EQ(Get(Reload(1, Store(kRQ1Type)), "Patches|#0|Object|Preamp|Vibrato On/Off"), 1);

    // Without a preamp the first assignable macro stands for it.
    const char* assignable = "Macro Modifiers|Assignable|#0|Value";
    // The old program still has the preamp with its vibrato on, while the new one has no patch.
    // The saved switch therefore lands in the macro, where on is written as the macro's highest
    // value.
    Object* first = FindChildByPath(&Reload(1, Store(-1)), assignable);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(IntegerValueOrZero(first), first->GetParameterDescriptor()->GetMaxValue());
    Set(*Track(1)->GetProgram(), assignable, 0);
    // The live macro is at 0 and the stored one at 300; the result of 0 shows that off is carried
    // too, and not only on.
    EXPECT_EQ(Get(Reload(1, Store(-1, false, {{assignable, 300}})), assignable), 0);

    // Key/layer: nine macros, not sustain or the filter envelope.
    const std::int64_t layer = Store(-1);
    Program& keys = Load(3, layer);
    const std::vector<std::string> kept = {"Macro Modifiers|Attack",
                                           "Macro Modifiers|Decay",
                                           "Macro Modifiers|Release",
                                           "Macro Modifiers|Filter Cutoff",
                                           "Macro Modifiers|Filter Resonance",
                                           "Macro Modifiers|Pitch LFO Intensity",
                                           "Macro Modifiers|Pitch LFO Frequency",
                                           "Macro Modifiers|Assignable|#0|Value",
                                           "Macro Modifiers|Assignable|#1|Value"};
    // The nine kept macros get 100, 110 and so on up to 180, all different, so a mix-up between
    // two of them would be seen.
    for (std::size_t i = 0; i < kept.size(); ++i)
        Set(keys, kept[i], 100 + static_cast<int>(i) * 10);
    Set(keys, "Macro Modifiers|Sustain", 250);
    Set(keys, "Macro Modifiers|Filter EG Intensity", 260);
    Program& layered = Reload(3, layer);
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(Get(layered, kept[i]), 100 + static_cast<int>(i) * 10) << kept[i];
    // The live value was 250 and comes back as 0, the stored program's own value, because sustain
    // is not carried.
    EXPECT_EQ(Get(layered, "Macro Modifiers|Sustain"), 0);
    EXPECT_EQ(Get(layered, "Macro Modifiers|Filter EG Intensity"), 0);

    // The acoustic piano track keeps nothing, not even what another track saved.
    Program& acoustic = Load(2, layer);
    // After the reload, Attack must be neither this 500 nor the 100 that track 3 left in the
    // record, but the stored 0.
    Set(acoustic, "Macro Modifiers|Attack", 500);
    EXPECT_EQ(Get(Reload(2, layer), "Macro Modifiers|Attack"), 0);
    // A copy rather than a reference, so that the next save cannot change the value it is compared
    // with.
    const ProgramCarryOver::Record before = product.GetProgramCarryOver().GetRecord();
    // Track 4 is the auxiliary track. It is handed a real program here, so the unchanged record is
    // due to the track index and not to a missing program.
    product.OriginalProgramAboutToLoad(performance.get(), 4, Track(2)->GetProgram().get());
    EXPECT_EQ(product.GetProgramCarryOver().GetRecord().macros[0], before.macros[0]);
}

TEST_F(ProgramCarryOverTest, MissingOrganObjectsAreNeitherSavedNorRestored)
{
    // A tonewheel patch whose lower drawbar sets are gone: its lower
    // drawbars are not read, and the reloaded program keeps its own.
    Program& broken = Load(0, Store(OrganModelTW3));
    Object* sets = FindChildByPath(&broken, "Patches|#0|Object|Oscillator|Lower Drawbars|Drawbar Sets");
    ASSERT_NE(sets, nullptr);
    // Without any set, the "#0" step of the drawbar path finds nothing, so none of the nine lower
    // drawbars can be looked up.
    ASSERT_TRUE(sets->DeleteChildObjects(0, sets->GetNumChildObjects(), Object::ChangeTypeInternal));
    ASSERT_EQ(FindChildByPath(&broken, TW3Drawbar("Lower Drawbars", 0).c_str()), nullptr);
    // The stored 2 is what the drawbar must keep; a restore that wrote 0 for an unread slot would
    // fail the check below.
    const std::int64_t stored = Store(OrganModelTW3, false, {{TW3Drawbar("Lower Drawbars", 0), 2}});
    EXPECT_EQ(Get(Reload(0, stored), TW3Drawbar("Lower Drawbars", 0)), 2);
    EXPECT_FALSE(product.GetProgramCarryOver().GetRecord().organValid[0]);
    // Validity is kept per slot: slot 9 lies past the nine lower drawbars and is still read,
    // although the lower ones were missing.
    EXPECT_TRUE(product.GetProgramCarryOver().GetRecord().organValid[9]);

    // No patch at all: nothing is read, and nothing breaks.
    Reload(0, Store(-1));
    // The first reload had a tonewheel program to save from and no patch to restore into. In this
    // one the old program has no patch either, so the saving side meets missing objects as well.
    Reload(0, Store(-1));
}
} // namespace
} // namespace Quorvane::M27350
