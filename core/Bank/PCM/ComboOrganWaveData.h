#pragma once

#include "Bank/PCM/DataFormatReadBase.h"
#include "Util/SystemHeapObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Quorvane
{

// Format check of the combo organs' RIFF WAVE files: mono integer PCM of the
// reader's sample width. An open reader stands at the first byte of the
// "data" payload.
class ComboOrganWavFileReaderBase : public DataFormatReadBase
{
  public:
    // The DSP takes frame counts as 16 bits: longer files are refused.
    static constexpr uint32_t kMaximumFrameCount = 65535;

    uint32_t GetFrameCount() const { return mFrameCount; }
    unsigned GetBytesPerSample() const { return mBytesPerSample; }

  protected:
    explicit ComboOrganWavFileReaderBase(unsigned bytesPerSample) : mBytesPerSample(bytesPerSample) {}

    bool CheckFormat() override;

  private:
    unsigned mBytesPerSample;
    // The RIFF chunk area: from just after "WAVE" to the end the RIFF length gives.
    int mBegin = 0;
    int mEnd = 0;
    uint32_t mFrameCount = 0;
};

// short: tone-generator waves and the vibrato sample; signed char: 8-bit
// key-contact envelopes (stored as offset binary in the file).
template <class T> class ComboOrganWavFileReader : public ComboOrganWavFileReaderBase
{
  public:
    ComboOrganWavFileReader() : ComboOrganWavFileReaderBase(sizeof(T)) {}
};

// One loaded sample: frame count + guard count samples in the PCM heap,
// freed with the record.
template <class T> class ComboOrganSample : public SystemHeapObject
{
  public:
    ComboOrganSample() = default;
    explicit ComboOrganSample(unsigned guardCount) : mGuardCount(guardCount) {}
    ~ComboOrganSample() { FreeData(); }
    ComboOrganSample(const ComboOrganSample&) = delete;
    ComboOrganSample& operator=(const ComboOrganSample&) = delete;

    // Replaces the data by room for frameCount + guard count samples; false
    // (and no data) when the PCM heap cannot give it.
    bool AllocateData(uint32_t frameCount);
    void FreeData();
    // Reads a mono WAV of T-wide samples and repeats the first guard-count
    // frames behind the last. On failure the sample keeps what it held.
    bool Load(const std::string& path);
    static void CopySamples(const T* source, std::size_t count, T* destination);

    unsigned GetGuardCount() const { return mGuardCount; }
    void SetGuardCount(unsigned guardCount) { mGuardCount = guardCount; }
    const std::string& GetName() const { return mName; }
    void SetName(const std::string& name) { mName = name; }
    T* GetData() const { return mData; }
    uint32_t GetFrameCount() const { return mFrameCount; }

  private:
    unsigned mGuardCount = 0;
    std::string mName;
    T* mData = nullptr;
    uint32_t mFrameCount = 0;
};

extern template class ComboOrganSample<short>;
extern template class ComboOrganSample<signed char>;

// The cards of a combo organ's tone generator, one per note name.
enum ComboOrganToneGeneratorCardIndex : int
{
    ComboOrganCardC = 0,
    ComboOrganCardCSharp,
    ComboOrganCardD,
    ComboOrganCardDSharp,
    ComboOrganCardE,
    ComboOrganCardF,
    ComboOrganCardFSharp,
    ComboOrganCardG,
    ComboOrganCardGSharp,
    ComboOrganCardA,
    ComboOrganCardASharp,
    ComboOrganCardB,
    ComboOrganCardCount
};

// "C", "C#", ... "B"; null outside the cards.
const char* GetComboOrganCardNotePrefix(ComboOrganToneGeneratorCardIndex card);

// A wave read from its file while a card loads.
struct ComboOrganWave
{
    std::unique_ptr<int16_t[]> buffer;
    uint32_t frameCount = 0;
};

// A tone generator's shape: card 0 wave 0 sounds baseNote; the first
// fullCards cards hold one wave per octave, the others one fewer.
template <int BaseNote, int Octaves, int FullCards> struct ComboOrganToneGeneratorTraits
{
    static constexpr int kBaseNote = BaseNote;
    static constexpr int kNumOctaves = Octaves;
    static constexpr int kNumFullCards = FullCards;
    static constexpr int kFirstFileNumber = 2;

    static constexpr int GetWaveCount(int card) { return card < FullCards ? Octaves : Octaves - 1; }
};

class ComboOrganWaveDataBase
{
  public:
    // One tone-generator card: equally long single-cycle waves, one per
    // octave, in DSP-visible memory. Wave i's block of L + 3 samples holds
    // w[L-1], w[0] ... w[L-1], w[0], w[1], so an interpolating reader never
    // wraps inside a block.
    class Card
    {
      public:
        static constexpr uint32_t kMinimumWaveLength = 2;
        static constexpr uint32_t kMaximumWaveLength = 734;

        Card() = default;
        ~Card();
        Card(const Card&) = delete;
        Card& operator=(const Card&) = delete;

        // Loads "<prefix><n>.wav" for n = firstNumber ... firstNumber + count - 1
        // from folder. On failure the card keeps what it held.
        bool Load(const std::string& folder, ComboOrganToneGeneratorCardIndex card, int firstNumber,
                  int count);

        const int16_t* GetWaveData() const { return mWaveData; }
        // Wave i's block, starting with its guard sample.
        const int16_t* GetWaveBlock(int i) const
        {
            return mWaveData + static_cast<std::size_t>(i) * (mWaveLength + 3);
        }
        std::size_t GetWaveDataBytes() const
        {
            return static_cast<std::size_t>(mWaveCount) * (mWaveLength + 3) * 2;
        }
        const int16_t* GetPeakTable() const { return mPeakTable.get(); }
        uint32_t GetWaveLength() const { return mWaveLength; }
        int GetWaveCount() const { return mWaveCount; }

      private:
        void Release();

        int16_t* mWaveData = nullptr;
        std::unique_ptr<int16_t[]> mPeakTable;
        uint32_t mWaveLength = 0;
        int mWaveCount = 0;
    };

    const Card& GetCard(int card) const { return mCards[card]; }

  protected:
    Card mCards[ComboOrganCardCount];
};

template <class Traits> class ComboOrganWaveData : public ComboOrganWaveDataBase
{
  public:
    // The 12 cards from folder, in card order; stops at the first that fails.
    bool Load(const std::string& folder)
    {
        for (int i = 0; i < ComboOrganCardCount; ++i)
        {
            if (!mCards[i].Load(folder, static_cast<ComboOrganToneGeneratorCardIndex>(i),
                                Traits::kFirstFileNumber, Traits::GetWaveCount(i)))
                return false;
        }
        return true;
    }
};

} // namespace Quorvane
