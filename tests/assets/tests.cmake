add_test(NAME assets_check COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/assets/check_assets.py ${QLX_ASSET_DIR} ${PROJECT_SOURCE_DIR}/assets/generate.py)
