#include "M27350MainOutput.h"

namespace Quorvane::M27350
{
void MainOutput::DoActivate(MainOutputAudioRateParams*) {}

void MainOutput::DoProcessSubRate(MainOutputAudioRateParams*, const MainOutputAudioRateStatus*) {}
} // namespace Quorvane::M27350
