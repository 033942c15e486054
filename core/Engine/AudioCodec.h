#pragma once

// Start-up set-up of the audio codec's clock output, which the DSP needs.
void AudioCodec_I2cSetting();
void CCClockStart();
