# The pictures of the Win32 programs, made at build time from the PNGs of library/data and the
# programs' data folders (ImageMagick's convert): bitmaps without transparency (on the dialog's
# white), icons in the sizes the desktop uses, and the pointing-hand cursor.
set(ZK_WIN_PICTURES ${CMAKE_BINARY_DIR}/win-pictures CACHE INTERNAL "the Win32 programs' pictures")
file(MAKE_DIRECTORY ${ZK_WIN_PICTURES})
find_program(ZK_CONVERT convert REQUIRED)
find_program(ZK_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

# zk_win_bitmap(<png> <name>): ${ZK_WIN_PICTURES}/<name>.bmp
function(zk_win_bitmap png name)
  add_custom_command(OUTPUT ${ZK_WIN_PICTURES}/${name}.bmp
    COMMAND ${ZK_CONVERT} ${png} -background white -alpha remove -alpha off
            BMP3:${ZK_WIN_PICTURES}/${name}.bmp
    DEPENDS ${png} VERBATIM)
endfunction()

# zk_win_icon(<png> <name>): ${ZK_WIN_PICTURES}/<name>.ico with 48, 32 and 16 pixels.
function(zk_win_icon png name)
  add_custom_command(OUTPUT ${ZK_WIN_PICTURES}/${name}.ico
    COMMAND ${ZK_CONVERT} ${png} -define icon:auto-resize=48,32,16
            ${ZK_WIN_PICTURES}/${name}.ico
    DEPENDS ${png} VERBATIM)
endfunction()

# zk_win_cursor(<png> <name> <hot x> <hot y>): ${ZK_WIN_PICTURES}/<name>.cur
function(zk_win_cursor png name x y)
  add_custom_command(OUTPUT ${ZK_WIN_PICTURES}/${name}.cur
    COMMAND ${ZK_CONVERT} ${png} ${ZK_WIN_PICTURES}/${name}-cursor.ico
    COMMAND ${ZK_PYTHON3} ${CMAKE_SOURCE_DIR}/library/win/make-cursor.py
            ${ZK_WIN_PICTURES}/${name}-cursor.ico ${ZK_WIN_PICTURES}/${name}.cur ${x} ${y}
    DEPENDS ${png} ${CMAKE_SOURCE_DIR}/library/win/make-cursor.py VERBATIM)
endfunction()
