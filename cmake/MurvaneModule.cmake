# Helpers that give every library module, test executable and benchmark the same shape.
#
#   murvane_add_module(<Name> [SOURCE_DIR dir] [DEPENDS targets...] [PRIVATE_DEPENDS targets...])
#     A static library from every .cpp/.h below SOURCE_DIR (default Sources/<Name>). Headers are
#     included as <Name>/File.h: the include root is SOURCE_DIR's parent.
#
#   murvane_add_tests(<Name> [TEST_DIR dir] [DEPENDS targets...] [ENVIRONMENT vars...] [REAL_TIME filter])
#     One GoogleTest executable <Name>Tests from every .cpp below TEST_DIR (default Tests), run by
#     CTest as the test <Name>. REAL_TIME names (as a GoogleTest filter) the tests that keep pace with
#     the sound server: they run as the test <Name>.RealTime, alone. WHISPER_DOWNLOAD and WHISPER
#     name the test that downloads the real whisper-tiny and the tests that need it (see below).

set(MURVANE_PCH_HEADERS
    <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue>
    <QList> <QObject> <QPointer> <QString> <QStringList> <QUrl> <QVariant>
    <functional> <memory> <mutex> <optional> <string> <variant> <vector>)

# What every executable starts with (one OpenBLAS thread, see the file).
set(MURVANE_PROGRAM_START_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../Packages/MurvanePlatform/ProgramStart/ProgramStart.cpp)

set(MURVANE_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

set(MURVANE_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity file")

# Targets compiled with MURVANE_OPTIMIZED_LEVEL (-O1 unless a preset says otherwise) where the
# build's own flags say -O0. The sanitizer preset builds our code at -O0, which halves its cold build, but the modules that do arithmetic on audio and
# weights then run their tests several times slower (under the sanitizers at -O0 against these at
# -O1, one core: diarization 582 -> 93 s, Whisper 97 -> 39 s, transcription 138 -> 62 s). They
# cannot share the one precompiled header: the optimization level is part of what it was built with.
set(MURVANE_OPTIMIZED_TARGETS "" CACHE STRING "Targets compiled with MURVANE_OPTIMIZED_LEVEL in a build whose flags say -O0")
# The development build (`make run`, `make test`) gives the on-device engines (Whisper, the voice
# encoder and the diarizers) the release build's -O3: at -O0 a 45 s chunk of a live recording took
# 21-44 s to hear where the release build takes 2-4 s, and the recording fell behind what was said.
set(MURVANE_OPTIMIZED_LEVEL "-O1" CACHE STRING "The optimization of MURVANE_OPTIMIZED_TARGETS")

# murvane_arithmetic_sources(<file>...): in the fuzzing build (the sanitize preset's
# -fsanitize=fuzzer-no-link), these sources of the folder's module (its number crunching) compile
# out of their unity batch, without coverage counters and at -O2, the sanitizers' checks kept. No
# fuzz target runs them; a counter in a loop that every worker thread runs is one byte written from
# every core at once (half the Whisper tests' time), and -O2 over -O1 made the engine's tests 1.7
# times faster again. Call it before murvane_add_module: a source's properties are read when the
# module's unity batches are written.
function(murvane_arithmetic_sources)
    if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=fuzzer-no-link")
        return()
    endif()
    set(sources ${ARGN})
    list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set_source_files_properties(${sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
                                COMPILE_OPTIONS "-fno-sanitize=fuzzer-no-link;-O2")
endfunction()

# Unity sources that name their parts by paths relative to themselves. CMake's own unity files
# include absolute paths, so their text (and every __FILE__ inside) differs from clone to clone and
# the compiler cache never hits them at another path; these read the same in every clone.
function(murvane_unity_sources target)
    get_target_property(sources ${target} SOURCES)
    set(unity_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
    set(batch "")
    # The moc output of the target joins its first batch instead of being a translation unit of its
    # own (one compilation and one precompiled-header load less per target; for most test programs
    # it is an empty file).
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
        set(mocs ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp)
        set_source_files_properties(${mocs} PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
        file(RELATIVE_PATH relative ${unity_dir} ${mocs})
        string(APPEND batch "#include \"${relative}\"\n")
    endif()
    set(members "")
    set(index 0)
    set(count 0)
    list(APPEND sources "<end>")
    foreach(source IN LISTS sources)
        if(NOT source STREQUAL "<end>")
            if(NOT source MATCHES "\\.cpp$")
                continue()
            endif()
            get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
            if(skip)
                continue()
            endif()
            get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
            file(RELATIVE_PATH relative ${unity_dir} ${path})
            string(APPEND batch "#include \"${relative}\"\n")
            list(APPEND members ${path})
            math(EXPR count "${count} + 1")
        endif()
        if(count GREATER 0 AND (count EQUAL MURVANE_UNITY_BATCH_SIZE OR source STREQUAL "<end>"))
            set(unity_file ${unity_dir}/unity_${index}.cpp)
            # Written only when its text changes, so a reconfigure rebuilds nothing by itself.
            file(CONFIGURE OUTPUT ${unity_file} CONTENT "// Generated: one unity batch of ${target}.\n${batch}" @ONLY)
            target_sources(${target} PRIVATE ${unity_file})
            set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON)
            math(EXPR index "${index} + 1")
            set(batch "")
            set(members "")
            set(count 0)
        endif()
    endforeach()
endfunction()

function(murvane_setup_target target)
    target_compile_options(${target} PRIVATE ${MURVANE_WARNINGS})
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
    if(MURVANE_USE_UNITY)
        murvane_unity_sources(${target})
        # A type of an anonymous namespace used by another type is fine in one unity batch (GCC warns;
        # clang has no such warning).
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT target MATCHES "^fuzz_")
        # Its own translation unit, after the unity batches. The libFuzzer targets start as
        # libFuzzer does, without it; the sanitizers start before any initializer of a program.
        target_sources(${target} PRIVATE ${MURVANE_PROGRAM_START_SOURCE})
    endif()
    if(target IN_LIST MURVANE_OPTIMIZED_TARGETS)
        target_compile_options(${target} PRIVATE ${MURVANE_OPTIMIZED_LEVEL})
    elseif(MURVANE_USE_PCH)
        # One precompiled header for the whole build: every target compiles with the same flags
        # and definitions as far as these headers are concerned, so a copy per target (134 MB and
        # several seconds each) buys nothing.
        murvane_shared_pch()
        target_precompile_headers(${target} REUSE_FROM murvane_pch)
    endif()
endfunction()

function(murvane_shared_pch)
    if(TARGET murvane_pch)
        return()
    endif()
    set(source ${CMAKE_BINARY_DIR}/murvane_pch.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Generated: the owner of the shared precompiled header.\n")
    add_library(murvane_pch STATIC ${source})
    target_link_libraries(murvane_pch PRIVATE Qt6::Core)
    target_compile_options(murvane_pch PRIVATE ${MURVANE_WARNINGS})
    # _REENTRANT: the pkg-config flags of PulseAudio and GLib add it to every other target.
    target_compile_definitions(murvane_pch PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER _REENTRANT)
    set_target_properties(murvane_pch PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    if(MURVANE_USE_UNITY)
        target_compile_options(murvane_pch PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
    target_precompile_headers(murvane_pch PRIVATE ${MURVANE_PCH_HEADERS})
endfunction()

function(murvane_add_module name)
    cmake_parse_arguments(ARG "" "SOURCE_DIR" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    if(NOT ARG_SOURCE_DIR)
        set(ARG_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/Sources/${name})
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${ARG_SOURCE_DIR}/*.cpp ${ARG_SOURCE_DIR}/*.h ${ARG_SOURCE_DIR}/*.c)
    add_library(${name} STATIC ${sources})
    get_filename_component(include_root ${ARG_SOURCE_DIR} DIRECTORY)
    target_include_directories(${name} PUBLIC ${include_root})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
    murvane_setup_target(${name})
endfunction()

# An entry's time-out is a hang guard, not a deadline: every wait inside a test already fails by
# itself after the suite's hang guard (240 s, naming what it waited for), so this only ends an entry
# that hangs outside them. Beside a four-worker CPU load on two processors the MurvaneApp entry took
# about twice its unloaded time and reached the 600 s it had; this is three times that loaded run.
set(MURVANE_ENTRY_TIMEOUT 1800)

# The order ctest starts the suite's entries in, where it has no timings of its own yet (a fresh
# clone, a new build folder; after a run its Testing/Temporary/CTestCostData.txt takes over): the
# costs in tests/entry-costs, highest first; and the processors each entry counts. Called, deferred,
# at the end of each folder that makes entries (a test's properties can only be set in the folder
# that made it): every such folder calls murvane_defer_test_costs.
function(murvane_apply_test_costs)
    file(STRINGS ${PROJECT_SOURCE_DIR}/tests/entry-costs lines REGEX "^[^#]")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^([^ ]+) +([0-9]+)$")
            message(FATAL_ERROR "tests/entry-costs: \"${line}\" is not \"<entry> <seconds>\"")
        endif()
        set(entry ${CMAKE_MATCH_1})
        if(TEST ${entry})
            set_tests_properties(${entry} PROPERTIES COST ${CMAKE_MATCH_2})
        endif()
    endforeach()
    # Every entry but the clock-paced ones counts two of ctest's processors (see
    # murvane_add_real_time_test); one that runs jobs of its own has said how many it counts.
    get_directory_property(entries TESTS)
    foreach(entry IN LISTS entries)
        get_test_property(${entry} LABELS labels)
        get_test_property(${entry} PROCESSORS processors)
        if(NOT "real_time" IN_LIST labels AND NOT processors)
            set_tests_properties(${entry} PROPERTIES PROCESSORS 2)
        endif()
    endforeach()
endfunction()

# An entry whose tests keep pace with a sound server: they wait on the clock far more than they
# compute (the application's took 88 s of processor time in 391 s), so it runs beside the computing
# entries instead of after them, on a sound server, session bus and keyring of its own
# (scripts/own-services: its default input and the menu helper's bus name are its alone). It counts
# one processor of ctest's -j where every other entry counts two (scripts/run-tests passes twice
# the jobs and one): as many computing entries as before, with one of these beside them; they take
# turns with each other, as the machine's one clock-paced slot.
function(murvane_add_real_time_test test environment)
    add_test(NAME ${test} COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/own-services ${ARGN})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${MURVANE_ENTRY_TIMEOUT}
                         LABELS real_time RESOURCE_LOCK murvane_real_time_slot)
    murvane_defer_test_costs()
endfunction()

function(murvane_defer_test_costs)
    get_directory_property(deferred MURVANE_TEST_COSTS_DEFERRED)
    if(NOT deferred)
        set_directory_properties(PROPERTIES MURVANE_TEST_COSTS_DEFERRED TRUE)
        cmake_language(DEFER CALL murvane_apply_test_costs)
    endif()
endfunction()

function(murvane_add_tests name)
    if(NOT MURVANE_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "TEST_DIR;REAL_TIME;X11;OWN_BUS;WHISPER_DOWNLOAD;WHISPER" "DEPENDS;ENVIRONMENT" ${ARGN})
    murvane_defer_test_costs()
    if(NOT ARG_TEST_DIR)
        set(ARG_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/Tests)
    endif()
    # The real whisper-tiny, downloaded from the model hub once per run into the build tree: the
    # entry `<name>.WhisperDownload` (WHISPER_DOWNLOAD <filter>) fetches it, the entry
    # `<name>.Whisper` (WHISPER <filter>) runs the tests that transcribe with it, after the download.
    list(APPEND ARG_ENVIRONMENT "MURVANE_TEST_WHISPER_MODELS=${CMAKE_BINARY_DIR}/test-models/whisper")
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_TEST_DIR}/*.cpp ${ARG_TEST_DIR}/*.h)
    add_executable(${name}Tests ${sources})
    target_link_libraries(${name}Tests PRIVATE ${name} ${ARG_DEPENDS} MurvaneTestSupport MurvaneTestMain)
    target_include_directories(${name}Tests PRIVATE ${ARG_TEST_DIR})
    murvane_setup_target(${name}Tests)
    list(JOIN ARG_ENVIRONMENT ";" extra_environment)
    set(environment "QT_QPA_PLATFORM=offscreen;MURVANE_TEST_DATA=${ARG_TEST_DIR};${extra_environment}")
    # Tests that need an X server and a notification server of their own (X11 <filter>) run as
    # `<name>.X11` on a private X display (Xvfb, openbox) and a private session bus.
    set(excluded "")
    if(ARG_X11)
        set(excluded "${ARG_X11}")
        add_test(NAME ${name}.X11
                 COMMAND dbus-run-session -- bash ${PROJECT_SOURCE_DIR}/Packages/MurvaneUI/Tests/run-under-xvfb
                         $<TARGET_FILE:${name}Tests> --gtest_brief=1 --murvane_share=${ARG_X11})
        set_tests_properties(${name}.X11 PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${MURVANE_ENTRY_TIMEOUT})
    endif()
    # Tests that put a desktop service on the bus (OWN_BUS <filter>; a settings portal the suite's
    # other windows would follow) run as `<name>.OwnBus` on a private session bus.
    if(ARG_OWN_BUS)
        add_test(NAME ${name}.OwnBus
                 COMMAND dbus-run-session -- $<TARGET_FILE:${name}Tests> --gtest_brief=1 --murvane_share=${ARG_OWN_BUS})
        set_tests_properties(${name}.OwnBus PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${MURVANE_ENTRY_TIMEOUT})
    endif()
    foreach(share ${ARG_OWN_BUS} ${ARG_REAL_TIME} ${ARG_WHISPER_DOWNLOAD} ${ARG_WHISPER})
        if(excluded)
            set(excluded "${excluded}:${share}")
        else()
            set(excluded "${share}")
        endif()
    endforeach()
    if(ARG_WHISPER_DOWNLOAD)
        add_test(NAME ${name}.WhisperDownload COMMAND ${name}Tests --gtest_brief=1 --murvane_share=${ARG_WHISPER_DOWNLOAD})
        set_tests_properties(${name}.WhisperDownload PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 900
                             FIXTURES_SETUP WhisperTiny)
    endif()
    if(ARG_WHISPER)
        # Whisper uses every core: these run with nothing beside them.
        add_test(NAME ${name}.Whisper COMMAND ${name}Tests --gtest_brief=1 --murvane_share=${ARG_WHISPER})
        set_tests_properties(${name}.Whisper PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 900 RUN_SERIAL TRUE
                             FIXTURES_REQUIRED WhisperTiny)
    endif()
    if(ARG_REAL_TIME)
        # Tests that keep pace with a sound server (capture that must not fall behind, speech fed in
        # real time) run as their own entry; the rest run in parallel. Each entry names its share with
        # --murvane_share (tests/support/main.cpp), which a filter of the developer's (GTEST_FILTER)
        # narrows further; a --gtest_filter here would override that one.
        add_test(NAME ${name} COMMAND ${name}Tests --gtest_brief=1 --murvane_share=-${excluded})
        murvane_add_real_time_test(${name}.RealTime "${environment}" $<TARGET_FILE:${name}Tests> --gtest_brief=1
                                   --murvane_share=${ARG_REAL_TIME})
    elseif(excluded)
        add_test(NAME ${name} COMMAND ${name}Tests --gtest_brief=1 --murvane_share=-${excluded})
    else()
        add_test(NAME ${name} COMMAND ${name}Tests --gtest_brief=1)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${MURVANE_ENTRY_TIMEOUT})
endfunction()

function(murvane_add_benchmark name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
    murvane_setup_target(${name})
endfunction()
