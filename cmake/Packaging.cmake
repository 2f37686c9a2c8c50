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

# The library: the shared library (its own package, by its SONAME), and for development the headers,
# the link to the shared library, the static library, the CMake package and the pkg-config file.
set(KELMARIX_COMPONENTS programs)
if(TARGET kelmarix_shared)
    list(APPEND KELMARIX_COMPONENTS library development)
    set(library_files PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    install(TARGETS kelmarix_shared
            LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" ${library_files} COMPONENT library
                    NAMELINK_COMPONENT development)
    install(FILES "${KELMARIX_STATIC_ARCHIVE}" DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development)
    install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/kelmarix" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
            COMPONENT development FILES_MATCHING PATTERN "*.h")
    install(FILES "${PROJECT_BINARY_DIR}/include/kelmarix/version.h"
            DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/kelmarix" COMPONENT development)

    # The CMake package and the pkg-config file find the prefix from where they are installed.
    include(CMakePackageConfigHelpers)
    set(config_dir "${CMAKE_INSTALL_LIBDIR}/cmake/Kelmarix")
    file(RELATIVE_PATH KELMARIX_CONFIG_TO_PREFIX "/prefix/${config_dir}" "/prefix")
    file(RELATIVE_PATH KELMARIX_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/KelmarixConfig.cmake.in"
                   "${PROJECT_BINARY_DIR}/package/KelmarixConfig.cmake" @ONLY)
    write_basic_package_version_file("${PROJECT_BINARY_DIR}/package/KelmarixConfigVersion.cmake"
                                     VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
    configure_file("${PROJECT_SOURCE_DIR}/cmake/kelmarix.pc.in" "${PROJECT_BINARY_DIR}/package/kelmarix.pc" @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/package/KelmarixConfig.cmake"
                  "${PROJECT_BINARY_DIR}/package/KelmarixConfigVersion.cmake"
            DESTINATION "${config_dir}" COMPONENT development)
    install(FILES "${PROJECT_BINARY_DIR}/package/kelmarix.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
            COMPONENT development)
endif()
if(TARGET kelmarix_python)
    list(APPEND KELMARIX_COMPONENTS python)
    install(TARGETS kelmarix_python LIBRARY DESTINATION "${KELMARIX_PYTHON_DIR}" ${library_files}
            COMPONENT python)
    install(FILES "${PROJECT_SOURCE_DIR}/api/python/kelmarix.pyi" DESTINATION "${KELMARIX_PYTHON_DIR}"
            COMPONENT python)
endif()

# Every package has the copyright file and the changelog in its own documents folder.
set(KELMARIX_PACKAGE_library libkelmarix${KELMARIX_SOVERSION})
set(KELMARIX_PACKAGE_development libkelmarix-dev)
set(KELMARIX_PACKAGE_python python3-kelmarix)
foreach(component library development python)
    if(component IN_LIST KELMARIX_COMPONENTS)
        install(FILES ${KELMARIX_DOC_FILES} DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${KELMARIX_PACKAGE_${component}}"
                COMPONENT ${component})
    endif()
endforeach()
if(TARGET kelmarix_shared)
    install(FILES "${PROJECT_SOURCE_DIR}/examples/classify-games.cpp" "${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt"
            DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/libkelmarix-dev/examples" COMPONENT development)
endif()

set(KELMARIX_PACKAGE_MAINTAINER "Kelmarix maintainers <kelmarix@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelmarix)
set(CPACK_PACKAGE_VENDOR Kelmarix)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${KELMARIX_PACKAGE_MAINTAINER}")
# Each package's description begins with its synopsis; CPack's summary is left at its default, which
# it does not put in front of a component's description.
set(KELMARIX_DESCRIPTION
    "opening classification of chess games in PGN files\n\
Kelmarix builds an index of the positions along every line of an ECO/Line\n\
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

# One package per component.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${KELMARIX_COMPONENTS})
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME kelmarix)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "${KELMARIX_DESCRIPTION}")
set(library_text "The library classifies games as the programs of the package kelmarix do: an\n\
index from a Line Master or an ECO list, a classifier per thread, and whole\n\
files classified on several threads.")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${KELMARIX_PACKAGE_library})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_RECOMMENDS scid-data)
# CPack's own handling of a shared library calls ldconfig from maintainer scripts; Debian wants the
# ldconfig trigger instead. So the library's package is made without it: the shlibs and triggers
# files come from packaging/, and its dependencies are read by dpkg-shlibdeps when cpack runs
# (cmake/CPackProject.cmake).
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS OFF)
configure_file("${PROJECT_SOURCE_DIR}/packaging/shlibs.in" "${PROJECT_BINARY_DIR}/package/library/shlibs" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/packaging/triggers" "${PROJECT_BINARY_DIR}/package/library/triggers" COPYONLY)
configure_file("${PROJECT_SOURCE_DIR}/packaging/symbols" "${PROJECT_BINARY_DIR}/package/library/symbols" COPYONLY)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/package/library/shlibs"
                                               "${PROJECT_BINARY_DIR}/package/library/symbols"
                                               "${PROJECT_BINARY_DIR}/package/library/triggers")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
if(TARGET kelmarix_shared)
    file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/package/CPackProject.cmake"
         CONTENT "set(KELMARIX_SHARED_LIBRARY \"$<TARGET_FILE:kelmarix_shared>\")\n\
set(KELMARIX_BUILD_DIR \"${PROJECT_BINARY_DIR}\")\n\
set(KELMARIX_LIBRARY_FALLBACK_DEPENDS \"libc6, libgcc-s1, libstdc++6, zlib1g, libzstd1\")\n\
include(\"${PROJECT_SOURCE_DIR}/cmake/CPackProject.cmake\")\n")
    set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/package/CPackProject.cmake")
endif()
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "opening classification of chess games (shared library)\n${library_text}\n\
This package holds the shared library.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${KELMARIX_PACKAGE_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "${KELMARIX_PACKAGE_library} (= ${PROJECT_VERSION}), zlib1g-dev, libzstd-dev")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "opening classification of chess games (development files)\n${library_text}\n\
This package holds the C++ headers, the static library, the CMake package\n\
and the pkg-config file, and an example program.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${KELMARIX_PACKAGE_python})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS scid-data)
if(KELMARIX_PYTHON_VERSION)
    string(REPLACE "." ";" version "${KELMARIX_PYTHON_VERSION}")
    list(GET version 0 major)
    list(GET version 1 minor)
    math(EXPR next "${minor} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= ${major}.${minor}), python3 (<< ${major}.${next})")
endif()
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "opening classification of chess games (Python module)\n${library_text}\n\
This package holds the Python module kelmarix.")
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
    if(TARGET kelmarix_shared)
        if(KELMARIX_SANITIZE)
            set(link_flags "-fsanitize=address,undefined")
        endif()
        add_test(NAME library_example
                 COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                         "-DGENERATOR=${CMAKE_GENERATOR}" -DCXX=${CMAKE_CXX_COMPILER} "-DLINK_FLAGS=${link_flags}"
                         -P "${PROJECT_SOURCE_DIR}/cmake/ExampleTest.cmake")
    endif()
    if(TARGET kelmarix_shared)
        # The library exports the names of the symbols file, those of the namespace kelmarix alone.
        find_program(KELMARIX_CXXFILT NAMES c++filt)
        add_test(NAME library_symbols
                 COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:kelmarix_shared>
                         -DSYMBOLS=${PROJECT_SOURCE_DIR}/packaging/symbols -DNM=${CMAKE_NM}
                         -DCXXFILT=${KELMARIX_CXXFILT} -DSOVERSION=${KELMARIX_SOVERSION}
                         -P "${PROJECT_SOURCE_DIR}/cmake/SymbolsTest.cmake")
    endif()
    # The packages are built once, then each is checked by lintian on its own, side by side.
    set(lintian_script "${PROJECT_SOURCE_DIR}/cmake/LintianTest.cmake")
    add_test(NAME debian_lintian_packages
             COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCPACK=${CMAKE_CPACK_COMMAND} -DPART=build
                     -P "${lintian_script}")
    set_tests_properties(debian_lintian_packages PROPERTIES FIXTURES_SETUP debian_packages
                                                            SKIP_REGULAR_EXPRESSION "debian_lintian skipped:")
    set(packages kelmarix)
    foreach(component library development python)
        if(component IN_LIST KELMARIX_COMPONENTS)
            list(APPEND packages ${KELMARIX_PACKAGE_${component}})
        endif()
    endforeach()
    foreach(package ${packages})
        add_test(NAME debian_lintian_${package}
                 COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCPACK=${CMAKE_CPACK_COMMAND} -DPART=check
                         -DPACKAGE=${package} -DVERSION=${PROJECT_VERSION} -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
                         -P "${lintian_script}")
        set_tests_properties(debian_lintian_${package} PROPERTIES FIXTURES_REQUIRED debian_packages
                                                                  SKIP_REGULAR_EXPRESSION "debian_lintian skipped:")
    endforeach()
endif()
