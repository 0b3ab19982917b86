# Runs inside `cmake --install`: writes <sysconf>/xdg/qlx/QLX.ini naming the
# asset folder under the prefix in force. /usr keeps its settings in /etc,
# every other prefix in its own etc/.
if(IS_ABSOLUTE "${QLX_DATADIR}")
    set(_assets "${QLX_DATADIR}/qlx")
else()
    set(_assets "${CMAKE_INSTALL_PREFIX}/${QLX_DATADIR}/qlx")
endif()
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(_xdg "/etc/xdg")
else()
    set(_xdg "${CMAKE_INSTALL_PREFIX}/etc/xdg")
endif()
set(_file "$ENV{DESTDIR}${_xdg}/qlx/QLX.ini")
set(QLX_ASSET_FOLDER "${_assets}")
message(STATUS "Installing: ${_file}")
configure_file("${QLX_SETTINGS_TEMPLATE}" "${_file}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_file}")
