# What `cmake --install` puts where, the files made for it (manual pages,
# completions, the icon), and the Debian package CPack makes of it.
# Everything is named by target, so that moving sources changes nothing here.

set(PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
set(PACKAGING_SOURCE ${CMAKE_SOURCE_DIR}/packaging)

# The manual pages and completions come from the tables --help reads.
add_executable(make_docs ${PACKAGING_SOURCE}/make_docs.cpp)
target_link_libraries(make_docs PRIVATE tonvala_host_core tonvala_installer)
find_program(GZIP gzip REQUIRED)

set(MAN_PAGES)
foreach(program tonvala tonvala-s tonvala-install)
  set(page ${PACKAGING_DIR}/man/${program}.1)
  # -n: no name or time in the header, so that a build gives the same bytes.
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGING_DIR}/man
    COMMAND make_docs man ${program} ${CMAKE_INSTALL_DATADIR} ${page}
    COMMAND ${GZIP} -9 -n -f -k ${page}
    DEPENDS make_docs
    COMMENT "Writing the manual page of ${program}")
  list(APPEND MAN_PAGES ${page}.gz)
endforeach()

set(COMPLETIONS ${PACKAGING_DIR}/bash/tonvala ${PACKAGING_DIR}/zsh/_tonvala
                ${PACKAGING_DIR}/fish/tonvala.fish ${PACKAGING_DIR}/fish/tonvala-s.fish)
add_custom_command(OUTPUT ${COMPLETIONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGING_DIR}/bash ${PACKAGING_DIR}/zsh ${PACKAGING_DIR}/fish
  COMMAND make_docs bash ${PACKAGING_DIR}/bash/tonvala
  COMMAND make_docs zsh ${PACKAGING_DIR}/zsh/_tonvala
  COMMAND make_docs fish tonvala ${PACKAGING_DIR}/fish/tonvala.fish
  COMMAND make_docs fish tonvala-s ${PACKAGING_DIR}/fish/tonvala-s.fish
  DEPENDS make_docs
  COMMENT "Writing the shell completions")

# The icon is a square of the title picture as the program shows it.
set(ICON_SIZE 128)
set(ICON ${PACKAGING_DIR}/tonvala.png)
set(ICON_OUTPUTS)
if(PNG_FOUND)
  add_executable(make_icon ${PACKAGING_SOURCE}/make_icon.cpp)
  target_link_libraries(make_icon PRIVATE PNG::PNG)
  add_custom_command(OUTPUT ${ICON}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:tonvala> --no-window --screenshot-at=0.2:${PACKAGING_DIR}/screen.png --keys=enter@0.3
            00001000 ${CMAKE_SOURCE_DIR}/assets/demo.mod
    COMMAND make_icon ${PACKAGING_DIR}/screen.png ${ICON} 20 352 ${ICON_SIZE}
    DEPENDS tonvala make_icon ${CMAKE_SOURCE_DIR}/assets/demo.mod
    COMMENT "Cutting the icon out of the title picture")
  set(ICON_OUTPUTS ${ICON})
endif()
add_custom_target(packaging_files ALL DEPENDS ${MAN_PAGES} ${COMPLETIONS} ${ICON_OUTPUTS})

install(TARGETS tonvala tonvala-s tonvala-install RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(HOST_LIBRARIES)
  install(TARGETS ${HOST_LIBRARIES} LIBRARY DESTINATION ${TONVALA_INSTALL_LIBRARY_DIR})
endif()
install(FILES ${MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PACKAGING_DIR}/bash/tonvala DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PACKAGING_DIR}/bash/tonvala DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tonvala-s)
install(FILES ${PACKAGING_DIR}/zsh/_tonvala DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${PACKAGING_DIR}/fish/tonvala.fish ${PACKAGING_DIR}/fish/tonvala-s.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${PACKAGING_SOURCE}/tonvala.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
if(ICON_OUTPUTS)
  install(FILES ${ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${ICON_SIZE}x${ICON_SIZE}/apps)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/assets/demo.mod DESTINATION ${CMAKE_INSTALL_DATADIR}/tonvala)

# The documents, with the copyright and changelog files a Debian system
# expects of every package.
set(DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tonvala)
set(CHANGELOG ${PACKAGING_DIR}/changelog.gz)
string(TIMESTAMP PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PACKAGING_SOURCE}/changelog.in ${PACKAGING_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${CHANGELOG}
  COMMAND ${GZIP} -9 -n -f -k ${PACKAGING_DIR}/changelog
  DEPENDS ${PACKAGING_DIR}/changelog)
add_custom_target(packaging_changelog ALL DEPENDS ${CHANGELOG})
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE ${CHANGELOG} DESTINATION ${DOC_DIR})
# The licence in the machine-readable form Debian's tools read.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE LICENSE_LINES)
set(COPYRIGHT "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\nUpstream-Name: tonvala\n\n")
string(APPEND COPYRIGHT "Files: *\nCopyright: 2026 the Tonvala developers\nLicense: Expat\n\nLicense: Expat\n")
set(LICENSE_TEXT OFF)
foreach(line IN LISTS LICENSE_LINES)
  if(line MATCHES "^Permission")
    set(LICENSE_TEXT ON)
  endif()
  if(LICENSE_TEXT)
    if(line STREQUAL "")
      string(APPEND COPYRIGHT " .\n")
    else()
      string(APPEND COPYRIGHT " ${line}\n")
    endif()
  endif()
endforeach()
file(WRITE ${PACKAGING_DIR}/copyright "${COPYRIGHT}")
install(FILES ${PACKAGING_DIR}/copyright DESTINATION ${DOC_DIR})

# The page, when a browser build has made it (scripts/web builds it into build-web).
set(TONVALA_WEB_PAGE ${CMAKE_SOURCE_DIR}/build-web/page CACHE PATH "The browser build's page folder, installed when it exists")
install(CODE "
  if(EXISTS \"${TONVALA_WEB_PAGE}/index.html\")
    file(INSTALL \"${TONVALA_WEB_PAGE}/\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/tonvala/web\")
  endif()")

# cpack -G DEB in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tonvala)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tonvala developers <tonvala@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tonvala developers <tonvala@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for four-channel MOD modules on a simulated DOS PC")
set(CPACK_PACKAGE_DESCRIPTION "Tonvala plays four-channel tracker modules (MOD files with 15 or 31 samples)
as a DOS player for an 8-bit stereo sound card does, on a small simulated PC
of its own: the text screen in the terminal, the graphic screen with its
oscilloscopes, level meters and octave analyser in a window, the sound
through PulseAudio or SDL. It also writes WAV files, videos, screenshots and
text dumps of a run.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/tonvala")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Dependencies from the libraries the files really link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
