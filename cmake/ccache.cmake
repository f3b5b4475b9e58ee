# Compiles through ccache when it is installed. CI builds the same sources in three trees (the
# sanitized test tree, the release tree the package test builds inside it, the fuzz tree), each
# from a fresh clone: between two runs almost nothing changes, and most compilations can come
# from the cache. Included before any target, so that every tree gets it, the nested one too.
option(DORVAN_CCACHE "Compile through ccache when it is installed" ON)
if(DORVAN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(DORVAN_CCACHE_PROGRAM ccache)
  if(DORVAN_CCACHE_PROGRAM)
    # A clone in another folder should hit what an earlier clone left, so paths under the source
    # root are hashed relative to it (base_dir). With debug information ccache also hashes the
    # working directory; the prefix map below makes that relative too, and keeps the folder out
    # of the objects, so a hit is the same object the compiler would have made.
    # The sloppiness lets ccache cache units that use a precompiled header (cmake/pch.cmake),
    # and those whose headers were just written (CMake's own precompiled header, the embedded
    # scripts).
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}"
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        ${DORVAN_CCACHE_PROGRAM})
    add_compile_options("-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.")
  endif()
endif()
