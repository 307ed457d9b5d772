# corvane_add_resources(<target> <source> [OUTPUT <file name>])
# Compiles a resource source (platform/resources/ResourceSource.h) at build
# time with corvane_rc.
#   With OUTPUT: makes <target>, a resource module of that file name (e.g.
#   QuilloRes.dll) for LoadLibrary to find by name.
#   Without: builds the resources into the existing <target>, where they are
#   found with a null module handle.
# PNG files the source names are followed as dependencies.
function(corvane_add_resources target source)
  cmake_parse_arguments(R "" "OUTPUT" "" ${ARGN})
  get_filename_component(abs ${source} ABSOLUTE)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cc)
  if(R_OUTPUT)
    set(mode module)
  else()
    set(mode program)
  endif()
  add_custom_command(OUTPUT ${gen}
    COMMAND corvane_rc ${abs} ${gen} ${mode} ${gen}.d
    DEPENDS corvane_rc ${abs}
    DEPFILE ${gen}.d
    COMMENT "Compiling resources ${source}"
    VERBATIM)
  if(R_OUTPUT)
    get_filename_component(name ${R_OUTPUT} NAME_WE)
    get_filename_component(ext ${R_OUTPUT} EXT)
    add_library(${target} MODULE ${gen})
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${name} SUFFIX "${ext}")
  else()
    target_sources(${target} PRIVATE ${gen})
    target_link_libraries(${target} PRIVATE platform_resources)
  endif()
endfunction()
