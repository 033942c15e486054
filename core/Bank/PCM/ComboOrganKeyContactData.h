#pragma once

#include "Bank/PCM/ComboOrganWaveData.h"
#include "Util/RandomGenerator.h"
#include "Util/SystemHeapAllocator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{

// The recorded key-contact noises of a combo organ: 8-bit envelopes for key
// on and key off, each as one clean recording and any number of slow and
// fast variants, picked at random per key event.
class ComboOrganKeyContactData
{
  public:
    struct Statistics
    {
        int32_t count = 0;
        int32_t total = 0;
        int32_t smallest = 0;
        int32_t largest = 0;
    };

    class Collection
    {
      public:
        class EnvelopeVector
        {
          public:
            using Sample = ComboOrganSample<signed char>;
            using SamplePointer = std::shared_ptr<Sample>;

            // Replaces the samples by the files matching the glob pattern, in
            // ascending path order; files that fail are skipped. Always true.
            bool Load(const std::string& pattern);
            // Null when empty (the generator then does not advance). Runs on
            // the sub-rate thread: neither allocates nor locks.
            const SamplePointer& SelectSample(RandomGenerator& generator) const;
            void AddStatistics(Statistics& statistics) const;

            std::size_t GetCount() const { return mSamples.size(); }
            const SamplePointer& GetSample(std::size_t i) const { return mSamples[i]; }

          private:
            std::vector<SamplePointer, SystemHeapAllocator<SamplePointer>> mSamples;
        };

        enum EnvelopeType
        {
            Clean = 0,
            Slow,
            Fast,
            EnvelopeTypeCount
        };

        // prefix + "clean.wav", prefix + "*-slow-*.wav", prefix + "*-fast-*.wav" in folder.
        bool Load(const std::string& folder, const std::string& prefix);
        void AddStatistics(Statistics& statistics) const;

        const EnvelopeVector& GetEnvelopes(EnvelopeType type) const { return mEnvelopes[type]; }

      private:
        EnvelopeVector mEnvelopes[EnvelopeTypeCount];
    };

    enum CollectionType
    {
        KeyOn = 0,
        KeyOff,
        CollectionTypeCount
    };

    // "NoteOn" with "note-on-", then "NoteOff" with "note-off-", in folder.
    bool Load(const std::string& folder);
    Statistics GetStatistics() const;

    const Collection& GetCollection(CollectionType type) const { return mCollections[type]; }

  private:
    Collection mCollections[CollectionTypeCount];
};

} // namespace Quorvane
