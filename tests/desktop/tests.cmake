# QLX on a Linux desktop: hosted by screen-saver daemons and lockers, and
# installed from its Debian package.
if(TARGET qlx AND X11_Xfixes_FOUND)
    foreach(case window window_gone root errors)
        add_test(NAME desktop_hosted_${case}
                 COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/desktop/hosted_e2e.py
                         --qlx $<TARGET_FILE:qlx>
                         --helper $<TARGET_FILE:qlx_e2e_x11_helper>
                         --assets ${QLX_ASSET_DIR}
                         ${case})
        set_tests_properties(desktop_hosted_${case} PROPERTIES TIMEOUT 60 LABELS e2e)
    endforeach()
endif()

if(TARGET qlx)
    # The real daemon, as a user made for the test; skipped (77) without
    # root or without the daemon installed.
    add_test(NAME desktop_daemon
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/desktop/daemon_e2e.py
                     --qlx $<TARGET_FILE:qlx> --assets ${QLX_ASSET_DIR})
    set_tests_properties(desktop_daemon PROPERTIES TIMEOUT 90 LABELS e2e SKIP_RETURN_CODE 77
                         RUN_SERIAL TRUE)

    # A locker that runs saver modules, as the README sets it up.
    add_test(NAME desktop_locker
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/desktop/locker_e2e.py
                     --qlx $<TARGET_FILE:qlx> --assets ${QLX_ASSET_DIR})
    set_tests_properties(desktop_locker PROPERTIES TIMEOUT 90 LABELS e2e SKIP_RETURN_CODE 77
                         RUN_SERIAL TRUE)

    # Packs this build (a few seconds) and checks the package.
    add_test(NAME desktop_package
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/desktop/package_test.py
                     --qlx $<TARGET_FILE:qlx> --assets ${QLX_ASSET_DIR}
                     --source ${PROJECT_SOURCE_DIR} --build ${PROJECT_BINARY_DIR})
    set_tests_properties(desktop_package PROPERTIES TIMEOUT 120 LABELS e2e)
endif()
