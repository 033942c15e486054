// The golden slot records of the bass amp, the guitar amp and the two stereo
// cabinets (EffectGoldenSupport.h).
#include "SubRate/Fx/BassAmp/EffectBassAmp.h"
#include "SubRate/Fx/GuitarAmp/EffectGuitarAmp.h"
#include "SubRate/Fx/StereoBassCabinet/EffectStereoBassCabinet.h"
#include "SubRate/Fx/StereoGuitarCabinet/EffectStereoGuitarCabinet.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"

#include <deque>
#include <string>

namespace Quorvane
{
namespace EffectAmpCabinetGoldenTestImpl
{
using namespace EffectGolden;

// Step labels built at run time, kept for the scenarios' lifetime.
const char* AmpLabel(std::string text)
{
    // A deque's push_back leaves existing elements where they are, so pointers returned earlier
    // stay valid as labels are added. A vector could move its strings when it grows, and the
    // pointers already held by steps would dangle. The container is static and is not emptied
    // here, so a label lives until the program exits.
    static std::deque<std::string> labels;
    labels.push_back(std::move(text));
    return labels.back().c_str();
}

// Each control of `names` at `percent`.
Step AllAt(const std::string& label, std::vector<const char*> names, int percent)
{
    // The lambda runs after this function has returned, so it copies the name list and the
    // percentage. The names themselves are plain pointers and must outlive the step; the callers
    // pass string literals.
    return {AmpLabel(label), [names, percent](EffectHost& h)
            {
                for (const char* name : names)
                    h.Set(name, percent);
            }};
}

// Every listed parameter at its top routed down, at its bottom routed up,
// then the effect disabled.
void AppendEndsAndDisabled(std::vector<Step>& steps, const std::vector<const char*>& all)
{
    // The bool picks the end and the route direction together: true is top and down, false is
    // bottom and up, so the modulation pulls away from the end where the value sits.
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    steps.push_back(Disabled());
}

TEST(EffectAmpCabinetGoldenTest, BassAmp)
{
    const std::vector<const char*> tone = {"Drive", "Bass", "Middle", "Treble", "Presence"};
    // The first step sets nothing, so it covers the effect as it is constructed, before the sweeps
    // change a parameter.
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    for (int m = 0; m < kNumBassAmpTypes; ++m)
    {
        const std::string model = BassAmpParameterDescriptor::kNames[m];
        // The index is captured by value because the loop variable is gone by the time RunScenario
        // calls the lambda. A reference capture would dangle.
        steps.push_back({AmpLabel(("model " + model)), [m](EffectHost& h) { h.Set("Amp Type", m); }});
        // Both ends and the exact centre. On the bass amp's shelf models 50 % is a case of its
        // own: the amount is 0 there while the boost column is already selected.
        for (int percent : {0, 50, 100})
            steps.push_back(AllAt(model + ", tone " + std::to_string(percent) + " %", tone, percent));
    }
    steps.push_back({"model Classic, middle 20 %", [](EffectHost& h)
                     {
                         h.Set("Amp Type", static_cast<int>(AmpType::Classic));
                         h.Set("Middle", 20);
                     }});
    for (int t = 0; t < EffectBassAmp::kNumMidRangeTypes; ++t)
        steps.push_back({AmpLabel(("mid range type " + std::to_string(t))),
                         [t](EffectHost& h) { h.Set("Mid Range Type", t); }});
    // The labels come straight from the descriptor's name table, so they need no copy through
    // AmpLabel, unlike the labels joined at run time.
    for (int k = 0; k < BassAmpParameterDescriptor2::kNumCabinets; ++k)
        steps.push_back(
            {BassAmpParameterDescriptor2::kNames[k], [k](EffectHost& h) { h.Set("Cabinet Type", k); }});
    steps.push_back({"cabinet off", [](EffectHost& h) { h.Set("Cabinet Switch", 0); }});
    // The parameters that get a route in the end steps. Amp Type cannot be modulated, so it is not
    // listed and has a step of its own just before them.
    const std::vector<const char*> all = {"Wet/Dry", "Drive",          "Volume", "Bass",
                                          "Middle",  "Mid Range Type", "Treble", "Presence"};
    steps.push_back(
        {"model UK Major", [](EffectHost& h) { h.Set("Amp Type", static_cast<int>(AmpType::UkMajor)); }});
    AppendEndsAndDisabled(steps, all);
    CompareWithGolden("BassAmp", RunScenario(EffectBassAmp::kType, steps));
}

TEST(EffectAmpCabinetGoldenTest, GuitarAmp)
{
    // The same tone sweep as for the bass amp, but with this effect's child names: they carry the
    // prefix "Tone", and the last control is named "Tone Cut/Presence".
    const std::vector<const char*> tone = {"Drive", "Tone Bass", "Tone Middle", "Tone Treble",
                                           "Tone Cut/Presence"};
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    for (int m = 0; m < EffectGuitarAmp::kNumTypes; ++m)
    {
        const std::string model = GuitarAmpParameterDescriptor::kNames[m];
        steps.push_back({AmpLabel(("model " + model)), [m](EffectHost& h) { h.Set("Amp Type", m); }});
        for (int percent : {0, 50, 100})
            steps.push_back(AllAt(model + ", tone " + std::to_string(percent) + " %", tone, percent));
    }
    // The equaliser goes on before the cabinet steps and is switched off together with the cabinet
    // after them.
    steps.push_back({"parametric EQ on", [](EffectHost& h) { h.Set("Parametric EQ On/Off", 1); }});
    for (int k = 0; k < EffectGuitarAmp::kNumCabinets; ++k)
    {
        // The guitar amp has no cabinet names of its own here and reads those of the stereo guitar
        // cabinet. Its kNumCabinets must therefore not exceed that table, and the two lists must
        // keep the same order for the labels to be right.
        const std::string cabinet = StereoGuitarCabinetParameterDescriptor::kNames[k];
        // Two steps for each cabinet, with Air at either end. Cabinet and Air are set in the same
        // step, so no step pairs a new cabinet with the Air value of the one before.
        for (int air : {0, 100})
            steps.push_back({AmpLabel((cabinet + ", air " + std::to_string(air) + " %")),
                             [k, air](EffectHost& h)
                             {
                                 h.Set("Cabinet Type", k);
                                 h.Set("Air", air);
                             }});
    }
    steps.push_back({"cabinet off, parametric EQ off", [](EffectHost& h)
                     {
                         h.Set("Cabinet On/Off", 0);
                         h.Set("Parametric EQ On/Off", 0);
                     }});
    // The part before the bar tells the equally named Frequency, Q and Gain controls of the four
    // bands apart. A name here must match the child's name exactly, as it is looked up by text.
    const std::vector<const char*> all = {"Wet/Dry",
                                          "Drive",
                                          "Volume",
                                          "Tone Bass",
                                          "Tone Middle",
                                          "Tone Treble",
                                          "Tone Cut/Presence",
                                          "Air",
                                          "EQ Band 1|Frequency",
                                          "EQ Band 1|Q",
                                          "EQ Band 1|Gain",
                                          "EQ Band 2|Frequency",
                                          "EQ Band 2|Q",
                                          "EQ Band 2|Gain",
                                          "EQ Band 3|Frequency",
                                          "EQ Band 3|Q",
                                          "EQ Band 3|Gain",
                                          "EQ Band 4|Frequency",
                                          "EQ Band 4|Q",
                                          "EQ Band 4|Gain"};
    AppendEndsAndDisabled(steps, all);
    CompareWithGolden("GuitarAmp", RunScenario(EffectGuitarAmp::kType, steps));
}

TEST(EffectAmpCabinetGoldenTest, StereoGuitarCabinet)
{
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    for (int k = 0; k < EffectStereoGuitarCabinet::kNumCabinets; ++k)
    {
        const std::string cabinet = StereoGuitarCabinetParameterDescriptor::kNames[k];
        for (int air : {0, 100})
            steps.push_back({AmpLabel((cabinet + ", air " + std::to_string(air) + " %")),
                             [k, air](EffectHost& h)
                             {
                                 h.Set("Cabinet Type", k);
                                 h.Set("Air", air);
                             }});
    }
    // Cabinet Type is not among the routed parameters here, while the stereo bass cabinet's list
    // below includes it.
    const std::vector<const char*> all = {"Wet/Dry", "Input Trim", "Air"};
    AppendEndsAndDisabled(steps, all);
    CompareWithGolden("StereoGuitarCabinet", RunScenario(EffectStereoGuitarCabinet::kType, steps));
}

TEST(EffectAmpCabinetGoldenTest, StereoBassCabinet)
{
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    // The names are the bass amp's cabinet names, so this effect's cabinet count and order have to
    // agree with BassAmpParameterDescriptor2.
    for (int k = 0; k < EffectStereoBassCabinet::kNumCabinets; ++k)
        steps.push_back(
            {BassAmpParameterDescriptor2::kNames[k], [k](EffectHost& h) { h.Set("Cabinet Type", k); }});
    // Input Trim is an integer in tenths of a decibel, so -60 is -6.0 dB.
    steps.push_back({"trim -6.0 dB", [](EffectHost& h) { h.Set("Input Trim", -60); }});
    const std::vector<const char*> all = {"Wet/Dry", "Input Trim", "Cabinet Type"};
    AppendEndsAndDisabled(steps, all);
    CompareWithGolden("StereoBassCabinet", RunScenario(EffectStereoBassCabinet::kType, steps));
}
} // namespace EffectAmpCabinetGoldenTestImpl
} // namespace Quorvane
