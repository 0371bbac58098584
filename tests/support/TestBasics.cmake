# What every test program starts from: a JUCE-aware main that turns JUCE's assertions into failures, and the
# signals (drum patterns of known tempo among them), measurements and block-by-block runner the tests share. Included by tests/CMakeLists.txt and by the
# aarch64 output tests (tests/aarch64), so both build the same library. Needs GTest::gtest and lumivex_host.
add_library(lumivex_test_basics STATIC "${CMAKE_CURRENT_LIST_DIR}/TestMain.cpp" "${CMAKE_CURRENT_LIST_DIR}/Signals.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/DrumPattern.cpp" "${CMAKE_CURRENT_LIST_DIR}/Screenshots.cpp")
target_include_directories(lumivex_test_basics PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(lumivex_test_basics PUBLIC lumivex_host lumivex_effect GTest::gtest PRIVATE lumivex_warnings)
