# A knob test's drawing of one analog value beside queuing the same LED
# records on the panel driver directly.
quorvane_benchmark(DiagAnalogDisplayBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DiagAnalogDisplayBench.cpp
  LIBS QuorvaneM27350Diag)
