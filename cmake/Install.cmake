# The installed application: the two programs, the desktop entry with its icons
# (drawn from the built-in artwork's globe by vantrel_artgen), the AppStream
# metainfo and the manual pages (written from the programs' usage texts by
# vantrel-manpage), all made at build time into build/share/ and laid out by
# GNUInstallDirs. Then the Debian package through CPack (scripts/package.sh).
include(GNUInstallDirs)

set(VANTREL_VENDOR "Talvern Research" CACHE STRING "The maker, as the package and the metainfo name it")
set(VANTREL_MAINTAINER "Talvern Research <support@vantrel.invalid>" CACHE STRING
    "The Debian package's maintainer")
set(VANTREL_APPSTREAM_ID "invalid.vantrel.installer" CACHE STRING
    "AppStream component id: the vendor's domain reversed, then the product")
set(VANTREL_APP_ID vantrel-installer)  # the desktop entry's and the icon's name
set(VANTREL_SUMMARY "Install and update the Vantrel flight simulator from the vendor's mirrors")
# "9.00 Beta-17" -> 9.00~beta17: a pre-release sorts before its release.
string(TOLOWER "${VANTREL_VERSION_TEXT}" version_lower)
string(REGEX REPLACE " +(alpha|beta|rc)-?" "~\\1" VANTREL_PACKAGE_VERSION "${version_lower}")
string(REPLACE " " "." VANTREL_PACKAGE_VERSION "${VANTREL_PACKAGE_VERSION}")
# Dates of the pages and of the changelog: SOURCE_DATE_EPOCH's when it is set.
string(TIMESTAMP VANTREL_BUILD_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VANTREL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(share_out ${CMAKE_BINARY_DIR}/share)

# The icons: one PNG per size of the hicolor theme, each drawn at its own size.
set(icon_args)
set(icon_files)
foreach(size 48 128 256)
  set(icon ${share_out}/icons/hicolor/${size}x${size}/apps/${VANTREL_APP_ID}.png)
  file(MAKE_DIRECTORY ${share_out}/icons/hicolor/${size}x${size}/apps)
  list(APPEND icon_args --icon ${size} ${icon})
  list(APPEND icon_files ${icon})
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND vantrel_artgen ${icon_args}
  DEPENDS vantrel_artgen
  COMMENT "Drawing the application icons"
  VERBATIM)

# The manual pages, from the texts the programs print for --help.
file(MAKE_DIRECTORY ${share_out}/man/man1)
string(SUBSTRING "${VANTREL_SUMMARY}" 0 1 first)
string(SUBSTRING "${VANTREL_SUMMARY}" 1 -1 rest)
string(TOLOWER "${first}" first)
set(man_summary_vantrel-installer "${first}${rest}")
set(man_summary_vantrel-publish "make the mirrors the Vantrel installer downloads from")
set(man_pages)
foreach(program vantrel-installer vantrel-publish)
  set(page ${share_out}/man/man1/${program}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND vantrel-manpage ${program} ${page} ${VANTREL_BUILD_DATE} "Vantrel ${VANTREL_VERSION_TEXT}"
            "${man_summary_${program}}"
    DEPENDS vantrel-manpage
    COMMENT "Writing the manual page ${program}(1)"
    VERBATIM)
  list(APPEND man_pages ${page})
endforeach()
add_custom_target(vantrel_share ALL DEPENDS ${icon_files} ${man_pages})

set(desktop_file ${share_out}/applications/${VANTREL_APP_ID}.desktop)
set(metainfo_file ${share_out}/metainfo/${VANTREL_APPSTREAM_ID}.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/packaging/vantrel-installer.desktop.in ${desktop_file} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/metainfo.xml.in ${metainfo_file} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)

install(TARGETS vantrel-installer vantrel-publish RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${desktop_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${share_out}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${metainfo_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VANTREL_APP_ID})

# The Debian package: vantrel-installer_VERSION_ARCH.deb, its dependencies from
# the linked libraries (dpkg-shlibdeps), the programs stripped (a crash report of
# the packaged program names addresses and offsets in the program; the build
# folder's unstripped program resolves them). cmake/DebianFiles.cmake compresses
# the manual pages and adds the changelog in the staging folder, as Debian asks.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VANTREL_APP_ID})
set(CPACK_PACKAGE_VENDOR "${VANTREL_VENDOR}")
set(CPACK_PACKAGE_VERSION ${VANTREL_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VANTREL_SUMMARY}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The Vantrel Installer makes a folder hold exactly the current release of the\n"
    "Vantrel flight simulator: it checks what is already on disk and downloads\n"
    "only what is missing or outdated, in its own window or from a terminal.\n"
    "The package also holds vantrel-publish, which makes the mirrors it reads.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANTREL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${VANTREL_WEB_SITE}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The store button opens the browser; the desktop's folder dialog when present.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity | kdialog")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebianFiles.cmake)
set(CPACK_VANTREL_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
set(CPACK_VANTREL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VANTREL_APP_ID})
set(CPACK_VANTREL_MAN_DIR ${CMAKE_INSTALL_MANDIR})
include(CPack)
