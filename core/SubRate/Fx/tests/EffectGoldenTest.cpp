// The golden slot records of the modulation, EQ, filter and dynamics effects
// (EffectGoldenSupport.h).
#include "SubRate/Fx/AutoPan/EffectAutoPan.h"
#include "SubRate/Fx/Chorus/EffectChorus.h"
#include "SubRate/Fx/Compressor/EffectCompressor.h"
#include "SubRate/Fx/DynaCompressor/EffectDynaCompressor.h"
#include "SubRate/Fx/Expander/EffectExpander.h"
#include "SubRate/Fx/Gate/EffectGate.h"
#include "SubRate/Fx/GraphicEQ/EffectGraphicEQ.h"
#include "SubRate/Fx/Isolator/EffectIsolator.h"
#include "SubRate/Fx/Limiter/EffectLimiter.h"
#include "SubRate/Fx/MasteringLimiter/EffectMasteringLimiter.h"
#include "SubRate/Fx/MultiModeFilter/EffectMultiModeFilter.h"
#include "SubRate/Fx/MultibandCompressor/EffectMultibandCompressor.h"
#include "SubRate/Fx/MultibandLimiter/EffectMultibandLimiter.h"
#include "SubRate/Fx/NoiseReduction/EffectNoiseReduction.h"
#include "SubRate/Fx/ParametricEQ/EffectParametricEQ.h"
#include "SubRate/Fx/RedCompressor/EffectRedCompressor.h"
#include "SubRate/Fx/Tremolo/EffectTremolo.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"

namespace Quorvane
{
namespace EffectGoldenTestImpl
{
using namespace EffectGolden;

// Builds a list of steps, has RunScenario play them on one EffectHost and compares the text with
// Chorus.txt; the other scenarios here work the same way. The host and its slot record live
// through the whole run, so a step inherits what earlier steps set, and inserting or moving one
// can change the golden words of those after it. "defaults" therefore comes first, before a
// parameter has moved.
TEST(EffectGoldenTest, Chorus)
{
    // These names go to BothEnds, which looks each one up as a child and dereferences its
    // descriptor, so a name has to match the child's exactly. Parameters left out, such as the EQ
    // design choices, keep the value of the last step that set them.
    const std::vector<const char*> all = {"Wet/Dry", "Input Trim", "Low EQ Gain", "High EQ Gain",
                                          "Delay L", "Delay R",    "Depth"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Low design Low, High design High, +9 dB and -9 dB",
         [](EffectHost& h)
         {
             // Gains are in tenths of a dB: 90 is +9.0 dB and -90 is -9.0 dB.
             h.Set("Low EQ Gain", 90);
             h.Set("High EQ Gain", -90);
         }},
        {"Low design Mid-Low", [](EffectHost& h) { h.Set("Low EQ Freq", 1); }},
        {"High design Mid-High", [](EffectHost& h) { h.Set("High EQ Freq", 1); }},
        {"Low design Low again, -15 dB, High +15 dB",
         [](EffectHost& h)
         {
             // Returns the low design to 0 while "High EQ Freq" stays at 1 from the step before,
             // so the +15 dB below falls on the Mid-High design.
             h.Set("Low EQ Freq", 0);
             h.Set("Low EQ Gain", -150);
             h.Set("High EQ Gain", 150);
         }},
    };
    // The nested With calls fix the order: own steps, both ends, LFO steps. BothEnds leaves the
    // listed parameters at their minimum and the source at 16384, so the LFO steps run with those
    // routes still pushing up. LfoSteps closes with "disabled", so nothing should be appended
    // after it that needs the effect enabled.
    CompareWithGolden("Chorus",
                      RunScenario(EffectChorus::kType, With(With(steps, BothEnds(all)), LfoSteps())));
}

TEST(EffectGoldenTest, Tremolo)
{
    const std::vector<const char*> all = {"Wet/Dry",        "Tremolo Depth",           "Envelope Sensitivity",
                                          "Envelope Shape", "Tremolo Envelope Amount", "LFO Envelope Amount"};
    // The steps go through the waveforms by their enum names and finish on Vintage. "LFO|Waveform"
    // is not in the list above, so both ends and the LFO steps run on Vintage too.
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Triangle", [](EffectHost& h) { h.Set("LFO|Waveform", TremoloTriangle); }},
        {"Sine", [](EffectHost& h) { h.Set("LFO|Waveform", TremoloSine); }},
        {"Up", [](EffectHost& h) { h.Set("LFO|Waveform", TremoloUp); }},
        {"Down", [](EffectHost& h) { h.Set("LFO|Waveform", TremoloDown); }},
        {"Vintage, envelope +13.5 Hz",
         [](EffectHost& h)
         {
             h.Set("LFO|Waveform", TremoloVintage);
             // In thousandths of a Hz: 13500 is 13.5 Hz. BothEnds overwrites it afterwards, so
             // this step alone shows the value.
             h.Set("LFO Envelope Amount", 13500);
         }},
    };
    CompareWithGolden("Tremolo",
                      RunScenario(EffectTremolo::kType, With(With(steps, BothEnds(all)), LfoSteps())));
}

TEST(EffectGoldenTest, AutoPan)
{
    const std::vector<const char*> all = {"Wet/Dry", "Depth"};
    // Depth 33 is a value between the ends, which BothEnds covers later. The Triangle waveform set
    // here stays for the rest of the scenario.
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Depth 33, Triangle",
         [](EffectHost& h)
         {
             h.Set("Depth", 33);
             h.Set("LFO|Waveform", 0);
         }},
    };
    CompareWithGolden("AutoPan",
                      RunScenario(EffectAutoPan::kType, With(With(steps, BothEnds(all)), LfoSteps())));
}

// Declared in this namespace, it hides EffectGolden::Disabled for unqualified calls below, because
// a using directive ranks names as if they stood in the enclosing namespace. EndingSteps and
// LfoSteps still call the one in EffectGolden, so a change here does not reach them.
Step Disabled()
{
    return {"disabled", [](EffectHost& h) {
                h.effect->GetEnableParameter().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
            }};
}

TEST(EffectGoldenTest, GraphicEQ)
{
    std::vector<const char*> all = {"Wet/Dry", "Input Trim"};
    // Static storage lets the lambda below index the array without capturing it; as an ordinary
    // local array it would need a capture.
    static const char* const gains[] = {"Band1 Gain", "Band2 Gain", "Band3 Gain", "Band4 Gain",
                                        "Band5 Gain", "Band6 Gain", "Band7 Gain"};
    all.insert(all.end(), std::begin(gains), std::end(gains));
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}},
                               {"gains -18 to +18 dB, trim -6 dB", [](EffectHost& h)
                                {
                                    // Spreads the seven bands evenly in tenths of a dB: k = 0
                                    // gives -180 (-18.0 dB), k = 3 gives 0 and k = 6 gives 180
                                    // (+18.0 dB).
                                    for (int k = 0; k < 7; ++k)
                                        h.Set(gains[k], -180 + 60 * k);
                                    h.Set("Input Trim", -60);
                                }}};
    // Steps through types 1 to 11 with the spread gains and the -6 dB trim still in place, so a
    // type's record is taken with six of the seven bands away from 0 dB. Step keeps just the label
    // pointer, so the names have to outlive the run; the loop variable is captured by value
    // because the lambda runs after the loop has ended.
    for (int type = 1; type < 12; ++type)
        steps.push_back(
            {GraphicEQTypeParameterDescriptor::kNames[type], [type](EffectHost& h) { h.Set("Type", type); }});
    // Without statuses EndingSteps adds three steps: the top, the bottom and "disabled". The EQ
    // type stays at 11 for them.
    CompareWithGolden("GraphicEQ", RunScenario(EffectGraphicEQ::kType, With(steps, EndingSteps(all))));
}

TEST(EffectGoldenTest, ParametricEQ)
{
    const std::vector<const char*> all = {
        "Wet/Dry",          "Input Trim",       "Band 1|Frequency", "Band 1|Q",         "Band 1|Gain",
        "Band 2|Frequency", "Band 2|Q",         "Band 2|Gain",      "Band 3|Frequency", "Band 3|Q",
        "Band 3|Gain",      "Band 4|Frequency", "Band 4|Q",         "Band 4|Gain"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"shelves +12 and -12 dB, bells +6 and -6 dB at Q 4.0",
         [](EffectHost& h)
         {
             // Gains and Q are both in tenths: 120 is +12.0 dB and a Q of 40 is 4.0. Bands 1 and 4
             // are the shelves here, bands 2 and 3 the bells.
             h.Set("Band 1|Gain", 120);
             h.Set("Band 4|Gain", -120);
             h.Set("Band 2|Gain", 60);
             h.Set("Band 3|Gain", -60);
             h.Set("Band 2|Q", 40);
             h.Set("Band 3|Q", 40);
         }},
        {"bands 1 and 4 peaking",
         [](EffectHost& h)
         {
             // Type 0 is peaking and 1 is shelving. The gains of +12 and -12 dB stay, so the step
             // changes the shape of the two bands and nothing else.
             h.Set("Band 1|Type", 0);
             h.Set("Band 4|Type", 0);
         }},
        {"bands 2 and 4 off",
         [](EffectHost& h)
         {
             // Band 4 is switched off while still peaking, band 2 while holding its +6 dB and Q of
             // 4.0, so the record shows how a disabled band with non-zero settings is written.
             h.Set("Band 2|Enable", 0);
             h.Set("Band 4|Enable", 0);
         }},
        {"all on, bands 1 and 4 shelving again",
         [](EffectHost& h)
         {
             // Enables and types go back to the state before the last two steps, so the ends that
             // follow run with four enabled bands and shelves on 1 and 4.
             h.Set("Band 2|Enable", 1);
             h.Set("Band 4|Enable", 1);
             h.Set("Band 1|Type", 1);
             h.Set("Band 4|Type", 1);
         }},
    };
    // Takes the place of EndingSteps, because the peaking step has to come between the ends and
    // "disabled". It runs while parameters sit at their minimum with the source pushing up, which
    // shows bands 1 and 4 at that end in their other shape.
    const std::vector<Step> atTheEnds = {
        {"peaking bands at the ends",
         [](EffectHost& h)
         {
             h.Set("Band 1|Type", 0);
             h.Set("Band 4|Type", 0);
         }},
        Disabled(),
    };
    CompareWithGolden("ParametricEQ",
                      RunScenario(EffectParametricEQ::kType, With(With(steps, BothEnds(all)), atTheEnds)));
}

TEST(EffectGoldenTest, MultiModeFilter)
{
    const std::vector<const char*> all = {"Wet/Dry",          "Input Trim",  "Filter Frequency",
                                          "Filter Resonance", "LFO Depth",   "Drive Low Boost",
                                          "Drive Gain",       "Drive Output"};
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    // Covers filter types 1 to 3. Type 3 then stays for the rest of the scenario, as "Filter Type"
    // is not among the routed names.
    for (int type = 1; type < 4; ++type)
        steps.push_back({FilterTypeParameterDescriptor::kNames[type],
                         [type](EffectHost& h) { h.Set("Filter Type", type); }});
    // The position in the array is the parameter value, so "Triangle" has to stay at index 0
    // although the loop starts at 1; without it the other labels would shift by one.
    static const char* const waveforms[] = {"Triangle", "Sine", "Step-Tri", "Step-Sin", "Random"};
    for (int waveform = 1; waveform < 5; ++waveform)
        steps.push_back(
            {waveforms[waveform], [waveform](EffectHost& h) { h.Set("LFO|Waveform", waveform); }});
    steps.push_back({"Triangle, drive on at 12.0 dB", [](EffectHost& h)
                     {
                         // Leaves Random for Triangle and switches the drive on, so the drive
                         // parameters are at work during both ends and the LFO steps. BothEnds
                         // later replaces the 12.0 dB of drive gain, but the switch stays on.
                         h.Set("LFO|Waveform", 0);
                         h.Set("Drive SW", 1);
                         h.Set("Drive Gain", 120);
                     }});
    CompareWithGolden("MultiModeFilter", RunScenario(EffectMultiModeFilter::kType,
                                                     With(With(steps, BothEnds(all)), LfoSteps())));
}

TEST(EffectGoldenTest, Isolator)
{
    const std::vector<const char*> all = {"Wet/Dry",  "Input Trim", "Frequency Low-Mid", "Frequency Mid-High",
                                          "Low Gain", "Mid Gain",   "High Gain"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"gains -Inf, -6.0 and +6.0 dB",
         [](EffectHost& h)
         {
             // In tenths of a dB, like the other gains; -850 is the value the label counts as
             // -Inf. The three bands get different gains, so a swap between them would show in the
             // record.
             h.Set("Low Gain", -850);
             h.Set("Mid Gain", -60);
             h.Set("High Gain", 60);
         }},
    };
    CompareWithGolden("Isolator", RunScenario(EffectIsolator::kType, With(steps, EndingSteps(all))));
}

// The side chain's lists, its filter, the curve ends and an external side
// chain (without a performance: an input or an output of the mixer).
std::vector<Step> SideChainSteps()
{
    // Shared by the compressor and the expander, so each child name used here has to exist in
    // both. The settings pile up: the external source from the first step and the monitor from the
    // fourth stay on through the rest and through the end steps that follow.
    return {
        {"external side chain (the first signal after Effect Input)",
         [](EffectHost& h) { h.Set("Envelope Source", 1); }},
        {"L Only, Peak",
         [](EffectHost& h)
         {
             // "Envelope Select" takes 1 for L Only, 2 for R Only and 3 for L/R Dual Mono;
             // "Detection Mode" takes 1 for Peak and 0 for RMS.
             h.Set("Envelope Select", 1);
             h.Set("Detection Mode", 1);
         }},
        {"R Only, RMS",
         [](EffectHost& h)
         {
             h.Set("Envelope Select", 2);
             h.Set("Detection Mode", 0);
         }},
        {"L/R Dual Mono, monitor on",
         [](EffectHost& h)
         {
             h.Set("Envelope Select", 3);
             h.Set("Side-Chain Monitor", 1);
         }},
        {"EQ on, Low Pass 1 kHz",
         [](EffectHost& h)
         {
             // The switch stays on for the three filter steps that follow, which run through types
             // 1, 2 and 3. Frequency is in whole Hz, while Q is in tenths, so the Q of 5 in the
             // next step is 0.5.
             h.Set("EQ On/Off", 1);
             h.Set("EQ Type", 0);
             h.Set("EQ Frequency", 1000);
         }},
        {"Band Pass 20 kHz, Q 0.5 (capped)",
         [](EffectHost& h)
         {
             h.Set("EQ Type", 1);
             h.Set("EQ Frequency", 20000);
             h.Set("EQ Q", 5);
         }},
        {"High Pass 20 Hz",
         [](EffectHost& h)
         {
             // Q is not set here, so the high pass runs at the 0.5 left by the band pass.
             h.Set("EQ Type", 2);
             h.Set("EQ Frequency", 20);
         }},
        {"Band Reject 100 Hz, Q 10",
         [](EffectHost& h)
         {
             h.Set("EQ Type", 3);
             h.Set("EQ Frequency", 100);
             h.Set("EQ Q", 100);
         }},
        {"lookahead, attack 500 ms, release 5 s",
         [](EffectHost& h)
         {
             // The two times have different units although the numbers are equal: attack counts
             // hundredths of a millisecond, so 50000 is 500 ms, and release counts tenths, so
             // 50000 is 5 s.
             h.Set("Lookahead", 1);
             h.Set("Attack", 50000);
             h.Set("Release", 50000);
         }},
        {"threshold -40, knee 0, ratio at its top",
         [](EffectHost& h)
         {
             h.Set("Threshold", -400);
             h.Set("Soft Knee Width", 0);
             // The top is read from the parameter's own descriptor, so the step needs no fixed
             // number and fits both effects that share it.
             IntParameter& ratio = h.Child("Ratio");
             ratio.SetValue(ParameterValue(ratio.GetParameterDescriptor()->GetMaxValue()),
                            Object::ChangeTypeInternal, false);
         }},
    };
}

// EndsOfNames adds a route just where the descriptor allows modulation and the parameter has no
// child object yet, so the top step creates the routes and the bottom step reuses them.
const std::vector<const char*> kDynamicsRouted = {
    "Wet/Dry",    "Input Trim", "Envelope Control Trim", "EQ Frequency", "EQ Q",
    "Ratio",      "Threshold",  "Soft Knee Width",       "Attack",       "Release",
    "Gain Adjust"};

TEST(EffectGoldenTest, Compressor)
{
    // "defaults" stands alone in front of SideChainSteps, because those steps begin by changing
    // the envelope source and would alter the words that the reference script recomputes.
    const std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    CompareWithGolden("Compressor", RunScenario(EffectCompressor::kType, With(With(steps, SideChainSteps()),
                                                                              EndingSteps(kDynamicsRouted))));
}

TEST(EffectGoldenTest, Expander)
{
    // Same steps and routed names as the compressor, so the two golden files can be compared step
    // by step.
    const std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    CompareWithGolden("Expander", RunScenario(EffectExpander::kType, With(With(steps, SideChainSteps()),
                                                                          EndingSteps(kDynamicsRouted))));
}

// The side-chain steps of the gate and the limiter.
Step ExternalLeftMonitored()
{
    // Sets three parameters in one step. The steps after it in both scenarios change the selection
    // but leave the external source and the monitor on.
    return {"external side chain (the first signal after Effect Input), L Only, monitor on", [](EffectHost& h)
            {
                h.Set("Envelope Source", 1);
                h.Set("Envelope Select", 1);
                h.Set("Side-Chain Monitor", 1);
            }};
}

Step SideChainEqAtTop()
{
    // The gate and the limiter name these children "Side-Chain EQ ...", where SideChainSteps uses
    // plain "EQ ...", so the two sets of steps cannot be exchanged. Frequency is in Hz; Q and gain
    // are in tenths, so 100 is Q 10 and 180 is +18 dB.
    return {"EQ on, 12 kHz, Q 10, +18 dB", [](EffectHost& h)
            {
                h.Set("Side-Chain EQ On/Off", 1);
                h.Set("Side-Chain EQ Frequency", 12000);
                h.Set("Side-Chain EQ Q", 100);
                h.Set("Side-Chain EQ Gain", 180);
            }};
}

// A single-precision reference script of the design rules recomputes the
// defaults of the effects' golden files.
void CheckGoldenDefaults(const std::string& script, std::initializer_list<const char*> effects)
{
#ifdef QUORVANE_PYTHON
    // Compiled when QUORVANE_PYTHON is defined; otherwise the function does nothing and the
    // calling test passes without a comparison. The script path is relative to the effects'
    // folder, one level above the tests.
    const std::string dir = std::string(QUORVANE_TEST_DIR) + "/..";
    std::string command = std::string(QUORVANE_PYTHON) + " '" + dir + "/" + script + "'";
    // Passes one golden path per effect, in the order of the list: "Gate" becomes
    // Gate/tests/golden/Gate.txt. The quotes keep a path with spaces together as one shell
    // argument.
    for (const char* effect : effects)
        command += std::string(" '") + dir + "/" + effect + "/tests/golden/" + effect + ".txt'";
    // The script's verdict is its exit status, and anything but 0 fails the test. The command is
    // printed on failure so that it can be run by hand. It reads the golden files on disk, not a
    // fresh run of the effects, so the link to the code comes from the scenario tests.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
#else
    (void)script;
    (void)effects;
#endif
}

TEST(EffectGoldenTest, Gate)
{
    const std::vector<const char*> all = {"Wet/Dry",
                                          "Envelope Control Trim",
                                          "Side-Chain EQ Frequency",
                                          "Side-Chain EQ Q",
                                          "Side-Chain EQ Gain",
                                          "Threshold",
                                          "Attack",
                                          "Release",
                                          "Delay Time"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        ExternalLeftMonitored(),
        {"R Only, polarity -",
         [](EffectHost& h)
         {
             // Polarity 1 is the "-" setting. It is not changed again, so the remaining steps run
             // with it.
             h.Set("Envelope Select", 2);
             h.Set("Polarity", 1);
         }},
        SideChainEqAtTop(),
        {"EQ 20 Hz, Q 0.5, -18 dB",
         [](EffectHost& h)
         {
             h.Set("Side-Chain EQ Frequency", 20);
             h.Set("Side-Chain EQ Q", 5);
             h.Set("Side-Chain EQ Gain", -180);
         }},
        {"threshold 0 %, delay 0.1 s, attack 0.45 ms",
         [](EffectHost& h)
         {
             // Three units in one step: the threshold in percent, the delay in milliseconds (100
             // is 0.1 s) and the attack in hundredths of a millisecond (45 is 0.45 ms).
             h.Set("Threshold", 0);
             h.Set("Delay Time", 100);
             h.Set("Attack", 45);
         }},
        {"modulation source mode, source below one half",
         [](EffectHost& h)
         {
             h.Set("Envelope Source Select", 0);
             // The modulation source is reached through the gate's own accessor instead of a child
             // name, hence the cast. It is valid because this step is passed to RunScenario with
             // EffectGate::kType; in another effect's list it would be undefined behaviour.
             // kSource is the same source the routes use.
             static_cast<EffectGate&>(*h.effect).GetModulationSource().SetValue(
                 ParameterValue(static_cast<int32_t>(EffectHost::kSource)), Object::ChangeTypeInternal,
                 false);
             // 8191 and the 8192 of the next step are neighbours around half of 16384, the value
             // the end steps use for a full source, so a threshold moved by one count would show.
             h.source->value = 8191;
         }},
        {"source above one half", [](EffectHost& h) { h.source->value = 8192; }},
        {"envelope source mode, the gate still follows",
         [](EffectHost& h) { h.Set("Envelope Source Select", 1); }},
    };
    // The gate's modulation source stays connected during the end steps, which drive that same
    // source to -16384 and then to 16384. Their records therefore combine the routed parameters
    // with a moving gate source.
    CompareWithGolden("Gate", RunScenario(EffectGate::kType, With(steps, EndingSteps(all))));
}

// The defaults of the three golden files against the single-precision
// reference of their design rules.
TEST(EffectGoldenTest, DynamicsDefaultsMatchTheReference)
{
    // Needs the golden files of these three effects to exist and to hold their "defaults" step, so
    // regenerate them before changing the script.
    CheckGoldenDefaults("Compressor/tests/dynamics_reference.py", {"Compressor", "Expander", "Gate"});
}

TEST(EffectGoldenTest, Limiter)
{
    const std::vector<const char*> all = {"Wet/Dry",
                                          "Envelope Control Trim",
                                          "Side-Chain EQ Frequency",
                                          "Side-Chain EQ Q",
                                          "Side-Chain EQ Gain",
                                          "Ratio",
                                          "Threshold",
                                          "Attack",
                                          "Release",
                                          "Gain Adjust"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        ExternalLeftMonitored(),
        {"R Only", [](EffectHost& h) { h.Set("Envelope Select", 2); }},
        {"L/R Dual Mono", [](EffectHost& h) { h.Set("Envelope Select", 3); }},
        SideChainEqAtTop(),
        {"EQ off, 20 Hz, Q 0.5, -18 dB",
         [](EffectHost& h)
         {
             // Changes the EQ's settings after switching it off, so the record shows what a
             // disabled EQ writes when its parameters move.
             h.Set("Side-Chain EQ On/Off", 0);
             h.Set("Side-Chain EQ Frequency", 20);
             h.Set("Side-Chain EQ Q", 5);
             h.Set("Side-Chain EQ Gain", -180);
         }},
    };
    // WithStatus copies the numbers to consecutive halfwords. By the first label the second of
    // each pair is the reduction: 16384 for the left is 6 dB, 0 for the right is none. The next
    // status puts 0 and 0xFFFF there to cover the extremes. EndingSteps then adds "no status"
    // before "disabled", because a status was given.
    CompareWithGolden(
        "Limiter",
        RunScenario(
            EffectLimiter::kType,
            With(steps,
                 EndingSteps(all, {{"status: left 6 dB of reduction, right none", {0x1234, 16384, 0xBEEF, 0}},
                                   {"status halfwords 0 and 0xFFFF", {0xFFFF, 0xFFFF, 0, 0xFFFF}}}))));
}

TEST(EffectGoldenTest, MasteringLimiter)
{
    const std::vector<const char*> all = {"Wet/Dry", "Input Trim (hidden)", "Threshold", "Out Ceiling",
                                          "Release"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"threshold -12 dB, ceiling -0.3 dB, release 100 ms, trim -Inf",
         [](EffectHost& h)
         {
             // Release counts tenths of a millisecond, so 1000 is 100 ms; the other three are
             // tenths of a dB, so a ceiling of -3 is -0.3 dB.
             h.Set("Threshold", -120);
             h.Set("Out Ceiling", -3);
             h.Set("Release", 1000);
             h.Set("Input Trim (hidden)", -850);
         }},
    };
    // The gain is the second halfword, and 16384 is labelled one half. The last two statuses swap
    // 0 and 0xFFFF between the halfwords, so the gain is seen at both extremes.
    CompareWithGolden(
        "MasteringLimiter",
        RunScenario(EffectMasteringLimiter::kType,
                    With(steps, EndingSteps(all, {{"status: gain one half", {0x1234, 16384}},
                                                  {"status halfwords 0 and 0xFFFF", {0xFFFF, 0}},
                                                  {"status gain 0xFFFF", {0, 0xFFFF}}}))));
}

TEST(EffectGoldenTest, MultibandCompressor)
{
    std::vector<const char*> all = {"Wet/Dry",       "Frequency 1-2", "Frequency 2-3",
                                    "Frequency 3-4", "Knee",          "Output Gain"};
    static const char* const bandParameters[] = {
        "Band 1|Threshold", "Band 1|Range", "Band 1|Attack", "Band 1|Release", "Band 1|Gain",
        "Band 2|Threshold", "Band 2|Range", "Band 2|Attack", "Band 2|Release", "Band 2|Gain",
        "Band 3|Threshold", "Band 3|Range", "Band 3|Attack", "Band 3|Release", "Band 3|Gain",
        "Band 4|Threshold", "Band 4|Range", "Band 4|Attack", "Band 4|Release", "Band 4|Gain"};
    // Adds five parameters for each of four bands, 20 names, to the six common ones. "Slope",
    // "Solo" and "Enable" are left out and keep what the steps below give them.
    all.insert(all.end(), std::begin(bandParameters), std::end(bandParameters));
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"grids at their lower edges: 40 Hz, 980 Hz, 9950 Hz, slope 6 dB/oct",
         [](EffectHost& h)
         {
             // The crossover values are grid positions, not Hz: 0 stands for 40 Hz, 44 for 980 Hz
             // and 159 for 9950 Hz. The next step moves the upper two by a single position, to
             // 1000 and 10000 Hz, so the pair of steps checks both sides of a grid edge. Slope is
             // a position too, 0 for 6 dB/oct and 3 for 24.
             h.Set("Frequency 1-2", 0);
             h.Set("Frequency 2-3", 44);
             h.Set("Frequency 3-4", 159);
             h.Set("Slope", 0);
         }},
        {"grids at their upper edges: 240 Hz, 1000 Hz, 10000 Hz, slope 24 dB/oct",
         [](EffectHost& h)
         {
             h.Set("Frequency 1-2", 10);
             h.Set("Frequency 2-3", 45);
             h.Set("Frequency 3-4", 160);
             h.Set("Slope", 3);
         }},
        {"knee Soft, range 0.0 dB on band 1, +18 dB on band 2",
         [](EffectHost& h)
         {
             // The knee runs from 0 for Soft to the 75 that the next step uses for Hard. A band
             // range of 180 is +18.0 dB.
             h.Set("Knee", 0);
             h.Set("Band 1|Range", 0);
             h.Set("Band 2|Range", 180);
         }},
        {"knee Hard, band 2 soloed, band 3 off",
         [](EffectHost& h)
         {
             // Neither the solo nor the disabled band is undone, so the ends and the status steps
             // run with band 2 soloed and band 3 off.
             h.Set("Knee", 75);
             h.Set("Band 2|Solo", 1);
             h.Set("Band 3|Enable", 0);
         }},
    };
    CompareWithGolden(
        "MultibandCompressor",
        RunScenario(EffectMultibandCompressor::kType,
                    With(steps, EndingSteps(all, {{"status: band gains 0 dB, -6 dB, +6 dB and -84 dB",
                                                   {1, 4096, 2, 2048, 3, 0xF800, 4, 0xFFFF}},
                                                  {"status halfwords 0 and 0xFFFF",
                                                   {0xFFFF, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0}}}))));
}

TEST(EffectGoldenTest, MultibandLimiter)
{
    const std::vector<const char*> all = {"Wet/Dry",   "Ratio",     "Threshold",  "Attack",     "Release",
                                          "LowOffset", "MidOffset", "HighOffset", "Gain Adjust"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"offsets -40, -20 and -6 dB, ratio 1 : 1",
         [](EffectHost& h)
         {
             // Offsets are tenths of a dB, and the ratio is in tenths as well: 10 is 1 : 1.
             h.Set("LowOffset", -400);
             h.Set("MidOffset", -200);
             h.Set("HighOffset", -60);
             h.Set("Ratio", 10);
         }},
    };
    // The twelve halfwords are six pairs, left and right for low, mid and high, with the reduction
    // second. In the first status low is 16384 and 0, mid is 0 and 16384, and high is 8192 twice,
    // so exchanged bands or channels would show.
    CompareWithGolden(
        "MultibandLimiter",
        RunScenario(
            EffectMultibandLimiter::kType,
            With(steps,
                 EndingSteps(all, {{"status: low 6 dB of reduction on the left, mid on the right, high both",
                                    {1, 16384, 2, 0, 3, 0, 4, 16384, 5, 8192, 6, 8192}},
                                   {"status halfwords 0 and 0xFFFF",
                                    {0xFFFF, 0xFFFF, 0, 0, 0xFFFF, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                     0xFFFF}}}))));
}

// The defaults of the four limiter and multiband golden files against the
// single-precision reference of their design rules.
TEST(EffectGoldenTest, LimitersDefaultsMatchTheReference)
{
    // The multiband compressor is checked here with the limiters, not with the compressor and the
    // expander, so a change to its defaults has to be matched in this script.
    CheckGoldenDefaults("Limiter/tests/limiters_reference.py",
                        {"Limiter", "MasteringLimiter", "MultibandCompressor", "MultibandLimiter"});
}

TEST(EffectGoldenTest, NoiseReduction)
{
    const std::vector<const char*> all = {"Wet/Dry", "Input Trim", "FX Control Trim", "Env Source Monitor",
                                          "Threshold"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"threshold -72 dB, L Only",
         [](EffectHost& h)
         {
             h.Set("Threshold", -720);
             h.Set("Envelope Select", 1);
         }},
        {"threshold -22 dB, R Only, monitor on",
         [](EffectHost& h)
         {
             h.Set("Threshold", -220);
             h.Set("Envelope Select", 2);
             h.Set("Env Source Monitor", 1);
         }},
        {"threshold -35.5 dB, external side chain (the first signal after Effect Input), trim -12 dB",
         [](EffectHost& h)
         {
             // -355 is -35.5 dB, a threshold that is not a whole number of dB. R Only and the
             // monitor stay from the step before, so the external source is recorded with both.
             h.Set("Threshold", -355);
             h.Set("Envelope Source", 1);
             h.Set("FX Control Trim", -120);
         }},
    };
    CompareWithGolden(
        "NoiseReduction",
        RunScenario(EffectNoiseReduction::kType,
                    With(steps, EndingSteps(all, {{"status: gain one half", {0x1234, 16384}},
                                                  {"status halfwords 0 and 0xFFFF", {0xFFFF, 0}},
                                                  {"status gain 0xFFFF", {0, 0xFFFF}}}))));
}

TEST(EffectGoldenTest, DynaCompressor)
{
    const std::vector<const char*> all = {"Wet/Dry",     "Pre EQ Trim", "Low EQ Gain", "High EQ Gain",
                                          "Sensitivity", "Attack",      "Output Level"};
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    static const char* const labels[] = {"sensitivity 1",  "sensitivity 59", "sensitivity 60",
                                         "sensitivity 89", "sensitivity 90", "sensitivity 100"};
    // Runs parallel to the labels above, and the loop's 6 has to match both arrays. 59 and 60,
    // like 89 and 90, are neighbours, so a change of rule between them would show as a jump in the
    // golden words.
    const int values[] = {1, 59, 60, 89, 90, 100};
    for (int i = 0; i < 6; ++i)
        steps.push_back({labels[i], [s = values[i]](EffectHost& h) { h.Set("Sensitivity", s); }});
    const std::vector<Step> more = {
        {"attack 1.00 ms, L/R Dual Mono",
         [](EffectHost& h)
         {
             // Attack counts hundredths of a millisecond, so 100 is 1.00 ms. "Envelope Select" has
             // its own numbering in this effect: 1 is L/R Dual Mono here, but L Only in
             // SideChainSteps.
             h.Set("Attack", 100);
             h.Set("Envelope Select", 1);
         }},
        {"attack 25.00 ms, Mid-Low +15 dB, Mid-High -15 dB",
         [](EffectHost& h)
         {
             h.Set("Attack", 2500);
             // Selects the Mid-Low and Mid-High designs together with opposite gains, so a mix-up
             // of the two bands would change the words.
             h.Set("Low EQ Freq", 1);
             h.Set("Low EQ Gain", 150);
             h.Set("High EQ Freq", 1);
             h.Set("High EQ Gain", -150);
         }},
        {"external side chain (the first signal after Effect Input)",
         [](EffectHost& h) { h.Set("Envelope Source", 1); }},
    };
    // In the first status the left reduction is 16384, labelled 6 dB, and the right is 32767,
    // labelled the floor, so the two channels are told apart.
    CompareWithGolden(
        "DynaCompressor",
        RunScenario(EffectDynaCompressor::kType,
                    With(With(steps, more),
                         EndingSteps(all, {{"status: left 6 dB of reduction, right the floor",
                                            {0x1234, 16384, 0xBEEF, 32767}},
                                           {"status halfwords 0 and 0xFFFF", {0xFFFF, 0xFFFF, 0, 0}}}))));
}

TEST(EffectGoldenTest, RedCompressor)
{
    const std::vector<const char*> all = {"Wet/Dry", "Sensitivity", "Attack", "Output Level",
                                          "Sidechain HPF"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"sensitivity 0, attack 0, high pass off",
         [](EffectHost& h)
         {
             // The three zeros are followed by a step that raises sensitivity and attack to 100
             // but leaves the high pass at 0, so it stays off until the end steps move it.
             h.Set("Sensitivity", 0);
             h.Set("Attack", 0);
             h.Set("Sidechain HPF", 0);
         }},
        {"sensitivity 100, attack 100, output -Inf",
         [](EffectHost& h)
         {
             h.Set("Sensitivity", 100);
             h.Set("Attack", 100);
             h.Set("Output Level", -850);
         }},
    };
    // The label states that this effect does not read the status. The step and the "no status"
    // after it keep that on record: a dependence added later could show up in their words.
    CompareWithGolden(
        "RedCompressor",
        RunScenario(EffectRedCompressor::kType,
                    With(steps, EndingSteps(all, {{"a status, never read", {0x1234, 16384, 0xBEEF, 0}}}))));
}

// The defaults of the three few-knob compressors against the
// single-precision reference of their design rules.
TEST(EffectGoldenTest, FewKnobCompressorsDefaultsMatchTheReference)
{
    // The three effects share one script, kept in the DynaCompressor folder, so moving that folder
    // affects the check of the other two.
    CheckGoldenDefaults("DynaCompressor/tests/compressors_reference.py",
                        {"NoiseReduction", "DynaCompressor", "RedCompressor"});
}

} // namespace EffectGoldenTestImpl
} // namespace Quorvane
