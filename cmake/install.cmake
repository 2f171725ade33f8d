# What `cmake --install` puts under the prefix, and the Debian package of the
# same tree (`cpack -G DEB`):
#
#   bin/kelto, bin/keltomsg, bin/kelto-demo
#   share/man/man1/kelto.1, keltomsg.1
#   share/doc/kelto/README, SAMPLE.CFG, KELTO.DOC
#   share/doc/kelto/samples/   a KELTO.CFG per store, KELTO.MSG, LANGUAGE.TXT,
#                              the node scripts and DOSEMU2.BAT
#
# keltomsg and its manual page are installed when the project has them.
include(GNUInstallDirs)

set(kelto_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelto)
set(kelto_samples ${CMAKE_CURRENT_SOURCE_DIR}/samples)

install(TARGETS kelto kelto_demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET keltomsg)
  install(TARGETS keltomsg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/kelto.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/doc/keltomsg.1)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/keltomsg.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md DESTINATION ${kelto_docdir} RENAME README)
install(FILES ${kelto_samples}/SAMPLE.CFG ${kelto_doc} DESTINATION ${kelto_docdir})
install(FILES ${kelto_samples}/KELTO.MSG ${kelto_samples}/LANGUAGE.TXT ${kelto_samples}/DOSEMU2.BAT
        DESTINATION ${kelto_docdir}/samples)
install(PROGRAMS ${kelto_samples}/node-dosbox.sh ${kelto_samples}/node-dosemu2.sh
        DESTINATION ${kelto_docdir}/samples)
foreach(store hudson-local hudson-echo jam netmail)
  install(FILES ${kelto_samples}/${store}/KELTO.CFG DESTINATION ${kelto_docdir}/samples/${store})
endforeach()

# The Debian package. Its dependencies are computed from the programs by
# dpkg-shlibdeps, never typed: with the C++ runtime linked statically they
# come down to the C library.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Kelto project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "post-call VIP reports for RemoteAccess BBS sysops")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kelto runs after each call on a node of a RemoteAccess BBS that runs in\n"
    "DOSBox or dosemu2. It reads the BBS's activity log, and for a caller on\n"
    "the sysop's VIP list posts a report into the BBS's Hudson or JAM message\n"
    "base or as FidoNet netmail. keltomsg lists, shows and checks those message\n"
    "bases; kelto-demo writes a scratch BBS to try Kelto on.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
