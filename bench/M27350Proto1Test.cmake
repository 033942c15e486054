# The prototype application's MIDI forward against the output's own send
# of the same message.
quorvane_benchmark(Proto1TestForwardBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Proto1TestForwardBench.cpp
  LIBS QuorvaneM27350Proto1Test)
