// What the bass amp, the guitar amp and the two stereo cabinets share: the
// bytes one tick writes, hostile and empty stored messages, the stored form
// as protoc reads it, and the default tick against the Python reference.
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
#include "SubRate/Fx/BassAmp/EffectBassAmp.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/GuitarAmp/EffectGuitarAmp.h"
#include "SubRate/Fx/StereoBassCabinet/EffectStereoBassCabinet.h"
#include "SubRate/Fx/StereoGuitarCabinet/EffectStereoGuitarCabinet.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane
{
namespace EffectAmpCabinetTestImpl
{
using EffectTest::EffectHost;

struct AmpCabinetCase
{
    EffectAlgorithmType type;
    const char* name;    // for the reference script
    const char* message; // the Effect alternative's field name
    unsigned size;
    std::vector<int> untouched; // bytes of the block without meaning
    const char* routed;         // a modulatable parameter for the heap check
};

const std::vector<AmpCabinetCase>& AmpCabinetCases()
{
    static const std::vector<AmpCabinetCase> cases = {
        {EffectBassAmp::kType,
         "BassAmp",
         "bass_amp_effect",
         240,
         {37, 38, 39, 49, 50, 51, 57, 58, 59, 237, 238, 239},
         "Mid Range Type"},
        {EffectGuitarAmp::kType,
         "GuitarAmp",
         "guitar_amp_effect",
         204,
         {9, 10, 11, 46, 47, 202, 203},
         "EQ Band 2|Frequency"},
        {EffectStereoGuitarCabinet::kType,
         "StereoGuitarCabinet",
         "stereo_guitar_cabinet_effect",
         40,
         {37, 38, 39},
         "Air"},
        {EffectStereoBassCabinet::kType,
         "StereoBassCabinet",
         "stereo_bass_cabinet_effect",
         20,
         {17, 18, 19},
         "Cabinet Type"},
    };
    return cases;
}

std::vector<uint8_t> AmpTickFrom(EffectAlgorithmType type, uint8_t fill)
{
    EffectHost host(type);
    std::memset(&host.record, fill, sizeof host.record);
    host.Tick();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&host.record);
    return {bytes, bytes + sizeof host.record};
}

TEST(EffectAmpCabinetTest, OneTickWritesExactlyTheBlocksBytes)
{
    for (const AmpCabinetCase& c : AmpCabinetCases())
    {
        const std::vector<uint8_t> a = AmpTickFrom(c.type, 0xA5);
        const std::vector<uint8_t> b = AmpTickFrom(c.type, 0x5A);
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

void ForEachStoredFloat(google::protobuf::Message& message, const std::function<void(float&)>& visit)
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

void ForEachIntValue(Object* object, const std::string& path,
                     const std::function<void(const std::string&, ParameterBase&)>& visit)
{
    for (int i = 0; i < object->GetNumChildObjects(); ++i)
    {
        Object* child = object->GetMutableChildObject(i);
        const std::string at = path + "|" + child->GetName();
        if (auto* parameter = dynamic_cast<ParameterBase*>(child))
        {
            if (parameter->GetValue().GetType() == ParameterValue::TypeInt32)
                visit(at, *parameter);
        }
        else
            ForEachIntValue(child, at, visit);
    }
}

TEST(EffectAmpCabinetTest, HostileStoredFloatsAndEmptyMessagesRecallClippedValues)
{
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    for (const AmpCabinetCase& c : AmpCabinetCases())
    {
        EffectHost host(c.type);
        for (float bad : hostile)
        {
            TavuProtocolMessage::Effect message;
            EffectStorageUtil::StoreEffect(*host.effect, message);
            ForEachStoredFloat(message, [bad](float& value) { value = bad; });
            EffectStorageUtil::RecallEffect(*host.effect, message);
            ForEachIntValue(host.effect.get(), c.name,
                            [&](const std::string& path, ParameterBase& p) {
                                EXPECT_TRUE(p.GetParameterDescriptor()->IsValidValue(p.GetValue()))
                                    << path << bad;
                            });
            host.Tick();
        }

        // An empty message: every value is its stored zero, clipped; missing
        // sub-messages recall as empty ones.
        TavuProtocolMessage::Effect empty;
        const google::protobuf::FieldDescriptor* field = empty.GetDescriptor()->FindFieldByName(c.message);
        ASSERT_NE(field, nullptr) << c.name;
        empty.GetReflection()->MutableMessage(&empty, field);
        EffectStorageUtil::RecallEffect(*host.effect, empty);
        EXPECT_EQ(host.effect->GetEnableParameter().GetInt(), 0) << c.name;
        ForEachIntValue(host.effect.get(), c.name,
                        [&](const std::string& path, ParameterBase& p)
                        { EXPECT_TRUE(p.GetParameterDescriptor()->IsValidValue(p.GetValue())) << path; });
        host.Tick();
    }
}

TEST(EffectAmpCabinetTest, RoutedTicksMakeNoHeapCall)
{
    for (const AmpCabinetCase& c : AmpCabinetCases())
    {
        EffectHost host(c.type);
        ModulationTest::AddRoute(host.Parameter(c.routed), EffectHost::kSource, 50);
        host.source->value = 8000;
        host.Tick();
        Testing::StartCountingHeapCalls();
        for (int tick = 0; tick < 200; ++tick)
        {
            host.source->value = tick * 80;
            host.Tick();
        }
        EXPECT_EQ(Testing::StopCountingHeapCalls(), 0) << c.name;
    }
}

std::string AmpTempBase(const char* what)
{
    return ::testing::TempDir() + "/amp_cabinet_" + what + "_" + std::to_string(::getpid());
}

#ifdef QUORVANE_PROTOC
TEST(EffectAmpCabinetTest, EachStoredEffectDecodesWithProtoc)
{
    for (const AmpCabinetCase& c : AmpCabinetCases())
    {
        EffectHost host(c.type);
        TavuProtocolMessage::Effect message;
        message.set_name("Insert FX 1");
        EffectStorageUtil::StoreEffect(*host.effect, message);
        const std::string base = AmpTempBase(c.name);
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
        EXPECT_NE(text.str().find("cabinet_type {"), std::string::npos) << text.str();
    }
}
#endif

#ifdef QUORVANE_PYTHON
// The default tick of each effect, recomputed in single precision by a
// script written from the formulas, word for word.
TEST(EffectAmpCabinetTest, DefaultTicksMatchThePythonReference)
{
    const std::string path = AmpTempBase("defaults") + ".txt";
    {
        std::ofstream out(path);
        for (const AmpCabinetCase& c : AmpCabinetCases())
        {
            EffectHost host(c.type);
            host.Tick();
            out << c.name;
            for (unsigned offset = 0; offset < c.size; offset += 4)
                out << " " << host.Word(static_cast<int>(offset));
            out << "\n";
        }
    }
    const std::string command = std::string(QUORVANE_PYTHON) +
                                " '" QUORVANE_TEST_DIR "/../BassAmp/tests/amp_cabinet_reference.py' '" +
                                path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::remove(path.c_str());
}
#endif
} // namespace EffectAmpCabinetTestImpl
} // namespace Quorvane
