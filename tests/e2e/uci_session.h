#pragma once
// Helpers for end-to-end tests of the UCI dialogue: opening the session and
// reading a search to its bestmove.

#include <string>
#include <vector>

#include "e2e/engine_process.h"

// Starts the engine, opens UCI and reads to uciok; the handshake lines
// (empty when uciok never came).
inline std::vector<std::string> start_uci(EngineProcess& engine) {
    start_engine(engine);
    send_line(engine, "uci");
    std::vector<std::string> lines;
    if (!wait_for(engine, "uciok", &lines)) return {};
    return lines;
}

// Reads to the bestmove line and returns it ("" on timeout); the lines
// before it go to `before` when given.
inline std::string best_move_line(EngineProcess& engine, std::vector<std::string>* before = nullptr,
                                  int timeout_ms = default_timeout_ms) {
    std::vector<std::string> lines;
    std::string line;
    while (read_line(engine, line, timeout_ms)) {
        if (line.rfind("bestmove ", 0) == 0) {
            if (before) *before = lines;
            return line;
        }
        lines.push_back(line);
    }
    return "";
}
