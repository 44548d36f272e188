# Installation and the Debian package.
#
# The programs live in lib/qel-zr and are run through the links that
# qelzr-setup puts into each game directory: QEL_ZR takes its game directory
# from the path it was started by.  The package carries them stripped, its
# manual pages and changelog compressed as Debian's tools expect, and the
# sysop's README beside the guide.  lib/qel-zr is where qelzr-setup looks
# for them, beside its own bin/: not GNUInstallDirs' LIBDIR, which is
# lib/x86_64-linux-gnu under the prefix /usr.
include(GNUInstallDirs)
install(TARGETS QEL_ZR QEL_ZR32 RUNTIME DESTINATION lib/qel-zr)
if(TARGET qelart)
  install(TARGETS qelart RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(PROGRAMS scripts/make-gamedir.sh DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME qelzr-setup)
install(FILES ${CMAKE_BINARY_DIR}/QEL_ANS.ART ${CMAKE_BINARY_DIR}/QEL_ASC.ART
        DESTINATION ${CMAKE_INSTALL_DATADIR}/qel-zr OPTIONAL)
install(FILES samples/INTERBBS.CFG.sample DESTINATION ${CMAKE_INSTALL_DATADIR}/qel-zr)

# gzip -9n: the best compression, and no name or time stamp in the file, so
# that the same sources give the same package.
find_program(ZR_GZIP gzip REQUIRED)
set(ZR_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
set(ZR_COMPRESSED)
function(zr_compressed source name)
  set(out ${ZR_PACKAGING_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZR_PACKAGING_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${source} ${ZR_PACKAGING_DIR}/${name}
    COMMAND ${ZR_GZIP} -9nf ${ZR_PACKAGING_DIR}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source} VERBATIM)
  set(ZR_COMPRESSED ${ZR_COMPRESSED} ${out} PARENT_SCOPE)
endfunction()
zr_compressed(docs/man/QEL_ZR.6 QEL_ZR.6)
zr_compressed(docs/man/qelart.1 qelart.1)
zr_compressed(docs/man/qelzr-setup.1 qelzr-setup.1)
zr_compressed(packaging/changelog changelog)
add_custom_target(zr_packaging_files ALL DEPENDS ${ZR_COMPRESSED})

install(FILES ${ZR_PACKAGING_DIR}/QEL_ZR.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${ZR_PACKAGING_DIR}/qelart.1.gz ${ZR_PACKAGING_DIR}/qelzr-setup.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(ZR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/qel-zr)
install(FILES docs/SYSOP.md packaging/README packaging/copyright ${ZR_PACKAGING_DIR}/changelog.gz
        DESTINATION ${ZR_DOC_DIR})
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME qel-zr)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qel-zr)
set(CPACK_PACKAGE_VERSION 1.10)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Tournament Zarlo developers <zarlo@users.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tournament Zarlo V1.10, a BBS door game with Inter-BBS leagues")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_SOURCE_DIR}/packaging/description.txt)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "zip, unzip")
# The shared-library dependencies bring in libgcrypt20 (the signatures).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs without their debug information (a build with it, such as
# RelWithDebInfo, makes programs of about 20 MB each).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)

# The package as lintian sees it, and its set-up command at work in the
# package's own layout (scripts/package-lint.sh; skipped without lintian).
if(ZR_BUILD_TESTS)
  add_test(NAME Package.lintian COMMAND ${CMAKE_SOURCE_DIR}/scripts/package-lint.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(Package.lintian PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
