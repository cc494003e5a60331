# Private Secret Services (a D-Bus session bus + gnome-keyring each) with an unlocked default
# collection, shared by the tests of one ctest run. Tests point at one through the environment
# from brimlet_peer_env_<peer>(); nothing touches the user's own keyring.
#   keyring        the one most tests share
#   keyringlocked  one of its own for tests that lock its default collection
#   nokeyring      a session bus without any Secret Service
function(brimlet_keyring_peer peer subdir mode)
    set(dir ${CMAKE_BINARY_DIR}/peers/${subdir})
    # A unix socket path holds at most 107 bytes; deep build trees get a short directory instead.
    string(LENGTH "${dir}/bus" bus_length)
    if(bus_length GREATER 100)
        string(MD5 hash "${CMAKE_BINARY_DIR}/${subdir}")
        string(SUBSTRING "${hash}" 0 12 hash)
        set(dir /tmp/brimlet-${subdir}-${hash})
    endif()
    set(BRIMLET_PEER_DIR_${peer} ${dir} CACHE INTERNAL "")
    add_test(NAME peer-${peer}-start COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/keyring.sh start ${dir} ${mode})
    set_tests_properties(peer-${peer}-start PROPERTIES FIXTURES_SETUP peer-${peer} LABELS peer-keyring TIMEOUT 60)
    add_test(NAME peer-${peer}-stop COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/keyring.sh stop ${dir})
    set_tests_properties(peer-${peer}-stop PROPERTIES FIXTURES_CLEANUP peer-${peer} LABELS peer-keyring TIMEOUT 30)
endfunction()

brimlet_keyring_peer(keyring keyring "")
brimlet_keyring_peer(keyringlocked keyring-locked "")
brimlet_keyring_peer(nokeyring no-keyring bus-only)

function(brimlet_keyring_env peer out)
    set(dir ${BRIMLET_PEER_DIR_${peer}})
    set(${out}
        "DBUS_SESSION_BUS_ADDRESS=unix:path=${dir}/bus"
        "HOME=${dir}/home"
        "XDG_DATA_HOME=${dir}/home/.local/share"
        "XDG_CONFIG_HOME=${dir}/home/.config"
        "XDG_CACHE_HOME=${dir}/home/.cache"
        "XDG_RUNTIME_DIR=${dir}/run"
        PARENT_SCOPE)
endfunction()

# Tests that share a peer run side by side: each should use a service name of its own
# (SecureStoreOptions::service) so that their items never meet.
function(brimlet_peer_env_keyring out)
    brimlet_keyring_env(keyring env)
    set(${out} ${env} PARENT_SCOPE)
endfunction()
function(brimlet_peer_env_keyringlocked out)
    brimlet_keyring_env(keyringlocked env)
    set(${out} ${env} PARENT_SCOPE)
endfunction()
function(brimlet_peer_env_nokeyring out)
    brimlet_keyring_env(nokeyring env)
    set(${out} ${env} PARENT_SCOPE)
endfunction()
