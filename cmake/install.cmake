# What `cmake --install` puts beside bin/quillet and bin/quillet-diff, and the
# Debian package built from the same rules with `cpack -G DEB`.
include(GNUInstallDirs)

# The manual pages and the changelog are installed compressed, as Debian
# packages have them (gzip -9n: no name or time stamp in the file).
find_program(QUILLET_GZIP gzip REQUIRED)
set(quillet_gzipped)
foreach(pair doc/quillet.1:quillet.1.gz doc/quillet-diff.1:quillet-diff.1.gz
             packaging/changelog:changelog.gz)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 gzipped)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${gzipped}
    COMMAND ${CMAKE_COMMAND} -DGZIP=${QUILLET_GZIP} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/${source}
            -DOUT=${CMAKE_CURRENT_BINARY_DIR}/${gzipped} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/gzip.cmake
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/gzip.cmake
    VERBATIM)
  list(APPEND quillet_gzipped ${CMAKE_CURRENT_BINARY_DIR}/${gzipped})
endforeach()
add_custom_target(quillet_gzipped_docs ALL DEPENDS ${quillet_gzipped})

# The changelog's latest entry names the version being built.
file(STRINGS packaging/changelog quillet_changelog_top LIMIT_COUNT 1)
if(NOT quillet_changelog_top MATCHES "^quillet \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the first entry is not for version "
                      "${PROJECT_VERSION}: ${quillet_changelog_top}")
endif()

# `cmake --install --strip`, and cpack (CPACK_STRIP_FILES), strip the programs;
# as Debian's dh_strip does, that also drops the compilers' .comment notes.
install(CODE "set(quillet_objcopy \"${CMAKE_OBJCOPY}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program quillet quillet-diff)
      execute_process(COMMAND "${quillet_objcopy}" --remove-section=.comment
                              "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${program}"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]])

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quillet.1.gz ${CMAKE_CURRENT_BINARY_DIR}/quillet-diff.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# bash-completion loads a command's completion from the file of its name: one
# file serves both commands, under each name.
foreach(command quillet quillet-diff)
  install(FILES packaging/quillet.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
          RENAME ${command})
endforeach()
install(FILES README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The reference pages the README links to, beside it as in the checkout.
install(DIRECTORY docs/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md")
# The example's script keeps its run bit.
install(DIRECTORY examples/c_project
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        USE_SOURCE_PERMISSIONS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VENDOR "Quillet developers")
set(CPACK_PACKAGE_CONTACT "Quillet developers <quillet@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stamps source files with a project header")
# Debian wants the long description in lines of less than 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Quillet rewrites source files in place from one project description\n"
  "file: a line holding $ADD_HEADER$ becomes the header template, a line\n"
  "holding $EXTERN_FILE$ becomes the lines of another file, and flags such\n"
  "as $PROJECT_NAME$ or $DATE$ are replaced in every line. It works on one\n"
  "file, or on every source file of the project's language below a\n"
  "directory. quillet-diff shows, as a unified diff, what a run would\n"
  "change, and changes nothing.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillet developers <quillet@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the libraries the binary links (dpkg-shlibdeps, dpkg-dev):
# libc6, libstdc++6, and libgit2 for the search's reading of git's rules.
# cmake/cpack_project_config.cmake stops cpack when dpkg-shlibdeps is missing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_project_config.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
