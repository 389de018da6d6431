# The installed layout a practice receives, and the Debian package built from
# it with `cpack -G DEB`.
#
#   /opt/sigilla/            Sigilla, sigilla-exec, sigilla-print.so, inst.ini (a conffile)
#   /opt/sigilla/gpg/        gpg -> /usr/bin/gpg1, sign_key.asc, passwort.rtf
#   /usr/bin/sigilla         -> /opt/sigilla/Sigilla
#
# The program finds inst.ini, its terminal helper and its print module beside
# its own file, so the whole program folder stays together under /opt.

set(SIGILLA_PACKAGE_SOURCE ${PROJECT_SOURCE_DIR}/resources/package)
set(SIGILLA_PACKAGE_BUILD ${PROJECT_BINARY_DIR}/package)
set(SIGILLA_MAINTAINER "Sigilla developers <sigilla@example.org>"
    CACHE STRING "Maintainer named in the Debian package")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

file(MAKE_DIRECTORY ${SIGILLA_PACKAGE_BUILD})
file(CREATE_LINK /usr/bin/gpg1 ${SIGILLA_PACKAGE_BUILD}/gpg SYMBOLIC)
file(CREATE_LINK ${SIGILLA_PROGRAM_DIR}/Sigilla ${SIGILLA_PACKAGE_BUILD}/sigilla SYMBOLIC)
configure_file(${SIGILLA_PACKAGE_SOURCE}/sigilla.metainfo.xml
               ${SIGILLA_PACKAGE_BUILD}/org.sigilla.toolbox.metainfo.xml @ONLY)

# Debian wants the changelog compressed reproducibly (no name, no time stamp).
string(TIMESTAMP SIGILLA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${SIGILLA_PACKAGE_BUILD}/changelog
     "sigilla (${PROJECT_VERSION}) stable; urgency=medium\n\n"
     "  * Release ${PROJECT_VERSION}.\n\n"
     " -- ${SIGILLA_MAINTAINER}  ${SIGILLA_CHANGELOG_DATE}\n")
execute_process(COMMAND gzip -9nc ${SIGILLA_PACKAGE_BUILD}/changelog
                OUTPUT_FILE ${SIGILLA_PACKAGE_BUILD}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND gzip -9nc ${SIGILLA_PACKAGE_SOURCE}/sigilla.1
                OUTPUT_FILE ${SIGILLA_PACKAGE_BUILD}/sigilla.1.gz COMMAND_ERROR_IS_FATAL ANY)

install(FILES ${SIGILLA_PACKAGE_SOURCE}/inst.ini DESTINATION ${SIGILLA_PROGRAM_DIR})
install(FILES ${SIGILLA_PACKAGE_BUILD}/gpg
              ${PROJECT_SOURCE_DIR}/resources/demo/gpg/sign_key.asc
              ${PROJECT_SOURCE_DIR}/resources/demo/gpg/passwort.rtf
        DESTINATION ${SIGILLA_PROGRAM_DIR}/gpg)
install(FILES ${SIGILLA_PACKAGE_BUILD}/sigilla DESTINATION /usr/bin)
install(FILES ${SIGILLA_PACKAGE_BUILD}/org.sigilla.toolbox.metainfo.xml
        DESTINATION /usr/share/metainfo)
install(FILES ${SIGILLA_PACKAGE_BUILD}/sigilla.1.gz DESTINATION /usr/share/man/man1)
install(FILES ${SIGILLA_PACKAGE_BUILD}/changelog.gz ${SIGILLA_PACKAGE_SOURCE}/copyright
        DESTINATION /usr/share/doc/sigilla)
install(FILES ${SIGILLA_PACKAGE_SOURCE}/lintian-overrides
        DESTINATION /usr/share/lintian/overrides RENAME sigilla)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sigilla)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SIGILLA_MAINTAINER})
# Every destination is absolute, so the staging tree is the file system.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Toolbox for encrypted documents between practices and billing office")
# CPack puts the summary line in front.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Doctors' practices use this German-language toolbox to exchange encrypted
documents with their billing office through GnuPG 1.4: create the practice's
key pair, manage keys, hand the public key to the office, print the
fingerprint form, back up the keyrings and decrypt the office's documents.
.
This package ships the key and settings of a DEMO office for trying the
toolbox out. An office replaces /opt/sigilla/gpg/sign_key.asc and
/opt/sigilla/inst.ini with its own before handing the toolbox to practices.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is opened at run time, so the library scan does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gnupg1, xterm, xdg-utils, libcurl4")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS cups)
# Files under /opt are no conffiles by themselves; the practice's inst.ini
# must survive upgrades.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${SIGILLA_PACKAGE_SOURCE}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
