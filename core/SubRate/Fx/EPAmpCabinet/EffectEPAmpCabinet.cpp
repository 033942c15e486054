/*
 * Turns the drive knob and the cabinet choice into the gains and the type byte that the audio-rate
 * block holds. The base class scales the modulated drive to a table row and a fraction and
 * interpolates three columns, while the derived class first settles the cabinet type from its own
 * parameter and hands it down. Wet and dry gains reach the same block through a separate call.
 * Parameter tables serve registration, storing and recall, and the base half runs first in each,
 * so drive always precedes the type.
 */
#include "SubRate/Fx/EPAmpCabinet/EffectEPAmpCabinet.h"

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Components/RQ1Descriptors/RQ1VoiceModelParameterDescriptors.h"

#include <algorithm>

namespace Quorvane
{
namespace EffectEPAmpCabinetImpl
{
using CabinetMessage = TavuProtocolMessage::EPAmpCabinetEffect;
using CabinetBlock = EPAmpCabinetAudioRateParams;

// The parameter's int reaches the block's type byte without a lookup in this list, so the rows
// must keep the order of the block's values, 0 to 3. A further row also needs the upper limit in
// GetCabinetType raised.
constexpr StringListTable<CabinetMessage::CabinetType, CabinetBlock::CabinetType, 4> kCabinetTypeList{{
    {CabinetBlock::TineI, "Tine I", CabinetMessage::TINE_I},
    {CabinetBlock::TineII, "Tine II", CabinetMessage::TINE_II},
    {CabinetBlock::Reed200, "Reed 200", CabinetMessage::REED_200},
    {CabinetBlock::Reed200A, "Reed 200A", CabinetMessage::REED_200A},
}};

// Shows the four voicings; typed text is not read (it gives the first).
class CabinetTypeParameterDescriptor : public StringListParameterDescriptor<kCabinetTypeList>
{
  public:
    CabinetTypeParameterDescriptor() : StringListParameterDescriptor("EP Amp Cabinet Model Type", true) {}
    ParameterValue ConvertTextToValue(const std::string&) const override { return ParameterValue(0); }
};

// The descriptor is a local static, built when the lambda first runs, and constinit keeps this
// object itself out of dynamic initialization, so the parameter rows below can name it whatever
// the start-up order.
constinit const SharedInstance<FixedStringListParameterDescriptor> kCabinetType{
    []
    {
        static CabinetTypeParameterDescriptor descriptor;
        return static_cast<FixedStringListParameterDescriptor*>(&descriptor);
    }};

// Interpolation between rows r and r + 1 at f / 16384, in 64 bits with an
// arithmetic shift (toward minus infinity) for falling columns.
int32_t InterpolateDriveColumn(int32_t low, int32_t high, int32_t fraction)
{
    // One table step times the fraction passes 32 bits: 21474835 x 16383 is about 3.5e11. Halfway
    // between rows 25 and 26 the output level moves by -5906867.5, which the shift takes to
    // -5906868, giving 855126207.
    const int64_t step = (static_cast<int64_t>(high) - low) * fraction;
    return static_cast<int32_t>(low + (step >> 14));
}
} // namespace EffectEPAmpCabinetImpl

using namespace EffectEPAmpCabinetImpl;

// Up to row 25 only the amount rises, by 0.01 a row to 0.25. Beyond it the gain climbs 0.12 dB a
// row to 6 dB at row 75, then 0.24 dB a row to 12 dB at row 100, the amount grows by 1/300 a row
// to 0.5, and the level drops 0.12 dB a row. At this scale a gain of 4 would no longer fit an
// int32_t; 12 dB is about 3.98.
const int32_t EffectEPAmpCabinetBase::kDriveTable[kNumDriveRows][3] = {
    {536870912, 0, 861033075},           {536870912, 21474835, 861033075},
    {536870912, 42949673, 861033075},    {536870912, 64424509, 861033075},
    {536870912, 85899346, 861033075},    {536870912, 107374182, 861033075},
    {536870912, 128849019, 861033075},   {536870912, 150323855, 861033075},
    {536870912, 171798692, 861033075},   {536870912, 193273528, 861033075},
    {536870912, 214748365, 861033075},   {536870912, 236223201, 861033075},
    {536870912, 257698038, 861033075},   {536870912, 279172874, 861033075},
    {536870912, 300647711, 861033075},   {536870912, 322122547, 861033075},
    {536870912, 343597384, 861033075},   {536870912, 365072220, 861033075},
    {536870912, 386547057, 861033075},   {536870912, 408021893, 861033075},
    {536870912, 429496730, 861033075},   {536870912, 450971566, 861033075},
    {536870912, 472446403, 861033075},   {536870912, 493921239, 861033075},
    {536870912, 515396076, 861033075},   {536870912, 536870912, 861033075},
    {544339520, 544029184, 849219340},   {551912048, 551187470, 837567533},
    {559589909, 558345748, 826075676},   {567374580, 565504027, 814741492},
    {575267547, 572662306, 803562820},   {583270315, 579820585, 792537525},
    {591384414, 586978864, 781663502},   {599611390, 594137143, 770938677},
    {607952816, 601295421, 760361002},   {616410282, 608453700, 749928458},
    {624985403, 615611979, 739639054},   {633679816, 622770258, 729490825},
    {642495180, 629928537, 719481836},   {651433179, 637086816, 709610175},
    {660495517, 644245094, 699873959},   {669683925, 651403373, 690271328},
    {679000156, 658561652, 680800450},   {688445989, 665719931, 671459518},
    {698023227, 672878210, 662246748},   {707733697, 680036489, 653160382},
    {717579254, 687194767, 644198685},   {727561776, 694353046, 635359948},
    {737683168, 701511325, 626642483},   {747945363, 708669604, 618044626},
    {758350336, 715827903, 609564783},   {768900024, 722986161, 601201194},
    {779596488, 730144440, 592952404},   {790441756, 737302719, 584816792},
    {801437896, 744460998, 576792805},   {812587008, 751619277, 568878911},
    {823891219, 758777556, 561073600},   {835352688, 765935834, 553375381},
    {846973601, 773094113, 545782786},   {858756178, 780252392, 538294366},
    {870702666, 787410671, 530908690},   {882815347, 794568950, 523624350},
    {895096532, 801727229, 516439955},   {907548565, 808885507, 509354133},
    {920173823, 816043786, 502365532},   {932974716, 823202065, 495472819},
    {945953687, 830360344, 488674677},   {959113214, 837518623, 481969809},
    {972455807, 844676902, 475356935},   {985984015, 851835180, 468834793},
    {999700419, 858993459, 462402139},   {1013607637, 866151738, 456057744},
    {1027708324, 873310017, 449800397},  {1042005171, 880468296, 443628904},
    {1056500907, 887626575, 437542087},  {1071198271, 894784832, 431538796},
    {1101209343, 901943104, 425617875},  {1132061118, 909101411, 419778155},
    {1163777280, 916259690, 414018583},  {1196382011, 923417969, 408338035},
    {1229900206, 930576247, 402735427},  {1264357457, 937734526, 397209690},
    {1299780072, 944892805, 391759768},  {1336195098, 952051084, 386384623},
    {1373630339, 959209363, 381083227},  {1412114376, 966367642, 375854569},
    {1451676593, 973525920, 370697651},  {1492347197, 980684199, 365611489},
    {1534157241, 987842478, 360595111},  {1577138648, 995000757, 355647561},
    {1621324234, 1002159036, 350767893}, {1666747737, 1009317315, 345955177},
    {1713443839, 1016475593, 341208494}, {1761448192, 1023633872, 336526938},
    {1810797450, 1030792151, 331909616}, {1861529291, 1037950430, 327355645},
    {1913682451, 1045108709, 322864157}, {1967296749, 1052266988, 318434295},
    {2022413121, 1059425266, 314065212}, {2079073663, 1066583551, 309756087},
    {2137321600, 1073741824, 305506078}, {2137321600, 1073741824, 305506078},
};

// {member, name, descriptor, default, stored field}
const EffectParameterRow EffectEPAmpCabinetBase::kBaseRows[] = {
    {EffectMember<&EffectEPAmpCabinetBase::mDrive>, "Drive",
     RQ1VoiceModelParameterDescriptors::UnsignedKnobInstance, 0, Stored(2)},
};
const EffectParameterTable EffectEPAmpCabinetBase::kBaseParameters{kBaseRows};

// Store and Recall reach the type as kRows[0], so it has to stay the first row.
const EffectParameterRow EffectEPAmpCabinet::kRows[] = {
    {EffectMember<&EffectEPAmpCabinet::mCabinetType>, "Cabinet Type", kCabinetType, 0, Stored(3)},
};
const EffectParameterTable EffectEPAmpCabinet::kParameters{kRows};

// Without registerCommon the feature mask is 0 and drive is the only child. Otherwise the common
// parameters are already registered when the body runs, and drive follows them.
EffectEPAmpCabinetBase::EffectEPAmpCabinetBase(const EffectSlotConfiguration& configuration,
                                               bool registerCommon, const EffectAlgorithmBase* algorithm)
    : Storable(configuration, WetDryUnipolar, 100, registerCommon ? FeatureAll : 0u), mAlgorithm(algorithm)
{
    kBaseParameters.Register(*this);
}

void EffectEPAmpCabinetBase::Store(TavuProtocolMessage::EPAmpCabinetEffect& message) const
{
    kBaseParameters.Store(*this, message);
}

void EffectEPAmpCabinetBase::Recall(const TavuProtocolMessage::EPAmpCabinetEffect& message)
{
    kBaseParameters.Recall(*this, message);
}

bool EffectEPAmpCabinetBase::StoreEffectMessage(google::protobuf::Message& message) const
{
    auto* own = dynamic_cast<TavuProtocolMessage::EPAmpCabinetEffect*>(&message);
    if (own == nullptr)
        return false;
    // This call is virtual: on the insert effect it reaches the derived Store, so the cabinet type
    // is written too. A message of another type is refused above before anything is written.
    Store(*own);
    return true;
}

bool EffectEPAmpCabinetBase::RecallEffectMessage(const google::protobuf::Message& message)
{
    const auto* own = dynamic_cast<const TavuProtocolMessage::EPAmpCabinetEffect*>(&message);
    if (own == nullptr)
        return false;
    // Dispatches virtually like the store side, so the insert effect recalls its type as well as
    // its drive.
    Recall(*own);
    return true;
}

void EffectEPAmpCabinetBase::UpdateWetDryCoeffs(const ModulationSourceData*, EffectBaseAudioRateParams* block)
{
    UpdateWetDryCoeffsWetOnly(block);
}

// Leaves the wet and dry gains alone. The block must have the layout of
// EPAmpCabinetAudioRateParams, as the cast checks nothing.
void EffectEPAmpCabinetBase::ProcessSubRateCommon(const ModulationSourceData* data,
                                                  EffectBaseAudioRateParams* block, int cabinetType) const
{
    auto* p = reinterpret_cast<CabinetBlock*>(block);
    const int64_t normalized = mDrive.GetValueWithModulationsNormalizedQ30(data);
    // Q30 times 100, shifted by 16, is the percentage in Q14; the product needs 64 bits, since
    // full scale gives about 1.07e11. Drive 1 has no exact Q30 value and comes out as 16383, one
    // short of 1 << 14, so it uses row 0 with fraction 16383.
    int64_t percentQ14 = (normalized * 100) >> 16;
    // The modulated value keeps within its limits; the row stays in the table.
    percentQ14 = std::clamp<int64_t>(percentQ14, 0, int64_t{100} << 14);
    const int row = static_cast<int>(percentQ14 >> 14);
    const int32_t fraction = static_cast<int32_t>(percentQ14 & 16383);
    const int32_t* low = kDriveTable[row];
    // At 100 percent the row is 100 and the fraction 0, yet row 101 is still read; this is why the
    // table ends with a repeated row.
    const int32_t* high = kDriveTable[row + 1];
    p->driveGain = InterpolateDriveColumn(low[0], high[0], fraction);
    p->driveAmount = InterpolateDriveColumn(low[1], high[1], fraction);
    p->outputLevel = InterpolateDriveColumn(low[2], high[2], fraction);
    // Narrowed without a range check, so a caller that passes its own type has to keep it within 0
    // to 3.
    p->cabinetType = static_cast<uint8_t>(cabinetType);
}

EffectEPAmpCabinet::EffectEPAmpCabinet(const EffectSlotConfiguration& configuration,
                                       const Algorithm& algorithm)
    : EffectEPAmpCabinetBase(configuration, true, &algorithm), mInsertAlgorithm(algorithm)
{
    // Runs after the base constructor, which puts the type behind drive in the child order. The
    // algorithm is held by reference and must outlive the effect.
    kParameters.Register(*this);
}

void EffectEPAmpCabinet::UpdateWetDryCoeffs(const ModulationSourceData* data,
                                            EffectBaseAudioRateParams* block)
{
    // Calls EffectBase directly, passing over the wet-only mix of the class between, with the law
    // taken from the algorithm's row.
    EffectBase::UpdateWetDryCoeffs(mInsertAlgorithm.GetRow().law, data, block);
}

int EffectEPAmpCabinet::GetCabinetType(const ModulationSourceData* data) const
{
    // With no child objects there is no modulation to apply, and the parameter's own int is
    // returned without rounding or clamping.
    if (mCabinetType.GetNumChildObjects() == 0)
        return mCabinetType.GetInt();
    const int q14 = mCabinetType.GetValueWithModulationsQ14(data);
    // Q14 40960 is 2.5 and gives 49152 >> 14 = 3, while 40959 gives 2. Below zero the bias is one
    // less because the shift rounds down: -8192 gives -1 and -8191 gives 0. The clamp then takes
    // negative results to 0.
    const int type = q14 >= 0 ? (q14 + 8192) >> 14 : (q14 + 8191) >> 14;
    return std::clamp(type, 0, 3);
}

void EffectEPAmpCabinet::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    ProcessSubRateCommon(data, block, GetCabinetType(data));
}

void EffectEPAmpCabinet::Store(TavuProtocolMessage::EPAmpCabinetEffect& message) const
{
    // The qualified name is needed, since a plain call would come back to this override.
    EffectEPAmpCabinetBase::Store(message);
    EffectParameterTable::StoreField(mCabinetType, message, kRows[0].field, kRows[0].name);
}

void EffectEPAmpCabinet::Recall(const TavuProtocolMessage::EPAmpCabinetEffect& message)
{
    EffectEPAmpCabinetBase::Recall(message);
    // A message without this field, or with a value outside the list, leaves the type at 0 and not
    // at its previous setting.
    EffectParameterTable::RecallField(mCabinetType, message, kRows[0].field, kRows[0].name);
}
} // namespace Quorvane
