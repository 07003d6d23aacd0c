# The libraries the tools stand on, chosen once for the build at hand and
# offered as interface targets, which every library and program links
# instead of naming a package's own targets:
#   lv::crypto       SHA-256 and HMAC-SHA-256: OpenSSL's libcrypto; in the
#                    page, the page's hash library (web/wasm_deps.cmake)
#   lv::zlib         inflate for .gz ledgers: zlib; in the page, the page's
#                    zlib port
#   lv::boost        Boost.Math and Boost.Multiprecision (header-only)
#   lv::multibuffer  the multi-buffer HMAC library where it is used (with
#                    LV_HAVE_MULTIBUFFER defined), otherwise nothing
#   lv::threads      the system's threads; nothing in the page
foreach(name crypto zlib boost multibuffer threads)
  add_library(lv_${name} INTERFACE)
  add_library(lv::${name} ALIAS lv_${name})
endforeach()

if(EMSCRIPTEN)
  include(${PROJECT_SOURCE_DIR}/web/wasm_deps.cmake)
  target_link_libraries(lv_crypto INTERFACE lv_wasm_sha256)
  target_link_libraries(lv_zlib INTERFACE lv_wasm_zlib)
  target_link_libraries(lv_boost INTERFACE lv_wasm_boost)
  set(LV_HAVE_MULTIBUFFER OFF)
else()
  # A small draw takes a millisecond or two; loading and relocating shared
  # libraries took several times that. So libcrypto and the multi-buffer
  # library come from their static archives wherever they are installed
  # (LV_STATIC_LINK); otherwise the shared libraries serve.

  # lv_forget_other_kind(VAR): drops the cached library path VAR when it is
  # not of the kind (static archive or shared) LV_STATIC_LINK asks for, so
  # that it is searched again.
  function(lv_forget_other_kind var)
    if(DEFINED CACHE{${var}} AND ${var})
      string(REGEX MATCH "\\.a$" archive "${${var}}")
      if((LV_STATIC_LINK AND NOT archive) OR (NOT LV_STATIC_LINK AND archive))
        unset(${var} CACHE)
      endif()
    endif()
  endfunction()

  lv_forget_other_kind(OPENSSL_CRYPTO_LIBRARY)
  lv_forget_other_kind(OPENSSL_SSL_LIBRARY)
  if(LV_STATIC_LINK)
    set(OPENSSL_USE_STATIC_LIBS TRUE)
    find_package(OpenSSL QUIET)
    if(NOT OPENSSL_FOUND)
      unset(OPENSSL_USE_STATIC_LIBS)
      unset(OPENSSL_CRYPTO_LIBRARY CACHE)
      unset(OPENSSL_SSL_LIBRARY CACHE)
    endif()
  endif()
  if(NOT OPENSSL_FOUND)
    find_package(OpenSSL)
  endif()
  if(NOT OPENSSL_FOUND)
    message(FATAL_ERROR
      "OpenSSL's libcrypto was not found: install the Debian package libssl-dev "
      "(or run scripts/deps).")
  endif()
  target_link_libraries(lv_crypto INTERFACE OpenSSL::Crypto)

  find_package(Threads REQUIRED)
  target_link_libraries(lv_threads INTERFACE Threads::Threads)

  find_package(ZLIB)
  if(NOT ZLIB_FOUND)
    message(FATAL_ERROR
      "zlib was not found (lottery_audit reads .gz ledgers with it): install "
      "the Debian package zlib1g-dev (or run scripts/deps).")
  endif()
  target_link_libraries(lv_zlib INTERFACE ZLIB::ZLIB)

  # The multi-buffer HMAC library computes many draw values side by side; it
  # exists for x86-64 only. Without it, batches run on OpenSSL.
  set(LV_HAVE_MULTIBUFFER OFF)
  if(NOT LV_ENGINE STREQUAL "openssl")
    find_path(IPSEC_MB_INCLUDE_DIR intel-ipsec-mb.h)
    lv_forget_other_kind(IPSEC_MB_LIBRARY)
    if(LV_STATIC_LINK)
      find_library(IPSEC_MB_LIBRARY NAMES libIPSec_MB.a IPSec_MB)
    else()
      find_library(IPSEC_MB_LIBRARY IPSec_MB)
    endif()
    if(IPSEC_MB_INCLUDE_DIR AND IPSEC_MB_LIBRARY
       AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
      set(LV_HAVE_MULTIBUFFER ON)
    elseif(LV_ENGINE STREQUAL "multibuffer")
      message(FATAL_ERROR
        "LV_ENGINE=multibuffer needs the multi-buffer crypto library on x86-64: "
        "install the Debian package libipsec-mb-dev (or run scripts/deps).")
    endif()
  endif()
  if(LV_HAVE_MULTIBUFFER)
    message(STATUS "Batch draw value engine: multi-buffer (${IPSEC_MB_LIBRARY})")
    target_include_directories(lv_multibuffer SYSTEM INTERFACE ${IPSEC_MB_INCLUDE_DIR})
    target_link_libraries(lv_multibuffer INTERFACE ${IPSEC_MB_LIBRARY})
    target_compile_definitions(lv_multibuffer INTERFACE LV_HAVE_MULTIBUFFER)
  else()
    message(STATUS "Batch draw value engine: OpenSSL libcrypto")
  endif()

  # Statistics of the ledger audit need Boost.Math, and its exact comparison
  # of disclosed rates Boost.Multiprecision (both header-only here; Debian's
  # libboost-math-dev brings the headers of both).
  find_package(Boost 1.71 CONFIG QUIET)
  if(NOT Boost_FOUND OR NOT EXISTS
     "${Boost_INCLUDE_DIRS}/boost/math/distributions/chi_squared.hpp" OR NOT
     EXISTS "${Boost_INCLUDE_DIRS}/boost/multiprecision/cpp_int.hpp")
    message(FATAL_ERROR
      "Boost.Math or Boost.Multiprecision was not found: install the Debian "
      "package libboost-math-dev (or run scripts/deps).")
  endif()
  target_link_libraries(lv_boost INTERFACE Boost::headers)
endif()
