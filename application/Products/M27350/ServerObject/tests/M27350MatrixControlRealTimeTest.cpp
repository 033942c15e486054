// The matrix's view type follows an organ type change 500 ms later, on the
// shared timer thread; a second change within that time restarts the wait.
#include "application/Products/M27350/ServerObject/M27350MatrixControl.h"

#include "application/Products/M27350/ServerObject/M27350RootObject.h"
#include "application/Products/M27350/ServerObject/Sections/M27350OrganSection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Quorvane::M27350
{
namespace
{
using MatrixClock = std::chrono::steady_clock;

void SetOrgan(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

bool WaitForView(MatrixControl& matrix, int view)
{
    const auto deadline = MatrixClock::now() + std::chrono::seconds(30);
    while (matrix.GetMatrixViewType().GetInt() != view && MatrixClock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return matrix.GetMatrixViewType().GetInt() == view;
}

TEST(M27350MatrixControlRealTime, AnOrganTypeChangeShowsHalfASecondLaterAndASecondOneRestartsTheWait)
{
    RootObject root;
    MatrixControl& matrix = root.GetMatrixControl();
    OrganSection& organ = root.GetOrgan();
    SetOrgan(organ.GetPercussion(), 1);
    ASSERT_EQ(matrix.GetMatrixViewType().GetInt(), MatrixControl::ViewTW3Upper);

    const auto first = MatrixClock::now();
    SetOrgan(organ.GetCategory(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto second = MatrixClock::now();
    SetOrgan(organ.GetCategory(), 2);
    const int seenBefore = matrix.GetMatrixViewType().GetInt();
    if (MatrixClock::now() - first < std::chrono::milliseconds(450))
        EXPECT_EQ(seenBefore, MatrixControl::ViewTW3Upper) << "nothing shows before the wait ends";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int seenBetween = matrix.GetMatrixViewType().GetInt();
    if (MatrixClock::now() - second < std::chrono::milliseconds(450))
        EXPECT_EQ(seenBetween, MatrixControl::ViewTW3Upper) << "the second change restarted the wait";
    ASSERT_TRUE(WaitForView(matrix, MatrixControl::ViewCompactMTBOn));
    // The shared timers count whole milliseconds, so one may end up to a
    // millisecond before the clock here says.
    EXPECT_GE(MatrixClock::now() - second, std::chrono::milliseconds(499));
}
} // namespace
} // namespace Quorvane::M27350
