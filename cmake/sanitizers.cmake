# Sanitizer builds of the project's own code. The libraries the program links (GTK, WebKitGTK,
# GLib, libsoup) stay as installed: only what this project compiles is instrumented.
option(DORVAN_SANITIZE
       "Build with AddressSanitizer and UndefinedBehaviorSanitizer (scripts/test's test build)" OFF)
option(DORVAN_BUILD_FUZZERS "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)

if(DORVAN_SANITIZE OR DORVAN_BUILD_FUZZERS)
  # Every finding stops the program, so that no test passes over one.
  # No vptr check: WebKit and JavaScriptCore are built without RTTI, and the dynamic linker
  # binds their shared_ptr releases to our instrumented copy of libstdc++'s, whose vptr check
  # then stops the program at a control block without type information (JSC::VM::~VM).
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # gcc's flow analysis sees the sanitizers' checks and warns falsely about uninitialised values
  # in the standard library (std::regex, std::function); the plain build keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

if(DORVAN_SANITIZE)
  # The test build. Line tables are all a sanitizer's report needs, and -O1 is what the
  # sanitizers are meant to run at; against -O2 -g they nearly halve the compile time of the test
  # units (gtest's and the JSON library's templates). A debugger wants the plain tree
  # (scripts/test --plain); the release tree of the package test is built -O2 with -Werror.
  add_compile_options(-O1 -g1)
endif()

if(DORVAN_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Coverage feedback for every reader; the targets themselves link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
