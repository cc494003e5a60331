# The Firebase Authentication emulator (firebase-tools, project "demo-test") on 127.0.0.1, shared
# by the tests of one ctest run. Tests get its address from brimlet_peer_env_firebase() and only
# hand it to the client's constructor.
set(BRIMLET_TEST_FIREBASE_PORT 9099 CACHE STRING "Port of the Firebase Auth emulator the tests start")
set(BRIMLET_FIREBASE_PEER_DIR ${CMAKE_BINARY_DIR}/peers/firebase)

add_test(NAME peer-firebase-start
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/firebase.sh start ${BRIMLET_FIREBASE_PEER_DIR}
                 ${BRIMLET_TEST_FIREBASE_PORT} ${CMAKE_SOURCE_DIR})
set_tests_properties(peer-firebase-start PROPERTIES FIXTURES_SETUP peer-firebase LABELS peer-firebase TIMEOUT 60)
add_test(NAME peer-firebase-stop COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/firebase.sh stop ${BRIMLET_FIREBASE_PEER_DIR})
set_tests_properties(peer-firebase-stop PROPERTIES FIXTURES_CLEANUP peer-firebase LABELS peer-firebase TIMEOUT 30)

# Tests that share the emulator run side by side: none may delete accounts other than its own.
function(brimlet_peer_env_firebase out)
    set(${out} "FIREBASE_AUTH_EMULATOR_HOST=127.0.0.1:${BRIMLET_TEST_FIREBASE_PORT}"
        "FIREBASE_EMULATOR_PROJECT_ID=demo-test" PARENT_SCOPE)
endfunction()
