# whisper.cpp as the Whisper benchmark's reference: built once into <build>/whisper.cpp from a local
# source archive (nothing is downloaded), with its timing driver and the checkpoint converter beside
# its programs in <build>/whisper.cpp/bin. Never linked into our programs; skipped when the folder
# holding the archive is absent.
include(ExternalProject)
set(MURVANE_WHISPER_REFERENCE_DIR "/work/shared/refs/whisper.cpp" CACHE PATH
    "Folder with whisper.cpp-src.tar.xz, wcbench.cpp and safetensors-to-ggml.py (the Whisper benchmark's reference)")
set(_archive "${MURVANE_WHISPER_REFERENCE_DIR}/whisper.cpp-src.tar.xz")
if(NOT EXISTS "${_archive}")
    message(STATUS "whisper.cpp reference: ${_archive} not found; bench_whisper reports our figures only")
    return()
endif()
set(_root "${CMAKE_BINARY_DIR}/whisper.cpp")
ExternalProject_Add(whisper-cpp-reference
    URL "${_archive}"
    PREFIX "${_root}"
    SOURCE_DIR "${_root}/source"
    BINARY_DIR "${_root}/build"
    INSTALL_DIR "${_root}"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DGGML_NATIVE=ON -DWHISPER_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=OFF
               -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target whisper-cli whisper
    INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory <INSTALL_DIR>/bin
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/bin/whisper-cli <INSTALL_DIR>/bin/
    COMMAND ${CMAKE_COMMAND} -E copy ${MURVANE_WHISPER_REFERENCE_DIR}/safetensors-to-ggml.py <INSTALL_DIR>/bin/
    COMMAND ${CMAKE_CXX_COMPILER} -O2 -std=c++17 -I<SOURCE_DIR>/include -I<SOURCE_DIR>/ggml/include
            ${MURVANE_WHISPER_REFERENCE_DIR}/wcbench.cpp <BINARY_DIR>/src/libwhisper.a
            <BINARY_DIR>/ggml/src/libggml.a <BINARY_DIR>/ggml/src/libggml-cpu.a <BINARY_DIR>/ggml/src/libggml-base.a
            -fopenmp -lpthread -o <INSTALL_DIR>/bin/wcbench
    DOWNLOAD_EXTRACT_TIMESTAMP TRUE
    USES_TERMINAL_BUILD TRUE)
add_dependencies(bench_whisper whisper-cpp-reference)
