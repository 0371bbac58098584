# The tests that pin the output: every reference rendering of every mode and path, the half-band upsampler
# against JUCE's oversampler (its SIMD and plain forms), and the correctly rounded sine. The same target in
# the ordinary build and, cross-built, on 64-bit ARM under qemu (tests/aarch64): both read the same reference
# files, so passing on ARM means the same bits as on x86-64. Needs lumivex_test_basics.
add_executable(lumivex_output_tests
    "${CMAKE_CURRENT_LIST_DIR}/unit/ReferenceRenderingTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/unit/HalfBandUpsamplerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/unit/CorrectlyRoundedSineTest.cpp")
target_include_directories(lumivex_output_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/unit")
target_compile_definitions(lumivex_output_tests PRIVATE LUMIVEX_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
target_link_libraries(lumivex_output_tests PRIVATE lumivex_test_basics lumivex_warnings)
