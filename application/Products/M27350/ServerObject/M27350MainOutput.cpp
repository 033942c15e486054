/*
 * Sets up and runs the processing on the master bus: a valve drive followed by a nine-band
 * equaliser. Activation writes a neutral first image into the shared parameter block, then
 * activates both components, which refresh their own parts of that block at every sub-rate pass.
 * Settings take two routes: the equaliser travels in the product message, the valve drive is read
 * from a file during Recall.
 */
#include "M27350MainOutput.h"

#include "ServerObject/M27350MainOutput.pb.h"

#include <cstring>
#include <utility>

namespace Quorvane
{
void M27350MainOutputAudioRateParams::Initialize(MainOutputAudioRateParams* block)
{
    M27350MainOutputAudioRateParams* part = From(block);
    EffectSlotAudioRateParams& record = part->valveDrive;
    record.activationCounter = 0;
    record.timeStamp = 0;
    record.configured = 0;
    record.rackPosition = 255; // while the record is being cleared
    record.algorithmIndex = 0;
    record.blockSize = 8;
    record.enabled = 0;
    record.enableChangeCounter = 0;
    std::memset(&record.ioMeter, 0, sizeof record.ioMeter);
    std::memset(record.block, 0, 288);
    record.rackPosition = 0;
    std::memset(record.block + 288, 0, 8);
    record.activationCounter = 1;

    NineBandGraphicEQAudioRateParams& eq = part->masterEQ;
    eq.processingOn = 0;
    eq.trim = 0x7FFFFFFF;
    // With the other four coefficients at zero, a band's output depends on the current input
    // sample alone, so it starts without any memory of earlier samples.
    for (BiquadFilterCoeffs& band : eq.bands)
    {
        band.shift = 1;
        band.b0 = 0x40000000;
        band.b1 = 0;
        band.b2 = 0;
        band.minusA1 = 0;
        band.minusA2 = 0;
    }
}

namespace M27350
{
MainOutput::MainOutput(std::string productFolder, SystemCost* systemCost)
    : mProductFolder(std::move(productFolder)), mValveDrive("Valve Drive", systemCost),
      mMasterEQ("Master EQ", systemCost)
{
    AddChildObject(&mValveDrive);
    AddChildObject(&mMasterEQ);
}

MainOutput::~MainOutput()
{
    // The children are members of this object, so they are detached here, before the members
    // themselves are destroyed.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void MainOutput::DoActivate(MainOutputAudioRateParams* block)
{
    // The image has to come first, because it would overwrite whatever the components had put in
    // the block.
    M27350MainOutputAudioRateParams::Initialize(block);
    mValveDrive.Activate();
    mMasterEQ.Activate();
}

void MainOutput::DoProcessSubRate(MainOutputAudioRateParams* block, const MainOutputAudioRateStatus* status)
{
    M27350MainOutputAudioRateParams* part = M27350MainOutputAudioRateParams::From(block);
    const auto* valveStatus =
        status != nullptr ? reinterpret_cast<const EffectSlotAudioRateStatus*>(status->body + 7) : nullptr;
    mValveDrive.ProcessSubRate(nullptr, &part->valveDrive, valveStatus);
    mMasterEQ.ProcessSubRate(&part->masterEQ);
}

void MainOutput::SetEQEnable(bool enable)
{
    mMasterEQ.GetEnable().SetValue(ParameterValue(enable ? 1 : 0), ChangeTypeInternal, false);
}

void MainOutput::SetValveEnable(bool enable)
{
    mValveDrive.GetEnableParameter().SetValue(ParameterValue(enable ? 1 : 0), ChangeTypeInternal, false);
}

void MainOutput::Store(TavuProtocolMessage::M27350::MainOutput& message) const
{
    mMasterEQ.Store(*message.mutable_master_eq());
}

void MainOutput::Recall(const TavuProtocolMessage::M27350::MainOutput& message)
{
    // A message without an equaliser recalls the defaults, so the previous settings do not linger.
    mMasterEQ.Recall(message.has_master_eq() ? message.master_eq()
                                             : TavuProtocolMessage::NineBandGraphicEQ::default_instance());
    const std::string path = GetValveDriveFilePath();
    // A missing or unreadable file leaves the built sound.
    if (!path.empty())
        mValveDrive.ReadFromFile(path, nullptr);
    // Comes after the file is read, so an on state in the file cannot win.
    SetValveEnable(false);
}

std::string MainOutput::GetValveDriveFilePath() const
{
    // Recall takes the empty path as "no file to read".
    if (mProductFolder.empty())
        return std::string();
    return mProductFolder + "/" + kValveDriveFolder + "/" + kValveDriveFileName;
}
} // namespace M27350
} // namespace Quorvane
