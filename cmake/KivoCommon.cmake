# The settings every target shares, carried by the INTERFACE target kivo_common,
# and the sanitizer switches, which apply to the whole build.
add_library(kivo_common INTERFACE)
target_compile_features(kivo_common INTERFACE cxx_std_20)
target_compile_options(kivo_common INTERFACE
    -Wall -Wextra -Wnon-virtual-dtor $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    # GCC 12 reports false -Wrestrict overlaps inside inlined std::string code at -O3.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>
    $<$<BOOL:${KIVO_WERROR}>:-Werror>)
target_compile_definitions(kivo_common INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT
    $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)

if(KIVO_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(KIVO_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT KIVO_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KIVO_SANITIZE must be empty, address or thread")
endif()

if(KIVO_FUZZ)
    # Coverage for the fuzzers reaches into the libraries they drive.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
