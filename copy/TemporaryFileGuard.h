// copy::TemporaryFileGuard: while it lives, a signal that ends the process first
// removes the named temporary file, so Ctrl+C, a hang-up, a closed pipe or a kill
// by any catchable signal leaves no stray file beside a download's target. One
// guard at a time per process; SIGKILL cannot be caught, and what it leaves is
// recognisable by its name.
#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace copy {

class TemporaryFileGuard {
public:
    // Creates a private file (mode 0600) from `pattern`, whose last six characters
    // are replaced by random ones; guarded from the moment it exists. Check
    // Created().
    explicit TemporaryFileGuard(const std::string& pattern);
    // Guards the existing private file `path`, and `companion` beside it.
    TemporaryFileGuard(const std::string& path, const std::string& companion);
    // Restores the signal actions found and removes the file if it is still there.
    ~TemporaryFileGuard();
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

    bool Created() const { return m_error == 0; }
    // The errno of a failed creation.
    int Error() const { return m_error; }
    const std::string& Path() const { return m_path; }
    // The file has been renamed into place or removed: nothing is left to remove.
    void Release();
    // The signals that end a process and can be caught.
    static const std::vector<int>& TerminatingSignals();

    // While one lives, the signal actions stay installed between guards, so that a
    // batch of many small files does not install and restore them for each one.
    class HandlerHold {
    public:
        HandlerHold();
        ~HandlerHold();
        HandlerHold(const HandlerHold&) = delete;
        HandlerHold& operator=(const HandlerHold&) = delete;
    };

private:
    // Installs the actions unless a guard or a hold has them installed already;
    // the last one to go restores what was found.
    static void Install();
    static void Restore();
    void Create(const std::string& pattern);

    std::string m_path;
    int m_error = 0;
    bool m_installed = false;
};

} // namespace copy
