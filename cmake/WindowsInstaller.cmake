# The Windows installer a practice receives from its office, made with
# `cpack -G NSIS` from the install rules: the program folder under
# %ProgramFiles%\Sigilla with the demo office's inst.ini, key and help text, a
# Start-menu entry, .gpg and .pgp documents opened by the toolbox, and an
# uninstaller that leaves every user's keys and settings under %APPDATA%.

install(FILES ${PROJECT_SOURCE_DIR}/resources/package/inst-windows.ini DESTINATION .
        RENAME inst.ini.demo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/demo/gpg/sign_key.asc
              ${PROJECT_SOURCE_DIR}/resources/demo/gpg/passwort.rtf DESTINATION gpg)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME Sigilla)
set(CPACK_PACKAGE_VENDOR "Sigilla")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Sigilla)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Toolbox for encrypted documents between practices and billing office")
set(CPACK_PACKAGE_EXECUTABLES Sigilla "Sigilla Toolbox")
set(CPACK_NSIS_DISPLAY_NAME "Sigilla Toolbox")
set(CPACK_NSIS_PACKAGE_NAME "Sigilla Toolbox")
set(CPACK_NSIS_INSTALLED_ICON_NAME Sigilla.exe)
# Debian's makensis builds a 32-bit installer by default; a 64-bit program
# wants a 64-bit installer, and %ProgramFiles% is the 64-bit one then.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)

# The installer's own steps are NSIS files of their own: CPack hands its
# variables on through a CMake script, which would take quotes and
# backslashes in them apart.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS
    "!include '${PROJECT_SOURCE_DIR}/resources/package/windows-install.nsh'")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
    "!include '${PROJECT_SOURCE_DIR}/resources/package/windows-uninstall.nsh'")
include(CPack)
