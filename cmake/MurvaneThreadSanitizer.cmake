# The thread-sanitizer build (the tsan preset sets MURVANE_TSAN): every program of the build links
# tests/sanitizers/TsanVforkClone.cpp, so that a program starting another through QProcess runs under
# the sanitizer, and tests/sanitizers/TsanQtHandOffs.cpp, which orders the work our code hands to
# Qt's thread pool and event queue (see those files). Called once, after every folder has defined
# its targets.
option(MURVANE_TSAN "Build for the thread sanitizer (the tsan preset)" OFF)

function(_murvane_executables_in dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    set(found)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(imported ${target} IMPORTED)
        if(type STREQUAL "EXECUTABLE" AND NOT imported)
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        _murvane_executables_in(${subdir} below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

function(murvane_tsan_link_programs)
    if(NOT MURVANE_TSAN)
        return()
    endif()
    add_library(MurvaneTsanShims OBJECT ${CMAKE_SOURCE_DIR}/tests/sanitizers/TsanVforkClone.cpp
                ${CMAKE_SOURCE_DIR}/tests/sanitizers/TsanQtHandOffs.cpp)
    target_link_libraries(MurvaneTsanShims PRIVATE Qt6::Core)
    set_target_properties(MurvaneTsanShims PROPERTIES UNITY_BUILD OFF AUTOMOC OFF)
    _murvane_executables_in(${CMAKE_SOURCE_DIR} programs)
    foreach(program IN LISTS programs)
        # Objects, not a link library: some programs use the plain target_link_libraries form.
        target_sources(${program} PRIVATE $<TARGET_OBJECTS:MurvaneTsanShims>)
    endforeach()
endfunction()

# The probe of the suppressions (tests/sanitizers/check-tsan-probe): races of ours on Qt's value
# types, in a queued call and in callbacks GLib, PulseAudio and libdbus run, each of which the
# sanitizer must still report with tsan.supp in force.
function(murvane_tsan_add_probe)
    if(NOT MURVANE_TSAN OR NOT MURVANE_BUILD_TESTS)
        return()
    endif()
    add_executable(murvane-tsan-probe ${CMAKE_SOURCE_DIR}/tests/sanitizers/TsanSuppressionProbe.cpp
                   $<TARGET_OBJECTS:MurvaneTsanShims>)
    # GLib, PulseAudio and libdbus: the probe runs races of ours under their own frames.
    pkg_check_modules(TSAN_PROBE_LIBRARIES REQUIRED IMPORTED_TARGET glib-2.0 libpulse dbus-1)
    target_link_libraries(murvane-tsan-probe PRIVATE Qt6::Core PkgConfig::TSAN_PROBE_LIBRARIES)
    set_target_properties(murvane-tsan-probe PROPERTIES UNITY_BUILD OFF AUTOMOC OFF)
    add_test(NAME tsan.probe COMMAND bash ${CMAKE_SOURCE_DIR}/tests/sanitizers/check-tsan-probe
             $<TARGET_FILE:murvane-tsan-probe> ${CMAKE_SOURCE_DIR}/tests/sanitizers/tsan.supp)
endfunction()
