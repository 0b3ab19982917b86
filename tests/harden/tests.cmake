# The saver against a hostile desktop: other X clients that want its input
# or hide it, a lost display, files that are not what they seem.
if(TARGET qlx)
    add_executable(qlx_harden_x11_probe ${PROJECT_SOURCE_DIR}/tests/harden/x11_probe.cpp)
    target_link_libraries(qlx_harden_x11_probe PRIVATE X11::X11)

    foreach(case grabs grab_retry keeps_on_top display_loss preview_not_a_host
                 unverifiable_password special_files)
        add_test(NAME harden_${case}
                 COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/harden/harden_e2e.py
                         --qlx $<TARGET_FILE:qlx>
                         --probe $<TARGET_FILE:qlx_harden_x11_probe>
                         # Made by tests/passout: the stored form of a password.
                         --make-hash $<TARGET_FILE:passout_make_hash>
                         --assets ${QLX_ASSET_DIR}
                         ${case})
        set_tests_properties(harden_${case} PROPERTIES TIMEOUT 180 LABELS e2e)
    endforeach()
endif()
