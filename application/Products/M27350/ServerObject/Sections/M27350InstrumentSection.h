#pragma once

#include "Bank/InstrumentTrack.h"
#include "Object/RetirableObject.h"
#include "Object/SoundLists.h"
#include "ProductBase/SectionElements/Sections/InstrumentSectionBase.h"

#include <array>
#include <atomic>
#include <memory>

namespace TavuProtocolMessage
{
class SoundLists;
}

namespace Quorvane
{
class FixedStringListParameterDescriptor;

namespace M27350
{
// The track roles; a role is also its section's track index.
enum TrackRole : int
{
    kTrackRoleOrgan = 0,
    kTrackRoleElectricPiano = 1,
    kTrackRoleAcousticPiano = 2,
    kTrackRoleKeyLayer = 3,
};

// The product's section of one instrument track: its "Type" is the
// category, with one variation list per type in "Variations". The track
// plays through aux track 3 when its program is tagged "DynamicsFX", else
// through aux track 0.
class InstrumentSection : public ProductSectionElements::InstrumentSectionBase
{
  public:
    InstrumentSection(TrackRole role, const FixedStringListParameterDescriptor* typeDescriptor);
    ~InstrumentSection() override;

    // Roles 0 to 3; the empty string for any other.
    static const char* GetSectionName(int role);

    void Initialize(SoundLists& lists);
    void RecallVariations(const TavuProtocolMessage::SoundLists& message);
    void StoreVariations(TavuProtocolMessage::SoundLists& message) const;

    SoundLists& GetVariations() { return mVariations; }

  protected:
    void SetSectionEnable() override { SetTrackEnable(true); }
    void SetSectionDisable() override { SetTrackEnable(false); }
    void ProgramChanged(Program* program) override;
    bool ShouldUseDynamicsEffect(Program* program) override;
    bool ShouldUseSendForDynamicsEffect() override { return false; }

  private:
    SoundLists mVariations{"Variations"};
    const FixedStringListParameterDescriptor* mTypeDescriptor;
};

class AcousticPianoSection : public InstrumentSection
{
  public:
    AcousticPianoSection();
    ~AcousticPianoSection() override;

    static const FixedStringListParameterDescriptor& GetTypeDescriptor();
};

// The bend lever switches the electric piano's vibrato: the tine patch's
// preamp vibrato, or else the program's first assignable macro. It never
// bends the track's pitch.
class ElectricPianoSection : public InstrumentSection,
                             public RetiredObjectKeeper,
                             private ProgramBindingPreparer
{
  public:
    static constexpr int kWheelOn = 12287;
    static constexpr int kWheelOff = 4096;

    enum VibratoMode
    {
        kVibratoNone = 0,
        kVibratoPreamp = 1,
        kVibratoMacro = 2,
    };

    ElectricPianoSection();
    ~ElectricPianoSection() override;

    static const FixedStringListParameterDescriptor& GetTypeDescriptor();

    void ObjectDeleted(Object* object) override;
    void HandlePitchWheelMessage(const MidiInputDevice* device, const MidiMessage& message) override;

    int GetVibratoMode() const { return mVibratoMode.load(std::memory_order_acquire); }
    Object* GetVibratoTarget() const { return mVibratoTarget.load(std::memory_order_acquire); }

    // A preamp, patch or patch slot that holds the published target leaves
    // its program: while a lever event runs it is kept, and deleted by the
    // replacing thread once none does.
    bool KeepRetiredObject(RetirableObject* retired, Object* object) override;

    // Room on both of the program's possible vibrato targets for the
    // section's binding.
    static void ReserveBindingRoom(Program& program);

  protected:
    void ProgramChanged(Program* program) override;

  private:
    void PrepareProgramBindings(InstrumentTrack& track, Program& program) override;
    // Room for the rebinding to the program of the section's track in a
    // performance about to be chosen.
    void PreparePerformanceBindings(Performance& performance);

    // Programs whose target is no longer published but that a lever event
    // begun before may still write: let go once no event runs.
    static constexpr std::size_t kMaxRetiredPrograms = 8;
    // Parts of the published program that held its target, likewise.
    static constexpr std::size_t kMaxKeptObjects = 8;

    // Lets go of the kept parts, then of the retired programs, when no
    // lever event runs; the replacing thread only.
    void ReleaseRetiredPrograms();
    // Whether `target` lies in `object`, up to the published program.
    bool IsTargetWithin(const Object* target, const Object* object) const;

    std::atomic<int> mVibratoMode{kVibratoNone};
    // The lever reads the target on the MIDI thread while a replaced program
    // is freed in the background: the program that owns the published
    // target is held here, and a replaced one goes only once no lever event
    // that may have read its target runs (mVibratoReaders).
    // A deleter that asks whether the target lies in what it deletes counts
    // itself in (mDeletersLooking), so that the program it looks through
    // stays.
    std::atomic<Object*> mVibratoTarget{nullptr};
    std::atomic<int> mVibratoReaders{0};
    std::atomic<int> mDeletersLooking{0};
    // Changed only by the thread that replaces the program.
    std::shared_ptr<Program> mVibratoProgram;
    std::array<std::shared_ptr<Program>, kMaxRetiredPrograms> mRetiredPrograms;
    // The published program, where a deleter's look upwards from the target
    // stops.
    std::atomic<const Object*> mVibratoProgramObject{nullptr};
    // Filled by deleting threads, emptied by the replacing thread only.
    std::array<std::atomic<RetirableObject*>, kMaxKeptObjects> mKeptObjects{};
    std::atomic<int> mLastWheel{8192};
    PerformanceBindingPreparation mProgramRoom{[this](Performance& performance, ListenerRoom& /*room*/)
                                               { PreparePerformanceBindings(performance); }};
};
} // namespace M27350
} // namespace Quorvane
