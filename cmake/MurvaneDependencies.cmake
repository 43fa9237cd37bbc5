# Every outside library the project builds against, found once for all modules.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network DBus Sql Svg Concurrent Test HttpServer)
find_package(QCoro6 REQUIRED COMPONENTS Core Network DBus)
find_package(tl-expected REQUIRED)
# The credential store over the Secret Service (its plain-text fallback is never used).
find_package(Qt6Keychain REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavfilter libavutil libswresample libswscale)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
if(MURVANE_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(MURVANE_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
qcoro_enable_coroutines()
# BLAS: the single-threaded OpenBLAS. The project runs every matrix product on one thread (the
# Whisper engine spreads the work over its own workers), and the threaded build starts one worker per
# processor in its library constructor, before main(); those spin through the program's start-up
# whether BLAS is used or not. sphinxbase needs libblas.so.3 and liblapack.so.3, which the system's
# alternatives resolve to the threaded flavour: its wrappers cannot run on the single-threaded core,
# so both come from the same folder, kept as direct dependencies of every program (the loader then
# reuses them for sphinxbase). The headers are the same for every flavour.
pkg_check_modules(OPENBLAS REQUIRED openblas)
set(MURVANE_SERIAL_BLAS_DIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/openblas-serial)
find_library(MURVANE_SERIAL_OPENBLAS NAMES libopenblas.so.0 PATHS ${MURVANE_SERIAL_BLAS_DIR} NO_DEFAULT_PATH REQUIRED)
find_library(MURVANE_SERIAL_BLAS NAMES libblas.so.3 PATHS ${MURVANE_SERIAL_BLAS_DIR} NO_DEFAULT_PATH REQUIRED)
find_library(MURVANE_SERIAL_LAPACK NAMES liblapack.so.3 PATHS ${MURVANE_SERIAL_BLAS_DIR} NO_DEFAULT_PATH REQUIRED)
set(CMAKE_LINK_LIBRARY_USING_murvane_keep "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_murvane_keep_SUPPORTED TRUE)
if(NOT TARGET Murvane::SerialBlas)
    add_library(Murvane::SerialBlas INTERFACE IMPORTED)
    set_target_properties(Murvane::SerialBlas PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${OPENBLAS_INCLUDE_DIRS}"
        INTERFACE_LINK_LIBRARIES "$<LINK_LIBRARY:murvane_keep,${MURVANE_SERIAL_OPENBLAS},${MURVANE_SERIAL_BLAS},${MURVANE_SERIAL_LAPACK}>")
endif()

# pocketsphinx: Debian's pocketsphinx.pc names a wrong include path, so headers and libraries are
# found directly.
find_path(POCKETSPHINX_INCLUDE_DIR pocketsphinx.h PATH_SUFFIXES pocketsphinx REQUIRED)
find_path(SPHINXBASE_INCLUDE_DIR sphinxbase/cmd_ln.h PATH_SUFFIXES ${CMAKE_LIBRARY_ARCHITECTURE} REQUIRED)
find_library(POCKETSPHINX_LIBRARY pocketsphinx REQUIRED)
find_library(SPHINXBASE_LIBRARY sphinxbase REQUIRED)
if(NOT TARGET PocketSphinx::PocketSphinx)
    add_library(PocketSphinx::PocketSphinx INTERFACE IMPORTED)
    set_target_properties(PocketSphinx::PocketSphinx PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${POCKETSPHINX_INCLUDE_DIR};${SPHINXBASE_INCLUDE_DIR};${SPHINXBASE_INCLUDE_DIR}/sphinxbase"
        INTERFACE_LINK_LIBRARIES "${POCKETSPHINX_LIBRARY};${SPHINXBASE_LIBRARY};Murvane::SerialBlas")
endif()

# Qt's test library defines the test's build and source folders as absolute paths on every file
# that links it: each clone would compile different text and miss the compiler cache. Nothing here
# uses them (tests find their data through MURVANE_TEST_DATA).
if(TARGET Qt6::Test)
    get_target_property(murvane_qttest_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
    list(FILTER murvane_qttest_definitions EXCLUDE REGEX "^QT_TESTCASE_")
    set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${murvane_qttest_definitions}")
endif()
