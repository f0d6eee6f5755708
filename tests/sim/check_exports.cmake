# cmake -DLIBRARY=<path> -P check_exports.cmake
# Fails unless the library defines exactly the 22 driver functions.
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-fA-F]+ [A-Za-z] [^\n]+" lines "${out}")
set(found "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${line}")
    list(APPEND found ${name})
endforeach()
list(SORT found)
set(expected qoadc qochkusb qogdcl qogetgrlog qogetmver qogetpot qoggtl qogifc qoginp
    qoginpf qogllo qogout qogoutf qogren qogsbr qogsbrf qogsdc qogspef qogtrg qoredrom61
    qowrtdef qowrtrom61)
list(SORT expected)
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
message(STATUS "exactly the 22 driver functions are exported")
