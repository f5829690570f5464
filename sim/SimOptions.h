// The command line of kivo-device.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

struct SimOptions {
    std::string folder; // empty: serve a demo device
    bool noCard = false;
    bool cardReadOnly = false;
    // Free bytes to report instead of the served folder's file system.
    std::optional<std::uint64_t> freeHdd;
    std::optional<std::uint64_t> freeCard;
    double bytesPerSecond = 0; // 0: no speed emulation
    double latencyMs = 0;
    unsigned long corruptEvery = 0;
    unsigned long dropEvery = 0;
    // Where the count of sent bytes that the two periods above look at starts, so
    // that repeated runs hit different bytes.
    unsigned long long faultSeed = 0;
    unsigned long long stallAfter = 0;
    double stallSeconds = 0;
    unsigned long long unplugAfter = 0;
    DWORD refuseChunks = 0;
    bool help = false;
    bool version = false;
};

// Parses argv; on a bad option returns nothing and sets `error` to one line.
std::optional<SimOptions> ParseSimOptions(int argc, char** argv, std::string& error);

const char* SimUsage();

} // namespace sim
