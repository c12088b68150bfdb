# drel_bindgen(OUT file.cpp TABLES table ... ARGS argument ...)
#   writes file.cpp in the current binary folder with tools/bindgen/bindgen.py
#   at build time; TABLES are the tables it reads (rebuilt when they change),
#   ARGS its command line without --out.
set(DREL_BINDGEN ${CMAKE_CURRENT_LIST_DIR}/bindgen.py)

function(drel_bindgen)
  cmake_parse_arguments(G "" "OUT" "TABLES;ARGS" ${ARGN})
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${G_OUT}
    COMMAND /usr/bin/python3 ${DREL_BINDGEN} ${G_ARGS} --out ${CMAKE_CURRENT_BINARY_DIR}/${G_OUT}
    DEPENDS ${DREL_BINDGEN} ${G_TABLES}
    COMMENT "bindgen ${G_OUT}"
    VERBATIM)
endfunction()
