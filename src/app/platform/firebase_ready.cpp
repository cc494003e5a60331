/*
 * Keeps the Firebase-ready flag in one file-local variable, false until set.
 */
#include "platform/firebase_ready.h"

namespace {
bool g_firebaseReady = false;
}

bool firebaseReady() {
    return g_firebaseReady;
}

void setFirebaseReady(bool ready) {
    g_firebaseReady = ready;
}
