#include "SubRate/Fx/AnalogRecord/EffectAnalogRecord.h"
#include "SubRate/Fx/AutoFadeModulation/EffectAutoFadeModulation.h"
#include "SubRate/Fx/AutoPan/EffectAutoPan.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace Quorvane
{
namespace
{
using EffectTest::EffectHost;

// The effects whose table words are kept while their parameters stay.
template <class Effect> class EffectKeptWordsTest : public ::testing::Test
{
  protected:
    EffectKeptWordsTest() : host(Effect::kType) {}

    const EffectParameterTable& Table() const { return Effect::kParameters; }
    ModulatableIntParameterBase& RowParameter(int row)
    {
        return *Table().GetRow(row).member.modulatable(*host.effect);
    }
    unsigned Conversions() const
    {
        return dynamic_cast<const Effect&>(*host.effect).GetKeptParameterWords().GetConversionCount();
    }
    // A tick, then the block against the table's words converted afresh.
    void TickAndExpectFreshWords(const std::string& what)
    {
        host.Tick();
        EffectBaseAudioRateParams fresh;
        std::memcpy(&fresh, host.record.block, sizeof fresh);
        Table().WriteWords(*host.effect, &host.data, &fresh);
        for (int row = 0; row < Table().GetNumRows(); ++row)
        {
            const int offset = Table().GetRow(row).blockOffset;
            if (Table().GetRow(row).conversion != nullptr)
                EXPECT_EQ(host.Word(offset),
                          *reinterpret_cast<const int32_t*>(reinterpret_cast<uint8_t*>(&fresh) + offset))
                    << Table().GetRow(row).name << " after " << what;
        }
    }
    static void Set(ModulatableIntParameterBase& parameter, int value)
    {
        parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }

    EffectHost host;
};
using KeptWordsEffects = ::testing::Types<EffectAnalogRecord, EffectAutoFadeModulation, EffectAutoPan>;
TYPED_TEST_SUITE(EffectKeptWordsTest, KeptWordsEffects);

TYPED_TEST(EffectKeptWordsTest, EveryChangeOfAWordsInputsWritesTheFreshWord)
{
    EffectHost& host = this->host;
    const EffectParameterTable& table = this->Table();
    this->TickAndExpectFreshWords("the first tick");
    for (int row = 0; row < table.GetNumRows(); ++row)
    {
        if (table.GetRow(row).conversion == nullptr)
            continue;
        ModulatableIntParameterBase& parameter = this->RowParameter(row);
        const std::string name = table.GetRow(row).name;
        const ParameterDescriptor* descriptor = parameter.GetParameterDescriptor();
        const int stored = parameter.GetInt();

        for (int value : {descriptor->GetMinValue(), descriptor->GetMaxValue(), stored})
        {
            this->Set(parameter, value);
            this->TickAndExpectFreshWords(name + " set to " + std::to_string(value));
        }

        // A route, its source moving, and the route gone again.
        host.source->value = 0;
        ModulationTest::AddRoute(parameter, EffectHost::kSource, 60);
        this->TickAndExpectFreshWords(name + " routed");
        host.source->value = 8192;
        this->TickAndExpectFreshWords(name + "'s source moved");
        host.source->value = -16384;
        this->TickAndExpectFreshWords(name + "'s source moved back");
        parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal);
        this->TickAndExpectFreshWords(name + " without its route");

        // Another descriptor the same conversion serves.
        for (int other = 0; other < table.GetNumRows(); ++other)
        {
            if (table.GetRow(other).conversion != table.GetRow(row).conversion)
                continue;
            const ParameterDescriptor* theirs = this->RowParameter(other).GetParameterDescriptor();
            if (theirs == descriptor)
                continue;
            parameter.SetParameterDescriptor(theirs);
            this->TickAndExpectFreshWords(name + " under " + table.GetRow(other).name + "'s descriptor");
            parameter.SetParameterDescriptor(descriptor);
            this->Set(parameter, stored);
            this->TickAndExpectFreshWords(name + " under its own descriptor");
            break;
        }
    }

    // Nothing changed: nothing is converted again.
    const unsigned conversions = this->Conversions();
    for (int tick = 0; tick < 3; ++tick)
        this->TickAndExpectFreshWords("an unchanged tick");
    EXPECT_EQ(this->Conversions(), conversions);
}

} // namespace
} // namespace Quorvane
