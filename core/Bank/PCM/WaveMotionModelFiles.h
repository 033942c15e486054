#pragma once

namespace Quorvane
{
// The wave-motion data file of each electric piano model type, in the data
// root's "WaveMotion" folder. The sample data name their files; the model
// refers to them by its types.
namespace WaveMotionModelFiles
{
constexpr int kNumModelTypes = 6;
constexpr const char* kFileNames[kNumModelTypes] = {
    "RhodesMarkI.wmss", "RhodesMarkII.wmss", "RhodesMarkV.wmss",
    "RhodesDyno.wmss",  "Wurlitzer200.wmss", "Wurlitzer200A.wmss",
};

// A type outside the table gives type 0's file.
constexpr const char* FileNameOf(long long modelType)
{
    return kFileNames[modelType >= 0 && modelType < kNumModelTypes ? modelType : 0];
}
} // namespace WaveMotionModelFiles
} // namespace Quorvane
