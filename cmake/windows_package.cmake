# What `cmake --install` puts under the prefix in a Windows build, and the
# .zip of the same tree (`cpack -G ZIP`, kelto-<version>-win64.zip or
# -win32.zip), unpacked by a sysop into one folder:
#
#   kelto.exe, keltomsg.exe, kelto-demo.exe
#   README.TXT (the README with CR LF line ends), KELTO.DOC, SAMPLE.CFG
#   samples\   a KELTO.CFG per store, KELTO.MSG, LANGUAGE.TXT, DOSEMU2.BAT,
#              NODE-DBX.BAT (DOSBox-X, vDOS) and NODE-NT.BAT (NTVDM)
#
# KELTO.DOC is the one the Linux build makes from the manual pages (the
# same bytes as in the Debian package): KELTO_HOST_DOC names it, by default
# build/KELTO.DOC of the source tree.
set(KELTO_HOST_DOC ${CMAKE_CURRENT_SOURCE_DIR}/build/KELTO.DOC
    CACHE FILEPATH "KELTO.DOC made by the Linux build, for the Windows .zip")
set(kelto_samples ${CMAKE_CURRENT_SOURCE_DIR}/samples)

install(TARGETS kelto keltomsg kelto_demo RUNTIME DESTINATION .)
# README.TXT with CR LF line ends, as the other text files of the .zip.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/README.md kelto_readme)
string(REPLACE "\n" "\r\n" kelto_readme "${kelto_readme}")
file(WRITE ${CMAKE_BINARY_DIR}/README.TXT "${kelto_readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
install(FILES ${CMAKE_BINARY_DIR}/README.TXT DESTINATION .)
install(FILES ${kelto_samples}/SAMPLE.CFG DESTINATION .)
if(EXISTS ${KELTO_HOST_DOC})
  install(FILES ${KELTO_HOST_DOC} DESTINATION .)
else()
  message(STATUS "KELTO.DOC left out of the .zip: no ${KELTO_HOST_DOC} (build the Linux tree first)")
endif()
install(FILES ${kelto_samples}/KELTO.MSG ${kelto_samples}/LANGUAGE.TXT ${kelto_samples}/DOSEMU2.BAT
              ${kelto_samples}/windows/NODE-DBX.BAT ${kelto_samples}/windows/NODE-NT.BAT
        DESTINATION samples)
foreach(store hudson-local hudson-echo jam netmail)
  install(FILES ${kelto_samples}/${store}/KELTO.CFG DESTINATION samples/${store})
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kelto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(KELTO_WINDOWS_ARCH STREQUAL "i686")
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_SYSTEM_NAME win64)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
