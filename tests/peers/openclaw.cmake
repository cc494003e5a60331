# A private OpenClaw gateway (with a fake model server behind it) shared by the tests of one
# ctest run. Tests find its address and token in the files named by brimlet_peer_env_openclaw().
set(BRIMLET_OPENCLAW_DIR ${CMAKE_BINARY_DIR}/peers/openclaw)

add_test(NAME peer-openclaw-start
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/openclaw.sh start ${BRIMLET_OPENCLAW_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(peer-openclaw-start PROPERTIES FIXTURES_SETUP peer-openclaw LABELS peer-openclaw TIMEOUT 300)
add_test(NAME peer-openclaw-stop COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/openclaw.sh stop ${BRIMLET_OPENCLAW_DIR})
set_tests_properties(peer-openclaw-stop PROPERTIES FIXTURES_CLEANUP peer-openclaw LABELS peer-openclaw TIMEOUT 30)

# The gateway holds one conversation per session key: tests that chat with it must not run
# side by side (RESOURCE_LOCK peer-openclaw-chat).
function(brimlet_peer_env_openclaw out)
    set(${out}
        "BRIMLET_OPENCLAW_URL_FILE=${BRIMLET_OPENCLAW_DIR}/gateway.url"
        "BRIMLET_OPENCLAW_TOKEN_FILE=${BRIMLET_OPENCLAW_DIR}/gateway.token"
        PARENT_SCOPE)
endfunction()
