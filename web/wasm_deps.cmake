# What the audit needs in the WebAssembly build, where neither Boost, zlib
# nor OpenSSL is found as on the system (cmake/dependencies.cmake includes
# this file and offers these targets as lv::boost, lv::zlib and
# lv::crypto): Boost's headers (header-only),
# seen through a folder that holds them alone so that no other system
# header reaches Emscripten's compiler; zlib's inflate, whose header is the
# system's and whose code is web/zlib_web.cc, which hands the streams to
# the page's zlib port in JavaScript (src/inflate.js); and OpenSSL's
# SHA-256 calls (web/wasm_include/openssl/sha.h), by the page's hash
# library.
#
# The audit starts threads and, when none can be had (as here), catches the
# error and does the work on the calling thread: exceptions are caught with
# WebAssembly's own exception handling.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# Boost.Math evaluates its Lanczos sums for doubles two lanes at a time
# where SSE2 is there, as on every x86-64, in another order than its plain
# code, which moves the last bits of the audit's p-values. Emscripten runs
# SSE2 code as WebAssembly's SIMD, lane for lane with the same rounding, so
# the page computes as the command line does.
add_compile_options(-msimd128 -msse2)

# Emscripten's libc++ converts integers only: web/wasm_charconv.h adds
# doubles, for the audit's numbers and options.
add_compile_options("SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/wasm_charconv.h")

set(lv_wasm_include ${CMAKE_BINARY_DIR}/wasm-include)
file(MAKE_DIRECTORY ${lv_wasm_include})
if(NOT EXISTS /usr/include/boost/math/distributions/chi_squared.hpp OR
   NOT EXISTS /usr/include/zlib.h)
  message(FATAL_ERROR
    "The page's audit needs Boost's and zlib's headers: install the Debian "
    "packages libboost-math-dev and zlib1g-dev (or run scripts/deps).")
endif()
file(CREATE_LINK /usr/include/boost ${lv_wasm_include}/boost SYMBOLIC)
configure_file(/usr/include/zlib.h ${lv_wasm_include}/zlib/zlib.h COPYONLY)
configure_file(/usr/include/zconf.h ${lv_wasm_include}/zlib/zconf.h COPYONLY)

add_library(lv_wasm_boost INTERFACE)
target_include_directories(lv_wasm_boost SYSTEM INTERFACE ${lv_wasm_include})

add_library(lv_wasm_zlib STATIC ${CMAKE_CURRENT_LIST_DIR}/zlib_web.cc)
target_include_directories(lv_wasm_zlib SYSTEM PUBLIC ${lv_wasm_include}/zlib)
target_link_options(lv_wasm_zlib INTERFACE
  "--js-library=${CMAKE_CURRENT_LIST_DIR}/src/inflate_imports.js")

add_library(lv_wasm_sha256 STATIC ${CMAKE_CURRENT_LIST_DIR}/sha256_web.cc)
target_include_directories(lv_wasm_sha256 SYSTEM PUBLIC
  ${CMAKE_CURRENT_LIST_DIR}/wasm_include)
target_link_options(lv_wasm_sha256 INTERFACE
  "--js-library=${CMAKE_CURRENT_LIST_DIR}/src/sha256_imports.js")
