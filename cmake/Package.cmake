# The Debian package (make deb): what the build installs where on the system,
# and how CPack describes it. Everything is installed in the "lumivex"
# component, so that nothing JUCE's own project installs comes along.
include(GNUInstallDirs)

set(package_files "${CMAKE_CURRENT_LIST_DIR}/package")
get_target_property(vst3_bundle Lumivex_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(lv2_bundle Lumivex_LV2 JUCE_PLUGIN_ARTEFACT_FILE)

# Plug-in modules are loaded, not run: read-only files in the bundles.
set(module_permissions FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(DIRECTORY "${vst3_bundle}" DESTINATION lib/vst3 COMPONENT lumivex ${module_permissions})
install(DIRECTORY "${lv2_bundle}" DESTINATION lib/lv2 COMPONENT lumivex ${module_permissions})
install(PROGRAMS "$<TARGET_FILE:Lumivex_Standalone>" DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME lumivex
    COMPONENT lumivex)
install(PROGRAMS "$<TARGET_FILE:lumivex-render>" DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lumivex)
install(FILES "${package_files}/lumivex.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT lumivex)
install(FILES "${package_files}/lumivex.svg" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    COMPONENT lumivex)

# Documentation as Debian keeps it: the copyright file as it is, the changelog
# and the manual pages compressed the reproducible way.
set(package_build "${CMAKE_BINARY_DIR}/package-files")
file(MAKE_DIRECTORY "${package_build}")
add_custom_command(OUTPUT "${package_build}/changelog.gz"
    COMMAND gzip -9n -c "${package_files}/changelog" > "${package_build}/changelog.gz"
    DEPENDS "${package_files}/changelog"
    VERBATIM)
set(package_outputs "${package_build}/changelog.gz")
install(FILES "${package_files}/copyright" "${package_build}/changelog.gz"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumivex COMPONENT lumivex)

# Manual pages from the programs' own --help and --version, so they never
# disagree with them, with the sections help2man cannot know from there.
find_program(HELP2MAN help2man)
if(HELP2MAN)
    set(target_of_lumivex Lumivex_Standalone)
    set(target_of_lumivex-render lumivex-render)
    set(name_of_lumivex "listening station for mixing and mastering")
    set(name_of_lumivex-render "render audio files through the Lumivex effect")
    foreach(program lumivex lumivex-render)
        set(page "${package_build}/${program}.1")
        # help2man runs the program through the shell: by its installed name, which has no space.
        add_custom_command(OUTPUT "${page}.gz"
            COMMAND "${CMAKE_COMMAND}" -E create_symlink "$<TARGET_FILE:${target_of_${program}}>"
                "${package_build}/${program}"
            COMMAND "${HELP2MAN}" --no-info --section=1 "--name=${name_of_${program}}"
                --include "${package_files}/${program}.h2m" --output "${page}" "${package_build}/${program}"
            COMMAND gzip -9n -f "${page}"
            DEPENDS ${target_of_${program}} "${package_files}/${program}.h2m"
            VERBATIM)
        list(APPEND package_outputs "${page}.gz")
        install(FILES "${page}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT lumivex)
    endforeach()
else()
    message(STATUS "help2man is not installed: a package made now has no manual pages (make deb installs it)")
endif()
add_custom_target(lumivex_package_files ALL DEPENDS ${package_outputs})

# What Debian's tools expect of installed binaries: stripped, with the notes and
# comments that only the build needs removed.
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(GLOB_RECURSE binaries \"\${root}/bin/*\" \"\${root}/lib/*.so\")
    foreach(binary \${binaries})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
            --strip-unneeded \"\${binary}\" RESULT_VARIABLE stripped)
        if(NOT stripped EQUAL 0)
            message(FATAL_ERROR \"could not strip \${binary}\")
        endif()
    endforeach()" COMPONENT lumivex)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumivex)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Vornell)
set(CPACK_PACKAGE_CONTACT "Vornell <packages@vornell.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "listening aid for mixing and mastering (VST3, LV2, standalone)")
# Lines under 80 characters, as Debian's tools want them (no double quotes: CPack passes the text on).
set(CPACK_PACKAGE_DESCRIPTION "Lumivex makes detail that is hard to judge at normal speed easy to hear.
Half Speed and Quarter Speed replay the input one or two octaves lower, block
by block in step with the tempo, so that high and very high frequency content
(hiss, sibilance, aliasing, limiter ringing, clicks) moves down to where the
ear judges it well; Noise & Clicks turns clicks, crackle and noise into a loud
signal while smooth content falls silent.

This package holds the VST3 module and the LV2 bundle for digital audio
workstations, the Standalone program (lumivex), which plays an audio file
through the effect on a tempo grid of its own, and lumivex-render, which
renders files offline.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vornell.example")
# Dependencies read from what the binaries link (dpkg-shlibdeps), and the editor's typeface, which is
# read at run time ("Liberation Sans"; without it the look falls back to another font).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Only our component, in one package.
set(CPACK_COMPONENTS_ALL lumivex)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
include(CPack)
