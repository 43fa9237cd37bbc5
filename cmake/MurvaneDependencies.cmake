# Every outside library the project builds against, found once for all modules.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network DBus Sql Svg Concurrent Test HttpServer)
find_package(QCoro6 REQUIRED COMPONENTS Core Network DBus)
find_package(tl-expected REQUIRED)
# The credential store over the Secret Service (its plain-text fallback is never used).
find_package(Qt6Keychain REQUIRED)
find_package(PkgConfig REQUIRED)
# Headers only, and the versions: Packages/MurvaneFFmpeg opens the libraries on first use (linked,
# their dependencies would add about 40 ms to every start of both programs).
pkg_check_modules(FFMPEG REQUIRED libavformat libavcodec libavutil libswresample libswscale)
# Headers only: the player loads the filter library on its first playback (its dependencies would
# add about 70 ms to every start of both programs).
pkg_check_modules(AVFILTER REQUIRED libavfilter)
# Headers only, as for SQLite, OpenBLAS, libzip, libical and pocketsphinx below and in
# Packages/MurvaneLibraries: the modules open them on first use (linked, they and the libraries
# they need were loaded and relocated at every start of both programs).
pkg_check_modules(PULSE REQUIRED libpulse libpulse-simple)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
pkg_check_modules(LIBZIP REQUIRED libzip)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
# The local calendars' iCalendar files.
pkg_check_modules(LIBICAL REQUIRED libical)
if(MURVANE_BUILD_TESTS)
    find_package(GTest REQUIRED)
    # Tests only: exported front matter is read back by a real YAML parser.
    pkg_check_modules(YAMLCPP REQUIRED IMPORTED_TARGET yaml-cpp)
endif()
if(MURVANE_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
# clang 17 and later have the C++20 coroutines with -std=c++20 alone and reject the
# -fcoroutines-ts QCoro's macro adds for every clang (the tsan preset's clang 19).
if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 17))
    qcoro_enable_coroutines()
endif()
# pocketsphinx: Debian's pocketsphinx.pc names a wrong include path, so its headers are found
# directly. Headers only (the libraries are opened on first use).
find_path(POCKETSPHINX_INCLUDE_DIR pocketsphinx.h PATH_SUFFIXES pocketsphinx REQUIRED)
find_path(SPHINXBASE_INCLUDE_DIR sphinxbase/cmd_ln.h PATH_SUFFIXES ${CMAKE_LIBRARY_ARCHITECTURE} REQUIRED)
if(NOT TARGET PocketSphinx::PocketSphinx)
    add_library(PocketSphinx::PocketSphinx INTERFACE IMPORTED)
    set_target_properties(PocketSphinx::PocketSphinx PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${POCKETSPHINX_INCLUDE_DIR};${SPHINXBASE_INCLUDE_DIR};${SPHINXBASE_INCLUDE_DIR}/sphinxbase")
endif()
# OpenBLAS's headers (Debian keeps them in a folder of the chosen build), for the Whisper engine.
pkg_check_modules(OPENBLAS REQUIRED openblas)
if(NOT TARGET OpenBlas::Headers)
    add_library(OpenBlas::Headers INTERFACE IMPORTED)
    set_target_properties(OpenBlas::Headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${OPENBLAS_INCLUDE_DIRS}")
endif()

# Qt's test library defines the test's build and source folders as absolute paths on every file
# that links it: each clone would compile different text and miss the compiler cache. Nothing here
# uses them (tests find their data through MURVANE_TEST_DATA).
if(TARGET Qt6::Test)
    get_target_property(murvane_qttest_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
    list(FILTER murvane_qttest_definitions EXCLUDE REGEX "^QT_TESTCASE_")
    set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${murvane_qttest_definitions}")
endif()
