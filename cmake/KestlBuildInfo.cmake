# The commit the program is built from, for `kestl info credits`: its short id (eight hex digits)
# and its date, read from git when the source is a git checkout. Configuring again after every
# commit keeps them current; a build from a source tree without git gets the fixed fallback.
set(KESTL_COMMIT "00000000")
set(KESTL_COMMIT_DATE "2026-12-13")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --absolute-git-dir
                  OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_dir_failed ERROR_QUIET)
  if(NOT git_dir_failed)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%h%n%cs
                            --abbrev=8
                    OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE head_failed ERROR_QUIET)
    if(NOT head_failed AND head MATCHES "^([0-9a-f]+)\n([0-9-]+)$")
      set(KESTL_COMMIT "${CMAKE_MATCH_1}")
      set(KESTL_COMMIT_DATE "${CMAKE_MATCH_2}")
    endif()
    # HEAD's log grows with every commit, checkout and pull.
    if(EXISTS "${git_dir}/logs/HEAD")
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                   "${git_dir}/logs/HEAD")
    endif()
  endif()
endif()
