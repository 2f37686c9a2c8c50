# InstallTest.cmake
# Run with `cmake -P`. PART=prefix installs the build into a fresh prefix with `cmake --install`;
# PART=package builds the Debian package with cpack, checks its control fields and contents and
# unpacks it. Either way the installed tree is then checked: each program answers --help, kelmarix
# its other arguments, the manual pages format without warnings, the documents are there, and
# scripted runs of kelmarix in an empty folder behave as on a first start.
#
# Given: BUILD_DIR, SOURCE_DIR, PROGRAMS (comma-separated), VERSION, PART, and CPACK for the package.
cmake_minimum_required(VERSION 3.20)

string(REPLACE "," ";" programs "${PROGRAMS}")
set(work "${BUILD_DIR}/install-test-${PART}")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/input")

# run(<name> [INPUT <text>] [IN <folder>] COMMAND <command...>): runs the command with the given text
# on standard input and sets <name>_rc, <name>_out and <name>_err.
function(run name)
    cmake_parse_arguments(ARG "" "INPUT;IN" "COMMAND" ${ARGN})
    set(input "${work}/input/${name}")
    file(WRITE "${input}" "${ARG_INPUT}")
    if(NOT ARG_IN)
        set(ARG_IN "${work}")
    endif()
    execute_process(COMMAND ${ARG_COMMAND} INPUT_FILE "${input}" WORKING_DIRECTORY "${ARG_IN}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(${name}_rc "${rc}" PARENT_SCOPE)
    set(${name}_out "${out}" PARENT_SCOPE)
    set(${name}_err "${err}" PARENT_SCOPE)
endfunction()

function(fail what)
    message(FATAL_ERROR "${what}")
endfunction()

# expect_rc(<name> <code>): the run <name> ended with the exit code.
function(expect_rc name code)
    if(NOT "${${name}_rc}" STREQUAL "${code}")
        fail("${name}: exit code ${${name}_rc}, expected ${code}\nstdout:\n${${name}_out}\nstderr:\n${${name}_err}")
    endif()
endfunction()

# expect_text(<name> <out|err> <texts...>): each text occurs, as it is, in that output of the run.
function(expect_text name stream)
    foreach(text ${ARGN})
        string(FIND "${${name}_${stream}}" "${text}" at)
        if(at EQUAL -1)
            fail("${name}: std${stream} lacks \"${text}\"; it was:\n${${name}_${stream}}")
        endif()
    endforeach()
endfunction()

function(expect_files)
    foreach(path ${ARGN})
        if(NOT EXISTS "${path}")
            fail("missing: ${path}")
        endif()
    endforeach()
endfunction()

# check_tree(<prefix>): the checks of an installed tree.
function(check_tree prefix)
    set(bin "${prefix}/bin")

    # Every program answers --help on standard output with a usage line naming itself.
    foreach(program ${programs})
        expect_files("${bin}/${program}")
        run(help_${program} COMMAND "${bin}/${program}" --help)
        expect_rc(help_${program} 0)
        string(TOLOWER "${help_${program}_out}" help)
        if(NOT help MATCHES "usage:[^\n]*${program}")
            fail("${program} --help shows no usage line naming it:\n${help_${program}_out}")
        endif()
        # ... and --version with its name and the project's one version.
        run(version_${program} COMMAND "${bin}/${program}" --version)
        expect_rc(version_${program} 0)
        if(NOT version_${program}_out STREQUAL "${program} ${VERSION}\n")
            fail("${program} --version wrote \"${version_${program}_out}\"")
        endif()
    endforeach()

    # kelmarix takes --help and --version and refuses every other argument without starting.
    set(empty "${work}/arguments")
    file(MAKE_DIRECTORY "${empty}")
    run(version IN "${empty}" COMMAND "${bin}/kelmarix" --version)
    expect_rc(version 0)
    if(NOT version_out STREQUAL "kelmarix ${VERSION}\n" OR NOT version_err STREQUAL "")
        fail("kelmarix --version wrote \"${version_out}\" and \"${version_err}\"")
    endif()
    foreach(args "-x" "settings.ini" "--help;extra" "--version;--help" "-h")
        run(refused IN "${empty}" INPUT "\n\n" COMMAND "${bin}/kelmarix" ${args})
        expect_rc(refused 1)
        if(NOT refused_out STREQUAL "" OR NOT refused_err MATCHES "^kelmarix: [^\n]+\n$")
            fail("kelmarix ${args}: expected one line on stderr and nothing on stdout, got\n"
                 "stdout:\n${refused_out}\nstderr:\n${refused_err}")
        endif()
    endforeach()
    file(GLOB left "${empty}/*")
    if(left)
        fail("kelmarix with refused arguments left files: ${left}")
    endif()

    # One manual page per program, compressed, formatted without a warning, its NAME line naming the
    # program.
    find_program(groff groff)
    find_program(gzip gzip REQUIRED)
    foreach(program ${programs})
        set(compressed "${prefix}/share/man/man1/${program}.1.gz")
        expect_files("${compressed}")
        set(page "${work}/${program}.1")
        execute_process(COMMAND "${gzip}" -dc "${compressed}" OUTPUT_FILE "${page}" RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            fail("${compressed} does not decompress: ${rc}")
        endif()
        file(SHA256 "${SOURCE_DIR}/man/${program}.1" want)
        file(SHA256 "${page}" got)
        if(NOT want STREQUAL got)
            fail("${compressed} differs from man/${program}.1")
        endif()
        if(groff)
            run(man_${program} COMMAND "${groff}" -man -Tutf8 -P-cbou -ww "${page}")
            expect_rc(man_${program} 0)
            if(NOT man_${program}_err STREQUAL "")
                fail("${page}: groff warns:\n${man_${program}_err}")
            endif()
            if(NOT man_${program}_out MATCHES "\nNAME\n +${program} +- [^\n]+\n.*\nSYNOPSIS\n")
                fail("${page}: no NAME line for ${program} before SYNOPSIS:\n${man_${program}_out}")
            endif()
        else()
            message(STATUS "groff not found: ${page} is present but not formatted")
        endif()
    endforeach()

    # The documents, as in the source tree.
    set(doc "${prefix}/share/doc/kelmarix")
    foreach(pair "README.md;README.md" "samples/Trial.txt;Trial.txt" "packaging/copyright;copyright")
        list(GET pair 0 source)
        list(GET pair 1 installed)
        expect_files("${doc}/${installed}")
        file(SHA256 "${SOURCE_DIR}/${source}" want)
        file(SHA256 "${doc}/${installed}" got)
        if(NOT want STREQUAL got)
            fail("${doc}/${installed} differs from ${source}")
        endif()
    endforeach()
    expect_files("${doc}/changelog.gz")
    execute_process(COMMAND "${gzip}" -dc "${doc}/changelog.gz" OUTPUT_VARIABLE changelog RESULT_VARIABLE rc)
    file(READ "${SOURCE_DIR}/packaging/changelog" want)
    if(NOT rc EQUAL 0 OR NOT changelog STREQUAL want)
        fail("${doc}/changelog.gz is not packaging/changelog compressed")
    endif()

    # A first start in an empty folder: the defaults are assigned, the title and the Phase II settings
    # are shown, Enter finds no Line Master, and the end of input ends the run with 0, saving nothing.
    set(folder "${work}/first-start")
    file(MAKE_DIRECTORY "${folder}")
    run(first IN "${folder}" INPUT "\n\n" COMMAND "${bin}/kelmarix")
    expect_rc(first 0)
    expect_text(first out " a default .INI file has been assigned" "Version ${VERSION}"
                "Phase          1 : Phase II" "Line Master    2 : ECOMast.txt" "Change item number? > "
                " Cannot find ECOMast.txt\n"
                " Make one with: kelmarix-import /usr/share/scid/data/scid.eco ECOMast.txt\n")
    if(EXISTS "${folder}/Kelmarix.INI")
        fail("the first start without a phase wrote Kelmarix.INI")
    endif()

    # A Line Master imported from a small list, Phase II on it, then Phase III on the sample games.
    if(NOT "kelmarix-import" IN_LIST programs)
        return()
    endif()
    file(WRITE "${folder}/openings.tsv"
         "eco\tname\tpgn\n"
         "C20\tKing's Pawn Game\t1. e4 e5\n"
         "C50\tItalian Game\t1. e4 e5 2. Nf3 Nc6 3. Bc4\n"
         "B20\tSicilian Defence\t1. e4 c5\n")
    run(import IN "${folder}" COMMAND "${bin}/kelmarix-import" openings.tsv)
    expect_rc(import 0)
    expect_text(import out "openings.tsv (tab-separated list) -> ECOMast.txt" "3 entries read, 3 written")

    # Enter after the defaults, Enter to start Phase II, Enter after " Done. Press Enter... ".
    run(phase_two IN "${folder}" INPUT "\n\n\n" COMMAND "${bin}/kelmarix")
    expect_rc(phase_two 0)
    expect_text(phase_two out " 3 key code lines read from ECOMast.txt" " Done. Press Enter... ")
    expect_files("${folder}/Kelmarix.INI" "${folder}/Kelmarix.NX1" "${folder}/Kelmarix.NX2")
    file(SIZE "${folder}/Kelmarix.NX2" records)
    if(NOT records EQUAL 378)
        fail("Kelmarix.NX2 holds ${records} bytes, expected 3 records of 126")
    endif()

    # Phase III with the saved Standard options; "a" passes the games at the review (or ends the run
    # at " Done. Press Enter... " when no game is shown). The first game, 1.e4 e5 2.f4, gets C20.
    file(COPY "${doc}/Trial.txt" DESTINATION "${folder}")
    run(phase_three IN "${folder}" INPUT "1 3\n\na\n\n\n" COMMAND "${bin}/kelmarix")
    expect_rc(phase_three 0)
    expect_text(phase_three out "Phase          1 : Phase III" " Done. Press Enter... ")
    expect_files("${folder}/TrialOut.txt")
    file(READ "${folder}/TrialOut.txt" games)
    string(FIND "${games}" "[ECO \"C20\"]" at)
    if(at EQUAL -1)
        fail("TrialOut.txt has no [ECO \"C20\"] tag:\n${games}")
    endif()
endfunction()

if(PART STREQUAL "prefix")
    set(prefix "${work}/prefix")
    run(install COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
    expect_rc(install 0)
    check_tree("${prefix}")
elseif(PART STREQUAL "package")
    find_program(dpkg_deb dpkg-deb)
    if(NOT dpkg_deb OR NOT CPACK)
        message("debian_package skipped: dpkg-deb or cpack is missing")
        return()
    endif()
    run(cpack COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${work}")
    expect_rc(cpack 0)
    file(GLOB debs "${work}/kelmarix_${VERSION}_*.deb")
    list(LENGTH debs count)
    if(NOT count EQUAL 1)
        fail("cpack made ${count} packages named kelmarix_${VERSION}_*.deb:\n${cpack_out}${cpack_err}")
    endif()

    run(fields COMMAND "${dpkg_deb}" -f "${debs}")
    expect_rc(fields 0)
    expect_text(fields out "Package: kelmarix\n" "Version: ${VERSION}\n" "Section: utils\n" "Maintainer: "
                "Recommends: scid-data\n" "Description: ")
    if(NOT fields_out MATCHES "\nDepends: [^\n]*libc6" OR NOT fields_out MATCHES "\nDepends: [^\n]*libstdc\\+\\+6")
        fail("the package does not depend on libc6 and libstdc++6:\n${fields_out}")
    endif()
    if(fields_out MATCHES "\nHomepage:")
        fail("the package has a Homepage field:\n${fields_out}")
    endif()

    run(contents COMMAND "${dpkg_deb}" -c "${debs}")
    expect_rc(contents 0)
    foreach(program ${programs})
        expect_text(contents out " ./usr/bin/${program}\n" " ./usr/share/man/man1/${program}.1.gz\n")
    endforeach()
    expect_text(contents out " ./usr/share/doc/kelmarix/README.md\n" " ./usr/share/doc/kelmarix/Trial.txt\n"
                " ./usr/share/doc/kelmarix/copyright\n" " ./usr/share/doc/kelmarix/changelog.gz\n")

    set(root "${work}/root")
    run(unpack COMMAND "${dpkg_deb}" -x "${debs}" "${root}")
    expect_rc(unpack 0)
    check_tree("${root}/usr")
else()
    fail("PART must be prefix or package, not \"${PART}\"")
endif()
message(STATUS "${PART}: ${programs} checked")
