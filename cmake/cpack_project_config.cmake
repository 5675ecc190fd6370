# Read by cpack for each generator it runs.
if(CPACK_GENERATOR STREQUAL "DEB")
  # The package's Depends field is computed from the program by
  # dpkg-shlibdeps; without it cpack would quietly build a package that
  # depends on nothing.
  cmake_policy(PUSH)
  cmake_policy(SET CMP0109 NEW)  # a program must be executable to count
  find_program(QUILLET_DPKG_SHLIBDEPS dpkg-shlibdeps)
  cmake_policy(POP)
  if(NOT QUILLET_DPKG_SHLIBDEPS)
    message(FATAL_ERROR
      "dpkg-shlibdeps not found: it computes the package's Depends field. "
      "Install it (Debian: apt-get install dpkg-dev) and run cpack again.")
  endif()
endif()
