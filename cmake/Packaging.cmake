# Packaging.cmake
# What `cmake --install` puts beside the programs (apps/ installs those and their manual pages), the
# Debian package that `cpack -G DEB` builds from the same install rules, and the tests of both.
include(GNUInstallDirs)

# Installing and packaging take what has been built and build nothing first: cpack would otherwise
# build every target (tests and benchmarks included) before it packages the programs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/samples/Trial.txt"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/kelmarix")

set(KELMARIX_PACKAGE_MAINTAINER "Kelmarix maintainers <kelmarix@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelmarix)
set(CPACK_PACKAGE_VENDOR Kelmarix)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${KELMARIX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "opening classification of chess games in PGN files")
set(CPACK_PACKAGE_DESCRIPTION
    "Kelmarix builds an index of the positions along every line of an ECO/Line\n\
Master, replays each game of a PGN file, finds the master line that the game\n\
follows to the deepest ply, and writes the games back with the classification\n\
tag (ECO, NIC or a tag of your choice) and the opening tag.\n\
The package holds the interactive program kelmarix and its command-line\n\
companions.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELMARIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are read from the installed programs when dpkg-shlibdeps (dpkg-dev) is there;
# otherwise they are the libraries that the programs link.
find_program(KELMARIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KELMARIX_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, zlib1g, libzstd1")
endif()
include(CPack)

if(KELMARIX_TESTS)
    set(programs "")
    foreach(program kelmarix kelmarix-import kelmarix-classify)
        if(TARGET ${program})
            string(APPEND programs ",${program}")
        endif()
    endforeach()
    string(SUBSTRING "${programs}" 1 -1 programs)
    set(script "${PROJECT_SOURCE_DIR}/cmake/InstallTest.cmake")
    set(args -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DPROGRAMS=${programs}
             -DVERSION=${PROJECT_VERSION})
    add_test(NAME install_into_prefix COMMAND ${CMAKE_COMMAND} ${args} -DPART=prefix -P ${script})
    add_test(NAME debian_package
             COMMAND ${CMAKE_COMMAND} ${args} -DPART=package -DCPACK=${CMAKE_CPACK_COMMAND} -P ${script})
    set_tests_properties(debian_package PROPERTIES SKIP_REGULAR_EXPRESSION "debian_package skipped:")
endif()
