#pragma once

// Golden parameter blocks of an organ patch: each ring block the DSP
// stand-in takes is reduced to one patch slot's model area and the model
// areas of the voices in one model's work list, and the ticks on which
// either changed are written as hex lines. Voices are listed in the order
// of their contents, so the dump does not depend on which voices the pool
// hands out. The dump is compared with a reviewed file beside the test;
// QUORVANE_REGENERATE_GOLDEN=1 writes it instead.

#include "Engine/AudioRateParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Quorvane::Testing
{
class OrganGoldenBlocks
{
  public:
    // patchBytes and voiceBytes: the model's areas from byte 24 of the patch
    // block and byte 32 of each voice block.
    OrganGoldenBlocks(std::size_t patchBytes, std::size_t voiceBytes)
        : mPatchBytes(patchBytes), mVoiceBytes(voiceBytes)
    {
    }

    // The block the DSP takes next: the newest of the ring after a slice.
    void Record(const DspSharedMem& shared, int patchSlot, int voiceModelIndex)
    {
        const AudioRateParams& block = shared.ring[(shared.writeCounter + 3) % 4];
        std::string patch = Hex(block.patches[patchSlot].patchArea, mPatchBytes);
        std::vector<std::string> voices;
        // As the DSP: only a model in the work list has voices, whatever its
        // item still holds.
        bool listed = false;
        int model = block.workList.first;
        for (int guard = 0; model >= 0 && model < kMaxVoiceModels && guard < kMaxVoiceModels; ++guard)
        {
            listed = listed || model == voiceModelIndex;
            model = block.workListItems[model].next;
        }
        int voice = listed ? block.workListItems[voiceModelIndex].voices.first : -1;
        for (int guard = 0; voice >= 0 && voice < kNumVoices && guard < kNumVoices; ++guard)
        {
            voices.push_back(Hex(block.voices[voice].modelArea, mVoiceBytes));
            voice = block.voices[voice].next;
        }
        std::sort(voices.begin(), voices.end());
        ++mTicks;
        if (patch == mLastPatch && voices == mLastVoices)
            return;
        mDump << "tick " << mTicks << "\npatch " << patch << "\n";
        for (const std::string& v : voices)
            mDump << "voice " << v << "\n";
        mLastPatch = std::move(patch);
        mLastVoices = std::move(voices);
    }

    std::string Dump() const { return mDump.str(); }
    int GetNumTicks() const { return mTicks; }

    // True when the dump matches the file; false (after writing it) when
    // regenerating.
    bool MatchesGolden(const std::string& path) const
    {
        if (std::getenv("QUORVANE_REGENERATE_GOLDEN") != nullptr)
        {
            std::ofstream(path) << Dump();
            return false;
        }
        std::ifstream file(path);
        EXPECT_TRUE(file.good()) << path << " is missing: run with QUORVANE_REGENERATE_GOLDEN=1";
        std::stringstream expected;
        expected << file.rdbuf();
        EXPECT_EQ(Dump(), expected.str()) << "the blocks differ from the reviewed " << path;
        return true;
    }

  private:
    static std::string Hex(const uint8_t* bytes, std::size_t count)
    {
        std::string text;
        char digits[3];
        for (std::size_t i = 0; i < count; ++i)
        {
            std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
            text += digits;
        }
        return text;
    }

    std::size_t mPatchBytes;
    std::size_t mVoiceBytes;
    int mTicks = 0;
    std::string mLastPatch;
    std::vector<std::string> mLastVoices;
    std::ostringstream mDump;
};
} // namespace Quorvane::Testing
