// The demo device's sample tree.
#include "sim/DemoDevice.h"

#include "sim/DeviceFolder.h"

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <sys/stat.h>
#include <vector>

namespace sim {
namespace {

// Builds a temporary folder tree with sample files of repeatable content and deletes it again.
// Create makes a uniquely named folder, stores its name in m_folder and passes each sample to
// WriteSample, which adds the parent folders. The name is stored before the first file is written,
// so the destructor also clears up after a Create that failed halfway.
struct SampleFile {
    const char* path;
    std::size_t size;
};

// Sizes chosen so that the demo shows files of one and of several chunks.
constexpr SampleFile kSamples[] = {
    {"My Flash Disk/MP3/Morning Walk.mp3", 48000},
    {"My Flash Disk/MP3/Night Drive.mp3", 612345},
    {"My Flash Disk/MP3/Café del Mar.mp3", 23456},
    {"My Flash Disk/My Pictures/Lake.jpg", 150000},
    {"My Flash Disk/My Pictures/Mountains.jpg", 98765},
    {"My Flash Disk/My Videos/Holiday.avi", 1200000},
    {"My Flash Disk/PIM/readme.txt", 64},
    {"Storage Card/MP3/Road Trip.mp3", 300000},
    {"Storage Card/My Pictures/Map.png", 4096},
    {"Storage Card/My Videos/Trailer.avi", 700000},
};

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
    return remove(path);
}

bool WriteSample(const std::string& path, std::size_t size) {
    const std::size_t slash = path.rfind('/');
    for (std::size_t at = path.find('/', 1); at != std::string::npos && at <= slash;
         at = path.find('/', at + 1)) {
        // Results are ignored because the upper folders usually exist already; a folder that is
        // really missing shows up when the file cannot be opened.
        mkdir(path.substr(0, at).c_str(), 0755);
    }
    std::vector<char> bytes(size);
    // Seeding with the size gives a sample the same bytes on each run.
    unsigned state = static_cast<unsigned>(size);
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

DemoDevice::~DemoDevice() {
    if (!m_folder.empty()) {
        // FTW_DEPTH visits the contents before their folder, which remove needs to be empty.
        // FTW_PHYS keeps the walk from following symbolic links out of the tree.
        nftw(m_folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

bool DemoDevice::Create(bool withCard, std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivo-demo-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot create the demo device's folder in " + pattern;
        return false;
    }
    m_folder = pattern;
    const std::string flash = std::string(kFlashDisk) + "/";
    for (const SampleFile& sample : kSamples) {
        const std::string path = sample.path;
        // A prefix test: without a card, only paths below the flash disk folder are written.
        if (!withCard && path.rfind(flash, 0) != 0) {
            continue;
        }
        if (!WriteSample(m_folder + "/" + path, sample.size)) {
            error = "cannot write the demo device's files in " + m_folder;
            return false;
        }
    }
    return true;
}

} // namespace sim
