# The PNG unit tests decode small pictures that a script of ours writes at
# build time, into the folder the tests find through QLX_BINARY_DIR.
set(QLX_PNG_FIXTURE_DIR ${PROJECT_BINARY_DIR}/tests/png-fixtures)
add_custom_command(
    OUTPUT ${QLX_PNG_FIXTURE_DIR}/.stamp
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_fixtures.py ${QLX_PNG_FIXTURE_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${QLX_PNG_FIXTURE_DIR}/.stamp
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_fixtures.py
    COMMENT "Generating PNG test pictures")
add_custom_target(qlx_png_fixtures DEPENDS ${QLX_PNG_FIXTURE_DIR}/.stamp)
if(TARGET test_png)
    add_dependencies(test_png qlx_png_fixtures)
endif()
