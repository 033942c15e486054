# A note-on of the own keyboard through the product's MIDI router to the four
# instrument tracks, beside sending it to the same tracks directly.
quorvane_benchmark(M27350MidiRouterBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/M27350MidiRouterBench.cpp
  LIBS QuorvaneM27350 QuorvaneFilter QuorvaneDriver QuorvaneExternalInput QuorvaneHeapCallCounter)
