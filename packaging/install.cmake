# What an installation needs beyond the program and its pictures: the system
# settings file that names the installed asset folder, the desktop entry of
# the options dialog with its icons, and the screen-saver daemon's
# description of our saver.

set(QLX_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
add_custom_command(
    OUTPUT ${QLX_ICON_DIR}/.stamp
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/icons.py ${QLX_ICON_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${QLX_ICON_DIR}/.stamp
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/icons.py ${QLX_ASSET_SOURCES}
    COMMENT "Drawing the desktop icons")
add_custom_target(qlx_icons ALL DEPENDS ${QLX_ICON_DIR}/.stamp)

install(DIRECTORY ${QLX_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
        PATTERN ".stamp" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/qlx.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Where Debian's daemon and its settings program read saver descriptions.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/qlx.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)

# The system settings file is written when installing, not when configuring,
# so that `cmake --install --prefix P` names the folder under P.
install(CODE "
    set(QLX_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
    set(QLX_SETTINGS_TEMPLATE \"${PROJECT_SOURCE_DIR}/packaging/QLX.ini.in\")
    include(\"${PROJECT_SOURCE_DIR}/packaging/system_settings.cmake\")
")
