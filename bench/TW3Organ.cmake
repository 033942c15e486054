# The tonewheel organ's components: a 61-key chord in one tick and one
# processing step, a memcpy of the patch block and 61 voice blocks the
# baseline.
quorvane_benchmark(TW3OrganBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TW3OrganBench.cpp
  LIBS QuorvaneTW3Osc QuorvaneTW3Manual QuorvaneTW3Tonewheels QuorvaneTW3Percussion QuorvaneTW3KeyClick
    QuorvaneFilter QuorvaneDriver QuorvaneExternalInput QuorvaneHeapCallCounter)

# The organ patch: one processing step of its eight components and the pan
# output, and a 61-key chord's triggers, against the built transfer of one
# patch block.
quorvane_benchmark(TW3PatchBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TW3PatchBench.cpp
  LIBS QuorvaneTW3 QuorvaneBank QuorvaneFilter QuorvaneDriver QuorvaneExternalInput QuorvaneHeapCallCounter)
