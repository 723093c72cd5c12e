# The Debian packages (cmake --build build --target package): CPack's DEB
# generator, one package for each install component (the medium's own
# layout goes its own way).
#
# orva-ftpd, component "server": the server for a host without a desktop.
#   /usr/lib/orva-ftpd/bin/        OrvaFtpServer (its GTK view a module it
#                                  loads when it shows a window), orva-ftpd-admin
#   /usr/lib/orva-ftpd/cnf/        initial.xml: the data folder is /var/lib/orva-ftpd
#   /usr/lib/orva-ftpd/res/        the icons
#   /usr/lib/orva-ftpd/make-data-folder   the data folder's making (postinst)
#   /usr/share/orva-ftpd/appData/  the data folder's shipped files
#   /usr/bin/orva-ftpd-admin       a link to the admin command
#   /lib/systemd/system/orva-ftpd.service
#   /usr/share/man/man1/orva-ftpd-admin.1.gz
#   /usr/share/man/man8/OrvaFtpServer.8.gz   (both made by References.cmake)
#   /usr/share/doc/orva-ftpd/      copyright, changelog.gz
# and the maintainer scripts of dist/debian. Its dependencies (from the
# programs' libraries) hold no desktop library.
#
# orva-ftpd-desktop, component "desktop": the settings window.
#   /usr/lib/orva-ftpd/lib/OrvaGtkView.so   the GTK view OrvaFtpServer loads
#   /usr/share/doc/orva-ftpd-desktop/       copyright, changelog.gz
#
# Included after the programs.
set(package_dir ${PROJECT_BINARY_DIR}/package-files)
set(deb_lib usr/lib/orva-ftpd)

install(TARGETS OrvaFtpServerPackaged orva-ftpd-admin RUNTIME DESTINATION ${deb_lib}/bin COMPONENT server)
# A shared object is not a program: no execute bits.
install(TARGETS OrvaGtkView LIBRARY DESTINATION ${deb_lib}/lib COMPONENT desktop
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/initial.xml DESTINATION ${deb_lib}/cnf COMPONENT server)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/dist/appProg/res/ DESTINATION ${deb_lib}/res COMPONENT server
        PATTERN ".gitkeep" EXCLUDE)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/dist/debian/make-data-folder DESTINATION ${deb_lib} COMPONENT server)
foreach(folder cnf hlp txt)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/dist/appData/${folder}/ DESTINATION usr/share/orva-ftpd/appData/${folder}
          COMPONENT server PATTERN ".gitkeep" EXCLUDE)
endforeach()

# The unit with the package's names filled in.
file(READ ${PROJECT_SOURCE_DIR}/dist/appProg/cnf/orva-ftpd.service unit)
string(REPLACE "@ORVA_USER@" "orva-ftpd" unit "${unit}")
string(REPLACE "@ORVA_BIN_DIR@" "/${deb_lib}/bin" unit "${unit}")
string(REPLACE "@ORVA_DATA_DIR@" "/var/lib/orva-ftpd" unit "${unit}")
string(REPLACE "@ORVA_ROOT_DIR@" "/var/lib/orva-ftpd/ftproot" unit "${unit}")
string(REPLACE "@ORVA_PROTECT_HOME@" "yes" unit "${unit}")
file(WRITE ${package_dir}/orva-ftpd.service "${unit}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/dist/appProg/cnf/orva-ftpd.service)
install(FILES ${package_dir}/orva-ftpd.service DESTINATION lib/systemd/system COMPONENT server)

# The link /usr/bin/orva-ftpd-admin, made here as CPack packs links as links.
file(CREATE_LINK ../lib/orva-ftpd/bin/orva-ftpd-admin ${package_dir}/orva-ftpd-admin SYMBOLIC)
install(FILES ${package_dir}/orva-ftpd-admin DESTINATION usr/bin COMPONENT server)

# Compressed as Debian wants them (gzip -9n: no name, no time).
find_program(GZIP_PROGRAM gzip REQUIRED)
file(READ ${PROJECT_SOURCE_DIR}/dist/debian/changelog changelog)
string(REPLACE "@ORVA_VERSION@" "${ORVA_VERSION}" changelog "${changelog}")
file(WRITE ${package_dir}/changelog "${changelog}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/dist/debian/changelog)
add_custom_command(OUTPUT ${package_dir}/changelog.gz ${package_dir}/orva-ftpd-admin.1.gz ${package_dir}/OrvaFtpServer.8.gz
  COMMAND ${GZIP_PROGRAM} -9n -c ${package_dir}/changelog > ${package_dir}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9n -c ${ORVA_ADMIN_MAN_PAGE} > ${package_dir}/orva-ftpd-admin.1.gz
  COMMAND ${GZIP_PROGRAM} -9n -c ${ORVA_SERVER_MAN_PAGE} > ${package_dir}/OrvaFtpServer.8.gz
  DEPENDS ${package_dir}/changelog ${ORVA_ADMIN_MAN_PAGE} ${ORVA_SERVER_MAN_PAGE} orva_references
  COMMENT "Compressing the package's changelog and man pages")
add_custom_target(orva_package_files ALL
  DEPENDS ${package_dir}/changelog.gz ${package_dir}/orva-ftpd-admin.1.gz ${package_dir}/OrvaFtpServer.8.gz)
install(FILES ${package_dir}/orva-ftpd-admin.1.gz DESTINATION usr/share/man/man1 COMPONENT server)
install(FILES ${package_dir}/OrvaFtpServer.8.gz DESTINATION usr/share/man/man8 COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright ${package_dir}/changelog.gz
        DESTINATION usr/share/doc/orva-ftpd COMPONENT server)
# The fail2ban filter and jails, for an administrator to copy into /etc/fail2ban.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/dist/fail2ban/ DESTINATION usr/share/doc/orva-ftpd/examples/fail2ban
        COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright ${package_dir}/changelog.gz
        DESTINATION usr/share/doc/orva-ftpd-desktop COMPONENT desktop)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orva-ftpd)
set(CPACK_PACKAGE_VERSION ${ORVA_VERSION})
set(CPACK_PACKAGE_CONTACT "Orva <packages@orva.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_SET_DESTDIR OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL server desktop)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orva.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME orva-ftpd)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "FTP server with accounts, failure rules and explicit FTPS
The ORVA FTP server as a systemd service, with the orva-ftpd-admin command
for its accounts, failure rules and settings. It needs no desktop: the
settings window comes with orva-ftpd-desktop.")
# passwd: the service's user; openssl: the certificate made at install.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "passwd, openssl")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS orva-ftpd-desktop)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/dist/debian/postinst ${PROJECT_SOURCE_DIR}/dist/debian/prerm
    ${PROJECT_SOURCE_DIR}/dist/debian/postrm)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME orva-ftpd-desktop)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "settings window of the ORVA FTP server
The GTK view of the ORVA FTP server: with it, OrvaFtpServer started on a
display shows its settings window. Its Japanese texts are drawn with the
IPA Gothic fonts.")
# The module mirrors the window core of the server of the same build.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS
    "orva-ftpd (= ${ORVA_VERSION}), fonts-ipafont-gothic | fonts-japanese-gothic")
include(CPack)
