# One Debian package with both programs, built in the build folder with `cpack -G DEB`:
# telvira-hostorix_<version>_<arch>.deb, installing the layout of cmake/Install.cmake under /usr.
# Its dependencies on shared libraries come from the programs themselves (dpkg-shlibdeps, from
# the package dpkg-dev); the Qt platform plugins, loaded at run time, are named by hand.
include_guard(GLOBAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telvira-hostorix)
set(CPACK_PACKAGE_VERSION ${CMAKE_PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Brisolde)
set(CPACK_PACKAGE_CONTACT "Brisolde <info@brisolde.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Telvira and Hostorix: publish the PC's public IP address, watch a web server")
# The package's long description (its first line, the synopsis, is the summary above).
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Two small desktop tools with a German interface that sit in the notification area.\n"
  "Telvira finds the PC's public IPv4 address (from its own network adapters or from an\n"
  "IP-echo web service) and uploads a call-link document with it by FTP to the user's web\n"
  "space. Hostorix tries a TCP connection to port 80 of a web server at a chosen interval\n"
  "and keeps a coloured log of the results, saved as an RTF file when it ends. Both also\n"
  "run without a window (--headless), for example as systemd user services.")

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install rules see /usr as their prefix (the user units name /usr/bin/...) and write into
# the package's staging folder through DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Brisolde <info@brisolde.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)

include(CPack)
