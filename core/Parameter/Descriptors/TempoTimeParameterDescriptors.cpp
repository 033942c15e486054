/*
 * Defines the parameter descriptors for tempo, note length and envelope times, along with the
 * conversion between times and their text. List parameters take their names and storage mapping
 * from constant tables, while numeric ones hold whole steps of a fixed scale. Time text is split
 * by ParseTimeText into a number and a unit, from which TextToSeconds makes a float and
 * TextToTimeSteps a whole step count. Neither clips to a parameter's range;
 * LinearTimeParameterDescriptor does that with the step count. The shared instances are defined
 * next to the classes they belong to.
 */
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"

#include <cmath>
#include <sstream>

#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include "Util/FixedPoint.h"

#include "SubRate/Fx/Util/EffectEnvelopeFollowerUtil.h"

namespace Quorvane
{

// The rows carry no index of their own, so they must stay in the order of the NoteLength enum.
// Triplets last two thirds of the plain note, which puts "1/16 triplet" (1/24) between "1/32" and
// "1/16".
constinit const NoteLengthParameterDescriptor::StorageConverter
    NoteLengthParameterDescriptor::sStorageConverter{{
        {"1/32", TavuProtocolMessage::NOTE_LENGTH_THIRTY_SECOND},
        {"1/16 triplet", TavuProtocolMessage::NOTE_LENGTH_TRIPLET_SIXTEENTH},
        {"1/16", TavuProtocolMessage::NOTE_LENGTH_SIXTEENTH},
        {"1/8 triplet", TavuProtocolMessage::NOTE_LENGTH_TRIPLET_EIGHTH},
        {"1/8", TavuProtocolMessage::NOTE_LENGTH_EIGHTH},
        {"1/4 triplet", TavuProtocolMessage::NOTE_LENGTH_TRIPLET_QUARTER},
        {"1/4", TavuProtocolMessage::NOTE_LENGTH_QUARTER},
        {"1/2 triplet", TavuProtocolMessage::NOTE_LENGTH_TRIPLET_HALF},
        {"1/2", TavuProtocolMessage::NOTE_LENGTH_HALF},
        {"Whole", TavuProtocolMessage::NOTE_LENGTH_WHOLE},
    }};

// The base receives the address of the static table. Since constinit builds that table before any
// dynamic initialisation, an instance can be created during start-up.
NoteLengthParameterDescriptor::NoteLengthParameterDescriptor()
    : FixedStringListParameterDescriptor("Note Length", sStorageConverter.GetNames(), NumNoteLengths,
                                         &sStorageConverter, true)
{
}

QUORVANE_SHARED_INSTANCE(NoteLengthParameterDescriptor, NoteLengthParameterDescriptor, Instance);

// ---------------------------------------------------------------------------

constinit const BPMParameterDescriptors::SyncSwitchParameterDescriptor::StorageConverter
    BPMParameterDescriptors::SyncSwitchParameterDescriptor::sStorageConverter{{
        {Off, "Off", TavuProtocolMessage::BPMParameter::SYNC_SWITCH_OFF},
        {SystemTempo, "System Tempo", TavuProtocolMessage::BPMParameter::SYNC_SWITCH_MIDI},
        {BPM, "BPM", TavuProtocolMessage::BPMParameter::SYNC_SWITCH_BPM},
    }};

BPMParameterDescriptors::SyncSwitchParameterDescriptor::SyncSwitchParameterDescriptor(const char* name)
    : FixedStringListParameterDescriptor(name, sStorageConverter.GetNames(), NumSyncSwitches,
                                         &sStorageConverter, false)
{
}

// With a scale of 1 the stored integer is the multiplier itself.
BPMParameterDescriptors::TimesParameterDescriptor::TimesParameterDescriptor(const char* name)
    : ScaledValueParameterDescriptor<1>(name, 1.0f, 32.0f, nullptr, true)
{
}

// ClipInt runs before printing, so the text shows the clipped multiplier rather than the raw
// value; 4 gives "x4".
std::string
BPMParameterDescriptors::TimesParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    return "x" + std::to_string(ClipInt(value.GetInt32()));
}

ParameterValue
BPMParameterDescriptors::TimesParameterDescriptor::ConvertTextToValue(const std::string& text) const
{
    // Reads back its own "x4" as well as a bare number.
    std::string t = Poco::trim(text);
    // Only one leading x is removed, in either case, and the base class parses the rest: " X4 " is
    // trimmed to "X4" and passed on as "4".
    if (!t.empty() && (t[0] == 'x' || t[0] == 'X'))
    {
        t.erase(0, 1);
    }
    return ScaledValueParameterDescriptor<1>::ConvertTextToValue(t);
}

// Tempo is kept in hundredths, so 120.5 bpm is stored as 12050 and the range is 4000 to 30000.
QUORVANE_SHARED_INSTANCE(BPMParameterDescriptors::BPMParameterDescriptor, BPMParameterDescriptors,
                         BPMInstance, "BPM", 40.0f, 300.0f, true);
QUORVANE_SHARED_INSTANCE(BPMParameterDescriptors::SyncSwitchParameterDescriptor, BPMParameterDescriptors,
                         BPMMidiSwitchInstance, "BPM Midi Switch");
// A second instance of the note length class, separate from
// NoteLengthParameterDescriptor::Instance but using the same table.
QUORVANE_SHARED_INSTANCE(NoteLengthParameterDescriptor, BPMParameterDescriptors, BaseNoteInstance);
QUORVANE_SHARED_INSTANCE(BPMParameterDescriptors::TimesParameterDescriptor, BPMParameterDescriptors,
                         TimesInstance, "Times");

// ---------------------------------------------------------------------------

std::string HalfSecondStyleTimeToText(float seconds)
{
    std::ostringstream out;
    // Exactly one second already counts as seconds: 1.0 gives "1 sec" and 0.5 gives "500 msec".
    // The stream's default precision keeps six significant digits.
    if (seconds >= 1.0f)
    {
        out << seconds << " sec";
    }
    else
    {
        out << seconds * 1000.0f << " msec";
    }
    return out.str();
}

namespace
{

// The leading number of a time text and whether "msec" follows it.
bool ParseTimeText(const std::string& text, double& number, bool& milliseconds)
{
    // A sign, a space or a comma ends the run. "-5" and " 5" therefore leave nothing to parse and
    // fail, while "1,5 sec" reads as 1.
    const size_t run = text.find_first_not_of("0123456789.");
    const size_t end = run == std::string::npos ? text.size() : run;
    number = 0.0;
    // The finite test rejects digit strings too large for a double, so callers never have to scale
    // an infinity.
    if (!Poco::NumberParser::tryParseFloat(text.substr(0, end), number, '.', ',') || !std::isfinite(number))
    {
        return false;
    }
    // The search begins after the number and is case-sensitive. Any other unit, or none, means
    // seconds.
    milliseconds = text.find("msec", end) != std::string::npos;
    return true;
}

} // namespace

// The division is done in double and rounded to float once at the end; "250 msec" gives 0.25. Text
// that does not parse gives 0, just like a real zero.
float TextToSeconds(const std::string& text)
{
    double number = 0.0;
    bool milliseconds = false;
    if (!ParseTimeText(text, number, milliseconds))
    {
        return 0.0f;
    }
    return static_cast<float>(milliseconds ? number / 1000.0 : number);
}

int32_t TextToTimeSteps(const std::string& text, int stepsPerSecond)
{
    double number = 0.0;
    bool milliseconds = false;
    if (!ParseTimeText(text, number, milliseconds))
    {
        return 0;
    }
    // The unit changes the factor, not the number: at 100 steps per second, "1.5 sec" is 1.5 * 100
    // = 150 and "250 msec" is 250 * 0.1 = 25.
    double steps = number * (milliseconds ? stepsPerSecond / 1000.0 : static_cast<double>(stepsPerSecond));
    // A decimal text times the scale is exact in decimal; in binary it can
    // fall just short of the whole number it stands for (1.001 sec is
    // 1000.9999999999999 msec), so a result within rounding of a whole
    // number is that number before the truncation.
    const double nearest = std::nearbyint(steps);
    // The fixed part of the tolerance serves small counts and the relative part large ones, where
    // doubles lie further apart. Near 1001 it is about 2e-9, so 1000.9999999999999 becomes 1001
    // while 1000.7 is still truncated to 1000.
    if (std::fabs(steps - nearest) <= 1e-9 + 1e-12 * std::fabs(nearest))
    {
        steps = nearest;
    }
    // Converting a double beyond the int32_t range is undefined behaviour, so saturation has to
    // come before the cast.
    if (steps >= 2147483647.0)
    {
        return INT32_MAX;
    }
    return static_cast<int32_t>(steps); // not negative: the number has no sign
}

// ---------------------------------------------------------------------------

EnvelopeReleaseParameterDescriptor::ControlTaper::ControlTaper(const ParameterDescriptor& descriptor)
{
    // Values are in tenths of a millisecond, so the middle points are 200 ms and 1 second. The
    // first 62.5% of the travel covers times up to 200 ms; position 0.75, halfway between the
    // middle points, gives 6000, or 600 ms. The ends come from the descriptor but the middle
    // points are fixed, so its range should contain both for the curve to keep rising.
    AddBreakPoint(0.0f, descriptor.GetMinValueAsParameterValue());
    AddBreakPoint(0.625f, ParameterValue(2000));
    AddBreakPoint(0.875f, ParameterValue(10000));
    AddBreakPoint(1.0f, descriptor.GetMaxValueAsParameterValue());
}

// The taper asks the descriptor for its limits while it is being built. That works because the
// base class, which receives min and max, is constructed before the member.
EnvelopeReleaseParameterDescriptor::EnvelopeReleaseParameterDescriptor(const char* name, float min, float max)
    : EnvelopeFollowerParameterDescriptor<10>(name, min, max, true), mTaper(*this)
{
}

QUORVANE_SHARED_INSTANCE(EnvelopeReleaseParameterDescriptor, EnvelopeReleaseParameterDescriptor, Instance,
                         "Envelope Follower Release", 0.5f, 5000.0f);

EnvelopeAttackParameterDescriptor::EnvelopeAttackParameterDescriptor(const char* name, float minimumMs,
                                                                     float maximumMs)
    : EnvelopeFollowerParameterDescriptor<100>(name, minimumMs, maximumMs, true),
      mTaper(*this, minimumMs, maximumMs, 3.0f)
{
}

// In hundredths of a millisecond this range runs from 45 to 50000.
QUORVANE_SHARED_INSTANCE(EnvelopeAttackParameterDescriptor, EnvelopeAttackParameterDescriptor, Instance,
                         "Envelope Follower Attack", 0.45f, 500.0f);

EnvelopeFollowerLargeRangeParameterDescriptor::EnvelopeFollowerLargeRangeParameterDescriptor(const char* name,
                                                                                             float min,
                                                                                             float max)
    : ScaledValueParameterDescriptor<1000>(name, min, max, nullptr, true)
{
}

int EnvelopeFollowerLargeRangeParameterDescriptor::CalculateFilterLag(int samples)
{
    return EffectEnvelopeFollowerUtil::CalculateFilterLagUtil(samples);
}

// The time is widened before the multiplication because a Q14 value above about 131 ms, times
// 1000, no longer fits in 32 bits. The float coefficient is converted to Q31 last.
int EnvelopeFollowerLargeRangeParameterDescriptor::CalculateSimpleCoefficient(int timeQ14, int offset)
{
    return FloatToQ31(EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(
        static_cast<long long>(timeQ14) * 1000, 1000, offset, 31));
}

// The scale of 1000 makes one step a millisecond, so 0.05 to 10 seconds is stored as 50 to 10000.
QUORVANE_SHARED_INSTANCE(EnvelopeFollowerLargeRangeParameterDescriptor,
                         EnvelopeFollowerLargeRangeParameterDescriptor, UnsignedDefaultInstance,
                         "Envelope Follower Large Range Parameter", 0.05f, 10.0f);

} // namespace Quorvane
