quorvane_benchmark(DspTransferBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DspTransferBench.cpp LIBS QuorvaneEngine)
quorvane_benchmark(SubRateSliceBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SubRateSliceBench.cpp LIBS QuorvaneEngine QuorvaneHeapCallCounter)
# Instructions per slice on the Engine thread of the real keltrix, counted by
# callgrind; briefly here, fully by bench/slice-instructions.py (README).
find_program(QUORVANE_VALGRIND valgrind)
if(QUORVANE_VALGRIND AND QUORVANE_BUILD_TESTS AND TARGET keltrix AND TARGET JexBelvontaineDsp)
  quorvane_add_test(NAME SliceInstructions.smoke SERIAL LABELS bench
    COMMAND ${QUORVANE_PROTOBUF_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/slice-instructions.py --build ${PROJECT_BINARY_DIR}
      --keltrix $<TARGET_FILE:keltrix> --dsp $<TARGET_FILE:JexBelvontaineDsp> --notes 0,16 --seconds 0.5)
endif()
