# The electric piano's tick: the patch chain (preamp, both effect records,
# pan output) with 16 sounding voices, the chain alone the baseline. The
# wave-motion test file comes from the tests' support, which brings gtest.
quorvane_benchmark(ElectricPianoBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ElectricPianoBench.cpp
  LIBS QuorvaneRQ1 QuorvaneFilter QuorvaneDriver QuorvaneExternalInput QuorvaneDatabase QuorvaneHeapCallCounter GTest::gtest)
