#pragma once

// The checks a family of effects runs over its members: the bytes one tick
// writes, hostile and empty stored messages, the stored form as protoc reads
// it, and the default tick against a single-precision reference script.

#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Parameter/ParameterValue.pb.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane::EffectFamilyCheck
{
using EffectTest::EffectHost;

struct FamilyMember
{
    EffectAlgorithmType type;
    const char* name;    // for the reference script
    const char* message; // the Effect alternative's field name
    unsigned size;
    std::vector<int> untouched; // bytes of the block without meaning
};

// The record's bytes after one tick from a fill.
inline std::vector<uint8_t> RecordAfterOneTick(EffectAlgorithmType type, uint8_t fill)
{
    EffectHost host(type);
    std::memset(&host.record, fill, sizeof host.record);
    host.Tick();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&host.record);
    return {bytes, bytes + sizeof host.record};
}

// One tick writes every byte of the block that has a meaning, and no other.
inline void ExpectOneTickWritesExactlyTheBlock(const FamilyMember& c)
{
    const std::vector<uint8_t> a = RecordAfterOneTick(c.type, 0xA5);
    const std::vector<uint8_t> b = RecordAfterOneTick(c.type, 0x5A);
    const unsigned blockAt = offsetof(EffectSlotAudioRateParams, block);
    for (unsigned i = 0; i < sizeof(EffectSlotAudioRateParams::block); ++i)
    {
        const bool written = a[blockAt + i] != 0xA5 || b[blockAt + i] != 0x5A;
        bool meaning = i < c.size;
        for (int u : c.untouched)
            meaning = meaning && static_cast<int>(i) != u;
        EXPECT_EQ(written, meaning) << c.name << " byte " << i;
    }
}

// A routed parameter's ticks, its source moving, make no heap call.
// The heap calls of 200 ticks with the source moving, after a first tick.
inline long HeapCallsOfTicks(EffectHost& host)
{
    host.Tick();
    Testing::StartCountingHeapCalls();
    for (int tick = 0; tick < 200; ++tick)
    {
        host.source->value = tick * 80;
        host.Tick();
    }
    return Testing::StopCountingHeapCalls();
}

inline void ExpectRoutedTicksMakeNoHeapCall(EffectAlgorithmType type, const char* routed)
{
    EffectHost host(type);
    ModulationTest::AddRoute(host.Parameter(routed), EffectHost::kSource, 50);
    host.source->value = 8000;
    EXPECT_EQ(HeapCallsOfTicks(host), 0) << routed;
}

// Every float field of a message, nested ones too.
inline void ForEachStoredFloat(google::protobuf::Message& message, const std::function<void(float&)>& visit)
{
    const google::protobuf::Reflection* reflection = message.GetReflection();
    if (auto* floatParameter = dynamic_cast<TavuProtocolMessage::FloatParameter*>(&message))
    {
        float value = floatParameter->value();
        visit(value);
        floatParameter->set_value(value);
        return;
    }
    std::vector<const google::protobuf::FieldDescriptor*> fields;
    reflection->ListFields(message, &fields);
    for (const google::protobuf::FieldDescriptor* field : fields)
    {
        if (field->type() != google::protobuf::FieldDescriptor::TYPE_MESSAGE)
            continue;
        if (field->is_repeated())
            for (int i = 0; i < reflection->FieldSize(message, field); ++i)
                ForEachStoredFloat(*reflection->MutableRepeatedMessage(&message, field, i), visit);
        else
            ForEachStoredFloat(*reflection->MutableMessage(&message, field), visit);
    }
}

// Every parameter below an object, with its path.
inline void ForEachParameter(Object* object, const std::string& path,
                             const std::function<void(const std::string&, ParameterBase&)>& visit)
{
    for (int i = 0; i < object->GetNumChildObjects(); ++i)
    {
        Object* child = object->GetMutableChildObject(i);
        const std::string at = path + "|" + child->GetName();
        if (auto* parameter = dynamic_cast<ParameterBase*>(child))
            visit(at, *parameter);
        else
            ForEachParameter(child, at, visit);
    }
}

inline void ExpectValidIntValues(EffectHost& host, const std::string& what)
{
    ForEachParameter(host.effect.get(), what,
                     [&](const std::string& path, ParameterBase& p)
                     {
                         const ParameterValue v = p.GetValue();
                         if (v.GetType() == ParameterValue::TypeInt32)
                         {
                             EXPECT_TRUE(p.GetParameterDescriptor()->IsValidValue(v)) << path;
                         }
                     });
}

// NaN, infinities and huge floats in every stored float recall valid
// values, and so does an empty message (its "Enable" off).
inline void ExpectHostileAndEmptyMessagesRecallValidValues(const FamilyMember& c)
{
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    EffectHost host(c.type);
    for (float bad : hostile)
    {
        TavuProtocolMessage::Effect message;
        EffectStorageUtil::StoreEffect(*host.effect, message);
        ForEachStoredFloat(message, [bad](float& value) { value = bad; });
        EffectStorageUtil::RecallEffect(*host.effect, message);
        ExpectValidIntValues(host, std::string(c.name) + " " + std::to_string(bad));
        host.Tick();
    }

    // An empty message: every value is its stored zero, clipped.
    TavuProtocolMessage::Effect empty;
    const google::protobuf::FieldDescriptor* field = empty.GetDescriptor()->FindFieldByName(c.message);
    ASSERT_NE(field, nullptr) << c.name;
    empty.GetReflection()->MutableMessage(&empty, field);
    EffectStorageUtil::RecallEffect(*host.effect, empty);
    EXPECT_EQ(host.effect->GetEnableParameter().GetInt(), 0) << c.name;
    ExpectValidIntValues(host, c.name);
    host.Tick();
}

inline std::string FamilyTempBase(const std::string& what)
{
    return ::testing::TempDir() + "/effect_family_" + what + "_" + std::to_string(::getpid());
}

#ifdef QUORVANE_PROTOC
// The member's stored form, named, as protoc's text.
inline std::string StoredFormAsProtocText(const FamilyMember& c)
{
    EffectHost host(c.type);
    TavuProtocolMessage::Effect message;
    message.set_name("Insert FX 2");
    EffectStorageUtil::StoreEffect(*host.effect, message);
    const std::string base = FamilyTempBase(c.name);
    {
        std::ofstream out(base + ".bin", std::ios::binary);
        out << message.SerializeAsString();
    }
    const std::string command = std::string("'") + QUORVANE_PROTOC +
                                "' -I '" QUORVANE_SCHEMA_ROOT
                                "' --decode=TavuProtocolMessage.Effect SubRate/Fx/Effect.proto < '" +
                                base + ".bin' > '" + base + ".txt'";
    EXPECT_EQ(std::system(command.c_str()), 0) << c.name;
    std::ifstream in(base + ".txt");
    std::stringstream text;
    text << in.rdbuf();
    std::remove((base + ".bin").c_str());
    std::remove((base + ".txt").c_str());
    EXPECT_NE(text.str().find(std::string(c.message) + " {\n  common {"), std::string::npos) << text.str();
    return text.str();
}
#endif

#ifdef QUORVANE_PYTHON
// The default tick of each member, word for word against the reference
// script (a path below the tests folder), which reads lines of a name and
// the block's words.
inline void ExpectDefaultTicksMatchTheReference(const std::vector<FamilyMember>& members, const char* script)
{
    const std::string path = FamilyTempBase("defaults") + ".txt";
    {
        std::ofstream out(path);
        for (const FamilyMember& c : members)
        {
            EffectHost host(c.type);
            host.Tick();
            out << c.name;
            for (unsigned offset = 0; offset < c.size; offset += 4)
                out << " " << host.Word(static_cast<int>(offset));
            out << "\n";
        }
    }
    const std::string command =
        std::string(QUORVANE_PYTHON) + " '" QUORVANE_TEST_DIR "/" + script + "' '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::remove(path.c_str());
}
#endif
} // namespace Quorvane::EffectFamilyCheck
