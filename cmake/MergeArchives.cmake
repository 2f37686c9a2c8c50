# MergeArchives.cmake
# Run with `cmake -P`: writes OUTPUT, a static library holding every member of the archives MEMBERS
# (comma-separated), with `ar -M`.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "," ";" members "${MEMBERS}")
set(script "CREATE ${OUTPUT}.part\n")
foreach(member ${members})
    string(APPEND script "ADDLIB ${member}\n")
endforeach()
string(APPEND script "SAVE\nEND\n")
file(WRITE "${OUTPUT}.mri" "${script}")
file(REMOVE "${OUTPUT}.part")
execute_process(COMMAND "${AR}" -M INPUT_FILE "${OUTPUT}.mri" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ar -M: ${rc} ${err}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
