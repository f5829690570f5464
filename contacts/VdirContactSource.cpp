// Contacts in a folder of vCard files, identified by the folder and the file.
#include "VdirContactSource.h"

#include "ContactCodePage.h"
#include "DesktopError.h"
#include "VCardFields.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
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
        kInterfaceName, what);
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
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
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

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        ThrowFileError(errno ? errno : EIO, file.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the file through a temporary file in the same folder and a rename,
// so that the address book never holds a half-written contact.
void ReplaceFile(const std::filesystem::path& file, const std::string& bytes) {
    std::string temporary =
        (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        ThrowFileError(errno, file.string());
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno != EINTR)
            error = errno;
        else if (written > 0)
            done += static_cast<std::size_t>(written);
    }
    // A rewritten contact keeps the permissions it had; a new one is private.
    struct stat old {};
    if (error == 0 && stat(file.c_str(), &old) == 0 && fchmod(fd, old.st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temporary.c_str(), file.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        ThrowFileError(error, file.string());
    }
}

// Contact texts hold no line breaks and no zero bytes, and are in the contact
// code page.
std::string ToContactText(const std::string& utf8) {
    std::string text = ContactCodePage().FromUtf8(utf8);
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
    return text;
}

} // namespace

CVdirContactSource::CVdirContactSource(std::filesystem::path folder)
    : m_folder(std::move(folder)) {}

IContactSource::OpenResult CVdirContactSource::Open() {
    std::error_code error;
    // A new address book holds personal data: only its owner may read it.
    if (std::filesystem::create_directories(m_folder, error))
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, error);
    const std::filesystem::path canonical = std::filesystem::canonical(m_folder, error);
    if (error || !std::filesystem::is_directory(canonical, error))
        return OpenResult::NoFolder;
    // The store's identity is its canonical path, 40 bytes that every item
    // identifier begins with: stable across runs, and a moved folder counts as
    // another store, so the user is asked before the device starts over.
    m_folderIdentifier = kIdentifierPrefix + Hash128(canonical.string());
    m_files.clear();
    for (const auto& entry : std::filesystem::directory_iterator(canonical, error)) {
        if (IsContactFile(entry))
            m_files.push_back(entry.path());
    }
    if (error)
        return OpenResult::NoFolder;
    std::sort(m_files.begin(), m_files.end());
    m_folder = canonical;
    return OpenResult::Opened;
}

std::string CVdirContactSource::FolderIdentifier() {
    return m_folderIdentifier;
}

std::string CVdirContactSource::ItemIdentifier(const std::filesystem::path& file) const {
    return m_folderIdentifier + Hash128(file.filename().string());
}

int CVdirContactSource::ItemCount() {
    return static_cast<int>(m_files.size());
}

bool CVdirContactSource::SelectItem(int position) {
    m_current.reset();
    if (position < 1 || position > ItemCount())
        ThrowFileError(EINVAL, "item " + std::to_string(position));
    auto item = std::make_unique<CurrentItem>();
    item->file = m_files[static_cast<std::size_t>(position - 1)];
    // A file that is not one contact card is left alone, like an item of another kind.
    item->original = ReadFile(item->file);
    if (!item->card.Parse(item->original) || !IsContactCard(item->card))
        return false;
    m_current = std::move(item);
    return true;
}

CVdirContactSource::CurrentItem& CVdirContactSource::Current() {
    if (!m_current)
        ThrowFileError(EINVAL, "no current item");
    return *m_current;
}

std::unique_ptr<CContactRecord> CVdirContactSource::ReadItem() {
    const CurrentItem& item = Current();
    const VCardContact contact = ReadContact(item.card);
    auto record = std::make_unique<CContactRecord>();
    record->SetIdentifier(ItemIdentifier(item.file));
    for (int index = 0; index < kFieldCount; ++index)
        record->Field(index).SetText(ToContactText(contact.texts[static_cast<std::size_t>(index)]));
    record->Field(kDateField).SetDate(contact.date);
    return record;
}

void CVdirContactSource::DeleteItem() {
    CurrentItem& item = Current();
    if (unlink(item.file.c_str()) != 0 && errno != ENOENT)
        ThrowFileError(errno, item.file.string());
    m_current.reset();
}

void CVdirContactSource::WriteText(int index, const std::string& text) {
    if (!m_current || index == kDateField)
        return;
    WriteFieldText(m_current->card, index, ContactCodePage().ToUtf8(text));
    m_current->changed = true;
}

void CVdirContactSource::WriteDate(double date) {
    if (!m_current)
        return;
    WriteFieldDate(m_current->card, date);
    m_current->changed = true;
}

void CVdirContactSource::SaveItem() {
    CurrentItem& item = Current();
    if (!item.changed && !item.isNew)
        return;
    // Another program may have changed or made the file since it was read:
    // its change is not overwritten, the synchronisation stops instead.
    if (item.isNew ? std::filesystem::exists(item.file) : ReadFile(item.file) != item.original)
        ThrowFileError(item.isNew ? EEXIST : EBUSY, item.file.string());
    ReplaceFile(item.file, item.card.Serialize());
    item.changed = false;
    item.isNew = false;
}

bool CVdirContactSource::CreateItem() {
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

std::string CVdirContactSource::ReadIdentifier() {
    return ItemIdentifier(Current().file);
}

void CVdirContactSource::Close() {
    m_current.reset();
    m_files.clear();
}

} // namespace contacts
