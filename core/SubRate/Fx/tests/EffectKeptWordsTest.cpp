/*
 * Checks that effects which keep converted parameter words between ticks still write the words a
 * new conversion would give. Both fixtures tick a hosted effect and compare its block with a
 * reference: the first converts the parameter table again for the same effect, the second copies
 * the effect's stored form into a new effect and runs that once. The tests change one input at a
 * time, compare after each step and put the input back before the next. The first test also counts
 * conversions, so an effect that converted on every tick would fail too.
 */
#include "SubRate/Fx/AnalogRecord/EffectAnalogRecord.h"
#include "SubRate/Fx/AutoFadeModulation/EffectAutoFadeModulation.h"
#include "SubRate/Fx/AutoPan/EffectAutoPan.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
        // The row's accessor is applied to the live effect. The test calls this only for rows that
        // have a conversion.
        return *Table().GetRow(row).member.modulatable(*host.effect);
    }
    unsigned Conversions() const
    {
        // The count belongs to the hosted effect's kept words, so a difference between two calls
        // shows whether ticks in between converted anything.
        return dynamic_cast<const Effect&>(*host.effect).GetKeptParameterWords().GetConversionCount();
    }
    // A tick, then the block against the table's words converted afresh.
    void TickAndExpectFreshWords(const std::string& what)
    {
        host.Tick();
        EffectBaseAudioRateParams fresh;
        // Starting from the host's own block leaves words that WriteWords does not touch equal to
        // the host's; those it does write come from the current parameters and the same data the
        // tick used.
        std::memcpy(&fresh, host.record.block, sizeof fresh);
        Table().WriteWords(*host.effect, &host.data, &fresh);
        for (int row = 0; row < Table().GetNumRows(); ++row)
        {
            // The offset is in bytes from the start of the block: a row at 12 is read as the
            // fourth 32-bit word.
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
// A type listed here must provide kType, kParameters and GetKeptParameterWords(), which the
// fixture uses.
TYPED_TEST_SUITE(EffectKeptWordsTest, KeptWordsEffects);

TYPED_TEST(EffectKeptWordsTest, EveryChangeOfAWordsInputsWritesTheFreshWord)
{
    EffectHost& host = this->host;
    const EffectParameterTable& table = this->Table();
    // Fills the kept words first, so each later change is tested against words that already exist.
    this->TickAndExpectFreshWords("the first tick");
    for (int row = 0; row < table.GetNumRows(); ++row)
    {
        if (table.GetRow(row).conversion == nullptr)
            continue;
        ModulatableIntParameterBase& parameter = this->RowParameter(row);
        const std::string name = table.GetRow(row).name;
        const ParameterDescriptor* descriptor = parameter.GetParameterDescriptor();
        const int stored = parameter.GetInt();

        // Ending on the stored value leaves the parameter as it was for the steps below. If that
        // value equals the maximum, the third step sets what is already there, and the words must
        // still agree.
        for (int value : {descriptor->GetMinValue(), descriptor->GetMaxValue(), stored})
        {
            this->Set(parameter, value);
            this->TickAndExpectFreshWords(name + " set to " + std::to_string(value));
        }

        // A route, its source moving, and the route gone again.
        host.source->value = 0;
        // The source is zeroed before the route is added, so adding the route and moving its
        // source are checked as separate changes.
        ModulationTest::AddRoute(parameter, EffectHost::kSource, 60);
        this->TickAndExpectFreshWords(name + " routed");
        host.source->value = 8192;
        this->TickAndExpectFreshWords(name + "'s source moved");
        host.source->value = -16384;
        this->TickAndExpectFreshWords(name + "'s source moved back");
        // The source still stands at -16384 here, so a word that went on using the deleted route
        // could be told from a fresh one.
        parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal);
        this->TickAndExpectFreshWords(name + " without its route");

        // Another descriptor the same conversion serves.
        for (int other = 0; other < table.GetNumRows(); ++other)
        {
            // Takes the first row with the same conversion but a different descriptor, then stops.
            // The row itself is passed over because its descriptor is the same, and a conversion
            // with one descriptor throughout skips this step.
            if (table.GetRow(other).conversion != table.GetRow(row).conversion)
                continue;
            const ParameterDescriptor* theirs = this->RowParameter(other).GetParameterDescriptor();
            if (theirs == descriptor)
                continue;
            parameter.SetParameterDescriptor(theirs);
            this->TickAndExpectFreshWords(name + " under " + table.GetRow(other).name + "'s descriptor");
            parameter.SetParameterDescriptor(descriptor);
            // Sets the value again, so later rows start from it whatever the two descriptor
            // switches did to it.
            this->Set(parameter, stored);
            this->TickAndExpectFreshWords(name + " under its own descriptor");
            break;
        }
    }

    // Nothing changed: nothing is converted again.
    const unsigned conversions = this->Conversions();
    // The helper converts the table afresh on each pass, yet the effect's own count must stand
    // still. Without this check, an effect that kept nothing would pass all the steps above.
    for (int tick = 0; tick < 3; ++tick)
        this->TickAndExpectFreshWords("an unchanged tick");
    EXPECT_EQ(this->Conversions(), conversions);
}

// Every modulatable parameter below an object; a parameter's own children
// are its routes.
void CollectParameters(Object& object, std::vector<ModulatableIntParameterBase*>& into)
{
    // Depth first in child order. A parameter is collected but not descended into, and null
    // children are skipped. The pointers are borrowed, so they are good only while the object tree
    // lives.
    for (int i = 0; i < object.GetNumChildObjects(); ++i)
    {
        Object* child = object.GetMutableChildObject(i);
        if (auto* parameter = dynamic_cast<ModulatableIntParameterBase*>(child))
            into.push_back(parameter);
        else if (child != nullptr)
            CollectParameters(*child, into);
    }
}

// A typed test receives a single type, so the effect and the message that carries its stored form
// travel as a pair.
template <class Effect, class Message> struct KeptEffect
{
    using Type = Effect;
    using Stored = Message;
};

// The whole block of the kept effect against that of a fresh effect of the
// same stored form, which has kept nothing.
template <class Kept> class EffectKeptBlockTest : public ::testing::Test
{
  protected:
    using Effect = typename Kept::Type;

    EffectKeptBlockTest() : host(Effect::kType) {}

    void TickAndExpectTheBlockOfAFreshEffect(const std::string& what)
    {
        host.Tick();
        // A new effect on each call, since one used before could have kept words of its own.
        std::unique_ptr<EffectBase> fresh(EffectAlgorithmManager::GetInstance().CreateEffect(
            host.index, EffectSlotConfiguration{nullptr, &host.performance, nullptr, nullptr}));
        host.performance.AddChildObject(fresh.get());
        typename Kept::Stored stored;
        // The stored message is the only path by which the hosted effect's settings reach the new
        // one, so a changed setting that the message did not carry could show up as a difference
        // in the block.
        ASSERT_TRUE(host.effect->StoreEffectMessage(stored));
        ASSERT_TRUE(fresh->RecallEffectMessage(stored));
        EffectSlotAudioRateParams record;
        // Cleared so that words the new effect does not write compare as zero and not as leftover
        // stack bytes.
        std::memset(&record, 0, sizeof record);
        fresh->ProcessSubRate(&host.data, &record, nullptr, true);
        // The new effect must leave the performance before its unique_ptr destroys it at the end
        // of this function.
        host.performance.RemoveChildObject(host.performance.GetIndexOfChildObject(fresh.get()), 1, false);

        // Checked before the block because the number of bytes compared below depends on this
        // flag.
        ASSERT_EQ(record.enabled, host.record.enabled) << what;
        // A disabled effect writes its wet/dry header only.
        const size_t size = record.enabled != 0 ? record.blockSize : 8;
        // Steps one 32-bit word at a time: a disabled effect is compared at offsets 0 and 4 only,
        // an enabled one up to its block size.
        for (size_t offset = 0; offset < size; offset += 4)
            EXPECT_EQ(host.Word(static_cast<int>(offset)),
                      *reinterpret_cast<const int32_t*>(record.block + offset))
                << "byte " << offset << " after " << what;
    }

    EffectHost host;
};
using KeptBlockEffects =
    ::testing::Types<KeptEffect<EffectAnalogRecord, TavuProtocolMessage::AnalogRecordEffect>,
                     KeptEffect<EffectAutoFadeModulation, TavuProtocolMessage::AutoFadeModulationEffect>,
                     KeptEffect<EffectAutoPan, TavuProtocolMessage::AutoPanEffect>>;
TYPED_TEST_SUITE(EffectKeptBlockTest, KeptBlockEffects);

TYPED_TEST(EffectKeptBlockTest, EveryChangeOfAnyParameterWritesTheBlockOfAFreshEffect)
{
    EffectHost& host = this->host;
    std::vector<ModulatableIntParameterBase*> parameters;
    // Collected once, before any route exists; routes added later hang below a parameter, where
    // the walk does not go.
    CollectParameters(*host.effect, parameters);
    ASSERT_FALSE(parameters.empty());
    this->TickAndExpectTheBlockOfAFreshEffect("the first tick");
    for (ModulatableIntParameterBase* parameter : parameters)
    {
        const std::string name = parameter->GetName();
        const ParameterDescriptor* descriptor = parameter->GetParameterDescriptor();
        const int stored = parameter->GetInt();
        for (int value : {descriptor->GetMinValue(), descriptor->GetMaxValue(), stored})
        {
            parameter->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
            this->TickAndExpectTheBlockOfAFreshEffect(name + " set to " + std::to_string(value));
        }
        // A parameter that takes no children cannot be routed, so only its values are tested.
        if (!parameter->CanCreateChild())
            continue;
        host.source->value = 0;
        ModulationTest::AddRoute(*parameter, EffectHost::kSource, 60);
        this->TickAndExpectTheBlockOfAFreshEffect(name + " routed");
        // Covers both signs, and ends away from zero so that deleting the route afterwards is a
        // real change of input.
        for (int value : {8192, -16384, 16384})
        {
            host.source->value = value;
            this->TickAndExpectTheBlockOfAFreshEffect(name + "'s source at " + std::to_string(value));
        }
        parameter->DeleteChildObjects(0, parameter->GetNumChildObjects(), Object::ChangeTypeInternal);
        this->TickAndExpectTheBlockOfAFreshEffect(name + " without its route");
    }
    // The clock's tempo, which a synchronised LFO follows.
    LfoTest::SetClockTempo(75.0f);
    this->TickAndExpectTheBlockOfAFreshEffect("a tempo change");
    LfoTest::SetClockTempo(120.0f);
    this->TickAndExpectTheBlockOfAFreshEffect("the tempo back");
}

using AutoFadeKeptBlockTest =
    EffectKeptBlockTest<KeptEffect<EffectAutoFadeModulation, TavuProtocolMessage::AutoFadeModulationEffect>>;

// Under a negative depth the speed offset holds the LFO's rate above its
// floor, so it follows the rate of each tick.
TEST_F(AutoFadeKeptBlockTest, TheSpeedOffsetFollowsTheLfoRateUnderANegativeDepth)
{
    auto& effect = dynamic_cast<EffectAutoFadeModulation&>(*host.effect);
    host.Set("LFO Speed AutoFade Depth", -100);
    // The depth stays at -100 while only the frequency moves, so an offset kept on the strength of
    // its own parameter alone would go stale. The final 10 repeats the first value after 20000,
    // which tests the large drop as well as the climb.
    for (int frequency : {10, 500, 3000, 20000, 10})
    {
        effect.GetLfo().GetFrequencyParameter().SetValue(ParameterValue(frequency),
                                                         Object::ChangeTypeInternal, false);
        TickAndExpectTheBlockOfAFreshEffect("an LFO frequency of " + std::to_string(frequency));
    }
}

} // namespace
} // namespace Quorvane
