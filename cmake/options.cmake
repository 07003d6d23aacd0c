# Every setting of the build: its options and cached values, with their
# defaults. Set any of them with -DNAME=VALUE when configuring; the rest of
# the build reads them and declares none of its own.

# Unless told otherwise, an optimised build.
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# What is built.
option(LV_BUILD_TESTS "Build the GoogleTest suite" ON)
option(LV_BUILD_BENCH "Build the Google Benchmark programs" OFF)
option(LV_BUILD_FUZZ "Build the libFuzzer targets (clang only)" OFF)
# auto: built when pybind11 and Python's development files are found; ON:
# they must be; OFF: not built (see python/CMakeLists.txt).
set(LV_BUILD_PYTHON "auto" CACHE STRING
    "Build the Python module: auto, ON or OFF")

# How it is built.
option(LV_SANITIZE "Build everything with AddressSanitizer and UBSan" OFF)
set(LV_ENGINE "auto" CACHE STRING
    "Batch draw value engine: auto, multibuffer or openssl")
option(LV_STATIC_LINK
       "Link libcrypto, the multi-buffer library and the C++ runtime statically where possible"
       ON)
# The tests' scripts and the Python module use the system's Python, where
# Debian's python3-* packages are importable.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python interpreter")
endif()

# What the tests use.
option(LV_BROWSER_TESTS "Test the page in Chromium, where its tools are installed" ON)
set(LV_JSON_SUITE_DIR "${PROJECT_SOURCE_DIR}/../shared/jsontestsuite/test_parsing"
    CACHE PATH "Folder of the JSON parsing suite's test_parsing documents")
option(LV_REQUIRE_JSON_SUITE "Fail, rather than skip, the JSON suite tests when LV_JSON_SUITE_DIR is missing" OFF)

# What is installed and packaged.
# Empty: the interpreter's own package folder (lib/python3/dist-packages
# for Debian's), found when the module is configured.
set(LV_PYTHON_INSTALL_DIR "" CACHE STRING
    "Where the package is installed, relative to the prefix")
set(LV_WEB_PAGE "${PROJECT_BINARY_DIR}/web/index.html" CACHE FILEPATH
    "The built page to install when it exists (scripts/web makes it)")
set(LV_PACKAGE_MAINTAINER
    "Quillet Lottery Verifier maintainers <lottery-verifier@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
