# Brings in JUCE 8.0.6 from Debian's source package (see scripts/fetch-juce.sh), and
# points JUCE at the VST3 SDK 3.8.0 when it could be had.

set(LUMIVEX_JUCE_DIR "" CACHE PATH "Unpacked JUCE 8.0.6 tree (fetched when empty)")
set(LUMIVEX_VST3_SDK_DIR "" CACHE PATH "VST3 SDK 3.8.0 folder (fetched when empty)")

# The fetch runs at every configure (quick once cached): a new or changed patch
# of ours reconfigures, and the fetch then gives the tree patched with exactly
# that set (a folder named after its hash, made once).
file(GLOB lumivex_juce_patches CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/patches/*.patch")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lumivex_juce_patches})
if(NOT LUMIVEX_JUCE_DIR OR LUMIVEX_JUCE_FETCHED)
    execute_process(
        COMMAND "${CMAKE_CURRENT_LIST_DIR}/scripts/fetch-juce.sh"
        OUTPUT_VARIABLE fetch_output
        RESULT_VARIABLE fetch_result)
    if(NOT fetch_result EQUAL 0)
        message(FATAL_ERROR "JUCE 8.0.6 could not be fetched from Debian's source package (see the messages above).")
    endif()
    string(REGEX MATCH "JUCE_DIR=([^\n]*)" _ "${fetch_output}")
    set(LUMIVEX_JUCE_DIR "${CMAKE_MATCH_1}" CACHE PATH "" FORCE)
    set(LUMIVEX_JUCE_FETCHED ON CACHE INTERNAL "JUCE comes from fetch-juce.sh, not from the user")
    string(REGEX MATCH "VST3_SDK_DIR=([^\n]*)" _ "${fetch_output}")
    set(LUMIVEX_VST3_SDK_DIR "${CMAKE_MATCH_1}" CACHE PATH "" FORCE)
endif()

file(STRINGS "${LUMIVEX_JUCE_DIR}/CMakeLists.txt" juce_project_line REGEX "project\\(JUCE VERSION")
if(NOT juce_project_line MATCHES "VERSION 8\\.0\\.6")
    message(FATAL_ERROR "${LUMIVEX_JUCE_DIR} is not JUCE 8.0.6 (${juce_project_line})")
endif()

# JUCE's juceaide helper makes icons, property lists and BinaryData, none of which this project uses. JUCE
# builds it while configuring, unless it is declared an ordinary target of this build: then, as nothing here
# depends on it, it is never built (on a fresh machine that saves more than a minute of every first
# configure).
set(JUCE_BUILD_HELPER_TOOLS ON)

# Built in a folder named after the tree, so a build folder that moves to a
# newly patched tree builds JUCE (and its juceaide helper) afresh beside it.
get_filename_component(juce_tree "${LUMIVEX_JUCE_DIR}" NAME)
add_subdirectory("${LUMIVEX_JUCE_DIR}" "${CMAKE_BINARY_DIR}/${juce_tree}" EXCLUDE_FROM_ALL)

if(LUMIVEX_VST3_SDK_DIR)
    juce_set_vst3_sdk_path("${LUMIVEX_VST3_SDK_DIR}")
    message(STATUS "Lumivex: VST3 SDK 3.8.0 from ${LUMIVEX_VST3_SDK_DIR}")
else()
    message(WARNING "Lumivex: VST3 SDK 3.8.0 not available; using the SDK bundled with JUCE 8.0.6 (hosts will see VST 3.7.12)")
endif()
