// Parsing the command line of kivo-device.
#include "sim/SimOptions.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

namespace sim {
namespace {

// Turns the command line into one SimOptions value, or into a one-line error at the first bad
// argument. Two tables map option names to closures that write straight into the options being
// built: one for options followed by a number, one for bare flags. ParseSimOptions looks each
// argument up in them and takes a word without a dash as the folder. A later option overwrites
// what an earlier one stored in the same field.
bool ParseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    // The number must reach to the end of the text, so "", "12x" and "-1" are refused while "0.25"
    // and "1e3" pass. "nan" fails too, as it is not >= 0.
    return end != text && *end == '\0' && value >= 0;
}

// Makes the parser for one numeric field. The closure keeps a reference to the field, so it may
// run only while the options object lives.
template <typename T>
std::function<bool(const char*)> Into(T& target) {
    return [&target](const char* text) {
        double value = 0;
        if (!ParseNumber(text, value)) {
            return false;
        }
        // For an integer field the cast cuts the fraction: "2.9" stores 2. A refused text leaves
        // the field as it was.
        target = static_cast<T>(value);
        return true;
    };
}

// Byte counts are read as integers, not through a double, which would round counts above 2^53. So
// "1e9" is refused here, although Into would take it.
std::function<bool(const char*)> IntoBytes(std::optional<std::uint64_t>& target) {
    return [&target](const char* text) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        // strtoull accepts a minus sign and wraps the value, turning "-1" into the largest number,
        // so the sign is looked for in the text itself.
        if (end == text || *end != '\0' || *text == '-') {
            return false;
        }
        // Storing even 0 makes the optional hold a value, which keeps "0 bytes free" apart from an
        // option that was not given.
        target = value;
        return true;
    };
}

} // namespace

const char* SimUsage() {
    return R"(Usage: kivo-device [OPTION]... [FOLDER]
Simulates a Kivo device: answers the Dtp protocol on a pseudo-terminal that it
registers for discovery, serving FOLDER as the device's file system ("\" is the
folder; "\My Flash Disk" and "\Storage Card" are its sub-folders; the storage
card is present exactly while the folder "Storage Card" exists). Without FOLDER
it creates a demo device with sample files in a temporary folder, removed on exit.
The device directory is $KIVO_DEVICE_DIR, else $XDG_RUNTIME_DIR/kivo, else
kivo-<uid> in the temporary directory. Stop it with Ctrl+C or SIGTERM.

Device:
  --no-card               serve no storage card ("\Storage Card" does not exist)
  --card-read-only        the storage card is write-protected
  --free-hdd BYTES        report BYTES free on the flash storage
  --free-card BYTES       report BYTES free on the storage card
Link emulation:
  --speed BYTES           link speed in bytes per second (e.g. 35000000)
  --latency MS            one-way latency in milliseconds (fractions allowed)
  --usb2                  USB 2.0 high speed: --speed 35000000 --latency 0.25
Fault injection (bytes are counted from the start; N >= 1):
  --corrupt-every N       invert every Nth byte the device sends
  --drop-every N          leave out every Nth byte the device sends
  --fault-seed N          count the sent bytes for the two options above from N
                          instead of 0, so that repeated runs hit other bytes
  --stall-after N         after N bytes in either direction, stop the link ...
  --stall-seconds S       ... for S seconds (default 10)
  --unplug-after N        after N bytes in either direction, unplug: unregister,
                          hang up the pseudo-terminal and exit
  --refuse-chunks CODE    answer every upload chunk with result code CODE
Other:
  -h, --help              show this help and exit
  --version               show the version and exit

A folder listing that would not fit one packet (262144 bytes) is cut to the whole
entries that fit, and its count says how many were sent.
)";
}

std::optional<SimOptions> ParseSimOptions(int argc, char** argv, std::string& error) {
    SimOptions options;
    // Set before the loop so that --stall-seconds can replace it; the struct itself starts at 0.
    options.stallSeconds = 10;
    const std::map<std::string, std::function<bool(const char*)>> valued = {
        {"--speed", Into(options.bytesPerSecond)},
        {"--latency", Into(options.latencyMs)},
        {"--corrupt-every", Into(options.corruptEvery)},
        {"--drop-every", Into(options.dropEvery)},
        {"--fault-seed", Into(options.faultSeed)},
        {"--stall-after", Into(options.stallAfter)},
        {"--stall-seconds", Into(options.stallSeconds)},
        {"--unplug-after", Into(options.unplugAfter)},
        {"--refuse-chunks", Into(options.refuseChunks)},
        {"--free-hdd", IntoBytes(options.freeHdd)},
        {"--free-card", IntoBytes(options.freeCard)},
    };
    const std::map<std::string, std::function<void()>> flags = {
        {"--no-card", [&] { options.noCard = true; }},
        {"--card-read-only", [&] { options.cardReadOnly = true; }},
        {"--usb2",
         [&] {
             // The same fields as --speed and --latency, so order counts: "--usb2 --latency 1"
             // keeps this speed with a latency of 1 ms.
             options.bytesPerSecond = 35e6;
             options.latencyMs = 0.25;
         }},
        {"--help", [&] { options.help = true; }},
        {"-h", [&] { options.help = true; }},
        {"--version", [&] { options.version = true; }},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (auto flag = flags.find(arg); flag != flags.end()) {
            flag->second();
        } else if (auto option = valued.find(arg); option != valued.end()) {
            // The next argument is taken as the value whatever it looks like: "--speed --usb2"
            // fails here as a bad number.
            if (i + 1 >= argc || !option->second(argv[i + 1])) {
                error = "option " + arg + " needs a number (see --help)";
                return std::nullopt;
            }
            // Steps over the value, which would otherwise be read as the folder.
            ++i;
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + arg + " (see --help)";
            return std::nullopt;
        } else if (options.folder.empty()) {
            options.folder = arg;
        } else {
            error = "more than one folder given (see --help)";
            return std::nullopt;
        }
    }
    return options;
}

} // namespace sim
