#pragma once

// Checks shared by the tests of the small effects: which bytes one tick
// writes over a poisoned block, the stored effect as protoc decodes it, and
// the words of a single-precision Python reference.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane::EffectWordCheck
{
using EffectTest::EffectHost;

// The block bytes one tick changes after a 0xA5 fill.
inline std::vector<int> BytesWrittenOverPoison(EffectHost& host)
{
    std::memset(host.record.block, 0xA5, sizeof host.record.block);
    const uint8_t* block = host.Tick();
    std::vector<int> written;
    for (int b = 0; b < static_cast<int>(sizeof host.record.block); ++b)
        if (block[b] != 0xA5)
            written.push_back(b);
    return written;
}

// Bytes first..last, but for the listed holes.
inline std::vector<int> ByteRange(int first, int last, std::vector<int> holes = {})
{
    std::vector<int> bytes;
    for (int b = first; b <= last; ++b)
        if (std::find(holes.begin(), holes.end(), b) == holes.end())
            bytes.push_back(b);
    return bytes;
}

// Words that may keep the fill by chance: a tick of the poisoned block must
// write at least `expected` and nothing outside it.
inline void ExpectWrittenWithin(const std::vector<int>& written, const std::vector<int>& expected)
{
    for (int b : written)
        EXPECT_NE(std::find(expected.begin(), expected.end(), b), expected.end()) << "byte " << b;
}

// The algorithm's row as the effect reports it and the effect's children in order.
inline void ExpectAlgorithmAndChildren(EffectHost& host, const char* name, Cost cost, unsigned size,
                                       const std::vector<const char*>& children)
{
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), name);
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), cost);
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), size);
    ASSERT_EQ(host.effect->GetNumChildObjects(), static_cast<int>(children.size()));
    for (int i = 0; i < static_cast<int>(children.size()); ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), children[i]) << i;
}

// Recalls `message` into `other` and stores that again: the same bytes.
inline void ExpectRecallStoresTheSame(EffectHost& other, const TavuProtocolMessage::Effect& message)
{
    EffectStorageUtil::RecallEffect(*other.effect, message);
    TavuProtocolMessage::Effect again;
    EffectStorageUtil::StoreEffect(*other.effect, again);
    EXPECT_EQ(message.SerializeAsString(), again.SerializeAsString());
}

// Stores the effect, recalls it into a fresh one of its type and stores that
// again: the same bytes. Returns the first message.
inline TavuProtocolMessage::Effect ExpectStoreRecallRoundTrip(EffectHost& host, EffectAlgorithmType type)
{
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    EffectHost other(type);
    ExpectRecallStoresTheSame(other, message);
    return message;
}

// "Tempo Sync" `sync` through Off, System Tempo, BPM and Off again: the
// delay times count only while off, the notes with either tempo, `bpm` with
// its own; the indicators never.
inline void ExpectEnablingFollowsTempoSync(EffectHost& host, const char* sync, const char* bpm,
                                           const std::vector<const char*>& times,
                                           const std::vector<const char*>& notes,
                                           const std::vector<const char*>& indicators)
{
    const struct
    {
        int sync;
        bool times, bpm, notes;
    } rows[] = {
        {0, true, false, false}, {1, false, false, true}, {2, false, true, true}, {0, true, false, false}};
    for (const auto& row : rows)
    {
        host.Set(sync, row.sync);
        for (const char* name : times)
            EXPECT_EQ(host.Child(name).IsEnabled(), row.times) << row.sync << " " << name;
        for (const char* name : notes)
            EXPECT_EQ(host.Child(name).IsEnabled(), row.notes) << row.sync << " " << name;
        EXPECT_EQ(host.Child(bpm).IsEnabled(), row.bpm) << row.sync;
        for (const char* name : indicators)
            EXPECT_FALSE(host.Child(name).IsEnabled()) << name;
    }
}

// One parameter set, one tick, one word: a table of such cases in order.
struct WordCase
{
    const char* name;
    int value;
    int offset;
    int32_t word;
};
inline void ExpectWordsOfCases(EffectHost& host, const std::vector<WordCase>& cases)
{
    for (const WordCase& c : cases)
    {
        host.Set(c.name, c.value);
        host.Tick();
        EXPECT_EQ(host.Word(c.offset), c.word) << c.name << " " << c.value;
    }
}

inline std::string TempBase(const char* what)
{
    return ::testing::TempDir() + "/" + what + "_" + std::to_string(::getpid());
}

// The effect's stored message as protoc's text, or "" when protoc fails.
inline std::string DecodeStoredEffect(EffectBase& effect)
{
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(effect, message);
    const std::string base = TempBase("effect_word_check");
    {
        std::ofstream out(base + ".bin", std::ios::binary);
        out << message.SerializeAsString();
    }
    const std::string command = std::string("'") + QUORVANE_PROTOC +
                                "' -I '" QUORVANE_SCHEMA_ROOT "' --decode=TavuProtocolMessage.Effect "
                                "SubRate/Fx/Effect.proto < '" +
                                base + ".bin' > '" + base + ".txt'";
    const int rc = std::system(command.c_str());
    std::ifstream in(base + ".txt");
    std::stringstream text;
    text << in.rdbuf();
    std::remove((base + ".bin").c_str());
    std::remove((base + ".txt").c_str());
    return rc == 0 ? text.str() : std::string();
}

// The words a Python reference prints (whitespace-separated integers). The
// script may use f32(x), single-precision rounding, and trunc_sat(x), toward
// zero saturated to int32, both defined before it.
inline std::vector<int64_t> PythonWords(const std::string& script)
{
    const std::string base = TempBase("effect_word_reference");
    {
        std::ofstream out(base + ".py");
        out << "import math, struct\n"
               "def f32(x):\n"
               "    return struct.unpack('f', struct.pack('f', x))[0]\n"
               "def trunc_sat(x):\n"
               "    if x != x: return 0\n"
               "    if x >= 2147483648.0: return 2147483647\n"
               "    if x <= -2147483648.0: return -2147483648\n"
               "    return int(x)\n"
            << script;
    }
    const std::string command =
        std::string("'") + QUORVANE_PYTHON + "' '" + base + ".py' > '" + base + ".txt'";
    const int rc = std::system(command.c_str());
    std::ifstream in(base + ".txt");
    std::vector<int64_t> words;
    int64_t w;
    while (in >> w)
        words.push_back(w);
    std::remove((base + ".py").c_str());
    std::remove((base + ".txt").c_str());
    if (rc != 0)
        words.clear();
    return words;
}
} // namespace Quorvane::EffectWordCheck
