quorvane_benchmark(SampleBankBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SampleBankBench.cpp LIBS QuorvaneBankPCM)
