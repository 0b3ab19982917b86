# Setting the password end to end: dialog, settings file, saver prompt, on
# the real program and a private Xvfb server.
if(TARGET qlx)
    add_test(NAME passset_e2e
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/passset/passset_e2e.py
                     --qlx $<TARGET_FILE:qlx> --assets ${QLX_ASSET_DIR})
    set_tests_properties(passset_e2e PROPERTIES TIMEOUT 90 LABELS e2e)
endif()
