# Helpers for the programs (Apps/<Program>/): one static library of everything a program does, a thin
# executable over it, and one test executable.
#
#   murvane_add_app_library(<Name> ROOT dir [DEPENDS targets...])
#     A static library from every .cpp/.h below ROOT except ROOT/Tests and ROOT/Main/main.cpp.
#     Headers are included by their path from ROOT's parent: "Murvane/MainWindow/MainWindow.h".
#
#   murvane_add_program(<executable> SOURCES files... DEPENDS targets...)
#     An executable in <build>/bin, where both programs sit side by side (each finds the other there).

set(MURVANE_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)

function(murvane_add_app_library name)
    cmake_parse_arguments(ARG "" "ROOT" "DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_ROOT}/*.cpp ${ARG_ROOT}/*.h)
    list(FILTER sources EXCLUDE REGEX "^${ARG_ROOT}/Tests/")
    list(FILTER sources EXCLUDE REGEX "^${ARG_ROOT}/Main/main\\.cpp$")
    # An empty module still makes a library, so tests and the program link before the first file lands.
    set(anchor ${CMAKE_CURRENT_BINARY_DIR}/${name}_anchor.cpp)
    file(CONFIGURE OUTPUT ${anchor} CONTENT "// Generated: keeps ${name} a library while it has no sources.\n")
    add_library(${name} STATIC ${sources} ${anchor})
    get_filename_component(include_root ${ARG_ROOT} DIRECTORY)
    target_include_directories(${name} PUBLIC ${include_root})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    murvane_setup_target(${name})
endfunction()

function(murvane_add_program name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MURVANE_PROGRAM_DIR})
    murvane_setup_target(${name})
endfunction()
