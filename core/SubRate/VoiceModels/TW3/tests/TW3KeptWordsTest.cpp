// Components that keep their words while nothing they read changed: after
// each change of an input the words written must be the ones a state
// without kept words gives.
#include "SubRate/Components/PanOutput/PanOutput.h"
#include "SubRate/Components/TW3Amp/TW3Amp.h"
#include "SubRate/Components/TW3Osc/TW3Osc.h"
#include "SubRate/Components/TW3Percussion/TW3Percussion.h"
#include "SubRate/Components/TW3Rotary/TW3Rotary.h"
#include "SubRate/Components/TW3Tonewheels/TW3Tonewheels.h"
#include "SubRate/Components/TW3VibratoChorus/TW3VibratoChorus.h"
#include "SubRate/VoiceModels/tests/support/FixedShareRoute.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace Quorvane
{
namespace
{
using Routes = Testing::FixedShareRouteScope;

// Takes the common base, so that integer, switch and mode parameters go through one helper.
void Set(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Removes the children from index 0 to the last, which leaves the parameter without routes
// whatever number was added.
void Unroute(ParameterBase& parameter)
{
    parameter.RemoveChildObject(0, parameter.GetNumChildObjects(), true);
}

// One step of a scenario. The text names the step in a failure message. The action may ignore the
// component and alter a captured local instead, for inputs that reach the component through its
// state or call arguments.
template <class Component> struct Change
{
    const char* what;
    std::function<void(Component&)> apply;
};

// The default for components whose block is their whole result: two empty lists compare equal, so
// only the blocks decide. The void pointer lets it take a state of whatever type.
std::vector<int> NoOutputs(const void*)
{
    return {};
}

// Each change, then two steps: the kept state's words (and what it hands
// on) against those of a copy of the state without its kept words, both
// into blocks that start alike.
template <class Component, class State, class Block, class Process, class Outputs = decltype(&NoOutputs)>
void ExpectKeptWordsFresh(Component& component, State& state, const std::vector<Change<Component>>& changes,
                          Process process, Outputs outputs = &NoOutputs)
{
    // Both blocks are filled with the same pattern because memcmp looks at whole blocks: bytes the
    // component does not write, padding included, then match. A nonzero fill also shows a zero
    // that only one side wrote.
    Block kept;
    Block fresh;
    std::memset(&kept, 0xAA, sizeof kept);
    std::memset(&fresh, 0xAA, sizeof fresh);
    // Two passes before the first change, so the state already holds kept words when that change
    // arrives. Otherwise the first change would meet an empty state and prove nothing.
    process(component, state, kept);
    process(component, state, kept);
    for (const Change<Component>& change : changes)
    {
        change.apply(component);
        // Step 0 is the pass that has to notice the change. Step 1 runs with the inputs unchanged,
        // where the kept words are used again and must still be right.
        for (int step = 0; step < 2; ++step)
        {
            // Copied before either call, so both start from the same progress in whatever else the
            // state carries. Only the kept words are cleared, which is why a state type needs a
            // member named inputs. The copy is dropped after the step, so the kept state runs
            // through the scenario without ever being reset.
            State copy = state;
            copy.inputs = {};
            process(component, copy, fresh);
            process(component, state, kept);
            EXPECT_EQ(std::memcmp(&kept, &fresh, sizeof kept), 0) << change.what << ", step " << step;
            // Compares what the component leaves in its state for others, which the block
            // comparison cannot see.
            EXPECT_EQ(outputs(&state), outputs(&copy)) << change.what << ", step " << step;
        }
    }
}

TEST(TW3KeptWordsTest, TheAmpsWordsFollowEachValueModeAndRoute)
{
    // Declared ahead of the component and so destroyed after it, which keeps the scope alive as
    // long as the parameters that carry its routes. The other tests keep the same order.
    Routes routes(1 << 27);
    TW3Amp amp;
    TW3AmpSubRateParams state{};
    // Takes what Initialize writes, so the compared blocks hold only the fill and the words of the
    // processing calls.
    TW3AmpAudioRateParams unused{};
    amp.Initialize(nullptr, &state, &unused);
    // The changes pile up, so their order is part of the test: the expression is 80 when the mode
    // goes to multiply and then overwrite, and it drops to 20 while overwrite is still selected. A
    // new entry should differ from the value in force at its place, or it changes nothing.
    const std::vector<Change<TW3Amp>> changes{
        {"expression minimum", [](TW3Amp& a) { Set(a.GetExpressionMinimum(), 30); }},
        {"expression", [](TW3Amp& a) { Set(a.GetExpression(), 80); }},
        {"expression mode multiply", [](TW3Amp& a) { Set(a.GetExpressionModulationMode(), 1); }},
        {"expression mode overwrite", [](TW3Amp& a) { Set(a.GetExpressionModulationMode(), 2); }},
        {"expression in overwrite", [](TW3Amp& a) { Set(a.GetExpression(), 20); }},
        {"expression mode add", [](TW3Amp& a) { Set(a.GetExpressionModulationMode(), 0); }},
        {"gain", [](TW3Amp& a) { Set(a.GetGain(), 77); }},
        {"type", [](TW3Amp& a) { Set(a.GetType(), 2); }},
        {"treble", [](TW3Amp& a) { Set(a.GetToneTreble(), 5); }},
        {"middle", [](TW3Amp& a) { Set(a.GetToneMiddle(), -4); }},
        {"bass", [](TW3Amp& a) { Set(a.GetToneBass(), 3); }},
        {"output level", [](TW3Amp& a) { Set(a.GetOutputLevel(), 40); }},
        {"a route on the gain", [](TW3Amp& a) { Routes::AddRoute(a.GetGain()); }},
        {"the gain while routed", [](TW3Amp& a) { Set(a.GetGain(), 20); }},
        {"the gain's route removed", [](TW3Amp& a) { Unroute(a.GetGain()); }},
        {"a route on the expression", [](TW3Amp& a) { Routes::AddRoute(a.GetExpression()); }},
        {"the expression's route removed", [](TW3Amp& a) { Unroute(a.GetExpression()); }},
        {"a route on the output level", [](TW3Amp& a) { Routes::AddRoute(a.GetOutputLevel()); }},
        {"the output level's route removed", [](TW3Amp& a) { Unroute(a.GetOutputLevel()); }},
    };
    // Component, state and block are spelled out because the block type appears in no argument and
    // cannot be deduced. The callables' types are deduced.
    ExpectKeptWordsFresh<TW3Amp, TW3AmpSubRateParams, TW3AmpAudioRateParams>(
        amp, state, changes,
        [](const TW3Amp& a, TW3AmpSubRateParams& s, TW3AmpAudioRateParams& b)
        { a.ProcessSubRate(nullptr, &s, &b); });
}

TEST(TW3KeptWordsTest, TheRotarysWordsFollowEachValueSwitchAndRoute)
{
    Routes routes(1 << 27);
    TW3Rotary rotary;
    TW3RotarySubRateParams state{};
    TW3RotaryAudioRateParams unused{};
    rotary.Initialize(nullptr, &state, &unused);
    using R = TW3Rotary;
    // Not const, unlike the other lists, as the changes for horn and rotor are appended below. The
    // speed is already fast when the mode goes to stop, so the two entries after it try the same
    // pair of switches with and without the override. The list ends at slow speed and rotating.
    std::vector<Change<R>> changes{
        {"on/off", [](R& r) { Set(r.GetOnOff(), 0); }},
        {"off output", [](R& r) { Set(r.GetOffOutput(), 0); }},
        {"wet/dry", [](R& r) { Set(r.GetWetDry(), 60); }},
        {"horn/rotor balance", [](R& r) { Set(r.GetHornRotorBalance(), 20); }},
        {"speaker simulation type", [](R& r) { Set(r.GetSpeakerSimulationType(), 3); }},
        {"speaker simulation off", [](R& r) { Set(r.GetSpeakerSimulation(), 0); }},
        {"speed fast", [](R& r) { Set(r.GetSpeedSwitch(), R::SpeedFast); }},
        {"mode stop, fast overrides", [](R& r) { Set(r.GetModeSwitch(), R::ModeStop); }},
        {"fast no longer overrides stop", [](R& r) { Set(r.GetFastOverridesStop(), 0); }},
        {"rotate again", [](R& r) { Set(r.GetModeSwitch(), R::ModeRotate); }},
        {"speed slow", [](R& r) { Set(r.GetSpeedSwitch(), R::SpeedSlow); }},
        {"a route on the speed switch", [](R& r) { Routes::AddRoute(r.GetSpeedSwitch()); }},
        {"the speed switch's route removed", [](R& r) { Unroute(r.GetSpeedSwitch()); }},
        {"a route on the wet/dry", [](R& r) { Routes::AddRoute(r.GetWetDry()); }},
        {"the wet/dry's route removed", [](R& r) { Unroute(r.GetWetDry()); }},
    };
    // The casts give both elements their common base type, which the braced list needs to deduce
    // one element type.
    for (TW3RotaryElement* element : {static_cast<TW3RotaryElement*>(&rotary.GetHorn()),
                                      static_cast<TW3RotaryElement*>(&rotary.GetRotor())})
    {
        // Builds a change that sets one parameter of the current element. The rotary argument goes
        // unused, as the element is captured by pointer. That pointer stays valid because the
        // rotary outlives the list.
        const auto on = [element](IntParameter& (TW3RotaryElement::*get)(), int value)
        { return [element, get, value](R&) { Set((element->*get)(), value); }; };
        // Separate from the lambda above because a pointer to a member returning a BoolParameter
        // does not convert to one returning an IntParameter.
        const auto toggle = [element](BoolParameter& (TW3RotaryElement::*get)(), int value)
        { return [element, get, value](R&) { Set((element->*get)(), value); }; };
        // Adds a route to the element's parameter, whose later removal is a change of its own: the
        // words must follow both the arrival and the loss of a route.
        const auto route = [element](IntParameter& (TW3RotaryElement::*get)())
        { return [element, get](R&) { Routes::AddRoute((element->*get)()); }; };
        const auto unroute = [element](IntParameter& (TW3RotaryElement::*get)())
        { return [element, get](R&) { Unroute((element->*get)()); }; };
        using E = TW3RotaryElement;
        // Switch changes are placed between the values so that each speed and rate is altered in
        // the state it is named for: the fast speed and the acceleration at fast, the deceleration
        // after the return to slow, the stop deceleration while stopped, the start acceleration
        // once rotating again. The round ends at slow and rotating, where it began, so the rotor's
        // round starts from the same switches as the horn's.
        const std::vector<Change<R>> each{
            {"slow speed", on(&E::GetSlowSpeed, 500)},
            {"speed fast again", [](R& r) { Set(r.GetSpeedSwitch(), R::SpeedFast); }},
            {"fast speed", on(&E::GetFastSpeed, 5000)},
            {"acceleration", on(&E::GetAcceleration, 30)},
            {"speed slow again", [](R& r) { Set(r.GetSpeedSwitch(), R::SpeedSlow); }},
            {"deceleration", on(&E::GetDeceleration, 70)},
            {"stop", [](R& r) { Set(r.GetModeSwitch(), R::ModeStop); }},
            {"stop deceleration", on(&E::GetStopDeceleration, 20)},
            {"rotate", [](R& r) { Set(r.GetModeSwitch(), R::ModeRotate); }},
            {"start acceleration", on(&E::GetStartAcceleration, 10)},
            {"stop at stop phase off", toggle(&E::GetStopAtStopPhase, 0)},
            {"stop phase", on(&E::GetStopPhase, -45)},
            {"mic distance", on(&E::GetMicDistance, 80)},
            {"mic spread", on(&E::GetMicSpread, 30)},
            {"a route on the slow speed", route(&E::GetSlowSpeed)},
            {"the slow speed while routed", on(&E::GetSlowSpeed, 900)},
            {"the slow speed's route removed", unroute(&E::GetSlowSpeed)},
            {"a route on the mic spread", route(&E::GetMicSpread)},
            {"the mic spread's route removed", unroute(&E::GetMicSpread)},
        };
        // Appended after the general changes, the horn's round before the rotor's, and run as one
        // scenario over one state.
        changes.insert(changes.end(), each.begin(), each.end());
    }
    ExpectKeptWordsFresh<R, TW3RotarySubRateParams, TW3RotaryAudioRateParams>(
        rotary, state, changes,
        [](const R& r, TW3RotarySubRateParams& s, TW3RotaryAudioRateParams& b)
        { r.ProcessSubRate(nullptr, &s, &b, nullptr); });
}

TEST(TW3KeptWordsTest, TheVibratoChorussWordsFollowEachValueEnableAndRoute)
{
    Routes routes(1 << 27);
    TW3VibratoChorus vc("Vibrato/Chorus", TW3VibratoChorus::ManualEnableOwnSwitches);
    TW3VibratoChorusSubRateParams state{};
    TW3VibratoChorusAudioRateParams unused{};
    vc.Initialize(nullptr, &state, &unused);
    using V = TW3VibratoChorus;
    // The trim is set while a preset is in force and the custom values while the mode is custom.
    // The last entry returns to the preset mode with C3 still chosen, so words kept from the
    // custom mode would show.
    const std::vector<Change<V>> changes{
        {"preset", [](V& v) { Set(v.GetPreset(), V::PresetC3); }},
        {"trim", [](V& v) { Set(v.GetTrim(), 40); }},
        {"lower on", [](V& v) { Set(v.GetLowerEnable(), 1); }},
        {"upper on", [](V& v) { Set(v.GetUpperEnable(), 1); }},
        {"custom", [](V& v) { Set(v.GetMode(), V::ModeCustom); }},
        {"custom mix", [](V& v) { Set(v.GetCustomMix(), 30); }},
        {"custom depth", [](V& v) { Set(v.GetCustomDepth(), 50); }},
        {"custom speed", [](V& v) { Set(v.GetCustomSpeed(), 4000); }},
        {"lower off", [](V& v) { Set(v.GetLowerEnable(), 0); }},
        {"a route on the custom depth", [](V& v) { Routes::AddRoute(v.GetCustomDepth()); }},
        {"the custom depth's route removed", [](V& v) { Unroute(v.GetCustomDepth()); }},
        {"a route on the mode", [](V& v) { Routes::AddRoute(v.GetMode()); }},
        {"the mode's route removed", [](V& v) { Unroute(v.GetMode()); }},
        {"preset again", [](V& v) { Set(v.GetMode(), V::ModePreset); }},
    };
    // The manual enables are worked out first, from the same state, and their result is passed
    // into the main call. Both calls therefore see the cleared copy on the fresh side and the kept
    // state on the other.
    ExpectKeptWordsFresh<V, TW3VibratoChorusSubRateParams, TW3VibratoChorusAudioRateParams>(
        vc, state, changes,
        [](const V& v, TW3VibratoChorusSubRateParams& s, TW3VibratoChorusAudioRateParams& b)
        { v.ProcessSubRate(nullptr, &s, &b, v.ProcessManualEnableParams(nullptr, &s)); });
}

TEST(TW3KeptWordsTest, ThePercussionsWordsAndOutputsFollowEachValueSwitchModeAndRoute)
{
    Routes routes(1 << 27);
    TW3Percussion percussion;
    TW3PercussionSubRateParams state{};
    TW3PercussionAudioRateParams unused{};
    percussion.InitializePatchSubRate(nullptr, &state, &unused);
    using P = TW3Percussion;
    // Changes the parameter's modulation mode instead of its value. The getter is a member
    // pointer, so one lambda serves both the on/off and the harmonic switch.
    const auto mode = [](SwitchParameterWithModulationMode& (P::*get)(), int value)
    { return [get, value](P& p) { Set(*(p.*get)().GetModeParameter(), value); }; };
    // Percussion goes on first and off last, so the changes between are made while it is on. Each
    // level or decay time is altered after its own setting is selected, soft before the soft level
    // and fast before the fast decay time. The toggle mode is set before the on/off gets its
    // route, so that route is tried in toggle mode.
    const std::vector<Change<P>> changes{
        {"on", [](P& p) { Set(p.GetOnOff(), 1); }},
        {"soft", [](P& p) { Set(p.GetLevel(), P::LevelSoft); }},
        {"soft level", [](P& p) { Set(p.GetSoftLevel(), 33); }},
        {"loud", [](P& p) { Set(p.GetLevel(), P::LevelLoud); }},
        {"loud level", [](P& p) { Set(p.GetLoudLevel(), 70); }},
        {"loud drawbar attenuation", [](P& p) { Set(p.GetLoudDrawbarAttenuation(), -9); }},
        {"fast", [](P& p) { Set(p.GetDecay(), P::DecayFast); }},
        {"fast decay time", [](P& p) { Set(p.GetFastDecayTime(), 3000); }},
        {"slow", [](P& p) { Set(p.GetDecay(), P::DecaySlow); }},
        {"slow decay time", [](P& p) { Set(p.GetSlowDecayTime(), 30000); }},
        {"third", [](P& p) { Set(p.GetHarmonic(), 1); }},
        {"lower manual", [](P& p) { Set(p.GetManual(), 0); }},
        {"on/off toggled by routes", mode(&P::GetOnOff, 1)},
        {"harmonic toggled by routes", mode(&P::GetHarmonic, 1)},
        {"a route on the on/off", [](P& p) { Routes::AddRoute(p.GetOnOff()); }},
        {"the on/off's route removed", [](P& p) { Unroute(p.GetOnOff()); }},
        {"a route on the loud level", [](P& p) { Routes::AddRoute(p.GetLoudLevel()); }},
        {"the loud level's route removed", [](P& p) { Unroute(p.GetLoudLevel()); }},
        {"a route on the slow decay time", [](P& p) { Routes::AddRoute(p.GetSlowDecayTime()); }},
        {"the slow decay time's route removed", [](P& p) { Unroute(p.GetSlowDecayTime()); }},
        {"off", [](P& p) { Set(p.GetOnOff(), 0); }},
    };
    ExpectKeptWordsFresh<P, TW3PercussionSubRateParams, TW3PercussionAudioRateParams>(
        percussion, state, changes,
        [](const P& p, TW3PercussionSubRateParams& s, TW3PercussionAudioRateParams& b)
        { p.ProcessPatchSubRate(nullptr, &s, &b); },
        [](const TW3PercussionSubRateParams* s) -> std::vector<int> {
            // These live in the state and not in the block. The oscillator's state takes the
            // manual, enable and harmonic by pointer, so a stale one would give wrong drawbar
            // levels while the percussion's own words still matched.
            return {s->enable, s->harmonic, s->manualIndex, s->gate};
        });
}

TEST(TW3KeptWordsTest, TheOscillatorsLevelsFollowEachDrawbarSetSelectionPercussionAndRoute)
{
    Routes routes(1 << 28);
    TW3Osc osc;
    // These three locals play the percussion's part. The state holds their addresses, so a change
    // to one reaches the kept state and its copy alike, without a percussion component.
    int8_t manual = TW3ManualUpper;
    uint8_t enable = 0;
    uint8_t harmonic = 0;
    TW3OscPatchSubRateParams state{&manual, &enable, &harmonic};
    // Finds a drawbar by manual, set and footage index once the oscillator is given. The inner
    // return type is written out because a deduced one would drop the reference and try to return
    // a copy of the parameter.
    const auto drawbar = [](TW3ManualDrawbars& (TW3Osc::*get)(), int set, int footage)
    {
        return [get, set, footage](TW3Osc& o) -> IntParameter&
        { return (o.*get)().GetDrawbarSets().GetChild(set)->GetDrawbar(footage); };
    };
    // The inner lambda captures by value since set, footage and value are parameters of the outer
    // call and are gone when the change is applied.
    const auto lower = [&](int set, int footage, int value)
    { return [=](TW3Osc& o) { Set(drawbar(&TW3Osc::GetLowerDrawbars, set, footage)(o), value); }; };
    const auto upper = [&](int set, int footage, int value)
    { return [=](TW3Osc& o) { Set(drawbar(&TW3Osc::GetUpperDrawbars, set, footage)(o), value); }; };
    // Drawbar 4 of the upper's second set goes to 7 while the first set is selected, and counts
    // only once the next change selects the second set. A kept level that ignored the selection
    // would still show the first set's 1. The later route goes to the second set too, as that one
    // is selected by then.
    const std::vector<Change<TW3Osc>> changes{
        {"a lower drawbar", lower(0, 0, 3)},
        {"the lower 1' drawbar", lower(0, 8, 5)},
        {"an upper drawbar", upper(0, 4, 1)},
        {"a drawbar of a set not selected", upper(1, 4, 7)},
        {"the upper's second set", [](TW3Osc& o) { Set(o.GetUpperDrawbars().GetDrawbarSetSelect(), 1); }},
        {"the lower's set none", [](TW3Osc& o) { Set(o.GetLowerDrawbars().GetDrawbarSetSelect(), -1); }},
        {"the lower's first set again",
         [](TW3Osc& o) { Set(o.GetLowerDrawbars().GetDrawbarSetSelect(), 0); }},
        {"percussion on", [&](TW3Osc&) { enable = 1; }},
        {"percussion third", [&](TW3Osc&) { harmonic = 1; }},
        {"percussion on the lower manual", [&](TW3Osc&) { manual = TW3ManualLower; }},
        {"a route on an upper drawbar",
         [=](TW3Osc& o) { Routes::AddRoute(drawbar(&TW3Osc::GetUpperDrawbars, 1, 2)(o)); }},
        {"the upper drawbar's route removed",
         [=](TW3Osc& o) { Unroute(drawbar(&TW3Osc::GetUpperDrawbars, 1, 2)(o)); }},
        {"a route on the lower's selection",
         [](TW3Osc& o) { Routes::AddRoute(o.GetLowerDrawbars().GetDrawbarSetSelect()); }},
        {"the selection's route removed",
         [](TW3Osc& o) { Unroute(o.GetLowerDrawbars().GetDrawbarSetSelect()); }},
        {"percussion off", [&](TW3Osc&) { enable = 0; }},
    };
    // The component goes in as const, so what it remembers between passes has to sit in the state,
    // where the harness can clear it.
    ExpectKeptWordsFresh<TW3Osc, TW3OscPatchSubRateParams, TW3OscPatchAudioRateParams>(
        osc, state, changes,
        [](const TW3Osc& o, TW3OscPatchSubRateParams& s, TW3OscPatchAudioRateParams& b)
        { o.ProcessPatchSubRate(nullptr, &s, &b); });
}

TEST(TW3KeptWordsTest, TheTonewheelsWordsFollowEachValueHeldKeysSwitchAndRoute)
{
    Routes routes(1 << 27);
    TW3Tonewheels tonewheels;
    // Index 0 counts the lower manual's held keys and index 1 the upper's.
    uint16_t held[2] = {0, 0};
    TW3TonewheelsSubRateParams state{};
    TW3TonewheelsAudioRateParams unused{};
    tonewheels.Initialize(nullptr, &state, &unused);
    // Points the state at the local counts, so keys can be held and released without voices.
    // Copies of the state share the pointer and read the same counts.
    state.heldKeyCounts = held;
    using T = TW3Tonewheels;
    // The held keys are changed without touching a parameter, so words kept on parameter values
    // alone would go stale. The counts go up to 1 and 3 and return to 0 at the end, which tries
    // both directions. The brake's speed is altered while the brake is on.
    const std::vector<Change<T>> changes{
        {"type", [](T& t) { Set(t.GetTonewheelType(), TW3TonewheelTypeClean); }},
        {"overtone level", [](T& t) { Set(t.GetOvertoneLevel(), 70); }},
        {"leakage level", [](T& t) { Set(t.GetLeakageLevel(), 45); }},
        {"a held lower key", [&](T&) { held[0] = 1; }},
        {"three held upper keys", [&](T&) { held[1] = 3; }},
        {"noise level", [](T& t) { Set(t.GetNoiseLevel(), 25); }},
        {"tune", [](T& t) { Set(t.GetTune(), -35); }},
        {"brake on", [](T& t) { Set(t.GetBrakeSwitch(), 1); }},
        {"brake speed", [](T& t) { Set(t.GetBrakeSpeed(), 1); }},
        {"brake toggled by routes", [](T& t) { Set(*t.GetBrakeSwitch().GetModeParameter(), 1); }},
        {"a route on the leakage", [](T& t) { Routes::AddRoute(t.GetLeakageLevel()); }},
        {"the leakage's route removed", [](T& t) { Unroute(t.GetLeakageLevel()); }},
        {"a route on the tune", [](T& t) { Routes::AddRoute(t.GetTune()); }},
        {"the tune's route removed", [](T& t) { Unroute(t.GetTune()); }},
        {"keys released", [&](T&) { held[0] = held[1] = 0; }},
    };
    ExpectKeptWordsFresh<T, TW3TonewheelsSubRateParams, TW3TonewheelsAudioRateParams>(
        tonewheels, state, changes,
        [](const T& t, TW3TonewheelsSubRateParams& s, TW3TonewheelsAudioRateParams& b)
        { t.ProcessSubRate(nullptr, &s, &b); });
}

TEST(TW3KeptWordsTest, ThePatchsPanOutputWordsFollowEachValueSoloChannelModeAndRoute)
{
    Routes routes(1 << 27);
    PanOutput pan("Output", true);
    // The pan output's state and the patch's kept words, as the harness takes them.
    struct Step
    {
        // ProgramPatchTW3 holds these as two separate members, but the harness copies a single
        // state and clears its member named inputs. Joined like this, a copy carries both, and
        // clearing the kept words leaves the pan output's own state as it was.
        PanOutputSubRateParams sub;
        PanOutputKeptWords inputs;
    };
    Step state{};
    PanOutputAudioRateParams unused{};
    // Starts in stereo, so that the later change to mono is a real one.
    state.sub.channelMode = PanOutputSubRateParams::kStereo;
    pan.Initialize(0, &state.sub, &unused);
    // These two are arguments of the processing call and not parameters. The changes and the call
    // below capture them by reference, so a change takes effect from the next pass.
    bool enabled = true;
    bool solo = false;
    // The solo entries go through three cases: another patch soloed while this one is not, both
    // soloed, and the general solo over while this one's own switch stays on. The channel mode is
    // changed in the kept state itself, and as the harness copies that state afterwards, both
    // sides see it.
    const std::vector<Change<PanOutput>> changes{
        {"level", [](PanOutput& p) { Set(p.GetLevel(), -60); }},
        {"pan", [](PanOutput& p) { Set(p.GetPan(), -30); }},
        {"mute", [](PanOutput& p) { Set(p.GetMute(), 1); }},
        {"unmute", [](PanOutput& p) { Set(p.GetMute(), 0); }},
        {"another patch soloed", [&](PanOutput&) { solo = true; }},
        {"this one soloed too", [](PanOutput& p) { Set(p.GetSolo(), 1); }},
        {"solo over", [&](PanOutput&) { solo = false; }},
        {"disabled", [&](PanOutput&) { enabled = false; }},
        {"enabled", [&](PanOutput&) { enabled = true; }},
        {"mono", [&](PanOutput&) { state.sub.channelMode = 0; }},
        {"stereo", [&](PanOutput&) { state.sub.channelMode = PanOutputSubRateParams::kStereo; }},
        {"a route on the pan", [](PanOutput& p) { Routes::AddRoute(p.GetPan()); }},
        {"the pan's route removed", [](PanOutput& p) { Unroute(p.GetPan()); }},
        {"a route on the level", [](PanOutput& p) { Routes::AddRoute(p.GetLevel()); }},
        {"the level's route removed", [](PanOutput& p) { Unroute(p.GetLevel()); }},
        {"random pan", [](PanOutput& p) { Set(p.GetRandom(), 1); }},
        {"random pan off", [](PanOutput& p) { Set(p.GetRandom(), 0); }},
    };
    ExpectKeptWordsFresh<PanOutput, Step, PanOutputAudioRateParams>(
        pan, state, changes,
        [&](const PanOutput& p, Step& s, PanOutputAudioRateParams& b)
        {
            // Both steps draw the same random position.
            PanOutput::sRandomGenerator.SetState(PanOutput::kRandomSeed);
            // The kept words are a separate argument here, cleared in the copy and carried on in
            // the kept step. Without the reseeding above, the second call of a step would draw the
            // next random number, and the blocks would differ though the kept words were right.
            p.ProcessSubRate(nullptr, &s.sub, &b, enabled, solo, s.inputs);
        },
        [](const Step* s) -> std::vector<int> {
            // The level and the mark of a finished random pan stay in the state, outside the
            // block, so they are compared here.
            return {s->sub.levelQ15, s->sub.randomPanDone};
        });
}
} // namespace
} // namespace Quorvane
