# LintianTest.cmake
# Run with `cmake -P`. PART=build builds the Debian packages with cpack into a fresh folder;
# PART=check checks the package PACKAGE built there with lintian. Any error or warning fails, and so
# does a missing hardening feature (which lintian reports as information only), save the fortified
# functions in a Debug build: fortification needs an optimised build, and packages are made from a
# release build. Skipped when lintian or cpack is missing.
#
# Given: BUILD_DIR, PART; CPACK for build; PACKAGE, VERSION and BUILD_TYPE for check.
cmake_minimum_required(VERSION 3.20)

find_program(lintian lintian)
if(NOT lintian OR NOT CPACK)
    message("debian_lintian skipped: lintian or cpack is missing")
    return()
endif()
set(work "${BUILD_DIR}/lintian-test")

if(PART STREQUAL "build")
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}")
    execute_process(COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${work}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cpack failed (${rc}):\n${out}${err}")
    endif()
    return()
endif()

file(GLOB deb "${work}/${PACKAGE}_${VERSION}_*.deb")
list(LENGTH deb count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made ${count} packages ${PACKAGE}_${VERSION}_*.deb in ${work}")
endif()
execute_process(COMMAND "${lintian}" --display-info --tag-display-limit 0 "${deb}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*|(^|\n)[A-Z]: [^:\n]+: hardening-[^\n]*" tags "${out}")
if(BUILD_TYPE STREQUAL "Debug")
    list(FILTER tags EXCLUDE REGEX ": hardening-no-fortify-functions ")
endif()
if(tags OR NOT rc MATCHES "^[01]$")
    message(FATAL_ERROR "${PACKAGE}: lintian (exit ${rc}) reports\n${out}${err}")
endif()
message(STATUS "${PACKAGE}: lintian reports no error and no warning\n${out}")
