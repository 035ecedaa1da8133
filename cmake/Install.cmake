# What `cmake --install <build> --prefix <prefix>` (and the Debian package) lays out:
#
#   <prefix>/lib/<program>/              the program with its help page and pictures, the same
#                                        files the build copies next to it (ZK_PROGRAM_DATA)
#   <prefix>/bin/<program>               relative link to ../lib/<program>/<program>; the program
#                                        resolves it (/proc/self/exe) and finds its files
#   <prefix>/share/applications/         <program>.desktop
#   <prefix>/share/icons/hicolor/64x64/apps/<program>.png
#   <prefix>/lib/systemd/user/           <program>.service, running the program with --headless
#   <prefix>/share/telvira/echo/         the IP-echo service for the user's own web space
#                                        (extras/echo: tlv_tell_ip.pl, tlv_tell_ip.php); nothing
#                                        runs them here, they are copied to a web host
#
# The program folder is the literal "lib", not the multiarch library folder: the programs are
# found there by the links, and nothing else looks into it. Tests, benchmarks and test fixtures
# have no install rules.
include_guard(GLOBAL)

set(ZK_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# zk_install_program(<target> <icon>): the program <target> as above; <icon> is its 64x64 PNG.
function(zk_install_program target icon)
  get_target_property(data ${target} ZK_PROGRAM_DATA)
  if(NOT data)
    message(FATAL_ERROR "zk_install_program: ${target} has no ZK_PROGRAM_DATA list")
  endif()

  install(TARGETS ${target} RUNTIME DESTINATION lib/${target})
  install(FILES ${data} DESTINATION lib/${target})

  # The link is made in the build tree and installed as a link (install keeps links as they are).
  set(link ${CMAKE_BINARY_DIR}/packaging/bin/${target})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/bin)
  file(CREATE_LINK ../lib/${target}/${target} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION bin)

  install(FILES ${ZK_PACKAGING_DIR}/${target}.desktop DESTINATION share/applications)
  install(FILES ${icon} DESTINATION share/icons/hicolor/64x64/apps)

  # The user unit names the program under the prefix the install really goes to (given only when
  # installing: `cmake --install --prefix`, or /usr for the package), so it is made then.
  install(CODE "
    set(template \"${ZK_PACKAGING_DIR}/${target}.service.in\")
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    cmake_path(ABSOLUTE_PATH prefix NORMALIZE)
    string(REGEX REPLACE \"(.)/+\$\" \"\\\\1\" prefix \"\${prefix}\")
    set(ZK_INSTALL_BINDIR \"\${prefix}/bin\")
    set(ZK_INSTALL_LIBDIR \"\${prefix}/lib\")
    set(unit \"\$ENV{DESTDIR}\${prefix}/lib/systemd/user/${target}.service\")
    message(STATUS \"Installing: \${unit}\")
    configure_file(\"\${template}\" \"\${unit}\" @ONLY NO_SOURCE_PERMISSIONS)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${unit}\")
  ")
endfunction()

zk_install_program(telvira ${CMAKE_SOURCE_DIR}/publisher/data/telvira.png)
zk_install_program(hostorix ${CMAKE_SOURCE_DIR}/observer/data/hostorix.png)

# The echo scripts keep their permissions as a user uploads them: the CGI script executable.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/extras/echo/tlv_tell_ip.pl DESTINATION share/telvira/echo)
install(FILES ${CMAKE_SOURCE_DIR}/extras/echo/tlv_tell_ip.php DESTINATION share/telvira/echo)
