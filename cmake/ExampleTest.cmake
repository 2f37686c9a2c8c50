# ExampleTest.cmake
# Run with `cmake -P`: installs the build into a fresh prefix, then configures, builds and runs the
# example program of examples/ against it three times: found by find_package(Kelmarix) and linked
# with the shared library, the same with the static library, and found by pkg-config. Each run
# classifies a small file against a small ECO list and must print the same lines.
#
# Given: BUILD_DIR, SOURCE_DIR, GENERATOR, CXX, LINK_FLAGS (for a sanitized build's own runtime).
cmake_minimum_required(VERSION 3.20)

set(work "${BUILD_DIR}/example-test")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
set(prefix "${work}/prefix")

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
    endif()
    set(run_out "${out}" PARENT_SCOPE)
endfunction()

run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --component development)
run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --component library)
file(GLOB_RECURSE pc_files "${prefix}/*/kelmarix.pc")
if(NOT pc_files)
    message(FATAL_ERROR "no kelmarix.pc installed under ${prefix}")
endif()
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)

file(WRITE "${work}/openings.tsv"
     "eco\tname\tpgn\n"
     "B12\tCaro-Kann: Advance variation\t1. e4 c6 2. d4 d5 3. e5\n"
     "B50\tSicilian\t1. e4 c5 2. Nf3 d6\n"
     "C42\tPetrov Defence\t1. e4 e5 2. Nf3 Nf6\n")
set(games "[Event \"a\"]\n[Result \"1-0\"]\n\n1.e4 e5 2.Nf3 Nf6 3.Nxe5 1-0\n\n"
          "[Event \"b\"]\n[Result \"*\"]\n\n1.d4 d5 *\n\n"
          "[Event \"c\"]\n[Result \"0-1\"]\n\n1.e4 c6 2.d4 d5 3.e5 Bf5 0-1\n")
string(CONCAT games ${games})
file(WRITE "${work}/games.pgn" "${games}")
string(CONCAT want "Kelmarix 2.1, 3 lines\n" "1\tC42\t4\tPetrov Defence\n" "2\t-\t0\tno match\n"
       "3\tB12\t5\tCaro-Kann: Advance variation\n" "3 games, 2 classified\n" "1.e4 c5 2.Nf3 d6: B50 Sicilian\n")

foreach(variant "package;-DUSE_PKG_CONFIG=OFF;-DUSE_STATIC=OFF" "static;-DUSE_PKG_CONFIG=OFF;-DUSE_STATIC=ON"
                "pkg-config;-DUSE_PKG_CONFIG=ON")
    list(GET variant 0 name)
    list(SUBLIST variant 1 -1 options)
    set(build "${work}/build-${name}")
    run("configuring the example (${name})" "${CMAKE_COMMAND}" -E env "PKG_CONFIG_PATH=${pc_dir}"
        "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/examples" -B "${build}" -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}"
        "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}" ${options})
    run("building the example (${name})" "${CMAKE_COMMAND}" --build "${build}")
    run("running the example (${name})" "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0
        "${build}/classify-games" "${work}/openings.tsv" "${work}/games.pgn" "${work}/out-${name}.pgn")
    if(NOT run_out STREQUAL want)
        message(FATAL_ERROR "the example (${name}) printed\n${run_out}\ninstead of\n${want}")
    endif()
    file(READ "${work}/out-${name}.pgn" out)
    string(FIND "${out}" "[Result \"1-0\"]\n[ECO \"C42\"]\n[Opening \"Petrov Defence\"]\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the example (${name}) wrote no classified games:\n${out}")
    endif()
    message(STATUS "example built with ${name} and run")
endforeach()
