# What `cmake --install` puts under the prefix in a Windows build, and the
# .zip of the same tree (`cpack -G ZIP`, kelto-<version>-win64.zip or
# -win32.zip), unpacked by a sysop into one folder:
#
#   kelto.exe, keltomsg.exe, kelto-demo.exe (when built)
#   README.TXT, KELTO.DOC, SAMPLE.CFG
#   samples\   a KELTO.CFG per store, KELTO.MSG, LANGUAGE.TXT, DOSEMU2.BAT,
#              NODE-DBX.BAT (DOSBox-X, vDOS) and NODE-NT.BAT (NTVDM)
#
# KELTO.DOC is the one the Linux build makes from the manual pages (the
# same bytes as in the Debian package): KELTO_HOST_DOC names it, by default
# build/KELTO.DOC of the source tree.
set(KELTO_HOST_DOC ${CMAKE_CURRENT_SOURCE_DIR}/build/KELTO.DOC
    CACHE FILEPATH "KELTO.DOC made by the Linux build, for the Windows .zip")
set(kelto_samples ${CMAKE_CURRENT_SOURCE_DIR}/samples)

set(kelto_programs kelto keltomsg)
if(TARGET kelto_demo)
  list(APPEND kelto_programs kelto_demo)
endif()
install(TARGETS ${kelto_programs} RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md DESTINATION . RENAME README.TXT)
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
