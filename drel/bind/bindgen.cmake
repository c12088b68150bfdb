# drel_bindgen(OUT file.cpp ARGS argument ...)
#   writes file.cpp in the current binary folder with drel/bind/bindgen.py
#   at build time; ARGS is its command line without --out, and the tables
#   named on it (.tsv, .txt) are what it is rebuilt from.
set(DREL_BINDGEN ${CMAKE_CURRENT_LIST_DIR}/bindgen.py)

function(drel_bindgen)
  cmake_parse_arguments(G "" "OUT" "ARGS" ${ARGN})
  set(tables)
  foreach(arg IN LISTS G_ARGS)
    if(arg MATCHES "\\.(tsv|txt)$")
      list(APPEND tables ${arg})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${G_OUT}
    COMMAND /usr/bin/python3 ${DREL_BINDGEN} ${G_ARGS} --out ${CMAKE_CURRENT_BINARY_DIR}/${G_OUT}
    DEPENDS ${DREL_BINDGEN} ${tables}
    COMMENT "bindgen ${G_OUT}"
    VERBATIM)
endfunction()
