#pragma once

#include "MIDI/Chord.pb.h"
#include "MIDI/RelativeNote.pb.h"
#include "Object/ObjectGroup.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/Singleton.h"

namespace Quorvane
{

class BasicParameterDescriptor;
class PercentParameterDescriptor;

// One note of a chord: an offset from the played note and a velocity scale.
class RelativeNote : public StorableServerObject<TavuProtocolMessage::RelativeNote, ServerObject, false>
{
  public:
    explicit RelativeNote(const char* name);
    ~RelativeNote() override;

    void Store(TavuProtocolMessage::RelativeNote& message) const override;
    void Recall(const TavuProtocolMessage::RelativeNote& message) override;

    IntParameter& GetNoteOffset() { return mNoteOffset; }
    const IntParameter& GetNoteOffset() const { return mNoteOffset; }
    IntParameter& GetVelocityScale() { return mVelocityScale; }
    const IntParameter& GetVelocityScale() const { return mVelocityScale; }

    // "RelativeNoteOffset": -36 to +36 semitones.
    static const BasicParameterDescriptor* GetNoteOffsetDescriptor();
    // "RelativeNoteVelocityScale": 1 to 200 %.
    static const PercentParameterDescriptor* GetVelocityScaleDescriptor();

  private:
    IntParameter mNoteOffset;
    IntParameter mVelocityScale;
};

// Every chord note multiplies the voices of a note-on, so a chord holds at
// most this many notes: more are refused on creation and cut on recall.
inline constexpr int kMaxChordNotes = 16;

// The notes each played note is expanded into, children named by position.
class Chord : public StorableServerObject<TavuProtocolMessage::Chord,
                                          DynamicSizeObjectGroup<RelativeNote, kMaxChordNotes>, false>
{
  public:
    explicit Chord(const char* name);
    ~Chord() override;

    void Store(TavuProtocolMessage::Chord& message) const override;
    void Recall(const TavuProtocolMessage::Chord& message) override;

    // Whether one of the notes is the played note itself (offset 0).
    bool HasBaseNote() const;
    int GetNumNotes() const { return GetNumChildObjects(); }
    RelativeNote* GetNote(int index) const { return GetChild(index); }
};

// The shared chord without notes, for owners that have none.
class EmptyChord : public Chord, public DeletedAtShutdown, public Singleton<EmptyChord, true>
{
  private:
    friend class Singleton<EmptyChord, true>;
    EmptyChord() : Chord("") {}
};

} // namespace Quorvane
