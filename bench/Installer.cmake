quorvane_benchmark(InstallerBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/InstallerBench.cpp LIBS QuorvaneInstaller PCH NONE)
quorvane_benchmark(InstallerTarBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/InstallerTarBench.cpp LIBS QuorvaneInstaller PCH NONE)
quorvane_benchmark(InstallerPackageBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/InstallerPackageBench.cpp LIBS QuorvaneInstaller PCH NONE)
