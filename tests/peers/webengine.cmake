# Qt WebEngine runs inside the test process: the fixture only checks that the library is there.
add_test(NAME peer-webengine-setup COMMAND sh -c "ldconfig -p | grep -q Qt6WebEngineCore")
set_tests_properties(peer-webengine-setup PROPERTIES FIXTURES_SETUP peer-webengine)
add_test(NAME peer-webengine-cleanup COMMAND true)
set_tests_properties(peer-webengine-cleanup PROPERTIES FIXTURES_CLEANUP peer-webengine)

# Offscreen has no GPU to offer; Chromium renders in software.
function(brimlet_peer_env_webengine out)
    set(${out} "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --disable-dev-shm-usage" PARENT_SCOPE)
endfunction()
