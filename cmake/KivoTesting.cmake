# Helpers that add one test executable each.
#
# kivo_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...])
#     A GoogleTest executable, one CTest test. Tests are labelled "sanitize" so
#     the sanitizer build runs them; add "threaded" for those that
#     ThreadSanitizer should see.
# kivo_add_qt_test(NAME SOURCES ... [LIBS ...] [LABELS ...])
#     A Qt Test executable, run on the offscreen platform.
# kivo_add_fuzzer(NAME SOURCES ... [LIBS ...] [SECONDS n])
#     A libFuzzer target, built only with KIVO_FUZZ; its test fuzzes for n seconds.
function(kivo_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT KIVO_TESTS)
        return()
    endif()
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE kivo_common GTest::gtest GTest::gmock
                          GTest::gtest_main ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "sanitize;${ARG_LABELS}" TIMEOUT 600
        ENVIRONMENT "KIVO_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}/bin;LANG=C.UTF-8;LC_ALL=C.UTF-8")
endfunction()

function(kivo_add_qt_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT KIVO_TESTS)
        return()
    endif()
    find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE kivo_common Qt6::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "gui;${ARG_LABELS}" TIMEOUT 300
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KIVO_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}/bin;LANG=C.UTF-8;LC_ALL=C.UTF-8")
endfunction()

function(kivo_add_fuzzer name)
    cmake_parse_arguments(ARG "" "SECONDS" "SOURCES;LIBS" ${ARGN})
    if(NOT KIVO_FUZZ)
        return()
    endif()
    if(NOT ARG_SECONDS)
        set(ARG_SECONDS 20)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE kivo_common ${ARG_LIBS})
    add_test(NAME ${name}
             COMMAND ${name} -max_total_time=${ARG_SECONDS} -rss_limit_mb=4096 -print_final_stats=1)
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
