# The sample-playing oscillators' ticks over 128 voices, writing an empty
# slice per voice the baseline.
quorvane_benchmark(SampleOscillatorsBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SampleOscillatorsBench.cpp
  LIBS QuorvanePcmOsc QuorvaneWaveMotionOsc QuorvaneBank QuorvaneHeapCallCounter)
