# The Debian package: `cpack -G DEB` in the build folder makes celvane_<version>-<release>_<arch>.deb with the
# station, the simulator and the password tool, a desktop entry, the program icon in the hicolor theme,
# AppStream metadata and manual pages. Dependencies come from the binaries (dpkg-shlibdeps).
if(NOT CELVANE_BUILD_GUI)
  return()
endif()

include(GNUInstallDirs)
set(_pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(_pkg_out ${PROJECT_BINARY_DIR}/packaging)
set(_app_id org.celvane.Celvane)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The celvane developers <celvane@example.org>")

install(TARGETS celvane tavo-sim celvane-passwd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_pkg_src}/${_app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg_src}/${_app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The program icon, drawn by the artwork generator at the theme's usual sizes.
set(_icon_sizes 16 22 24 32 48 64 128 256)
set(_icons)
foreach(_size IN LISTS _icon_sizes)
  set(_icon ${_pkg_out}/icons/${_size}x${_size}/apps/celvane.png)
  list(APPEND _icons ${_icon})
  install(FILES ${_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()
add_custom_command(
  OUTPUT ${_icons}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:celvane-artgen> --theme-icons ${_pkg_out}/icons
  DEPENDS celvane-artgen
  COMMENT "Drawing the program icon for the icon theme"
  VERBATIM)

# Debian wants manual pages and the changelog compressed, without a name or time stamp in the gzip header.
set(_compressed)
function(celvane_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}.plain
    COMMAND gzip -9nf ${output}.plain
    COMMAND ${CMAKE_COMMAND} -E rename ${output}.plain.gz ${output}
    DEPENDS ${source}
    VERBATIM)
  set(_compressed ${_compressed} ${output} PARENT_SCOPE)
endfunction()

foreach(_page celvane tavo-sim celvane-passwd)
  celvane_gzip(${_pkg_src}/man/${_page}.1 ${_pkg_out}/man/${_page}.1.gz)
  install(FILES ${_pkg_out}/man/${_page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

configure_file(${_pkg_src}/changelog.Debian.in ${_pkg_out}/changelog.Debian @ONLY)
celvane_gzip(${_pkg_out}/changelog.Debian ${_pkg_out}/changelog.Debian.gz)
install(FILES ${_pkg_out}/changelog.Debian.gz ${_pkg_src}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

add_custom_target(celvane-package-files ALL DEPENDS ${_icons} ${_compressed})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME celvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service station for Tavo battery charge/discharge modules")
# Debian shows the long description as it is: lines under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Connects to Tavo charge/discharge modules over a serial port, an FTDI USB"
  "adapter, TCP or UDP, shows every channel live, and starts, pauses and stops"
  "them. Keeps a library of battery types, models and multi-stage charge"
  "methods, moves methods to and from a module, reads and sets module"
  "parameters and writes service reports. The user interface is in Russian."
  ""
  "Also holds tavo-sim, a simulated module on the loopback interface for"
  "training and demonstrations, and celvane-passwd, which sets the service"
  "password.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so invisible to dpkg-shlibdeps: the SQLite driver for the libraries and reports.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5sql5-sqlite")
# The alarm sound needs Qt's audio plugins; the Russian texts need a font with Cyrillic letters.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt5multimedia5-plugins, fonts-dejavu-core, qttranslations5-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
