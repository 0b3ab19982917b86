# End-to-end tests: the real program on a private Xvfb server.
if(TARGET qlx AND X11_Xfixes_FOUND)
    add_executable(qlx_e2e_x11_helper ${PROJECT_SOURCE_DIR}/tests/e2e/x11_helper.cpp)
    target_link_libraries(qlx_e2e_x11_helper PRIVATE X11::X11 X11::Xfixes)

    foreach(case command_line saver_switches saver_mouse saver_key missing_folder
                 decode_error preview preview_without_window)
        add_test(NAME e2e_${case}
                 COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/e2e/run_e2e.py
                         --qlx $<TARGET_FILE:qlx>
                         --helper $<TARGET_FILE:qlx_e2e_x11_helper>
                         --assets ${QLX_ASSET_DIR}
                         ${case})
        set_tests_properties(e2e_${case} PROPERTIES TIMEOUT 120 LABELS e2e)
    endforeach()
endif()

# Tests of the Qt backend that need a real X server (they skip without one).
if(TARGET test_qt)
    add_test(NAME qt_foreign_window_on_xvfb
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/e2e/with_xvfb.py
                     $<TARGET_FILE:test_qt> --gtest_filter=ForeignWindow*)
    set_tests_properties(qt_foreign_window_on_xvfb PROPERTIES
        TIMEOUT 120 LABELS e2e ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        FAIL_REGULAR_EXPRESSION "SKIPPED")
endif()
