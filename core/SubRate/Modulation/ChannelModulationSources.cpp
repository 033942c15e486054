/*
 * Turns MIDI channel and voice state into Q14 modulation values, where 16384 is 1.0. A caller gets
 * a source by id from ChannelModulationSources and passes query data to its GetValueQ14. The
 * source reads a raw value from that data and usually shapes it with a curve or table. Note and
 * velocity sources prefer the voice in the query and fall back to the channel, while gates,
 * triggers and controllers read the channel. The sources keep no per-query state, so one set
 * serves all channels.
 */
#include "SubRate/Modulation/ChannelModulationSources.h"
#include "Util/FixedPoint.h"

#include <cstdio>

#include "MIDI/ControlChangeDescriptorTable.h"
#include "SubRate/Modulation/SharedModulationSources.h"

namespace Quorvane
{

namespace
{
// Q14 values indexed by velocity, never falling as velocity rises. The lowest entry is 60, so
// velocity 0 does not give silence. Velocity 64 gives 2173, about 0.13, where the unipolar curve
// gives 8192.
constexpr std::array<std::int16_t, 129> kExpVelocity = {
    60,    60,    60,    60,    61,    61,    62,    63,    65,    67,    69,    72,    75,    79,    84,
    89,    95,    102,   110,   118,   128,   138,   150,   162,   176,   191,   207,   224,   242,   262,
    283,   306,   330,   356,   383,   412,   443,   475,   509,   545,   583,   623,   665,   708,   754,
    802,   852,   904,   958,   1015,  1074,  1136,  1200,  1266,  1335,  1406,  1480,  1557,  1637,  1719,
    1804,  1892,  1983,  2077,  2173,  2273,  2376,  2482,  2591,  2704,  2820,  2939,  3061,  3187,  3317,
    3449,  3586,  3726,  3870,  4017,  4168,  4323,  4482,  4645,  4812,  4983,  5157,  5336,  5519,  5706,
    5898,  6093,  6293,  6498,  6706,  6920,  7137,  7360,  7587,  7818,  8054,  8295,  8541,  8792,  9047,
    9308,  9573,  9844,  10120, 10400, 10686, 10977, 11274, 11575, 11882, 12195, 12513, 12836, 13165, 13500,
    13840, 14186, 14538, 14895, 15258, 15628, 16003, 16384, 16384};

constexpr std::array<std::int16_t, 128> MakeNoteNumberTable()
{
    std::array<std::int16_t, 128> table{};
    for (int n = 0; n < 128; ++n)
    {
        // The quotient is never a tie.
        const std::int64_t q = DivideHalfAway((n - 60) * kQ14One, 60);
        table[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(SaturateToRange(q, -kQ14One, kQ14One));
    }
    return table;
}
constexpr std::array<std::int16_t, 128> kNoteNumber = MakeNoteNumberTable();

// Text longer than 31 characters would be cut by snprintf. The formats used here stay well below
// that, even with a three-digit controller.
std::string Format(const char* format, int controller)
{
    char name[32];
    std::snprintf(name, sizeof name, format, controller);
    return name;
}

std::string UnipolarName(int controller)
{
    switch (controller)
    {
    case 1:
        return "CC 1: JS +Y";
    case 2:
        return "CC 2: JS -Y";
    case 4:
        return "CC 4: Pedal";
    case 11:
        return "CC 11: Expression";
    case 64:
        return "CC 64: Damper";
    case 65:
        return "CC 65: Portamento";
    case 66:
        return "CC 66: Sostenuto";
    case 67:
        return "CC 67: Soft Pedal";
    default:
        return Format("CC %d (+)", controller);
    }
}

std::string BipolarName(int controller)
{
    // Both branches must share a type: the literal converts to std::string to match Format's
    // result.
    return controller == 16 ? "CC 16 (+/-): Ribbon" : Format("CC %d (+/-)", controller);
}

// The voice block's byte when the query has a voice, else the channel's.
const VoiceSubRateParams* VoiceOf(const ModulationSourceData& data)
{
    return data.GetMutableVoiceSubRateParams();
}

// Used for poly aftertouch as well as note number, so a query with a voice reads the pressure of
// that voice's own key and one without reads that of the channel's last note.
int NoteOf(const ModulationSourceData& data)
{
    const VoiceSubRateParams* voice = VoiceOf(data);
    return voice != nullptr ? voice->noteNumber : data.GetChannelValues().GetLastNote();
}

int VelocityOf(const ModulationSourceData& data)
{
    const VoiceSubRateParams* voice = VoiceOf(data);
    return voice != nullptr ? voice->velocity : data.GetChannelValues().GetVelocity();
}

int ReleaseVelocityOf(const ModulationSourceData& data)
{
    const VoiceSubRateParams* voice = VoiceOf(data);
    return voice != nullptr ? voice->releaseVelocity : data.GetChannelValues().GetReleaseVelocity();
}

int Flag(bool set)
{
    return set ? 16384 : 0;
}
} // namespace

int ModulationCurves::NoteNumberQ14(int note)
{
    // The mask wraps out-of-range notes rather than limiting them: 128 reads entry 0. It also
    // keeps the index inside the 128 entries.
    return kNoteNumber[static_cast<std::size_t>(note & 0x7F)];
}

int ModulationCurves::ExponentialVelocityQ14(int velocity)
{
    // The mask stops at 127, so this lookup never reaches the table's extra last entry.
    return kExpVelocity[static_cast<std::size_t>(velocity & 0x7F)];
}

bool ModulationSourceMidiCC::HasValidValue(const ModulationSourceData* data) const
{
    // False until the controller has been received. GetValueQ14 still answers in that state, with
    // the controller's default, so callers can tell a default from a played value here.
    return data != nullptr && data->GetChannelValues().IsControllerReceived(mController);
}

ModulationSourceMidiUnipolarCC::ModulationSourceMidiUnipolarCC(int controller)
    : ModulationSourceMidiCC(UnipolarName(controller), controller)
{
}

int ModulationSourceMidiUnipolarCC::GetValueQ14(const ModulationSourceData* data) const
{
    // Null data and a controller not yet received are treated alike. The default comes from the
    // descriptor table already in Q14 and bypasses the curve.
    if (data == nullptr || !data->GetChannelValues().IsControllerReceived(GetController()))
        return ControlChangeDescriptorTable::GetDefault(GetController()).unipolarQ14;
    return ModulationCurves::UnipolarQ14(data->GetChannelValues().GetControllerValue(GetController()));
}

ModulationSourceMidiBipolarCC::ModulationSourceMidiBipolarCC(int controller)
    : ModulationSourceMidiCC(BipolarName(controller), controller)
{
}

int ModulationSourceMidiBipolarCC::GetValueQ14(const ModulationSourceData* data) const
{
    // Takes the bipolar default, a separate field from the unipolar one, so the same controller
    // can rest at different values in its two sources.
    if (data == nullptr || !data->GetChannelValues().IsControllerReceived(GetController()))
        return ControlChangeDescriptorTable::GetDefault(GetController()).bipolarQ14;
    return ModulationCurves::BipolarQ14(data->GetChannelValues().GetControllerValue(GetController()));
}

// The lambdas in these constructors must capture nothing, since ValueFunction is a plain function
// pointer. Pitch bend passes through without a curve, so the channel has to supply it in Q14
// already.
ModulationSourceMidiPitchBend::ModulationSourceMidiPitchBend()
    : ChannelValueModulationSource("JS X/Pitch Bend", [](const ModulationSourceData& d)
                                   { return d.GetChannelValues().GetPitchBend(); })
{
}

ModulationSourceMidiAfterTouch::ModulationSourceMidiAfterTouch()
    : ChannelValueModulationSource(
          "AfterTouch", [](const ModulationSourceData& d)
          { return ModulationCurves::UnipolarQ14(d.GetChannelValues().GetChannelAfterTouch()); })
{
}

ModulationSourceMidiPolyAfterTouch::ModulationSourceMidiPolyAfterTouch()
    : ChannelValueModulationSource(
          "Poly AfterTouch", [](const ModulationSourceData& d)
          { return ModulationCurves::UnipolarQ14(d.GetChannelValues().GetPolyAfterTouch(NoteOf(d))); })
{
}

// Gates and triggers are two-valued: Flag gives 0 or 16384 with nothing between. They follow the
// channel even when the query carries a voice.
ModulationSourceGate::ModulationSourceGate()
    : ChannelValueModulationSource("Gate", [](const ModulationSourceData& d)
                                   { return Flag(d.GetChannelValues().GetGate()); })
{
}

ModulationSourceGatePlusDamper::ModulationSourceGatePlusDamper()
    : ChannelValueModulationSource("Gate + Damper", [](const ModulationSourceData& d)
                                   { return Flag(d.GetChannelValues().GetGatePlusDamper()); })
{
}

ModulationSourceNoteOnTrigger::ModulationSourceNoteOnTrigger()
    : ChannelValueModulationSource("Note-On Trigger", [](const ModulationSourceData& d)
                                   { return Flag(d.GetChannelValues().GetNoteOnTrigger()); })
{
}

ModulationSourceNoteOnTriggerPlusDamper::ModulationSourceNoteOnTriggerPlusDamper()
    : ChannelValueModulationSource("Note-On Trigger + Damper", [](const ModulationSourceData& d)
                                   { return Flag(d.GetChannelValues().GetNoteOnTriggerPlusDamper()); })
{
}

ModulationSourceNoteNumber::ModulationSourceNoteNumber()
    : ChannelValueModulationSource("Note Number", [](const ModulationSourceData& d)
                                   { return ModulationCurves::NoteNumberQ14(NoteOf(d)); })
{
}

ModulationSourceVelocity::ModulationSourceVelocity()
    : ChannelValueModulationSource("Velocity", [](const ModulationSourceData& d)
                                   { return ModulationCurves::UnipolarQ14(VelocityOf(d)); })
{
}

// The doubling puts 1.0 at mid velocity: 64 gives 2 * 8192 = 16384 and 127 gives 32768. That top
// value is 2.0 and does not fit in an int16, so keep it in an int.
ModulationSourceReleaseVelocity::ModulationSourceReleaseVelocity()
    : ChannelValueModulationSource("Release Velocity", [](const ModulationSourceData& d)
                                   { return 2 * ModulationCurves::UnipolarQ14(ReleaseVelocityOf(d)); })
{
}

// Makes the file-local table available to other files. Its initializer is a constant, so the copy
// is ready before dynamic initializers run elsewhere.
const std::array<std::int16_t, 129> ModulationSourceExpVelocity::VelocityExpTableQ14 = kExpVelocity;

ModulationSourceExpVelocity::ModulationSourceExpVelocity()
    : ChannelValueModulationSource("Exp.Velocity", [](const ModulationSourceData& d)
                                   { return ModulationCurves::ExponentialVelocityQ14(VelocityOf(d)); })
{
}

ChannelModulationSources::NoteCount::NoteCount()
    : ChannelValueModulationSource(
          "Program Note Count", [](const ModulationSourceData& d)
          { return ModulationSourceUtil::CountToQ14(d.GetChannelValues().GetNumHeldNotes()); })
{
}

// The count comes from the query data itself, unlike the held-note count, which comes from the
// channel values.
ChannelModulationSources::VoiceCount::VoiceCount()
    : ChannelValueModulationSource("Program Voice Count", [](const ModulationSourceData& d)
                                   { return ModulationSourceUtil::CountToQ14(d.GetChannelVoiceCount()); })
{
}

ChannelModulationSources::ChannelModulationSources()
{
    // Controller c sits at index c - 1 in both arrays. Controllers 0 and 120 to 127 get no source.
    for (int c = 1; c <= 119; ++c)
    {
        mUnipolar[static_cast<std::size_t>(c - 1)] = std::make_unique<ModulationSourceMidiUnipolarCC>(c);
        mBipolar[static_cast<std::size_t>(c - 1)] = std::make_unique<ModulationSourceMidiBipolarCC>(c);
    }
}

// The returned pointer stays owned by this object and must not be deleted. CC ids are resolved by
// their distance from the first id of the range, so each range must run in controller order from
// controller 1 and hold at most 119 ids. Ids that match no range and no case give null, which
// callers have to check.
ModulationSource* ChannelModulationSources::GetModulationSource(ModulationSourceId id)
{
    namespace Ids = ModulationSourceIds;
    if (id >= Ids::FirstUnipolarCC && id <= Ids::LastUnipolarCC)
        return mUnipolar[static_cast<std::size_t>(id - Ids::FirstUnipolarCC)].get();
    if (id >= Ids::FirstBipolarCC && id <= Ids::LastBipolarCC)
        return mBipolar[static_cast<std::size_t>(id - Ids::FirstBipolarCC)].get();
    switch (id)
    {
    case Ids::PitchBend:
        return &mPitchBend;
    case Ids::AfterTouch:
        return &mAfterTouch;
    case Ids::PolyAfterTouch:
        return &mPolyAfterTouch;
    case Ids::Gate:
        return &mGate;
    case Ids::GatePlusDamper:
        return &mGatePlusDamper;
    case Ids::NoteOnTrigger:
        return &mNoteOnTrigger;
    case Ids::NoteOnTriggerPlusDamper:
        return &mNoteOnTriggerPlusDamper;
    case Ids::ChannelNoteCount:
        return &mNoteCount;
    case Ids::ChannelVoiceCount:
        return &mVoiceCount;
    case Ids::NoteNumber:
        return &mNoteNumber;
    case Ids::Velocity:
        return &mVelocity;
    case Ids::VelocityExp:
        return &mExpVelocity;
    case Ids::ReleaseVelocity:
        return &mReleaseVelocity;
    default:
        return nullptr;
    }
}

} // namespace Quorvane
