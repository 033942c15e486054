quorvane_benchmark(ArpeggiatorBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ArpeggiatorBench.cpp
  LIBS QuorvaneArpeggiator QuorvaneHeapCallCounter)
