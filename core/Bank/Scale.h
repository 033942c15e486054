#pragma once

#include "Bank/Scale.pb.h"
#include "Object/DatabaseObject.h"
#include "Storage/StorableServerObject.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Quorvane
{
// How a scale turns a note and a base key into a pitch offset, Q16 semitones.
class ScaleImplementationBase
{
  public:
    virtual ~ScaleImplementationBase() = default;
    virtual int32_t GetPitchOffset(uint8_t note, uint8_t key) const = 0;
    virtual int GetType() const = 0;
    // Rewrites the entries of a message that holds this type already; any
    // other message is given this type with all its entries.
    virtual void Store(TavuProtocolMessage::Scale& message) const = 0;
    virtual void Recall(const TavuProtocolMessage::Scale& message) = 0;

    // Semitones to Q16, truncated toward zero; what is no finite number is 0.
    static int32_t SemitonesToQ16(float semitones);
    static float Q16ToSemitones(int32_t offset) { return static_cast<float>(offset) / 65536.0f; }
};

class OctaveScale : public ScaleImplementationBase
{
  public:
    static constexpr int kNumPitches = 12;

    int32_t GetPitchOffset(uint8_t note, uint8_t key) const override;
    int GetType() const override { return 0; }
    void Store(TavuProtocolMessage::Scale& message) const override;
    void Recall(const TavuProtocolMessage::Scale& message) override;

    int32_t GetPitch(int pitchClass) const { return mPitch[static_cast<std::size_t>(pitchClass)]; }

  protected:
    static int PitchClass(uint8_t note, uint8_t key) { return (note - key % 12 + 12) % 12; }

    std::array<int32_t, kNumPitches> mPitch{};
};

class OctaveScaleWithKeyOffsets : public OctaveScale
{
  public:
    int32_t GetPitchOffset(uint8_t note, uint8_t key) const override;
    int GetType() const override { return 1; }
    void Store(TavuProtocolMessage::Scale& message) const override;
    void Recall(const TavuProtocolMessage::Scale& message) override;

  private:
    std::array<int32_t, kNumPitches> mKeyOffset{};
};

class ArbitraryScale : public ScaleImplementationBase
{
  public:
    static constexpr int kNumNotes = 128;

    int32_t GetPitchOffset(uint8_t note, uint8_t key) const override;
    int GetType() const override { return 2; }
    void Store(TavuProtocolMessage::Scale& message) const override;
    void Recall(const TavuProtocolMessage::Scale& message) override;

  private:
    std::array<int32_t, kNumNotes> mPitch{};
};

// A scale record of the sound database.
class Scale : public StorableServerObject<TavuProtocolMessage::Scale, DatabaseObject, true>
{
  public:
    Scale();
    ~Scale() override;

    void Store(TavuProtocolMessage::Scale& message) const override;
    void Recall(const TavuProtocolMessage::Scale& message) override;
    const int* GetAssociatedDatabaseTypes() const override;

    const std::string& GetScaleName() const { return mName; }
    // None until a scale type was recalled.
    const ScaleImplementationBase* GetImplementation() const { return mImplementation.get(); }

  private:
    std::string mName;
    std::unique_ptr<ScaleImplementationBase> mImplementation;
};

// Every scale of the sound database, read at start-up and kept to the end.
class ScaleManager
{
  public:
    static ScaleManager& GetInstance();

    // Reads all scale records of the engine's sound database.
    void Initialize();
    // The scale of a record; a record not read yet is read now, except on
    // the sub-rate thread, which never reads the database (null there). Row 0
    // is no scale.
    Scale* GetScale(int64_t rowId);
    std::size_t GetNumberOfScales() const;

  private:
    ScaleManager() = default;
    Scale* LoadAndMap(int64_t rowId);

    mutable std::mutex mMutex;
    std::map<int64_t, Scale*> mScales;
};
} // namespace Quorvane
