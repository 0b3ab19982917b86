# The sound module the program loads on first use, and the start-up benchmark's
# own smoke run.
qlx_unit_test(test_lazysound tests/speed qlx_sound_lazy)
if(TARGET test_lazysound)
    add_dependencies(test_lazysound qlx_sound_module)
endif()

# The display path on a private X server: from shared memory, from a server
# reached over TCP (which cannot read our memory), without shared memory, and
# scaled for a screen with more device pixels than logical ones.
if(TARGET qlx_qt)
    add_executable(test_display ${PROJECT_SOURCE_DIR}/tests/speed/display/DisplayTest.cpp)
    target_link_libraries(test_display PRIVATE qlx_qt qlx_vcl GTest::gtest GTest::gtest_main)
    foreach(_case IN ITEMS shm remote noshm scaled)
        set(_env "QT_QPA_PLATFORM=xcb")
        set(_how "")
        if(_case STREQUAL "noshm")
            list(APPEND _env "QLX_NO_MITSHM=1")
        elseif(_case STREQUAL "scaled")
            list(APPEND _env "QT_SCALE_FACTOR=2")
        elseif(_case STREQUAL "remote")
            set(_how "--tcp")
        endif()
        add_test(NAME display_${_case}
                 COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/e2e/with_xvfb.py
                         ${_how} $<TARGET_FILE:test_display>)
        set_tests_properties(display_${_case} PROPERTIES
            TIMEOUT 120 LABELS e2e ENVIRONMENT "${_env}" FAIL_REGULAR_EXPRESSION "SKIPPED")
    endforeach()
endif()
