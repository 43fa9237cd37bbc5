# Prepares an unpacked whisper.cpp source for the benchmark: adds the timing driver as one more
# program of its build (so it links whatever back ends that build has) and, with F32CONV, lets its
# 1-D convolution unfold into the kernel's own type instead of always float16.
#   cmake -DSOURCE=<dir> -DDRIVER=<wcbench.cpp> -DF32CONV=ON|OFF -P WhisperReferencePatch.cmake
file(MAKE_DIRECTORY "${SOURCE}/examples/wcbench")
file(COPY "${DRIVER}" DESTINATION "${SOURCE}/examples/wcbench")
file(WRITE "${SOURCE}/examples/wcbench/CMakeLists.txt"
     "add_executable(wcbench wcbench.cpp)\ntarget_link_libraries(wcbench PRIVATE whisper)\n")
file(READ "${SOURCE}/examples/CMakeLists.txt" _examples)
if(NOT _examples MATCHES "add_subdirectory\\(wcbench\\)")
    file(APPEND "${SOURCE}/examples/CMakeLists.txt" "\nadd_subdirectory(wcbench)\n")
endif()
if(F32CONV)
    file(READ "${SOURCE}/ggml/src/ggml.c" _ggml)
    set(_stock "ggml_im2col(ctx, a, b, s0, 0, p0, 0, d0, 0, false, GGML_TYPE_F16); // [N, OL, IC * K]")
    string(FIND "${_ggml}" "${_stock}" _at)
    if(_at LESS 0)
        message(FATAL_ERROR "whisper.cpp reference: the convolution to patch is not in ggml.c")
    endif()
    string(REPLACE "${_stock}"
           "ggml_im2col(ctx, a, b, s0, 0, p0, 0, d0, 0, false, a->type == GGML_TYPE_F32 ? GGML_TYPE_F32 : GGML_TYPE_F16);"
           _ggml "${_ggml}")
    file(WRITE "${SOURCE}/ggml/src/ggml.c" "${_ggml}")
endif()
