# What is installed, by `make install` (cmake --install) and in the Debian package (cpack):
# the program, its manual page, the completions of bash, zsh and fish, and the licence where
# `kestl info license` looks for it.
include(GNUInstallDirs)

# zsh reads site-functions under /usr/local and vendor-completions for the system's packages.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(kestl_zsh_default ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions)
else()
  set(kestl_zsh_default ${CMAKE_INSTALL_DATAROOTDIR}/zsh/site-functions)
endif()
set(KESTL_ZSH_COMPLETIONS_DIR ${kestl_zsh_default} CACHE STRING
    "Where the zsh completion function is installed, relative to the prefix")

# The completion scripts, written by the program itself at every build like the manual page.
set(kestl_completions_dir ${CMAKE_BINARY_DIR}/completions)
set(kestl_completion_files)
foreach(shell_and_file IN ITEMS "bash;kestl.bash" "zsh;_kestl" "fish;kestl.fish")
  list(GET shell_and_file 0 shell)
  list(GET shell_and_file 1 file)
  add_custom_command(OUTPUT ${kestl_completions_dir}/${file}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${kestl_completions_dir}
                     COMMAND ${CMAKE_COMMAND} -DKESTL=$<TARGET_FILE:kestl> -DSHELL=${shell}
                             -DOUTPUT=${kestl_completions_dir}/${file}
                             -P ${CMAKE_CURRENT_LIST_DIR}/KestlCompletion.cmake
                     DEPENDS kestl ${CMAKE_CURRENT_LIST_DIR}/KestlCompletion.cmake
                     VERBATIM)
  list(APPEND kestl_completion_files ${kestl_completions_dir}/${file})
endforeach()
add_custom_target(kestl_completions ALL DEPENDS ${kestl_completion_files})

install(TARGETS kestl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/kestl.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${kestl_completions_dir}/kestl.bash
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME kestl)
install(FILES ${kestl_completions_dir}/_kestl DESTINATION ${KESTL_ZSH_COMPLETIONS_DIR})
install(FILES ${kestl_completions_dir}/kestl.fish
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/licenses/kestl)

# The Debian package (`make package`): kestl_<version>_<arch>.deb in the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestl)
set(CPACK_PACKAGE_VENDOR "The kestl developers")
set(CPACK_PACKAGE_CONTACT "The kestl developers <https://kestl.dev/>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Manage your HOME files and directories with symlinks and Git")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "kestl moves files out of your HOME into a Git repository and leaves a symbolic link at each "
    "file's old place. It relinks a new machine in one command, keeps machine-specific variants "
    "in profiles, encrypts secrets and syncs the repository with a remote.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The kestl developers <https://kestl.dev/>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://kestl.dev/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "git, tar")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS gnupg)
include(CPack)
