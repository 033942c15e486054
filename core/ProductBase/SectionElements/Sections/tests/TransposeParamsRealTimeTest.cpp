#include "ProductBase/SectionElements/Sections/TransposeParams.h"

#include "SectionPerformanceFixture.h"

#include <gtest/gtest.h>

// Paced by the wall clock: the selector's debounce and the DSP stand-in's
// ticks that drive the sub-rate thread.
namespace Quorvane::SectionTest
{
namespace
{
using ProductSectionElements::TransposeParams;

class TransposeParamsTest : public SectionPerformanceTest
{
  protected:
    int64_t WriteTransposed(const char* name, int semitones)
    {
        return WritePerformance(
            name, {TrackTypeInstrument},
            [semitones](Performance& p)
            { p.GetTranspose().SetValue(ParameterValue(semitones), Object::ChangeTypeInternal, false); });
    }
    void SetUser(Object& object, int value)
    {
        object.SetValue(ParameterValue(value), Object::ChangeTypeUser, false);
        OnSubRate([] {});
    }
    int Target()
    {
        int value = 0;
        OnSubRate([&] { value = Held()->GetTranspose().GetInt(); });
        return value;
    }
};

TEST_F(TransposeParamsTest, MirrorsTheCurrentPerformancesTranspose)
{
    const int64_t up = WriteTransposed("Up", 3);
    const int64_t down = WriteTransposed("Down", -2);
    Select(up);
    ASSERT_TRUE(Holds(up));
    auto transpose = Hang<TransposeParams>(false);
    EXPECT_STREQ(transpose->GetName(), "Transpose");
    EXPECT_EQ(transpose->GetOnOff().GetInt(), 0) << "not mirrored before the root refreshes it";
    EXPECT_EQ(transpose->GetValueParameter().GetParameterDescriptor()->GetMaxValue(), 12);
    OnSubRate([&] { transpose->UpdateTransposeParameter(); });
    EXPECT_EQ(transpose->GetOnOff().GetInt(), 1);
    EXPECT_EQ(transpose->GetValueParameter().GetInt(), 3);

    SetUser(transpose->GetOnOff(), 0);
    EXPECT_EQ(Target(), 0);
    EXPECT_EQ(transpose->GetValueParameter().GetInt(), 3) << "kept for switching on";
    SetUser(transpose->GetOnOff(), 1);
    EXPECT_EQ(Target(), 3);

    SetUser(transpose->GetValueParameter(), 0);
    EXPECT_EQ(Target(), 0);
    EXPECT_EQ(transpose->GetOnOff().GetInt(), 0);
    SetUser(transpose->GetOnOff(), 1);
    EXPECT_EQ(Target(), 0);
    EXPECT_EQ(transpose->GetOnOff().GetInt(), 0);

    // The performance's own change, and another performance.
    OnSubRate([&] { Held()->GetTranspose().SetValue(ParameterValue(5), Object::ChangeTypeInternal, false); });
    EXPECT_EQ(transpose->GetValueParameter().GetInt(), 5);
    EXPECT_EQ(transpose->GetOnOff().GetInt(), 1);
    Select(down);
    ASSERT_TRUE(Holds(down));
    ASSERT_TRUE(BankTest::WaitFor([&] { return transpose->GetValueParameter().GetInt() == -2; }));
    EXPECT_EQ(transpose->GetOnOff().GetInt(), 1);

    // The target's object going leaves nothing to write to. Its deletion
    // tells its listeners and then forgets them; the section must not be
    // left on the list of a target that lives on.
    Object* target = transpose->GetTarget();
    ASSERT_EQ(target, &Held()->GetTranspose());
    OnSubRate(
        [&]
        {
            target->RemoveListener(transpose.get());
            transpose->ObjectDeleted(target);
        });
    EXPECT_EQ(transpose->GetTarget(), nullptr);
    SetUser(transpose->GetValueParameter(), 7);
    EXPECT_EQ(Target(), -2);
    OnSubRate([&] { transpose->RecallTranspose(); });
    EXPECT_EQ(transpose->GetOnOff().GetInt(), 0);
    EXPECT_EQ(transpose->GetValueParameter().GetInt(), 0);
}
} // namespace
} // namespace Quorvane::SectionTest
