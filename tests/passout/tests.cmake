# The password prompt end to end: the real program on a private Xvfb server.
add_executable(passout_make_hash ${PROJECT_SOURCE_DIR}/tests/passout/make_hash.cpp)
target_link_libraries(passout_make_hash PRIVATE qlx_settings)

if(TARGET qlx)
    add_test(NAME passout_e2e
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/passout/e2e_prompt.py
                     --qlx $<TARGET_FILE:qlx>
                     --make-hash $<TARGET_FILE:passout_make_hash>
                     --assets ${QLX_ASSET_DIR})
    set_tests_properties(passout_e2e PROPERTIES TIMEOUT 180 LABELS e2e)
endif()
