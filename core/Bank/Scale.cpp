/*
 * Turns a note and key into a pitch offset in 16.16 fixed-point semitones, and moves such tables
 * between messages and memory. A scale holds a name and one implementation, chosen on recall by
 * the kind of table the message carries. The manager loads scales by database row and keeps them
 * in a map guarded by a mutex. Initialize fills the map up front, because the sub-rate thread can
 * only look rows up, while other threads load a missing one on demand.
 */
#include "Bank/Scale.h"

#include "Database/SoundDatabase.h"
#include "Object/SoundLibraryBase.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace Quorvane
{
namespace
{
constexpr int kScaleTypes[] = {TavuProtocolMessage::SoundDatabase::DATA_TYPE_SCALE, 0};

// The caller limits count to both the field's size and N, as neither is checked here. Entries from
// count on stay 0, so a short record leaves the remaining notes unshifted.
template <class Field, std::size_t N>
void RecallOffsets(const Field& field, std::array<int32_t, N>& offsets, int count)
{
    offsets.fill(0);
    for (int i = 0; i < count; ++i)
        offsets[static_cast<std::size_t>(i)] = ScaleImplementationBase::SemitonesToQ16(field.Get(i));
}

// A message that held another type (or none) gets every entry: writing the
// name alone would lose the scale when it is saved.
template <class Field, std::size_t N>
void StoreOffsets(Field* field, const std::array<int32_t, N>& offsets, bool full)
{
    if (full)
    {
        field->Clear();
        for (std::size_t i = 0; i < N; ++i)
            field->Add(0.0f);
    }
    // Unless full is set, the message keeps its own number of entries: one with 5 gets 5 rewritten
    // and the other offsets are not stored.
    const int count = std::min(field->size(), static_cast<int>(N));
    for (int i = 0; i < count; ++i)
        field->Set(i, ScaleImplementationBase::Q16ToSemitones(offsets[static_cast<std::size_t>(i)]));
}
} // namespace

// Truncates toward zero: 0.5 gives 32768 and -0.00001 gives 0. NaN and infinity give 0. The clamp
// works on the double before the cast, since casting an out-of-range value is undefined; 40000
// semitones end at 2147483647.
int32_t ScaleImplementationBase::SemitonesToQ16(float semitones)
{
    if (!std::isfinite(semitones))
        return 0;
    const double q16 = std::trunc(static_cast<double>(semitones) * 65536.0);
    return static_cast<int32_t>(std::clamp(q16, -2147483648.0, 2147483647.0));
}

// --- OctaveScale -------------------------------------------------------------

int32_t OctaveScale::GetPitchOffset(uint8_t note, uint8_t key) const
{
    return mPitch[static_cast<std::size_t>(PitchClass(note, key))];
}

void OctaveScale::Store(TavuProtocolMessage::Scale& message) const
{
    // Read the case before calling mutable_octave, which switches the message to that type;
    // afterwards the old type could no longer be told.
    const bool full = message.scale_type_case() != TavuProtocolMessage::Scale::kOctave;
    StoreOffsets(message.mutable_octave()->mutable_pitch_offset(), mPitch, full);
}

void OctaveScale::Recall(const TavuProtocolMessage::Scale& message)
{
    // A message of another type leaves the present offsets as they are.
    if (message.scale_type_case() != TavuProtocolMessage::Scale::kOctave)
        return;
    const auto& pitch = message.octave().pitch_offset();
    RecallOffsets(pitch, mPitch, std::min(pitch.size(), kNumPitches));
}

// --- OctaveScaleWithKeyOffsets -------------------------------------------------

int32_t OctaveScaleWithKeyOffsets::GetPitchOffset(uint8_t note, uint8_t key) const
{
    // The key's offset is subtracted, so 32768 for the note and 16384 for the key give 16384. Keys
    // an octave apart share an entry: key 62 uses index 2.
    return OctaveScale::GetPitchOffset(note, key) - mKeyOffset[key % 12];
}

void OctaveScaleWithKeyOffsets::Store(TavuProtocolMessage::Scale& message) const
{
    const bool full = message.scale_type_case() != TavuProtocolMessage::Scale::kOctaveWithKeyOffsets;
    auto* scale = message.mutable_octave_with_key_offsets();
    StoreOffsets(scale->mutable_pitch_offset(), mPitch, full);
    StoreOffsets(scale->mutable_key_offset(), mKeyOffset, full);
}

void OctaveScaleWithKeyOffsets::Recall(const TavuProtocolMessage::Scale& message)
{
    if (message.scale_type_case() != TavuProtocolMessage::Scale::kOctaveWithKeyOffsets)
        return;
    const auto& scale = message.octave_with_key_offsets();
    // The shorter list limits both: with 12 pitch offsets and 7 key offsets, 7 of each are read
    // and the rest become 0.
    const int count = std::min({scale.pitch_offset_size(), scale.key_offset_size(), kNumPitches});
    RecallOffsets(scale.pitch_offset(), mPitch, count);
    RecallOffsets(scale.key_offset(), mKeyOffset, count);
}

// --- ArbitraryScale ------------------------------------------------------------

int32_t ArbitraryScale::GetPitchOffset(uint8_t note, uint8_t /*key*/) const
{
    // The key plays no part here, and a note beyond the table gets no offset.
    return note < kNumNotes ? mPitch[note] : 0;
}

void ArbitraryScale::Store(TavuProtocolMessage::Scale& message) const
{
    const bool full = message.scale_type_case() != TavuProtocolMessage::Scale::kArbitrary;
    StoreOffsets(message.mutable_arbitrary()->mutable_pitch_offset(), mPitch, full);
}

void ArbitraryScale::Recall(const TavuProtocolMessage::Scale& message)
{
    if (message.scale_type_case() != TavuProtocolMessage::Scale::kArbitrary)
        return;
    const auto& pitch = message.arbitrary().pitch_offset();
    RecallOffsets(pitch, mPitch, std::min(pitch.size(), kNumNotes));
}

// --- Scale -----------------------------------------------------------------------

Scale::Scale() : StorableServerObject("") {}

Scale::~Scale() = default;

const int* Scale::GetAssociatedDatabaseTypes() const
{
    return kScaleTypes;
}

void Scale::Store(TavuProtocolMessage::Scale& message) const
{
    message.set_name(mName);
    // Without an implementation just the name is written, and scale data already in the message
    // survives.
    if (mImplementation)
        mImplementation->Store(message);
}

void Scale::Recall(const TavuProtocolMessage::Scale& message)
{
    // The name is taken before the type is known, so a message without a known type renames the
    // scale but keeps its former implementation.
    mName = message.name();
    std::unique_ptr<ScaleImplementationBase> implementation;
    switch (message.scale_type_case())
    {
    case TavuProtocolMessage::Scale::kOctave:
        implementation = std::make_unique<OctaveScale>();
        break;
    case TavuProtocolMessage::Scale::kOctaveWithKeyOffsets:
        implementation = std::make_unique<OctaveScaleWithKeyOffsets>();
        break;
    case TavuProtocolMessage::Scale::kArbitrary:
        implementation = std::make_unique<ArbitraryScale>();
        break;
    default:
        return;
    }
    // Filled completely before it replaces the old implementation, which is freed by the move.
    implementation->Recall(message);
    mImplementation = std::move(implementation);
}

// --- ScaleManager ----------------------------------------------------------------

ScaleManager& ScaleManager::GetInstance()
{
    // Never deleted: scales are referenced until the program ends.
    static ScaleManager* instance = new ScaleManager();
    return *instance;
}

void ScaleManager::Initialize()
{
    SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibrary();
    SoundDatabase* database = library != nullptr ? library->GetSoundDatabase() : nullptr;
    if (database == nullptr)
        return;
    std::set<int64_t> ids;
    try
    {
        database->GetSingleFieldsWithKey(
            TavuProtocolMessage::SoundDatabase::COLUMN_DATA_TYPE,
            static_cast<int64_t>(TavuProtocolMessage::SoundDatabase::DATA_TYPE_SCALE),
            TavuProtocolMessage::SoundDatabase::COLUMN_ID, ids);
    }
    catch (const Poco::Exception&)
    {
        // A failed query ends the preload quietly; GetScale can still load rows one by one.
        return;
    }
    for (const int64_t id : ids)
        LoadAndMap(id);
}

Scale* ScaleManager::GetScale(int64_t rowId)
{
    if (rowId == 0)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mScales.find(rowId);
        if (it != mScales.end())
            return it->second;
    }
    // Loading reads the database and allocates, so a sub-rate caller gets null until another
    // thread has mapped the row.
    if (UniqueLockIfNotSubrateSupport::IsSubrateThread())
        return nullptr;
    return LoadAndMap(rowId);
}

Scale* ScaleManager::LoadAndMap(int64_t rowId)
{
    // Read outside the lock; a record that fails to load is kept without an
    // implementation, so it is not read again.
    auto scale = std::make_unique<Scale>();
    scale->LoadFromDatabase(rowId, true);
    std::lock_guard<std::mutex> lock(mMutex);
    // Two threads may load the same row at once. The first to insert wins, and the other returns
    // the mapped scale while its own copy is freed by the unique_ptr, after the lock is released.
    // Ownership passes to the map only on insertion.
    auto [it, inserted] = mScales.emplace(rowId, scale.get());
    if (inserted)
        scale.release();
    return it->second;
}

std::size_t ScaleManager::GetNumberOfScales() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mScales.size();
}
} // namespace Quorvane
