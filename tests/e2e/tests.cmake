# End-to-end tests: the real program on a private Xvfb server.
if(TARGET qlx AND X11_Xfixes_FOUND)
    add_executable(qlx_e2e_x11_helper ${PROJECT_SOURCE_DIR}/tests/e2e/x11_helper.cpp)
    target_link_libraries(qlx_e2e_x11_helper PRIVATE X11::X11 X11::Xfixes)

    foreach(case command_line saver_switches saver_mouse saver_key missing_folder
                 decode_error preview)
        add_test(NAME e2e_${case}
                 COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/e2e/run_e2e.py
                         --qlx $<TARGET_FILE:qlx>
                         --helper $<TARGET_FILE:qlx_e2e_x11_helper>
                         --assets ${QLX_ASSET_DIR}
                         ${case})
        set_tests_properties(e2e_${case} PROPERTIES TIMEOUT 120 LABELS e2e)
    endforeach()
endif()
