# Turns a text file into a C++ source defining one string constant, so
# scripts stay in files of their own and still ship inside the executable.
function(vask_embed_text out_var input symbol)
  set(out "${CMAKE_BINARY_DIR}/generated/embed_${symbol}.cpp")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${out} -DSYMBOL=${symbol} -P ${CMAKE_SOURCE_DIR}/cmake/EmbedRun.cmake
    DEPENDS "${input}" ${CMAKE_SOURCE_DIR}/cmake/EmbedRun.cmake
    COMMENT "Embedding ${input}" VERBATIM)
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()
