# One sub-rate tick of the track EQs, the master EQ and the valve drive, a
# memcpy of their blocks the baseline.
quorvane_benchmark(EQComponentBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/EQComponentBench.cpp
  LIBS QuorvaneFx QuorvaneBank QuorvaneValveDrive QuorvaneThreeBandEQ QuorvaneHeapCallCounter)
