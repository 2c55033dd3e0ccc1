# Brotli quality of the packed assets. The shipped program packs at the
# highest; a build that only runs the tests may pack faster at a lower one, as
# the decoder and the answers are the same.
set(VASK_ASSET_QUALITY 11 CACHE STRING "Brotli quality (0 to 11) of the packed web assets")

# Packs every file of the web build into a linked asset table. The packer runs
# on each build but rewrites its outputs only when the input changed, so an
# unchanged web build costs one pass of hashing.
function(vask_pack_assets target dist)
  set(out "${CMAKE_BINARY_DIR}/assets")
  add_custom_command(
    OUTPUT "${out}/asset_table.cpp" "${out}/asset_blob.S" "${out}/asset_blob.bin" "${out}/.always"
    COMMAND asset_pack "${dist}" "${out}" "${VASK_ASSET_QUALITY}"
    DEPENDS asset_pack
    COMMENT "Packing web assets from ${dist}"
    VERBATIM)
  set_source_files_properties("${out}/asset_blob.S" PROPERTIES OBJECT_DEPENDS "${out}/asset_blob.bin")
  add_library(${target} STATIC "${out}/asset_table.cpp" "${out}/asset_blob.S")
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
endfunction()
