/*
 * Runs the LFO through its waveforms, records what it outputs step by step in a CSV file, and lets
 * a Python script judge the recording by its exit status. The file starts with the sine and guitar
 * tables; then come the runs, a header line with the inputs followed by the outputs. Without the
 * two build definitions the test is skipped.
 */
#include <gtest/gtest.h>

#include "SubRate/Components/Modulator/LFO/LFO.h"
#include "SubRate/Components/Modulator/LFO/LfoTables.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"
#include "Util/UtilTables.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

// Every waveform over a few cycles with shapes, offsets and fades, written
// as CSV for the port in lfo_port.py beside this test.
TEST(LfoPythonPortTest, EveryWaveformStepForStepAsThePortComputesIt)
{
#if defined(QUORVANE_PYTHON) && defined(QUORVANE_SCHEMA_ROOT)
    Tree tree;
    ContextOwner owner("Owner", nullptr, "Modulation Source Performance", "Modulation Target Performance");
    tree.root.AddChildObject(&owner);
    auto lfo = std::make_unique<LFO>(&owner, 1, true);
    owner.AddChildObject(lfo.get());
    ChannelData data;

    // The process id keeps test processes running side by side from writing to the same file.
    const std::string csv = ::testing::TempDir() + "/lfo_port_" + std::to_string(::getpid()) + ".csv";
    {
        std::ofstream out(csv);
        out << "sine";
        for (int32_t q : MathUtil::QuarterSinTableQ30)
            out << ',' << q;
        out << "\nguitar";
        for (int16_t g : LfoTables::kGuitar)
            out << ',' << g;
        out << '\n';
        const struct
        {
            int shape, offset, fade;
        } settings[] = {{0, 0, 0}, {60, -25, 0}, {-100, 30, 200}, {37, 100, 1}};
        int run = 0;
        for (int w = 0; w < LFO::NumWaveforms; ++w)
        {
            for (const auto& s : settings)
            {
                const auto set = [](Object& object, int value)
                { object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false); };
                set(lfo->GetWaveform(), w);
                set(lfo->GetShape(), s.shape);
                set(lfo->GetOffset(), s.offset);
                set(lfo->GetFade(), s.fade);
                // A fresh record for each run, so no phase, fade or delay carries over from the
                // one before.
                ModulatorBaseSubRateParams record{};
                // The header must be written before the note starts: the random generator is
                // static and shared by the runs, so its state has to be noted before ProcessNoteOn
                // can draw from it. Shape and offset go out as the normalised Q30 values, the fade
                // as its plain setting.
                out << "run," << run << ',' << w << ','
                    << lfo->GetShape().GetValueWithModulationsNormalizedQ30(&data) << ','
                    << lfo->GetOffset().GetValueWithModulationsNormalizedQ30(&data) << ',' << s.fade << ','
                    << LFO::m_randomGenerator.GetState() << ','
                    << LFO::PhaseStepForFrequency(lfo->GetFrequency().GetInt() * 16384, 1) << '\n';
                lfo->ProcessNoteOn(&data, record);
                for (int k = 0; k < 1200; ++k)
                {
                    // Step 0 is the output of the note-on itself, so 1200 lines cover 1199 calls
                    // of ProcessSubRate.
                    if (k > 0)
                        lfo->ProcessSubRate(&data, record);
                    out << "step," << run << ',' << k << ',' << record.outputValue << ','
                        << record.outputDiscontinuity << '\n';
                }
                ++run;
            }
        }
    }
    const std::string script =
        std::string(QUORVANE_SCHEMA_ROOT) + "/SubRate/Components/Modulator/LFO/tests/lfo_port.py";
    // The stream's scope has ended by now, which flushes and closes the file before the script
    // reads it. The quotes keep paths with spaces whole in the shell.
    const std::string command = std::string(QUORVANE_PYTHON) + " '" + script + "' '" + csv + "'";
    // A failed EXPECT lets the test go on, so the file is still deleted and the tree still taken
    // apart.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::remove(csv.c_str());
    // The unique_ptr owns the LFO, so it leaves the owner's list before it is destroyed.
    owner.RemoveChildObject(owner.GetIndexOfChildObject(lfo.get()), 1, false);
    lfo.reset();
    tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
#else
    GTEST_SKIP() << "no Python";
#endif
}
} // namespace
} // namespace Quorvane
