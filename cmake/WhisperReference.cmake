# whisper.cpp as the Whisper benchmark's reference: every CPU build of it a user could make here,
# each built once into <build>/whisper.cpp/<build name> from a local source archive (nothing is
# downloaded), with its timing driver and the checkpoint converter in <build name>/bin:
#   plain            ggml's own matrix code
#   plain-f32conv    the same, its 1-D convolution kept in float32 for a float32 model
#   openblas         ggml's BLAS back end over OpenBLAS
#   openblas-f32conv the same with the float32 convolution
# (whisper.cpp's convolution unfolds its input into float16 whatever the model's type; the f32conv
# builds unfold into the kernel's own type, so that a float32 model runs in float32 throughout.)
# Never linked into our programs; skipped when the folder holding the archive is absent, or when
# none is given (the sanitize preset, whose benchmarks CI builds but never runs: four optimised
# whisper.cpp builds would take a cold two-core CI much longer than every benchmark together).
include(ExternalProject)
set(MURVANE_WHISPER_REFERENCE_DIR "/work/shared/refs/whisper.cpp" CACHE PATH
    "Folder with whisper.cpp-src.tar.xz, wcbench.cpp and safetensors-to-ggml.py (the Whisper benchmark's reference)")
if(MURVANE_WHISPER_REFERENCE_DIR STREQUAL "")
    message(STATUS "whisper.cpp reference: none given (MURVANE_WHISPER_REFERENCE_DIR is empty); bench_whisper reports our figures only")
    return()
endif()
set(_archive "${MURVANE_WHISPER_REFERENCE_DIR}/whisper.cpp-src.tar.xz")
if(NOT EXISTS "${_archive}")
    message(STATUS "whisper.cpp reference: ${_archive} not found; bench_whisper reports our figures only")
    return()
endif()
# At most four compile jobs for each build, one build at a time (the machine is shared).
set(MURVANE_WHISPER_REFERENCE_JOBS 4 CACHE STRING "Compile jobs for each whisper.cpp reference build")
# Compiled through the machine's compiler cache with our own sources' settings (ggml's own search for
# ccache stays off: it would use the cache without them): the four builds are the same sources with
# the same flags in every clone (and the four share most of their objects), where a fresh clone's
# release build otherwise spent most of its minutes compiling them again, one build at a time. The
# launcher is a list; "|" carries its separators through ExternalProject's arguments.
string(REPLACE ";" "|" _launcher "${CMAKE_CXX_COMPILER_LAUNCHER}")
foreach(_variant plain plain-f32conv openblas openblas-f32conv)
    set(_root "${CMAKE_BINARY_DIR}/whisper.cpp/${_variant}")
    set(_options -DCMAKE_BUILD_TYPE=Release -DGGML_NATIVE=ON -DWHISPER_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=OFF
                 -DWHISPER_BUILD_EXAMPLES=ON -DWHISPER_BUILD_SERVER=OFF -DGGML_CCACHE=OFF -DWHISPER_CCACHE=OFF
                 -DCMAKE_C_COMPILER_LAUNCHER=${_launcher} -DCMAKE_CXX_COMPILER_LAUNCHER=${_launcher})
    if(_variant MATCHES "^openblas")
        list(APPEND _options -DGGML_BLAS=ON -DGGML_BLAS_VENDOR=OpenBLAS)
    endif()
    set(_f32conv OFF)
    if(_variant MATCHES "f32conv$")
        set(_f32conv ON)
    endif()
    ExternalProject_Add(whisper-cpp-${_variant}
        URL "${_archive}"
        LIST_SEPARATOR |
        PREFIX "${_root}"
        SOURCE_DIR "${_root}/source"
        BINARY_DIR "${_root}/build"
        INSTALL_DIR "${_root}"
        PATCH_COMMAND ${CMAKE_COMMAND} -DSOURCE=<SOURCE_DIR> -DDRIVER=${MURVANE_WHISPER_REFERENCE_DIR}/wcbench.cpp
                      -DF32CONV=${_f32conv} -P ${CMAKE_CURRENT_LIST_DIR}/WhisperReferencePatch.cmake
        CMAKE_ARGS ${_options}
        BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel ${MURVANE_WHISPER_REFERENCE_JOBS}
                      --target whisper-cli wcbench
        INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory <INSTALL_DIR>/bin
        COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/bin/whisper-cli <BINARY_DIR>/bin/wcbench <INSTALL_DIR>/bin/
        COMMAND ${CMAKE_COMMAND} -E copy ${MURVANE_WHISPER_REFERENCE_DIR}/safetensors-to-ggml.py <INSTALL_DIR>/bin/
        DOWNLOAD_EXTRACT_TIMESTAMP TRUE
        USES_TERMINAL_BUILD TRUE)
    add_dependencies(bench_whisper whisper-cpp-${_variant})
    add_dependencies(bench_whisper_words whisper-cpp-${_variant})
endforeach()
