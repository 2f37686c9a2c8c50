# CPackProject.cmake
# Read by cpack before it packages (through the generated CPackProject.cmake of the build folder,
# which gives KELMARIX_SHARED_LIBRARY, KELMARIX_BUILD_DIR and KELMARIX_LIBRARY_FALLBACK_DEPENDS).
# The shared library's package is made without CPack's scan of shared objects, so its dependencies
# are read here, by dpkg-shlibdeps as CPack would run it: in a folder with a minimal debian/control.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR DEFINED CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS)
    return()
endif()
find_program(KELMARIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "${KELMARIX_LIBRARY_FALLBACK_DEPENDS}")
if(KELMARIX_DPKG_SHLIBDEPS AND EXISTS "${KELMARIX_SHARED_LIBRARY}")
    set(folder "${KELMARIX_BUILD_DIR}/package/shlibdeps")
    file(REMOVE_RECURSE "${folder}")
    file(MAKE_DIRECTORY "${folder}/debian")
    file(WRITE "${folder}/debian/control" "Source: kelmarix\n\nPackage: libkelmarix\nArchitecture: any\n")
    execute_process(COMMAND "${KELMARIX_DPKG_SHLIBDEPS}" -O "${KELMARIX_SHARED_LIBRARY}"
                    WORKING_DIRECTORY "${folder}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_QUIET)
    if(rc EQUAL 0 AND out MATCHES "shlibs:Depends=([^\n]+)")
        set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
    endif()
endif()
