# The options dialog end to end: the real program on a private Xvfb server.
if(TARGET qlx)
    foreach(case save readonly)
        add_test(NAME e2e_optdlg_${case}
                 COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/optdlg/optdlg_e2e.py
                         --qlx $<TARGET_FILE:qlx> --assets ${QLX_ASSET_DIR} ${case})
        set_tests_properties(e2e_optdlg_${case} PROPERTIES TIMEOUT 120 LABELS e2e)
    endforeach()
endif()
