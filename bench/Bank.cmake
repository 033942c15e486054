quorvane_benchmark(SampleBankBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SampleBankBench.cpp LIBS QuorvaneBankPCM)
quorvane_benchmark(WaveMotionKeyMapBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WaveMotionKeyMapBench.cpp
  LIBS QuorvaneBankPCM)
quorvane_benchmark(SampleStartCacheBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SampleStartCacheBench.cpp LIBS QuorvaneBankPCM QuorvaneBank)
quorvane_benchmark(BrisvaneDecoderBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/BrisvaneDecoderBench.cpp LIBS QuorvaneBankPCM)
