# GzipFile.cmake
# Run with `cmake -P`: writes OUTPUT as SOURCE compressed by `gzip -9n` (best compression, no name and
# no time stamp in the header), the form Debian wants for manual pages and changelogs.
cmake_minimum_required(VERSION 3.20)
find_program(gzip gzip REQUIRED)
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${gzip}" -9nc "${SOURCE}" OUTPUT_FILE "${OUTPUT}.part" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    file(REMOVE "${OUTPUT}.part")
    message(FATAL_ERROR "gzip ${SOURCE}: ${rc}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
