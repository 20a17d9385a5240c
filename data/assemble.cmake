# Assembles the datafile from the made objects, in position order, quietly:
#   cmake -DDAT=dat -DZERUMAKE=zerumake -DOUT=zerurada.dat -DLIST=objects.txt -P assemble.cmake
# LIST holds one "TYPE FILE" line per position.
file(STRINGS ${LIST} entries)
set(tmp ${OUT}.tmp)
file(REMOVE ${tmp})
foreach(entry ${entries})
  string(REGEX MATCH "^([A-Z]+) (.+)$" matched "${entry}")
  if(NOT matched)
    message(FATAL_ERROR "assemble: bad line '${entry}' in ${LIST}")
  endif()
  set(type ${CMAKE_MATCH_1})
  set(source ${CMAKE_MATCH_2})
  # -s2: no names, dates or file names; -c0: stored plainly, which the tidy
  # pass below needs.
  execute_process(COMMAND ${DAT} -n0 -s2 -c0 -bpp 8 -a -t ${type} ${tmp} ${source}
    RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(failed OR said MATCHES "[Ee]rror")
    message(FATAL_ERROR "dat could not add ${source}:\n${said}")
  endif()
endforeach()
execute_process(COMMAND ${ZERUMAKE} tidy ${tmp} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "zerumake tidy failed on ${tmp}")
endif()
file(RENAME ${tmp} ${OUT})
