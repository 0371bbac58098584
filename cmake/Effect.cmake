# What every build of ours shares, the ordinary one and the aarch64 output tests' alike: the warnings our
# code is held to, JUCE's configuration and the headers our code sees it through, and the effect's own code
# as two static libraries of our code only. JUCE's module sources are compiled elsewhere, once, into the
# target named Lumivex (the plug-in's shared code; in the aarch64 build, the modules alone).
#
# Needs LUMIVEX_ROOT (the project's folder), LUMIVEX_JUCE_DIR (the patched JUCE tree) and
# juce::juce_recommended_warning_flags.

# The warnings, in one place: JUCE's recommended set, shadowing included, and -Werror in the test builds.
option(LUMIVEX_WERROR "Treat warnings in our own code as errors (the test builds)" OFF)
add_library(lumivex_warnings INTERFACE)
target_link_libraries(lumivex_warnings INTERFACE juce::juce_recommended_warning_flags)
target_compile_options(lumivex_warnings INTERFACE -Wshadow $<$<BOOL:${LUMIVEX_WERROR}>:-Werror>)

# JUCE compiles its modules with NDEBUG in every configuration it does not
# count as a debug one, which removes both jassert and assert. The test builds
# keep them at full optimisation: JUCE's assertions are logged (the test
# programs turn each into a failure) and the C library's abort.
option(LUMIVEX_ASSERTIONS "Keep jassert and assert in an optimised build (the test builds)" OFF)
if(LUMIVEX_ASSERTIONS)
    add_compile_definitions(JUCE_LOG_ASSERTIONS=1)
    add_compile_options(-UNDEBUG)
endif()

# Output is pinned bit for bit: no compiler may fuse a multiply and an add into one instruction (GCC does by
# default wherever the target has them, aarch64 included).
add_compile_options(-ffp-contract=off)

# JUCE's modules and their configuration, for the shared code that compiles them and our code alike.
set(LUMIVEX_JUCE_MODULES juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils juce_dsp
    juce_audio_plugin_client)
set(LUMIVEX_JUCE_CONFIG
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_FLAC=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    # The Standalone program also plays through JACK (and PipeWire's JACK); JUCE loads libjack only when
    # that device type is used.
    JUCE_JACK=1)

# JUCE's headers as our code sees them: that configuration, and every module the shared code compiles.
add_library(lumivex_juce_headers INTERFACE)
target_include_directories(lumivex_juce_headers SYSTEM INTERFACE "${LUMIVEX_JUCE_DIR}/modules")
set(available ${LUMIVEX_JUCE_MODULES})
list(TRANSFORM available PREPEND JUCE_MODULE_AVAILABLE_)
list(TRANSFORM available APPEND =1)
target_compile_definitions(lumivex_juce_headers INTERFACE ${LUMIVEX_JUCE_CONFIG} ${available}
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
unset(available)

# The effect's DSP (plugin/dsp): the upsampler and its kernels, the stream stretcher, the engine's memory, the
# grid arithmetic and the fade laws, the noise emphasis and its sine. Plain C++ on JUCE's audio types,
# testable without a host.
add_library(lumivex_dsp STATIC
    "${LUMIVEX_ROOT}/plugin/dsp/CorrectlyRoundedSine.cpp"
    "${LUMIVEX_ROOT}/plugin/dsp/EngineMemory.cpp"
    "${LUMIVEX_ROOT}/plugin/dsp/EngineMemorySupply.cpp"
    "${LUMIVEX_ROOT}/plugin/dsp/HalfBandKernels.cpp"
    "${LUMIVEX_ROOT}/plugin/dsp/HalfBandKernelsAvx2.cpp"
    "${LUMIVEX_ROOT}/plugin/dsp/HalfBandKernelsNeon.cpp"
    "${LUMIVEX_ROOT}/plugin/dsp/HalfBandUpsampler.cpp"
    "${LUMIVEX_ROOT}/plugin/dsp/StreamStretcher.cpp")
target_include_directories(lumivex_dsp PUBLIC "${LUMIVEX_ROOT}/plugin")
target_link_libraries(lumivex_dsp PUBLIC lumivex_juce_headers PRIVATE lumivex_warnings)
# The one file with AVX2 code, on x86-64 only; the processor checks at run time that it may be called. (The
# NEON file compiles to nothing elsewhere.)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    set_source_files_properties("${LUMIVEX_ROOT}/plugin/dsp/HalfBandKernelsAvx2.cpp" PROPERTIES COMPILE_OPTIONS -mavx2)
endif()

# The effect: the maker's framework (framework/), the processor, its editor and its LV2 control ports.
add_library(lumivex_effect STATIC
    "${LUMIVEX_ROOT}/framework/AudioProcessorVornell.cpp"
    "${LUMIVEX_ROOT}/framework/AudioParameterFloatVornell.cpp"
    "${LUMIVEX_ROOT}/framework/ValueText.cpp"
    "${LUMIVEX_ROOT}/plugin/PluginProcessor.cpp"
    "${LUMIVEX_ROOT}/plugin/PluginProcessorMemory.cpp"
    "${LUMIVEX_ROOT}/plugin/PluginProcessorTempoGrid.cpp"
    "${LUMIVEX_ROOT}/plugin/LV2ControlPorts.cpp"
    "${LUMIVEX_ROOT}/plugin/VornellLookAndFeel.cpp"
    "${LUMIVEX_ROOT}/plugin/ParameterSlider.cpp"
    "${LUMIVEX_ROOT}/plugin/PluginEditor.cpp")
target_include_directories(lumivex_effect PUBLIC "${LUMIVEX_ROOT}/framework" "${LUMIVEX_ROOT}/plugin")
target_link_libraries(lumivex_effect PUBLIC lumivex_dsp PRIVATE lumivex_warnings)

# Linked into the plug-in modules, which are shared objects.
set_target_properties(lumivex_dsp lumivex_effect PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Our libraries call into JUCE's compiled modules; the shared code calls the effect (its creation function,
# the LV2 ports' description). The two static libraries refer to each other, which the linker is told.
function(lumivex_link_effect_with_juce juce_target)
    target_link_libraries(lumivex_dsp INTERFACE ${juce_target})
endfunction()
