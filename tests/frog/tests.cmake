# The frog scene end to end: the real program on a private Xvfb server, with
# SDL's disk audio driver standing in for the sound card.
if(TARGET qlx)
    add_test(NAME e2e_frog
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/frog/frog_e2e.py
                     --qlx $<TARGET_FILE:qlx> --assets ${QLX_ASSET_DIR})
    set_tests_properties(e2e_frog PROPERTIES TIMEOUT 120 LABELS e2e)
endif()
