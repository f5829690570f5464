// Contacts in a folder of vCard files, identified by the folder and the file.
#include "contacts/VdirContactSource.h"

#include "contacts/ContactCodePage.h"
#include "contacts/DesktopError.h"
#include "contacts/VCardFields.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace contacts {
namespace {

constexpr const char* kInterfaceName = "vdir";
constexpr const char* kIdentifierPrefix = "KIVOVDIR";

// A failure of the file system as a desktop error carrying the errno, in the
// way Windows results carry system error codes (facility 7).
[[noreturn]] void ThrowFileError(int error, const std::string& what) {
    throw CDesktopError(
        static_cast<std::int32_t>(0x80070000u | (static_cast<unsigned>(error) & 0xFFFF)),
        kInterfaceName, what + ": " + std::strerror(error));
}

// 128 bits of FNV-1a in hex: two 64-bit hashes with different starting values.
std::string Hash128(std::string_view text) {
    std::uint64_t first = 0xCBF29CE484222325ull;
    std::uint64_t second = 0x6C62272E07BB0142ull;
    for (const char c : text) {
        first = (first ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
        second = (second ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
        second ^= second >> 29;
    }
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(first),
                  static_cast<unsigned long long>(second));
    return hex;
}

std::string NewUid() {
    std::random_device random;
    unsigned char bytes[16];
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

bool IsContactFile(const std::filesystem::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return !name.starts_with(".") && extension == ".vcf" && entry.is_regular_file();
}

// The file's bytes; false with errno set when it cannot be read.
bool TryReadFile(const std::filesystem::path& file, std::string& bytes) {
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        errno = errno ? errno : EIO;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        errno = errno ? errno : EIO;
        return false;
    }
    return true;
}

std::string ReadFile(const std::filesystem::path& file) {
    std::string bytes;
    if (!TryReadFile(file, bytes)) {
        ThrowFileError(errno, file.string());
    }
    return bytes;
}

// Writes the file through a temporary file in the same folder and a rename,
// so that the address book never holds a half-written contact.
void ReplaceFile(const std::filesystem::path& file, const std::string& bytes) {
    std::string temporary =
        (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        ThrowFileError(errno, file.string());
    }
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno != EINTR) {
            error = errno;
        } else if (written > 0) {
            done += static_cast<std::size_t>(written);
        }
    }
    // A rewritten contact keeps the permissions it had; a new one is private.
    struct stat old {};
    if (error == 0 && stat(file.c_str(), &old) == 0 && fchmod(fd, old.st_mode & 07777) != 0) {
        error = errno;
    }
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && rename(temporary.c_str(), file.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(temporary.c_str());
        ThrowFileError(error, file.string());
    }
}

// Contact texts hold no line breaks or other control characters, and are in
// the contact code page.
std::string ToContactText(const std::string& utf8) {
    std::string text = ContactCodePage().FromUtf8(utf8);
    ReplaceControlCharacters(text);
    return text;
}

// Whether the contact text says what the card's text says, line breaks and
// other control characters apart.
bool IsExact(const std::string& text, std::string utf8) {
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) {
        return true;
    }
    ReplaceControlCharacters(utf8);
    return ContactCodePage().ToUtf8(text) == utf8;
}

std::string CodePageText(unsigned number) {
    return "code page " + std::to_string(number);
}

// The code page named in the folder's state file; 0 when there is none.
unsigned RecordedCodePage(const std::filesystem::path& state) {
    std::ifstream in(state);
    std::string word;
    unsigned number = 0;
    return in >> word >> word >> number && number > 0 ? number : 0;
}

} // namespace

CVdirContactSource::CVdirContactSource(std::filesystem::path folder, CreateFolder create)
    : m_folder(std::move(folder)), m_create(create) {}

CVdirContactSource::~CVdirContactSource() {
    // Removing a folder fails while anything is in it, which is what keeps
    // every folder that was written to.
    for (const std::filesystem::path& folder : m_createdFolders) {
        std::error_code notEmpty;
        if (!std::filesystem::remove(folder, notEmpty)) {
            break;
        }
    }
}

bool CVdirContactSource::OpenFolder() {
    struct stat status {};
    if (stat(m_folder.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode)) {
            ThrowFileError(ENOTDIR, m_folder.string());
        }
        return true;
    }
    const int error = errno;
    const bool create = m_create == CreateFolder::Always ||
                        (m_create == CreateFolder::FirstRun && !m_deviceSynchronised);
    if (error != ENOENT || !create) {
        ThrowFileError(error, m_folder.string());
    }
    if (m_dryRun) {
        return false;
    }
    for (std::filesystem::path missing = std::filesystem::absolute(m_folder);
         !missing.empty() && !std::filesystem::exists(missing) && missing != missing.parent_path();
         missing = missing.parent_path()) {
        m_createdFolders.push_back(missing);
    }
    // A new address book holds personal data: only its owner may read it.
    std::error_code failed;
    std::filesystem::create_directories(m_folder, failed);
    if (failed) {
        ThrowFileError(failed.value(), m_folder.string());
    }
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, failed);
    return true;
}

// The device's texts are in the code page that the first synchronisation of
// this folder used, whatever the language of a later run: read in another
// one, every name would come back as another contact.
void CVdirContactSource::UseRecordedCodePage() {
    const std::filesystem::path state = m_folder / kStateFileName;
    const unsigned current = ContactCodePage().Number();
    const unsigned recorded = RecordedCodePage(state);
    if (recorded == 0) {
        m_codePageToRecord = current;
        return;
    }
    if (recorded == current) {
        return;
    }
    try {
        SetContactCodePage(recorded);
    } catch (const std::invalid_argument&) {
        ThrowFileError(EINVAL, state.string() + " names " + CodePageText(recorded));
    }
    m_warnings.push_back("the contacts of " + m_folder.string() + " are kept in " +
                         CodePageText(recorded) + " since their first synchronisation; " +
                         CodePageText(recorded) + " is used, not " + CodePageText(current) +
                         " of this run's language");
}

// Written once the folder's items are used, so that a synchronisation the
// user declined leaves the folder as it was. A folder the user may only read
// can still be synchronised to the device; the user is told that its code
// page is not kept.
void CVdirContactSource::RecordCodePage() {
    if (m_codePageToRecord == 0 || m_dryRun) {
        return;
    }
    const unsigned number = m_codePageToRecord;
    m_codePageToRecord = 0;
    try {
        ReplaceFile(m_folder / kStateFileName, CodePageText(number) + "\n");
    } catch (const CDesktopError& error) {
        m_warnings.push_back("the code page of the contacts could not be kept: " +
                             error.InterfaceId());
    }
}

void CVdirContactSource::PassOver(const std::filesystem::path& file, const std::string& reason) {
    m_warnings.push_back("passed over " + file.string() + ": " + reason);
}

IContactSource::OpenResult CVdirContactSource::Open() {
    m_warnings.clear();
    m_codePageToRecord = 0;
    m_files.clear();
    if (!OpenFolder()) {
        m_folderIdentifier =
            kIdentifierPrefix + Hash128(std::filesystem::weakly_canonical(m_folder).string());
        return OpenResult::Opened;
    }
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(m_folder, error);
    if (error) {
        ThrowFileError(error.value(), m_folder.string());
    }
    // The store's identity is its canonical path, 40 bytes that every item
    // identifier begins with: stable across runs, and a moved folder counts as
    // another store, so the user is asked before the device starts over.
    m_folderIdentifier = kIdentifierPrefix + Hash128(canonical.string());
    for (const auto& entry : std::filesystem::directory_iterator(canonical, error)) {
        if (IsContactFile(entry)) {
            m_files.push_back(entry.path());
        }
    }
    if (error) {
        ThrowFileError(error.value(), canonical.string());
    }
    std::sort(m_files.begin(), m_files.end());
    m_folder = canonical;
    UseRecordedCodePage();
    return OpenResult::Opened;
}

std::string CVdirContactSource::FolderIdentifier() {
    return m_folderIdentifier;
}

std::string CVdirContactSource::FileIdentifier(const std::filesystem::path& file) const {
    return m_folderIdentifier + Hash128(file.filename().string());
}

std::string CVdirContactSource::ItemIdentifier(int position) {
    if (position < 1 || position > ItemCount()) {
        return {};
    }
    return FileIdentifier(m_files[static_cast<std::size_t>(position - 1)]);
}

int CVdirContactSource::ItemCount() {
    return static_cast<int>(m_files.size());
}

bool CVdirContactSource::SelectItem(int position) {
    m_current.reset();
    if (position < 1 || position > ItemCount()) {
        ThrowFileError(EINVAL, "item " + std::to_string(position));
    }
    RecordCodePage();
    auto item = std::make_unique<CurrentItem>();
    item->file = m_files[static_cast<std::size_t>(position - 1)];
    // A file that is not one contact card is left alone, like an item of another
    // kind, and the user is told.
    if (!TryReadFile(item->file, item->original)) {
        PassOver(item->file, std::string("cannot be read: ") + std::strerror(errno));
        return false;
    }
    if (!item->card.Parse(item->original, "CP" + std::to_string(ContactCodePage().Number()))) {
        PassOver(item->file, item->card.Problem());
        return false;
    }
    if (!IsContactCard(item->card)) {
        PassOver(item->file, "a group of contacts, not a contact");
        return false;
    }
    m_current = std::move(item);
    return true;
}

CVdirContactSource::CurrentItem& CVdirContactSource::Current() {
    if (!m_current) {
        ThrowFileError(EINVAL, "no current item");
    }
    return *m_current;
}

std::unique_ptr<CContactRecord> CVdirContactSource::ReadItem() {
    CurrentItem& item = Current();
    const VCardContact contact = ReadContact(item.card);
    auto record = std::make_unique<CContactRecord>();
    record->SetIdentifier(FileIdentifier(item.file));
    item.inexact.clear();
    for (int index = 0; index < FIELD_COUNT; ++index) {
        const std::string& utf8 = contact.texts[static_cast<std::size_t>(index)];
        record->Field(index).SetText(ToContactText(utf8));
        if (!IsExact(record->Field(index).Text(), utf8)) {
            item.inexact.push_back(index);
        }
    }
    record->Field(DATE_FIELD).SetDate(contact.date);
    return record;
}

void CVdirContactSource::DeleteItem() {
    CurrentItem& item = Current();
    if (unlink(item.file.c_str()) != 0 && errno != ENOENT) {
        ThrowFileError(errno, item.file.string());
    }
    m_current.reset();
}

void CVdirContactSource::WriteText(int index, const std::string& text) {
    if (!m_current || index == DATE_FIELD) {
        return;
    }
    WriteFieldText(m_current->card, index,
                   ContactCodePage().ToUtf8(ContactCodePage().Portable(text)));
    m_current->changed = true;
}

void CVdirContactSource::WriteDate(double date) {
    if (!m_current) {
        return;
    }
    WriteFieldDate(m_current->card, date);
    m_current->changed = true;
}

void CVdirContactSource::SaveItem() {
    CurrentItem& item = Current();
    if (!item.changed && !item.isNew) {
        return;
    }
    // Another program may have changed or made the file since it was read:
    // its change is not overwritten, the synchronisation stops instead.
    if (item.isNew ? std::filesystem::exists(item.file) : ReadFile(item.file) != item.original) {
        ThrowFileError(item.isNew ? EEXIST : EBUSY, item.file.string());
    }
    ReplaceFile(item.file, item.card.Serialize());
    item.changed = false;
    item.isNew = false;
}

bool CVdirContactSource::CreateItem() {
    RecordCodePage();
    auto item = std::make_unique<CurrentItem>();
    std::string uid;
    do {
        uid = NewUid();
        item->file = m_folder / (uid + ".vcf");
    } while (std::filesystem::exists(item->file));
    item->card.Create(uid);
    item->isNew = true;
    m_current = std::move(item);
    return true;
}

std::vector<int> CVdirContactSource::InexactFields() {
    return m_current ? m_current->inexact : std::vector<int>{};
}

std::string CVdirContactSource::ReadIdentifier() {
    return FileIdentifier(Current().file);
}

std::filesystem::path CVdirContactSource::SyncStateFile(const std::string& device) const {
    return m_folder / (kSyncStatePrefix + device);
}

// A state that cannot be read is no state: the run behaves as the first one.
std::optional<std::string> CVdirContactSource::ReadSyncState(const std::string& device) {
    std::string text;
    if (!TryReadFile(SyncStateFile(device), text)) {
        if (errno != ENOENT) {
            m_warnings.push_back("the synchronisation state " + SyncStateFile(device).string() +
                                 " cannot be read: " + std::strerror(errno));
        }
        return std::nullopt;
    }
    return text;
}

// Written only when it differs, so that a run that changed nothing leaves the
// folder as it was.
void CVdirContactSource::WriteSyncState(const std::string& device, const std::string& text) {
    const std::filesystem::path file = SyncStateFile(device);
    if (text.empty()) {
        if (unlink(file.c_str()) != 0 && errno != ENOENT) {
            ThrowFileError(errno, file.string());
        }
        return;
    }
    std::string old;
    if (TryReadFile(file, old) && old == text) {
        return;
    }
    ReplaceFile(file, text);
}

void CVdirContactSource::Close() {
    m_current.reset();
    m_files.clear();
}

} // namespace contacts
