/*
 * Computes the values of the shared sources from the query data passed in. Tempo, note count and
 * voice count take the performance from that data and ask the installed
 * PerformanceModulationQueries about it. Poly legato and patch voice count read the query data
 * directly. Where the data they need is absent, the sources give 0.
 */
#include "SubRate/Modulation/SharedModulationSources.h"
#include "Util/FixedPoint.h"

#include <atomic>

#include "Parameter/ParameterValue.h"

namespace Quorvane
{

// Indexed by ModulationSourceCategory, so the order must follow that enum. The filtered source
// descriptors append these texts to their names.
const char* const ModulationSourceCategoryNames[kNumModulationSourceCategories] = {"Off", "EG", "LFO",
                                                                                   "KeyTrack", "Other"};

namespace
{
std::atomic<const PerformanceModulationQueries*> gQueries{nullptr};
} // namespace

// Only the pointer is kept, so the object must live for as long as sources may ask it. Passing
// null makes the performance sources read 0 again.
void PerformanceModulationQueries::Install(const PerformanceModulationQueries* queries)
{
    gQueries.store(queries, std::memory_order_release);
}

const PerformanceModulationQueries* PerformanceModulationQueries::Get()
{
    // Pairs with the release store in Install, so a thread that sees the pointer also sees the
    // finished object behind it.
    return gQueries.load(std::memory_order_acquire);
}

int ModulationSourceUtil::CountToQ14(int count)
{
    return FloatToQ14(static_cast<float>(count));
}

namespace
{
// Runs the question only when there is both a performance and an implementation. The pointer is
// loaded once into a local, so the null test and the call use the same object even if Install runs
// in between.
template <class F> int AskPerformance(const ModulationSourceData* data, F&& ask)
{
    Performance* performance = data == nullptr ? nullptr : data->GetPerformance();
    const PerformanceModulationQueries* queries = PerformanceModulationQueries::Get();
    if (performance == nullptr || queries == nullptr)
        return 0;
    return ask(*queries, *performance);
}
} // namespace

int ModulationSourceTempo::GetValueQ14(const ModulationSourceData* data) const
{
    // The implementation already delivers Q14, so no CountToQ14 is applied here, unlike for the
    // counts below.
    return AskPerformance(data, [](const PerformanceModulationQueries& q, const Performance& p)
                          { return q.GetTempoQ14(p); });
}

int ModulationSourceNoteCount::GetValueQ14(const ModulationSourceData* data) const
{
    return AskPerformance(data, [](const PerformanceModulationQueries& q, const Performance& p)
                          { return ModulationSourceUtil::CountToQ14(q.GetNumHeldNotes(p)); });
}

int ModulationSourceVoiceCount::GetValueQ14(const ModulationSourceData* data) const
{
    return AskPerformance(data, [](const PerformanceModulationQueries& q, const Performance& p)
                          { return ModulationSourceUtil::CountToQ14(q.GetNumSoundingVoices(p)); });
}

int ModulationSourcePolyLegato::GetValueQ14(const ModulationSourceData* data) const
{
    const VoiceSubRateParams* voice = data == nullptr ? nullptr : data->GetMutableVoiceSubRateParams();
    // 16384 is 1.0 in Q14, so the source acts as a switch between 0 and full value. Data without a
    // voice block reads as 0.
    return voice != nullptr && voice->polyLegato != 0 ? 16384 : 0;
}

bool ModulationSourcePolyLegato::HasValidValue(const ModulationSourceData* data) const
{
    return data != nullptr && data->GetMutableVoiceSubRateParams() != nullptr;
}

int PatchVoiceCount::GetValueQ14(const ModulationSourceData* data) const
{
    return data == nullptr ? 0 : ModulationSourceUtil::CountToQ14(data->GetPatchVoiceCount());
}

} // namespace Quorvane
