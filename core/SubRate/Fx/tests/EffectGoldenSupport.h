#pragma once

// Golden slot records of the effects: each scenario sets parameters step by
// step and writes the whole 328-byte slot record through
// EffectBase::ProcessSubRate a few ticks per step; the words after each step
// are compared with the reviewed file in the effect's tests/golden folder.
// QUORVANE_REGENERATE_GOLDEN=1 writes the files instead (review the diff).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "SubRate/Fx/tests/EffectTestHost.h"
#include "Util/tests/support/GoldenFile.h"

namespace Quorvane::EffectGolden
{
using EffectTest::EffectHost;

constexpr int kTicksPerStep = 3;

struct Step
{
    const char* label;
    std::function<void(EffectHost&)> apply;
};

// Every parameter at one end of its range, each with a full route from the
// source, which sits at the other end.
inline Step EndsOfNames(const char* label, std::vector<std::string> names, bool top)
{
    return {label, [names, top](EffectHost& h)
            {
                for (const std::string& name : names)
                {
                    IntParameter& p = h.Child(name.c_str());
                    const ParameterDescriptor* d = p.GetParameterDescriptor();
                    p.SetValue(ParameterValue(top ? d->GetMaxValue() : d->GetMinValue()),
                               Object::ChangeTypeInternal, false);
                    if (p.GetNumChildObjects() == 0 && d->CanModulate())
                        ModulationTest::AddRoute(p, EffectHost::kSource, 100);
                }
                h.source->value = top ? -16384 : 16384;
            }};
}

inline Step Ends(const char* label, const std::vector<const char*>& names, bool top)
{
    return EndsOfNames(label, std::vector<std::string>(names.begin(), names.end()), top);
}

// Every parameter at its top, then at its bottom.
inline std::vector<Step> BothEnds(const std::vector<const char*>& names)
{
    return {Ends("all at the top, routed down", names, true),
            Ends("all at the bottom, routed up", names, false)};
}

// A tempo-synchronised effect's ends: free with every parameter of `all`,
// then in BPM mode with those of `synced`.
inline std::vector<Step> FreeAndSyncedEnds(const std::vector<const char*>& all,
                                           const std::vector<const char*>& synced)
{
    return {
        Ends("free, all at the top, routed down", all, true),
        Ends("free, all at the bottom, routed up", all, false),
        {"BPM mode, routed", [](EffectHost& h) { h.Set("Tempo Sync", 2); }},
        Ends("BPM mode, synced at the top, routed down", synced, true),
        Ends("BPM mode, synced at the bottom, routed up", synced, false),
    };
}

// "Enable" off.
inline Step Disabled()
{
    return {"disabled", [](EffectHost& h) {
                h.effect->GetEnableParameter().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
            }};
}

// The LFO in each rate mode and on each common LFO; a monoral LFO has no
// phases of its own. `lfo` names the LFO child.
inline std::vector<Step> LfoSteps(bool stereo = true, const std::string& lfo = "LFO")
{
    auto set = [lfo](EffectHost& h, const char* name, int value)
    { h.Set((lfo + "|" + name).c_str(), value); };
    return {
        {"LFO Off 20 Hz", [set](EffectHost& h) { set(h, "Frequency", 20000); }},
        {"LFO Off 0.02 Hz", [set](EffectHost& h) { set(h, "Frequency", 20); }},
        {"LFO System Tempo 120, 1/4 x1",
         [set](EffectHost& h)
         {
             set(h, "Tempo Sync", 1);
             set(h, "Base Note", 6);
             set(h, "Times", 1);
         }},
        {"LFO BPM 300, 1/32 x3",
         [set](EffectHost& h)
         {
             set(h, "Tempo Sync", 2);
             set(h, "BPM", 30000);
             set(h, "Base Note", 0);
             set(h, "Times", 3);
         }},
        {"LFO Common 1, Phase Offset +90",
         [set](EffectHost& h)
         {
             set(h, "Sync to Common FX LFO", 1);
             set(h, "Phase Offset", 90);
         }},
        {"LFO Common 2, Phase Offset -180",
         [set](EffectHost& h)
         {
             set(h, "Sync to Common FX LFO", 2);
             set(h, "Phase Offset", -180);
         }},
        {"LFO individual, Off 1 Hz, Phase L -45, Phase R 135",
         [set, stereo](EffectHost& h)
         {
             set(h, "Sync to Common FX LFO", 0);
             set(h, "Tempo Sync", 0);
             set(h, "Frequency", 1000);
             if (!stereo)
                 return;
             set(h, "Phase L", -45);
             set(h, "Phase R", 135);
         }},
        Disabled(),
    };
}

// The DSP reports the algorithm's status halfwords from this step on.
inline Step WithStatus(const char* label, const std::vector<uint16_t>& words)
{
    return {label, [words](EffectHost& h)
            {
                h.SetStatus({});
                for (std::size_t i = 0; i < words.size() && i < sizeof h.status.algorithmStatus / 2; ++i)
                    std::memcpy(h.status.algorithmStatus + 2 * i, &words[i], sizeof words[i]);
            }};
}
inline Step WithoutStatus()
{
    return {"no status", [](EffectHost& h) { h.ClearStatus(); }};
}

struct StatusStep
{
    const char* label;
    std::vector<uint16_t> halfwords;
};

// The closing steps of most scenarios: both ends, then the status halfwords
// of each of `statuses` and "no status" (where there are any), and "Enable"
// off.
inline std::vector<Step> EndingSteps(const std::vector<const char*>& names,
                                     std::initializer_list<StatusStep> statuses = {})
{
    std::vector<Step> steps = BothEnds(names);
    for (const StatusStep& status : statuses)
        steps.push_back(WithStatus(status.label, status.halfwords));
    if (statuses.size() != 0)
        steps.push_back(WithoutStatus());
    steps.push_back(Disabled());
    return steps;
}

// The time stamp (bytes 4 to 7) is the DSP's tick and shown as dots.
inline std::string Words(const void* record, int size)
{
    std::string text;
    char word[24];
    for (int offset = 0; offset < size; offset += 4)
    {
        int32_t value;
        std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
        std::snprintf(word, sizeof word, "%s%03d:%08X", offset % 32 == 0 ? (offset == 0 ? "" : "\n") : " ",
                      offset, static_cast<uint32_t>(value));
        if (offset == 4)
            std::snprintf(word, sizeof word, " 004:........");
        text += word;
    }
    return text;
}

inline std::string RunScenario(EffectAlgorithmType type, const std::vector<Step>& steps)
{
    EffectHost host(type);
    // Words no step writes keep this fill, so the text shows them.
    std::memset(&host.record, 0xEE, sizeof host.record);
    std::string text;
    for (const Step& step : steps)
    {
        step.apply(host);
        for (int tick = 0; tick < kTicksPerStep; ++tick)
            host.effect->ProcessSubRate(&host.data, &host.record, host.Status(), true);
        text += std::string("# ") + step.label + "\n" + Words(&host.record, sizeof host.record) + "\n";
    }
    return text;
}

inline void CompareWithGolden(const std::string& effect, const std::string& text)
{
    Testing::ExpectMatchesGoldenFile(
        std::string(QUORVANE_TEST_DIR) + "/../" + effect + "/tests/golden/" + effect + ".txt", text);
}

// The effect's single-precision reference script (in its tests folder)
// recomputes the golden "defaults" step word for word.
inline void CheckDefaultsAgainstReference(const std::string& effect, const std::string& script)
{
#ifdef QUORVANE_PYTHON
    const std::string tests = std::string(QUORVANE_TEST_DIR) + "/../" + effect + "/tests/";
    const std::string command = std::string("'") + QUORVANE_PYTHON + "' '" + tests + script + "' '" + tests +
                                "golden/" + effect + ".txt' '" + QUORVANE_SCHEMA_ROOT +
                                "/Parameter/MathUtil.cpp'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
#else
    GTEST_SKIP() << "no Python for " << effect << "'s " << script;
#endif
}

// A wah's pedal in "Overwrite", "Add" and "Multiply": a full route from the
// source moves, then holds while the knob moves to `knob`. `pedal` names
// the position, whose mode parameter is `pedal` + " Modulation Mode".
inline std::vector<Step> PedalSteps(const std::string& pedal, int knob)
{
    std::vector<Step> steps;
    for (int mode : {2, 0, 1})
    {
        steps.push_back({"pedal route moving", [pedal, mode](EffectHost& h)
                         {
                             h.Set((pedal + " Modulation Mode").c_str(), mode);
                             if (h.Child(pedal.c_str()).GetNumChildObjects() == 0)
                                 ModulationTest::AddRoute(h.Child(pedal.c_str()), EffectHost::kSource, 100);
                             h.source->value = 4096 * (mode + 1);
                         }});
        steps.push_back({"pedal route holding, knob moved",
                         [pedal, knob](EffectHost& h) { h.Set(pedal.c_str(), knob); }});
    }
    return steps;
}

// The two units of the dual chorus and the dual phaser ("Chorus 1",
// "Phaser 2"), whose third knob is `third` ("Feedback", "Resonance"):
// parallel and serial routing, stereo and mono output, the output levels,
// the second LFO locked at an offset, and every knob at each end.
inline std::vector<Step> DualUnitSteps(const std::string& unit, const std::string& third)
{
    const std::string level1 = unit + " 1 Output Level";
    const std::string level2 = unit + " 2 Output Level";
    std::vector<std::string> all = {"Wet/Dry"};
    for (const char* n : {" 1 ", " 2 "})
        for (const std::string& knob : {std::string("Manual"), std::string("Depth"), third})
            all.push_back(unit + n + knob);
    all.insert(all.end(), {"Phase Offset", level1, level2});
    return {
        {"defaults", [](EffectHost&) {}},
        {"Parallel, Stereo", [](EffectHost& h) { h.Set("Output Mode", 1); }},
        {"Serial, Stereo", [](EffectHost& h) { h.Set("Routing", 1); }},
        {"Serial, Mono", [](EffectHost& h) { h.Set("Output Mode", 0); }},
        {"Parallel, Mono, levels -85.0 and -6.0 dB",
         [level1, level2](EffectHost& h)
         {
             h.Set("Routing", 0);
             h.Set(level1.c_str(), -850);
             h.Set(level2.c_str(), -60);
         }},
        {"phase lock on, offset +90",
         [](EffectHost& h)
         {
             h.Set("LFO 1/2 Phase Lock", 1);
             h.Set("Phase Offset", 90);
         }},
        {"phase lock off", [](EffectHost& h) { h.Set("LFO 1/2 Phase Lock", 0); }},
        EndsOfNames("all at the top, routed down", all, true),
        EndsOfNames("all at the bottom, routed up", all, false),
    };
}

inline std::vector<Step> With(std::vector<Step> steps, const std::vector<Step>& more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}
} // namespace Quorvane::EffectGolden
