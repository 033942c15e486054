#pragma once

#include "Database/SoundLibrary.h"

namespace Quorvane
{
class PerformanceSelect;

// The program and performance pools as the sound library's edits see them:
// a pooled copy of an edited record loads it again, later, on the background
// loader; a performance that is playing keeps what it has.
class SoundModelPools : public SoundLibraryPools
{
  public:
    void RefreshObjectInPool(int dataType, long long row) override;
    long long DeselectCurrentPerformance() override;
    void SelectCurrentPerformance(long long row) override;
    bool UpdateProgramInPerformance(long long row, bool makeBackup,
                                    SoundLibraryBase::UpdateProgramInPerformanceRecord& record) override;

    // The root server's selector (may be null: nothing is deselected).
    void SetCurrentPerformanceSelect(PerformanceSelect* select) { mCurrentPerformance = select; }

  private:
    PerformanceSelect* mCurrentPerformance = nullptr;
};

} // namespace Quorvane
