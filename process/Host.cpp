/*
 * Each host constructed becomes current and remembers the one before, which returns when it is
 * destroyed while still current.
 */
#include "process/Host.h"

#include <stdexcept>

namespace {
Host* current = nullptr;
}

Host::Host() : previous(current) {
    current = this;
}

Host::~Host() {
    if (current == this)
        current = previous;
}

Host& Host::instance() {
    if (!current)
        throw std::logic_error("Host::instance - No host");
    return *current;
}

bool Host::exists() {
    return current != nullptr;
}
