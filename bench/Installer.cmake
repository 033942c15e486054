quorvane_benchmark(InstallerBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/InstallerBench.cpp LIBS QuorvaneInstaller)
quorvane_benchmark(InstallerTarBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/InstallerTarBench.cpp LIBS QuorvaneInstaller)
