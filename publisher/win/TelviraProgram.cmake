# Telvira's program on the Win32 front (library/win): the same command line and desktop settings
# as on Linux (publisher/program), the dialog Main with its icon (telvira.rc; the banners are
# the front's), bound to the logic's control models; a library with its resources, so that its
# tests open the same dialog.
add_library(telvira_win STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TelviraResources.h
  ${CMAKE_CURRENT_LIST_DIR}/TelviraWin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TelviraWin.h)
target_include_directories(telvira_win PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(telvira_win PUBLIC telvira_logic telvira_program zk_win)

# The dialog and the icon (made from the program's picture at build time).
zk_win_icon(${CMAKE_SOURCE_DIR}/publisher/data/telvira.png telvira)
add_custom_target(telvira_win_pictures DEPENDS ${ZK_WIN_PICTURES}/telvira.ico)
add_library(telvira_win_resources OBJECT ${CMAKE_CURRENT_LIST_DIR}/telvira.rc)
target_include_directories(telvira_win_resources PRIVATE ${CMAKE_CURRENT_LIST_DIR}
  ${CMAKE_SOURCE_DIR}/library ${ZK_WIN_PICTURES})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/telvira.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_CURRENT_LIST_DIR}/TelviraResources.h;${ZK_WIN_PICTURES}/telvira.ico")
add_dependencies(telvira_win_resources telvira_win_pictures)
add_dependencies(telvira_win telvira_win_resources)
target_link_libraries(telvira_win INTERFACE $<TARGET_OBJECTS:telvira_win_resources>)

add_executable(telvira WIN32 ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(telvira PRIVATE telvira_win telvira_win_net)
# A folder of its own, as on Linux: each program has its own help page "hilfe.htm".
set_target_properties(telvira PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZK_PROGRAM_DIR}/telvira)
# The program that ships carries no debugging symbols (most of its size).
target_link_options(telvira PRIVATE -s)

# The help page and the pictures live next to the program, which finds them in its own folder.
set(telvira_data
  ${CMAKE_SOURCE_DIR}/publisher/data/hilfe.htm
  ${CMAKE_SOURCE_DIR}/publisher/data/telvira.png
  ${CMAKE_SOURCE_DIR}/library/data/banner_maker.png
  ${CMAKE_SOURCE_DIR}/library/data/banner_partner.png)
include(${CMAKE_SOURCE_DIR}/cmake/ProgramData.cmake)
zk_copy_program_data(telvira ${telvira_data})
set_property(TARGET telvira PROPERTY ZK_PROGRAM_DATA ${telvira_data})
