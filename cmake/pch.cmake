# Precompiled headers for the targets whose units spend most of their time parsing the same large
# library headers: GTK and WebKit in the backend, gtest in the unit tests, gtest and nlohmann's
# JSON in the end-to-end tests. Applied by target name after the targets exist, so that the
# folders that define them need not know.
#
# Only library headers, in angle brackets: the generated header then reads the same in every
# clone, and ccache (cmake/ccache.cmake) serves the precompiled header and its users from the
# cache in a clone in another folder too.
#
# gcc only. clang's precompiled headers record the absolute path of their input, so one from the
# cache fails to load in another clone once the first is gone; the clang tree (fuzz) is small and
# does without.
option(DORVAN_PCH "Precompile the large library headers (gcc)" ON)
if(NOT DORVAN_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  return()
endif()

function(dorvan_precompile target)
  if(TARGET ${target})
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# No standard headers of their own: with them precompiled beside GTK and WebKit, gcc 12
# reports its false -Warray-bounds of string concatenation (see -Wno-restrict in CMakeLists.txt)
# in the backend, which -Werror turns into a failed build.
dorvan_precompile(webshell_gtk <gtk/gtk.h> <webkit2/webkit2.h>)
dorvan_precompile(unit_tests <gtest/gtest.h>)

# The end-to-end tests are one program each with the same flags: they share the session
# library's precompiled header instead of making one each.
dorvan_precompile(dorvan_e2e_session <gtest/gtest.h> <nlohmann/json.hpp>)
if(TARGET dorvan_e2e_session)
  get_property(e2e_targets DIRECTORY ${PROJECT_SOURCE_DIR}/tests/e2e PROPERTY BUILDSYSTEM_TARGETS)
  list(REMOVE_ITEM e2e_targets dorvan_e2e_session)
  foreach(target IN LISTS e2e_targets)
    target_precompile_headers(${target} REUSE_FROM dorvan_e2e_session)
  endforeach()
endif()
