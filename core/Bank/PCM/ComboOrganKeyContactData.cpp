/*
 * Loads key-contact recordings from a folder tree into memory and measures and picks among them.
 * Loading runs from the top class through a collection for each key direction down to one vector
 * per envelope type, where the files are found, read and converted to signed samples. Missing or
 * unreadable files leave a vector shorter or empty instead of failing the load, so users of
 * SelectSample must handle a null pointer. Loading replaces the vectors that selection reads and
 * takes no lock, so the two must not overlap.
 */
#include "Bank/PCM/ComboOrganKeyContactData.h"

#include <Poco/Exception.h>
#include <Poco/Glob.h>
#include <Poco/Path.h>

#include <algorithm>
#include <limits>
#include <set>

namespace Quorvane
{

namespace
{
std::string Join(const std::string& folder, const std::string& name)
{
    // Without makeDirectory a folder given with no trailing separator would have its last part
    // taken as the file name, and setFileName would replace it.
    Poco::Path path(folder);
    path.makeDirectory();
    path.setFileName(name);
    return path.toString();
}
} // namespace

bool ComboOrganKeyContactData::Collection::EnvelopeVector::Load(const std::string& pattern)
{
    mSamples.clear();
    std::set<std::string> paths;
    try
    {
        Poco::Glob::glob(pattern, paths);
    }
    catch (const Poco::Exception&)
    {
        // An unreadable folder holds no envelopes.
        paths.clear();
    }
    for (const std::string& path : paths)
    {
        try
        {
            ComboOrganWavFileReader<signed char> reader;
            if (!reader.OpenFile(path.c_str()))
                continue;
            SamplePointer sample = std::allocate_shared<Sample>(SystemHeapAllocator<Sample>());
            sample->SetGuardCount(0);
            sample->SetName(Poco::Path(path).getFileName());
            const uint32_t frames = reader.GetFrameCount();
            if (!sample->AllocateData(frames) || !reader.Read(sample->GetData(), frames))
                continue;
            // Offset binary to signed: 0x80 is silence.
            signed char* data = sample->GetData();
            // Maps 0x00 to -128, 0x80 to 0 and 0xFF to 127, so the whole byte range fits a signed
            // char.
            for (uint32_t i = 0; i < frames; ++i)
                data[i] = static_cast<signed char>(static_cast<unsigned char>(data[i]) - 128);
            mSamples.push_back(std::move(sample));
        }
        catch (const std::bad_alloc&)
        {
            // Skipped like any other file that cannot be loaded.
        }
    }
    return true;
}

const ComboOrganKeyContactData::Collection::EnvelopeVector::SamplePointer&
ComboOrganKeyContactData::Collection::EnvelopeVector::SelectSample(RandomGenerator& generator) const
{
    static const SamplePointer kNone;
    if (mSamples.empty())
        return kNone;
    // The modulo yields an index from 0 to size - 1; the check above keeps the divisor from being
    // zero. The returned reference stays valid until the next Load.
    return mSamples[generator.GetDataUnsignedModulo(static_cast<uint32_t>(mSamples.size()))];
}

void ComboOrganKeyContactData::Collection::EnvelopeVector::AddStatistics(Statistics& statistics) const
{
    for (const SamplePointer& sample : mSamples)
    {
        const int64_t frames = sample->GetFrameCount();
        const int32_t capped =
            static_cast<int32_t>(std::min<int64_t>(frames, std::numeric_limits<int32_t>::max()));
        // The first sample sets both bounds, as the initial 0 would otherwise remain the smallest
        // for good.
        if (statistics.count == 0)
        {
            statistics.smallest = capped;
            statistics.largest = capped;
        }
        else
        {
            statistics.smallest = std::min(statistics.smallest, capped);
            statistics.largest = std::max(statistics.largest, capped);
        }
        ++statistics.count;
        // The sum is formed in 64 bits and then held at the int32_t maximum, so a total of
        // 2147483000 plus 1000 frames gives 2147483647 instead of overflowing.
        statistics.total = static_cast<int32_t>(
            std::min<int64_t>(int64_t{statistics.total} + frames, std::numeric_limits<int32_t>::max()));
    }
}

bool ComboOrganKeyContactData::Collection::Load(const std::string& folder, const std::string& prefix)
{
    // With the prefix "note-on-" the slow pattern is "note-on-*-slow-*.wav", which matches
    // "note-on-a-slow-1.wav" but not "note-on-slow-1.wav". Each Load returns true, so an empty
    // type does not stop the later ones.
    return mEnvelopes[Clean].Load(Join(folder, prefix + "clean.wav")) &&
           mEnvelopes[Slow].Load(Join(folder, prefix + "*-slow-*.wav")) &&
           mEnvelopes[Fast].Load(Join(folder, prefix + "*-fast-*.wav"));
}

void ComboOrganKeyContactData::Collection::AddStatistics(Statistics& statistics) const
{
    for (const EnvelopeVector& envelopes : mEnvelopes)
        envelopes.AddStatistics(statistics);
}

bool ComboOrganKeyContactData::Load(const std::string& folder)
{
    return mCollections[KeyOn].Load(Join(folder, "NoteOn"), "note-on-") &&
           mCollections[KeyOff].Load(Join(folder, "NoteOff"), "note-off-");
}

ComboOrganKeyContactData::Statistics ComboOrganKeyContactData::GetStatistics() const
{
    // One object passes through both collections, so the count, total and bounds span key-on and
    // key-off envelopes together.
    Statistics statistics;
    for (const Collection& collection : mCollections)
        collection.AddStatistics(statistics);
    return statistics;
}

} // namespace Quorvane
