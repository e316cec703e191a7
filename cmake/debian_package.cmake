# The Debian package, made by CPack from the install rules:
#   cpack --config build/release/CPackConfig.cmake -B dist
# (scripts/package_debian.sh) gives dist/veld_<version>_amd64.deb. The shared
# libraries it needs are found by dpkg-shlibdeps; the programs Veld starts and
# the fonts it looks for are named here. The documentation Debian asks of every
# package (copyright, and a changelog for a package made outside a Debian
# source tree) goes to share/doc/veld.
include(GNUInstallDirs)

set(VELD_PACKAGE_MAINTAINER "Veld maintainers <maintainers@veld.example>" CACHE STRING
    "Maintainer field of the Debian package")

set(doc "${CMAKE_BINARY_DIR}/debian-doc")
# Dated by the day of the build, and written only when it changes, so a new
# configure does not make the package again.
string(TIMESTAMP changelog_date "%a, %d %b %Y 00:00:00 +0000" UTC)
file(CONFIGURE OUTPUT "${doc}/changelog" CONTENT
     "veld (${PROJECT_VERSION}) unstable; urgency=medium\n\n  * Veld ${PROJECT_VERSION}.\n\n -- ${VELD_PACKAGE_MAINTAINER}  ${changelog_date}\n")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# gzip -9n: no name or time in the header, as Debian wants.
add_custom_command(
  OUTPUT "${doc}/changelog.gz"
  COMMAND "${Python3_EXECUTABLE}" -c
          "import gzip, sys; open(sys.argv[2], 'wb').write(gzip.compress(open(sys.argv[1], 'rb').read(), 9, mtime=0))"
          "${doc}/changelog" "${doc}/changelog.gz"
  DEPENDS "${doc}/changelog"
  VERBATIM)
add_custom_target(veld_debian_doc ALL DEPENDS "${doc}/changelog.gz")
install(FILES "${CMAKE_SOURCE_DIR}/resources/copyright" "${doc}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veld)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${VELD_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "native IPTV player")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELD_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# mpv plays, curl downloads, zenity is the file chooser; the fonts are the
# faces the program looks for by path.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "mpv, curl, zenity, fonts-noto-core, fonts-noto-cjk, fonts-noto-color-emoji, fonts-symbola, fonts-dejavu-core")
# The summary above is its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Veld plays IPTV playlists: an M3U/M3U8 file, a web address or an Xtream
Codes account. Live channels, movies and series are browsed by category
and search and watched in the window through an embedded mpv, with what is
on air from the XMLTV programme guide. Downloads run in the background, so
the window never waits on the network.

The package also holds veld-tool, a command-line companion that prints
what Veld reads from playlists and guides as JSON.")
include(CPack)
