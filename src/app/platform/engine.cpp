/*
 * Empties the service slots, then frees the owned services newest first.
 */
#include "platform/engine.h"

Engine::Engine(QObject* parent)
    : QObject(parent) {}

Engine::~Engine() {
    m_services = {};
    while (!m_owned.empty())
        m_owned.pop_back();
}
