# One voice's oscillator-block tick of the analog-modelling synthesizer,
# four bare pitch-to-increment conversions the baseline.
quorvane_benchmark(QN1OscBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/QN1OscBench.cpp
  LIBS QuorvaneQN1Osc QuorvaneHeapCallCounter)
