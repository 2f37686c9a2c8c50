# Packaging.cmake
# What `cmake --install` puts beside the programs (apps/ installs those and their manual pages), the
# Debian package that `cpack -G DEB` builds from the same install rules, and the tests of both.
include(GNUInstallDirs)

# Installing and packaging take what has been built and build nothing first: cpack would otherwise
# build every target (tests and benchmarks included) before it packages the programs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# kelmarix_gzip(<output> <source>): <output> in the build folder, made from <source> by `gzip -9n`.
set(KELMARIX_COMPRESSED "")
function(kelmarix_gzip output source)
    add_custom_command(OUTPUT "${output}" DEPENDS "${source}" "${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake"
                       COMMAND "${CMAKE_COMMAND}" -DSOURCE=${source} -DOUTPUT=${output}
                               -P "${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake"
                       VERBATIM)
    set(KELMARIX_COMPRESSED ${KELMARIX_COMPRESSED} "${output}" PARENT_SCOPE)
endfunction()

# The manual page of each program, compressed.
set(compressed "${CMAKE_BINARY_DIR}/compressed")
foreach(program kelmarix kelmarix-import kelmarix-classify)
    if(TARGET ${program})
        kelmarix_gzip("${compressed}/${program}.1.gz" "${PROJECT_SOURCE_DIR}/man/${program}.1")
        install(FILES "${compressed}/${program}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
                COMPONENT programs)
    endif()
endforeach()

# The documents: the README, the sample games, the licence in Debian's copyright format and the
# changelog, compressed.
kelmarix_gzip("${compressed}/changelog.gz" "${PROJECT_SOURCE_DIR}/packaging/changelog")
add_custom_target(kelmarix_compressed ALL DEPENDS ${KELMARIX_COMPRESSED})
set(KELMARIX_DOC_FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${compressed}/changelog.gz")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/samples/Trial.txt" ${KELMARIX_DOC_FILES}
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/kelmarix" COMPONENT programs)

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
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The default ECO list of kelmarix-classify and the source of a first Line Master.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS scid-data)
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
    add_test(NAME debian_lintian
             COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCPACK=${CMAKE_CPACK_COMMAND}
                     -DBUILD_TYPE=${CMAKE_BUILD_TYPE} -P "${PROJECT_SOURCE_DIR}/cmake/LintianTest.cmake")
    set_tests_properties(debian_lintian PROPERTIES SKIP_REGULAR_EXPRESSION "debian_lintian skipped:")
endif()
