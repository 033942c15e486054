# Parsing and dispatch of a port's bytes, the idle poll of a port input, and
# the per-tick clock work, each against a plain baseline.
quorvane_benchmark(MidiBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MidiBench.cpp
  LIBS QuorvaneMIDI QuorvaneRawMidiStandIn)
