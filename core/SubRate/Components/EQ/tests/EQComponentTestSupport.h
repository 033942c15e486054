#pragma once

#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Storage/tests/support/ObjectFileBytes.h"
#include "SubRate/Fx/Util/EQUtil.h"
#include "Util/tests/support/GoldenFile.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace Quorvane::EQComponentTest
{
// The three answers of the fixed-cost budget: at once, after two ticks, no.
enum class Budget
{
    AtOnce,
    MustWait,
    Refuse,
};

// A budget of the wanted kind; the DSP's tick is the host's (no DSP).
struct BudgetFixture
{
    explicit BudgetFixture(Budget kind)
    {
        AudioTick::sCurrent = 100;
        if (kind == Budget::AtOnce)
        {
            ::testing::internal::CaptureStdout();
            CpuInfo::GetInstance()->Initialize(720, 430);
            ::testing::internal::GetCapturedStdout();
            cost.SetCpuInfo(CpuInfo::GetInstance());
            cost.InitializeCpuUsageThreshold();
        }
        // No threshold: every reservation must wait for stealing, or is refused.
        cost.SetFixedCostStealingEnabled(kind != Budget::MustWait);
    }
    Cost Held() const { return cost.GetAllocatedFixedCost() + cost.GetReservedFixedCost(); }

    SystemCost cost;
};

inline double Coefficient(int32_t word, int shift)
{
    return static_cast<double>(word) * std::ldexp(1.0, shift - 31);
}

// |H| of a decoded section at a frequency (48 kHz).
inline double Magnitude(const BiquadFilterCoeffs& s, double hz)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * 3.14159265358979 * hz / 48000.0);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num =
        Coefficient(s.b0, s.shift) + Coefficient(s.b1, s.shift) * z1 + Coefficient(s.b2, s.shift) * z2;
    const std::complex<double> den =
        1.0 - Coefficient(s.minusA1, s.shift) * z1 - Coefficient(s.minusA2, s.shift) * z2;
    return std::abs(num / den);
}

inline double Magnitude(const FirstOrderFilterCoeffs& s, double hz)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * 3.14159265358979 * hz / 48000.0);
    const std::complex<double> num = Coefficient(s.b0, s.shift) + Coefficient(s.b1, s.shift) * z1;
    const std::complex<double> den = 1.0 - Coefficient(s.minusA1, s.shift) * z1;
    return std::abs(num / den);
}

// A flat section: b0 = 1 (shift 1) and the feed-forward taps cancel the feedback.
inline void ExpectIdentity(const BiquadFilterCoeffs& s, const char* what)
{
    EXPECT_EQ(s.shift, 1) << what;
    EXPECT_EQ(s.b0, 0x40000000) << what;
    EXPECT_EQ(s.b1, -s.minusA1) << what;
    EXPECT_EQ(s.b2, -s.minusA2) << what;
}
inline void ExpectIdentity(const FirstOrderFilterCoeffs& s, const char* what)
{
    EXPECT_EQ(s.shift, 1) << what;
    EXPECT_EQ(s.b0, 0x40000000) << what;
    EXPECT_EQ(s.b1, -s.minusA1) << what;
}

// The object of an object file ("Tavu", sized file information, sized
// object) as protoc decodes it with the schema; empty when anything fails.
inline std::string DecodeObjectFile(const std::string& file, const std::string& type,
                                    const std::string& proto)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    const std::optional<std::string> object = Testing::ObjectOfFileBytes(read.str());
    if (!object)
        return "";
    const std::string bin = file + ".bin";
    const std::string out = file + ".txt";
    std::ofstream(bin, std::ios::binary) << *object;
    const std::string command = std::string("'") + QUORVANE_PROTOC +
                                "' -I '" QUORVANE_SCHEMA_ROOT "' --decode=" + type + " " + proto + " < '" +
                                bin + "' > '" + out + "'";
    const bool ran = std::system(command.c_str()) == 0;
    std::ifstream decoded(out);
    std::stringstream text;
    text << decoded.rdbuf();
    std::remove(bin.c_str());
    std::remove(out.c_str());
    return ran ? text.str() : "";
}

// Bytes as hex, two digits each.
inline std::string Hex(const void* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

inline std::string HexFloat(float x)
{
    char text[48];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(x));
    return text;
}

// A section with the inputs it was designed from, for check_eq_sections.py.
inline std::string SectionLine(const char* kind, float f, float q, float g, const BiquadFilterCoeffs& s)
{
    std::ostringstream line;
    line << kind << ' ' << HexFloat(f) << ' ' << HexFloat(q) << ' ' << HexFloat(g) << ' ' << int(s.shift)
         << ' ' << s.b0 << ' ' << s.b1 << ' ' << s.b2 << ' ' << s.minusA1 << ' ' << s.minusA2 << '\n';
    return line.str();
}
inline std::string SectionLine(const char* kind, float f, float g, const FirstOrderFilterCoeffs& s)
{
    std::ostringstream line;
    line << kind << ' ' << HexFloat(f) << ' ' << HexFloat(0.0f) << ' ' << HexFloat(g) << ' ' << int(s.shift)
         << ' ' << s.b0 << ' ' << s.b1 << ' ' << s.minusA1 << '\n';
    return line.str();
}

// Compares a dump with the reviewed file beside the test (or writes it with
// QUORVANE_REGENERATE_GOLDEN=1). False when the test is to be skipped.
inline bool MatchesGolden(const std::string& path, const std::string& dump)
{
    return Testing::MatchesReviewedFile(path, dump, "the blocks");
}

// Runs the single-precision reference of the helper math over the lines.
inline void ExpectSectionsMatchTheReference(const std::string& lines)
{
    const std::string file = ::testing::TempDir() + "/eq_sections_" + std::to_string(::getpid()) + ".txt";
    std::ofstream(file) << lines;
    const std::string command =
        std::string("'") + QUORVANE_PYTHON +
        "' '" QUORVANE_SOURCE_DIR
        "/core/SubRate/Components/EQ/tests/check_eq_sections.py' '" QUORVANE_SOURCE_DIR
        "/core/SubRate/Fx/Util/tests/oracle/fx_util_oracle.py' '" +
        file + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::remove(file.c_str());
}
} // namespace Quorvane::EQComponentTest
