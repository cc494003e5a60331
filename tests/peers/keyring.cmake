# A private Secret Service (D-Bus session bus + gnome-keyring) with an unlocked default
# collection, shared by the tests of one ctest run. Tests point at it through the environment
# from brimlet_peer_env_keyring(); nothing touches the user's own keyring.
set(BRIMLET_KEYRING_DIR ${CMAKE_BINARY_DIR}/peers/keyring)
# A unix socket path holds at most 107 bytes; deep build trees get a short directory instead.
string(LENGTH "${BRIMLET_KEYRING_DIR}/bus" keyring_bus_length)
if(keyring_bus_length GREATER 100)
    string(MD5 keyring_hash "${CMAKE_BINARY_DIR}")
    string(SUBSTRING "${keyring_hash}" 0 12 keyring_hash)
    set(BRIMLET_KEYRING_DIR /tmp/brimlet-keyring-${keyring_hash})
endif()

add_test(NAME peer-keyring-start COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/keyring.sh start ${BRIMLET_KEYRING_DIR})
set_tests_properties(peer-keyring-start PROPERTIES FIXTURES_SETUP peer-keyring LABELS peer-keyring TIMEOUT 60)
add_test(NAME peer-keyring-stop COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/keyring.sh stop ${BRIMLET_KEYRING_DIR})
set_tests_properties(peer-keyring-stop PROPERTIES FIXTURES_CLEANUP peer-keyring LABELS peer-keyring TIMEOUT 30)

# Tests that share the peer run side by side: each should use a service name of its own
# (SecureStoreOptions::service) so that their items never meet.
function(brimlet_peer_env_keyring out)
    set(${out}
        "DBUS_SESSION_BUS_ADDRESS=unix:path=${BRIMLET_KEYRING_DIR}/bus"
        "HOME=${BRIMLET_KEYRING_DIR}/home"
        "XDG_DATA_HOME=${BRIMLET_KEYRING_DIR}/home/.local/share"
        "XDG_CONFIG_HOME=${BRIMLET_KEYRING_DIR}/home/.config"
        "XDG_CACHE_HOME=${BRIMLET_KEYRING_DIR}/home/.cache"
        "XDG_RUNTIME_DIR=${BRIMLET_KEYRING_DIR}/run"
        PARENT_SCOPE)
endfunction()
