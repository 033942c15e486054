// What the graphic EQ, parametric EQ, multi-mode filter and isolator share:
// the bytes one tick writes, the stored form as protoc reads it, hostile
// stored floats, and the default tick against the Python reference.
#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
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
#include "SubRate/Fx/GraphicEQ/EffectGraphicEQ.h"
#include "SubRate/Fx/Isolator/EffectIsolator.h"
#include "SubRate/Fx/MultiModeFilter/EffectMultiModeFilter.h"
#include "SubRate/Fx/ParametricEQ/EffectParametricEQ.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane
{
namespace EffectEqFilterTestImpl
{
using EffectTest::EffectHost;

struct EqFilterCase
{
    EffectAlgorithmType type;
    const char* name;    // for the reference script
    const char* message; // the Effect alternative's field name
    unsigned size;
    std::vector<int> untouched; // bytes of the block without meaning
};

const std::vector<EqFilterCase>& EqFilterCases()
{
    static const std::vector<EqFilterCase> cases = {
        {EffectGraphicEQ::kType, "GraphicEQ", "graphic_7_band_eq_effect", 180, {}},
        {EffectParametricEQ::kType, "ParametricEQ", "parametric_4_band_eq_effect", 108, {}},
        {EffectMultiModeFilter::kType, "MultiModeFilter", "multi_mode_filter_effect", 128, {53, 54, 55}},
        {EffectIsolator::kType, "Isolator", "isolator_effect", 120, {}},
    };
    return cases;
}

// The record's bytes after one tick from a fill.
std::vector<uint8_t> TickFrom(EffectAlgorithmType type, uint8_t fill)
{
    EffectHost host(type);
    std::memset(&host.record, fill, sizeof host.record);
    host.Tick();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&host.record);
    return {bytes, bytes + sizeof host.record};
}

TEST(EffectEqFilterTest, OneTickWritesExactlyTheBlocksBytes)
{
    for (const EqFilterCase& c : EqFilterCases())
    {
        const std::vector<uint8_t> a = TickFrom(c.type, 0xA5);
        const std::vector<uint8_t> b = TickFrom(c.type, 0x5A);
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
}

// Every float field of a message, nested ones too.
void ForEachFloat(google::protobuf::Message& message, const std::function<void(float&)>& visit)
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
                ForEachFloat(*reflection->MutableRepeatedMessage(&message, field, i), visit);
        else
            ForEachFloat(*reflection->MutableMessage(&message, field), visit);
    }
}

// Every parameter below an object, with its path.
void ForEachParameter(Object* object, const std::string& path,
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

TEST(EffectEqFilterTest, HostileStoredFloatsAndEmptyMessagesRecallClippedValues)
{
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    for (const EqFilterCase& c : EqFilterCases())
    {
        EffectHost host(c.type);
        for (float bad : hostile)
        {
            TavuProtocolMessage::Effect message;
            EffectStorageUtil::StoreEffect(*host.effect, message);
            ForEachFloat(message, [bad](float& value) { value = bad; });
            EffectStorageUtil::RecallEffect(*host.effect, message);
            ForEachParameter(host.effect.get(), c.name,
                             [&](const std::string& path, ParameterBase& p)
                             {
                                 const ParameterDescriptor* d = p.GetParameterDescriptor();
                                 const ParameterValue v = p.GetValue();
                                 if (v.GetType() == ParameterValue::TypeInt32)
                                     EXPECT_TRUE(d->IsValidValue(v)) << path << " " << bad;
                             });
            host.Tick();
        }

        // An empty message: every value is its stored zero, clipped.
        TavuProtocolMessage::Effect empty;
        const google::protobuf::FieldDescriptor* field = empty.GetDescriptor()->FindFieldByName(c.message);
        ASSERT_NE(field, nullptr) << c.name;
        empty.GetReflection()->MutableMessage(&empty, field);
        EffectStorageUtil::RecallEffect(*host.effect, empty);
        EXPECT_EQ(host.effect->GetEnableParameter().GetInt(), 0) << c.name;
        ForEachParameter(host.effect.get(), c.name,
                         [&](const std::string& path, ParameterBase& p)
                         {
                             const ParameterValue v = p.GetValue();
                             if (v.GetType() == ParameterValue::TypeInt32)
                                 EXPECT_TRUE(p.GetParameterDescriptor()->IsValidValue(v)) << path;
                         });
    }
}

TEST(EffectEqFilterTest, RoutedTicksMakeNoHeapCall)
{
    struct Case
    {
        EffectAlgorithmType type;
        const char* routed;
    } const cases[] = {
        {EffectGraphicEQ::kType, "Band2 Gain"},        {EffectParametricEQ::kType, "Band 2|Frequency"},
        {EffectParametricEQ::kType, "Band 1|Gain"},    {EffectMultiModeFilter::kType, "LFO Depth"},
        {EffectIsolator::kType, "Frequency Mid-High"},
    };
    for (const Case& c : cases)
    {
        EffectHost host(c.type);
        ModulationTest::AddRoute(host.Child(c.routed), EffectHost::kSource, 50);
        host.source->value = 8000;
        host.Tick();
        Testing::StartCountingHeapCalls();
        for (int tick = 0; tick < 200; ++tick)
        {
            host.source->value = tick * 80;
            host.Tick();
        }
        EXPECT_EQ(Testing::StopCountingHeapCalls(), 0) << c.routed;
    }
}

std::string TempBase(const char* what)
{
    return ::testing::TempDir() + "/eq_filter_" + what + "_" + std::to_string(::getpid());
}

#ifdef QUORVANE_PROTOC
TEST(EffectEqFilterTest, EachStoredEffectDecodesWithProtoc)
{
    for (const EqFilterCase& c : EqFilterCases())
    {
        EffectHost host(c.type);
        TavuProtocolMessage::Effect message;
        message.set_name("Insert FX 2");
        EffectStorageUtil::StoreEffect(*host.effect, message);
        const std::string base = TempBase(c.name);
        {
            std::ofstream out(base + ".bin", std::ios::binary);
            out << message.SerializeAsString();
        }
        const std::string command = std::string("'") + QUORVANE_PROTOC +
                                    "' -I '" QUORVANE_SCHEMA_ROOT
                                    "' --decode=TavuProtocolMessage.Effect SubRate/Fx/Effect.proto < '" +
                                    base + ".bin' > '" + base + ".txt'";
        ASSERT_EQ(std::system(command.c_str()), 0) << c.name;
        std::ifstream in(base + ".txt");
        std::stringstream text;
        text << in.rdbuf();
        std::remove((base + ".bin").c_str());
        std::remove((base + ".txt").c_str());
        EXPECT_NE(text.str().find(std::string(c.message) + " {\n  common {"), std::string::npos)
            << text.str();
        EXPECT_NE(text.str().find("trim_db {"), std::string::npos) << text.str();
    }
}
#endif

#ifdef QUORVANE_PYTHON
// The default tick of each effect, recomputed in single precision by a
// script written from the formulas, word for word.
TEST(EffectEqFilterTest, DefaultTicksMatchThePythonReference)
{
    const std::string path = TempBase("defaults") + ".txt";
    {
        std::ofstream out(path);
        for (const EqFilterCase& c : EqFilterCases())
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
        std::string(QUORVANE_PYTHON) + " '" QUORVANE_TEST_DIR "/eq_filter_reference.py' '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::remove(path.c_str());
}
#endif
} // namespace EffectEqFilterTestImpl
} // namespace Quorvane
