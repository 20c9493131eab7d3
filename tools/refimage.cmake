# The reference database image: built from the reference SQL with the embedded
# engine, packed by refimage, and linked into upzem10x as the resource
# "CHUANMETA" of type "SP".

add_executable(refimage ${CMAKE_CURRENT_LIST_DIR}/refimage.cpp)
target_link_libraries(refimage PRIVATE upz_app)

# The reference script of the accounting database; a small placeholder while it
# is missing. The glob is checked again at every build, so the script is picked
# up as soon as it appears.
file(GLOB UPZ_REF_SQL CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/zem_ref.sql)
if(NOT UPZ_REF_SQL)
  set(UPZ_REF_SQL ${CMAKE_CURRENT_LIST_DIR}/refimage-placeholder.sql)
endif()

set(UPZ_REFIMAGE_DIR ${CMAKE_BINARY_DIR}/refdb)
set(UPZ_REFIMAGE_DB ${UPZ_REFIMAGE_DIR}/CHUANMETA.FDB)
set(UPZ_REFIMAGE_FILE ${UPZ_REFIMAGE_DIR}/CHUANMETA.img)
set_property(GLOBAL PROPERTY UPZ_REFIMAGE_FILE ${UPZ_REFIMAGE_FILE})

add_custom_command(OUTPUT ${UPZ_REFIMAGE_DB}
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/refimage-db.sh ${UPZ_REF_SQL} ${UPZ_REFIMAGE_DB}
          ${UPZ_REFIMAGE_DIR}/lock
  DEPENDS ${UPZ_REF_SQL} ${CMAKE_CURRENT_LIST_DIR}/refimage-db.sh
  COMMENT "Building the reference database from ${UPZ_REF_SQL}"
  VERBATIM)
add_custom_command(OUTPUT ${UPZ_REFIMAGE_FILE}
  COMMAND refimage pack ${UPZ_REFIMAGE_DB} ${UPZ_REFIMAGE_FILE}
  DEPENDS refimage ${UPZ_REFIMAGE_DB}
  COMMENT "Packing the reference database image"
  VERBATIM)
add_custom_target(refimage_image DEPENDS ${UPZ_REFIMAGE_FILE})

# Links the file as a resource of the given type and name into target: the
# bytes through .incbin and one {type, name, data, size} entry in the section
# upz_resources, which FindProgramResource walks.
function(upz_embed_resource target type name file)
  string(MAKE_C_IDENTIFIER "${type}_${name}" id)
  set(asm ${CMAKE_BINARY_DIR}/resources/${target}_${id}.S)
  file(CONFIGURE OUTPUT ${asm} CONTENT
"// Generated: resource \"${name}\" of type \"${type}\" from ${file}
    .section .rodata.upz_res_${id},\"a\",@progbits
    .balign 16
.Lupz_data:
    .incbin \"${file}\"
.Lupz_end:
.Lupz_type:
    .asciz \"${type}\"
.Lupz_name:
    .asciz \"${name}\"
    .section upz_resources,\"aw\",@progbits
    .balign 8
    .quad .Lupz_type, .Lupz_name, .Lupz_data, .Lupz_end - .Lupz_data
    .section .note.GNU-stack,\"\",@progbits
" @ONLY)
  set_source_files_properties(${asm} PROPERTIES LANGUAGE ASM OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${asm})
endfunction()

# Called by the top level for the updater only.
function(upz_embed_resources target)
  get_property(image GLOBAL PROPERTY UPZ_REFIMAGE_FILE)
  upz_embed_resource(${target} SP CHUANMETA ${image})
  add_dependencies(${target} refimage_image)
endfunction()
