# What a host does for the plug-in, as the tests, the benchmarks and the tools do it: the play head it moves,
# parameters set as a host sets them, and the one render loop they share. Included by tools/CMakeLists.txt
# and by the aarch64 output tests (tests/aarch64), so both build the same library.
add_library(lumivex_host STATIC
    "${CMAKE_CURRENT_LIST_DIR}/HostPlayHead.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/HostParameters.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/RenderLoop.cpp")
target_include_directories(lumivex_host PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(lumivex_host PUBLIC lumivex_juce PRIVATE lumivex_warnings)
