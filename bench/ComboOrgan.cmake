# One processing step of the combo organs' tone generator against the 36
# bare pitch conversions it makes, and one key event's contact pick.
quorvane_benchmark(ComboOrganBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ComboOrganBench.cpp
  LIBS QuorvaneComboOrganToneGenerator QuorvaneComboOrganKey QuorvaneHeapCallCounter)
