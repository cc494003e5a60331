#pragma once

// True once start-up has initialised Firebase; never changes again in the application.
// Tests set it to run the paths with and without Firebase.
bool firebaseReady();
void setFirebaseReady(bool ready);
