# What `cmake --install` puts under the prefix, and the Debian package of the
# same tree (`cpack -G DEB`):
#
#   bin/kelto, bin/keltomsg, bin/kelto-demo
#   share/man/man1/kelto.1.gz, keltomsg.1.gz, kelto-demo.1.gz
#   share/doc/kelto/README.gz, changelog.gz, copyright, SAMPLE.CFG, KELTO.DOC
#   share/doc/kelto/samples/   a KELTO.CFG per store, KELTO.MSG, LANGUAGE.TXT,
#                              the node scripts, DOSEMU2.BAT and notify/ (the
#                              NOTIFY commands: mail.sh, ntfy.sh, jsonl.sh)
#
# The manual pages, the README and the changelog are compressed with
# `gzip -9n` (no name, no time stamp: the same bytes at every build), as
# Debian's policy asks. SAMPLE.CFG, KELTO.DOC and the samples stay plain:
# they are copied into a BBS or read beside it. doc/packaging.md says what
# lintian says of the package and why.
include(GNUInstallDirs)

set(kelto_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelto)
set(kelto_samples ${CMAKE_CURRENT_SOURCE_DIR}/samples)

find_program(KELTO_GZIP gzip REQUIRED)
# Compressed copies of the installed texts, made in the build directory.
set(kelto_gzipped)
function(kelto_gzip source name)
  set(copy ${CMAKE_BINARY_DIR}/compressed/${name})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${KELTO_GZIP} -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(kelto_gzipped ${kelto_gzipped} ${copy}.gz PARENT_SCOPE)
endfunction()
foreach(page ${kelto_manual_pages})
  get_filename_component(name ${page} NAME)
  kelto_gzip(${page} ${name})
endforeach()
kelto_gzip(${CMAKE_CURRENT_SOURCE_DIR}/README.md README)
kelto_gzip(${CMAKE_CURRENT_SOURCE_DIR}/doc/changelog changelog)
add_custom_target(kelto_compressed ALL DEPENDS ${kelto_gzipped})

install(TARGETS kelto kelto_demo keltomsg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(page ${kelto_manual_pages})
  get_filename_component(name ${page} NAME)
  install(FILES ${CMAKE_BINARY_DIR}/compressed/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/compressed/README.gz ${CMAKE_BINARY_DIR}/compressed/changelog.gz
              ${CMAKE_CURRENT_SOURCE_DIR}/doc/copyright ${kelto_samples}/SAMPLE.CFG ${kelto_doc}
        DESTINATION ${kelto_docdir})
install(FILES ${kelto_samples}/KELTO.MSG ${kelto_samples}/LANGUAGE.TXT ${kelto_samples}/DOSEMU2.BAT
        DESTINATION ${kelto_docdir}/samples)
install(PROGRAMS ${kelto_samples}/node-dosbox.sh ${kelto_samples}/node-dosemu2.sh
        DESTINATION ${kelto_docdir}/samples)
install(PROGRAMS ${kelto_samples}/notify/mail.sh ${kelto_samples}/notify/ntfy.sh
                 ${kelto_samples}/notify/jsonl.sh
        DESTINATION ${kelto_docdir}/samples/notify)
foreach(store hudson-local hudson-echo jam netmail)
  install(FILES ${kelto_samples}/${store}/KELTO.CFG DESTINATION ${kelto_docdir}/samples/${store})
endforeach()

# The Debian package. Its dependencies are computed from the programs by
# dpkg-shlibdeps, never typed: with the C++ runtime linked statically they
# come down to the C library. The programs are stripped of their symbols
# and debugging sections, as the policy asks of a package's programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(KELTO_MAINTAINER "The Kelto project <maintainers@users.noreply.c-seed-14d5f97f.example>"
    CACHE STRING "The Maintainer field of the Debian package: a name and an address")
set(CPACK_PACKAGE_CONTACT ${KELTO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KELTO_MAINTAINER})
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
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
