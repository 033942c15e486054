quorvane_benchmark(ObjectBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ObjectBench.cpp
  LIBS QuorvaneObject)
