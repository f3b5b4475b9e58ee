# Compiles a text file (a page script) into the program as a function that returns it as a
# std::string_view. With CONTRACT, every @kName@ in the text is replaced by the value of the
# variable kName, which must be set (the page contract's names; see src/CMakeLists.txt), so that
# a name is spelled once for C++ and page scripts alike.
#
#   embed_text(OUTPUT <generated .cpp> SOURCE <text file> HEADER <header to include>
#              NAMESPACE <namespace> FUNCTION <name> [CONTRACT])
function(embed_text)
  cmake_parse_arguments(EMBED "CONTRACT" "OUTPUT;SOURCE;HEADER;NAMESPACE;FUNCTION" "" ${ARGN})
  file(READ "${EMBED_SOURCE}" text)
  if(EMBED_CONTRACT)
    string(REGEX MATCHALL "@k[A-Za-z0-9]+@" placeholders "${text}")
    list(REMOVE_DUPLICATES placeholders)
    foreach(placeholder IN LISTS placeholders)
      string(REGEX REPLACE "^@(.*)@$" "\\1" name "${placeholder}")
      if(NOT DEFINED ${name})
        message(FATAL_ERROR "${EMBED_SOURCE}: ${placeholder} names nothing in the page contract")
      endif()
    endforeach()
    string(CONFIGURE "${text}" text @ONLY)
  endif()
  if(text MATCHES "\\)EMBEDDED_TEXT\"")
    message(FATAL_ERROR "${EMBED_SOURCE} holds the raw string's end marker")
  endif()
  get_filename_component(source_name "${EMBED_SOURCE}" NAME)
  file(CONFIGURE OUTPUT "${EMBED_OUTPUT}" @ONLY CONTENT
"// Generated from ${source_name} at configure time; edit that file instead.
#include \"${EMBED_HEADER}\"

namespace ${EMBED_NAMESPACE} {

std::string_view ${EMBED_FUNCTION}() {
    static constexpr char kText[] = R\"EMBEDDED_TEXT(\@text\@)EMBEDDED_TEXT\";
    return {kText, sizeof(kText) - 1};
}

}  // namespace ${EMBED_NAMESPACE}
")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${EMBED_SOURCE}")
endfunction()
