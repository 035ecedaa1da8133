# zk_copy_program_data(<target> <file>...)
#
# Copies data files (help pages, pictures) into the folder of a program, where the program finds
# them (AppFolder): the target's RUNTIME_OUTPUT_DIRECTORY when it is set before the call, else
# ${ZK_PROGRAM_DIR}. Relative paths count from the calling CMakeLists.txt's folder. A file is
# copied again whenever it changes, before the program is linked.
#
# Two programs in one folder share a file of the same name and source (one copy rule serves
# both). Two different files that would land under the same name in one folder (each program's
# "hilfe.htm") cannot both be there: the later one is left out with a warning, and the programs
# need folders of their own.
include_guard(GLOBAL)

function(zk_copy_program_data target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "zk_copy_program_data: no target ${target}")
  endif()
  if(TARGET ${target}_program_data)
    message(FATAL_ERROR "zk_copy_program_data: call it once per target (${target})")
  endif()
  get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    set(dir ${ZK_PROGRAM_DIR})
  endif()
  if(NOT dir)
    message(FATAL_ERROR "zk_copy_program_data(${target}): ZK_PROGRAM_DIR is not set")
  endif()
  string(REGEX REPLACE "(.)/+$" "\\1" dir "${dir}")

  set(outputs)
  set(shared_rules)
  foreach(file IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
               OUTPUT_VARIABLE source)
    if(NOT EXISTS ${source} OR IS_DIRECTORY ${source})
      message(FATAL_ERROR "zk_copy_program_data(${target}): no file ${source}")
    endif()
    cmake_path(GET source FILENAME name)
    set(destination ${dir}/${name})
    string(MAKE_C_IDENTIFIER "${destination}" key)
    get_property(known_source GLOBAL PROPERTY ZK_PROGRAM_DATA_SOURCE_${key})
    if(known_source)
      if(NOT known_source STREQUAL source)
        message(WARNING "zk_copy_program_data(${target}): ${destination} comes from "
                        "${known_source} already; ${source} is left out. Programs with "
                        "different data files of one name need folders of their own.")
        continue()
      endif()
      get_property(rule GLOBAL PROPERTY ZK_PROGRAM_DATA_RULE_${key})
      if(NOT rule STREQUAL "${target}_program_data")
        list(APPEND shared_rules ${rule})
      endif()
      continue()
    endif()
    set_property(GLOBAL PROPERTY ZK_PROGRAM_DATA_SOURCE_${key} ${source})
    set_property(GLOBAL PROPERTY ZK_PROGRAM_DATA_RULE_${key} ${target}_program_data)
    add_custom_command(
      OUTPUT ${destination}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${destination}
      DEPENDS ${source}
      COMMENT "Copying ${name} next to ${target}"
      VERBATIM)
    list(APPEND outputs ${destination})
  endforeach()

  add_custom_target(${target}_program_data DEPENDS ${outputs})
  add_dependencies(${target} ${target}_program_data)
  list(REMOVE_DUPLICATES shared_rules)
  foreach(rule IN LISTS shared_rules)
    add_dependencies(${target} ${rule})
  endforeach()
endfunction()
