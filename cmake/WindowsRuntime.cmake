# The Windows program's folder: everything Sigilla.exe loads lies beside it,
# as Windows looks there first. The build puts it together in bin/, so that
# the program and its tests run from the build as they run installed; the
# install rules put the same files into the installed folder.
#
#   Qt6Core, Qt6Gui, Qt6Widgets           the windows
#   Qt6PrintSupport                       loaded by sigilla-print.dll at the first print
#   platforms/qwindows.dll                Qt's window system plugin, required
#   styles/qwindowsvistastyle.dll         Windows' native look under the program's sheet
#   libgcc_s_seh-1, libstdc++-6, libwinpthread-1   MinGW's runtime, which Qt links too
#   libcurl.dll                           loaded at the first upload
#   translations/qtbase_de.qm             Qt's own buttons and dialogs in German
#   gpg/gpg.exe                           GnuPG 1.4, built with the tool chain

set(SIGILLA_WINDOWS_GPG "" CACHE FILEPATH "gpg.exe built by scripts/windows-toolchain.sh")
set(SIGILLA_WINDOWS_CURL_DLL "" CACHE FILEPATH "libcurl.dll built by scripts/windows-toolchain.sh")

set(_qt_bin ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS})
set(_qt_plugins ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS})
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE _libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
                OUTPUT_VARIABLE _libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(SIGILLA_WINPTHREAD_DLL libwinpthread-1.dll
          PATHS /usr/${SIGILLA_MINGW}/lib /usr/${SIGILLA_MINGW}/bin NO_DEFAULT_PATH REQUIRED)
find_file(SIGILLA_QTBASE_DE_QM qtbase_de.qm PATHS /usr/share/qt6/translations NO_DEFAULT_PATH
          REQUIRED)
find_program(SIGILLA_MINGW_STRIP ${SIGILLA_MINGW}-strip REQUIRED)

set(SIGILLA_WINDOWS_QT_DLLS Core Gui Widgets PrintSupport)
if(BUILD_TESTING)
  list(APPEND SIGILLA_WINDOWS_QT_DLLS Test)
endif()
list(TRANSFORM SIGILLA_WINDOWS_QT_DLLS REPLACE "(.+)" "${_qt_bin}/Qt6\\1.dll")
# Debian's MinGW runtime comes with its debugging information: 24 MB for
# libstdc++ alone, 2 MB stripped.
set(_runtime ${_libstdcxx} ${_libgcc} ${SIGILLA_WINPTHREAD_DLL})

set(_out ${CMAKE_BINARY_DIR}/bin)
set(_stamp ${CMAKE_BINARY_DIR}/windows-runtime.stamp)
set(_commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_out}/platforms ${_out}/styles
            ${_out}/translations ${_out}/gpg
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SIGILLA_WINDOWS_QT_DLLS} ${_out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_qt_plugins}/platforms/qwindows.dll
            ${_out}/platforms
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_qt_plugins}/styles/qwindowsvistastyle.dll
            ${_out}/styles
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SIGILLA_QTBASE_DE_QM} ${_out}/translations)
foreach(_dll IN LISTS _runtime)
  get_filename_component(_name ${_dll} NAME)
  list(APPEND _commands COMMAND ${SIGILLA_MINGW_STRIP} -o ${_out}/${_name} ${_dll})
endforeach()
if(SIGILLA_WINDOWS_CURL_DLL)
  list(APPEND _commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SIGILLA_WINDOWS_CURL_DLL}
       ${_out})
endif()
if(SIGILLA_WINDOWS_GPG)
  list(APPEND _commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SIGILLA_WINDOWS_GPG}
       ${_out}/gpg/gpg.exe)
endif()
add_custom_command(OUTPUT ${_stamp} ${_commands} COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
                   DEPENDS ${SIGILLA_WINDOWS_QT_DLLS} ${_runtime}
                   COMMENT "Putting the Windows runtime beside the program")
add_custom_target(sigilla-windows-runtime ALL DEPENDS ${_stamp})

# Qt's test library only beside the tests, never in the installation.
set(_installed_qt_dlls ${SIGILLA_WINDOWS_QT_DLLS})
list(FILTER _installed_qt_dlls EXCLUDE REGEX "Qt6Test\\.dll$")
install(FILES ${_installed_qt_dlls} DESTINATION .)
install(FILES ${_qt_plugins}/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${_qt_plugins}/styles/qwindowsvistastyle.dll DESTINATION styles)
install(FILES ${SIGILLA_QTBASE_DE_QM} DESTINATION translations)
foreach(_dll IN LISTS _runtime)
  get_filename_component(_name ${_dll} NAME)
  install(FILES ${_out}/${_name} DESTINATION .)
endforeach()
if(SIGILLA_WINDOWS_CURL_DLL)
  install(FILES ${SIGILLA_WINDOWS_CURL_DLL} DESTINATION .)
endif()
if(SIGILLA_WINDOWS_GPG)
  install(FILES ${SIGILLA_WINDOWS_GPG} DESTINATION gpg)
endif()
