# Runs lua31 on one script in its own directory and compares stdout (and
# stderr, when an expected file is given) byte for byte.
#   -DLUA31=... -DDIR=... -DFILE=... -DOUT=... [-DERR=...] -DSTATUS=0|1
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${LUA31} ${FILE}
  WORKING_DIRECTORY ${DIR}
  OUTPUT_VARIABLE got_out
  ERROR_VARIABLE got_err
  RESULT_VARIABLE got_status)
file(READ ${OUT} want_out)
set(failed "")
if(NOT got_out STREQUAL want_out)
  string(APPEND failed "stdout differs\n--- got:\n${got_out}\n--- expected:\n${want_out}\n")
endif()
if(DEFINED ERR)
  file(READ ${ERR} want_err)
else()
  set(want_err "")
endif()
if(NOT got_err STREQUAL want_err)
  string(APPEND failed "stderr differs\n--- got:\n${got_err}\n--- expected:\n${want_err}\n")
endif()
if(NOT got_status STREQUAL STATUS)
  string(APPEND failed "exit status ${got_status}, expected ${STATUS}\n")
endif()
if(failed)
  message(FATAL_ERROR "${FILE}: ${failed}")
endif()
