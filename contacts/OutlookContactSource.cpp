// The contacts adapter over the automation object model: which slot of which
// interface gives each field, and how texts and dates cross over.
#include "contacts/OutlookContactSource.h"

#include "contacts/ContactCodePage.h"
#include "contacts/DesktopError.h"
#include "platform/ComRegistry.h"

#include <algorithm>
#include <array>
#include <new>

namespace contacts {

using namespace platform;

// Reads and changes a desktop address book by calling numbered slots of its automation interfaces.
// Open goes from the application through the namespace to the default contacts folder and its
// items. SelectItem or CreateItem then makes one item current, and the methods that read, write,
// delete and save work on that item. Call and Check together turn a null object or a failing
// result into CDesktopError, whereas WriteText and WriteDate go on without looking at the result.
// Close gives up the references.
const CLSID COutlookContactSource::kApplicationClass = {
    0x0006F03A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID COutlookContactSource::kApplicationInterface = {
    0x00063001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID COutlookContactSource::kNamespaceInterface = {
    0x00063002, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID COutlookContactSource::kFolderInterface = {
    0x00063006, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID COutlookContactSource::kItemsInterface = {
    0x00063041, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID COutlookContactSource::kContactItemInterface = {
    0x00063021, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// An identifier of 256 bytes still fits a 257-byte record of the deleted-items log together with
// its closing zero.
constexpr std::size_t kMaxIdentifier = 256;
constexpr std::int32_t kDefaultContactsFolder = 10;

// A slot number has a meaning only together with its interface: 16 is GetDefaultFolder on the
// namespace but Add on the items.
constexpr int kApplicationGetNamespace = 19;
constexpr int kNamespaceGetDefaultFolder = 16;
constexpr int kFolderGetIdentifier = 15;
constexpr int kFolderGetItems = 17;
constexpr int kItemsGetCount = 11;
constexpr int kItemsGetItem = 12;
constexpr int kItemsAdd = 16;
constexpr int kItemGetIdentifier = 24;
constexpr int kItemDelete = 50;
constexpr int kItemSave = 54;
constexpr int kItemGetBirthday = 64;
constexpr int kItemPutBirthday = 65;

// The slots that read and write one field. The table below is indexed by the record's field
// number, so its rows must stay in the order of the fields.
struct FieldSlots {
    int get;
    int put;
};
// The contact-item property behind each record field; field 10 is the date.
constexpr std::array<FieldSlots, FIELD_COUNT> kFieldSlots = {{
    {125, 126},
    {154, 155},
    {144, 145},
    {152, 153},
    {148, 149},
    {146, 147},
    {158, 159},
    {198, 199},
    {156, 157},
    {107, 108},
    {kItemGetBirthday, kItemPutBirthday},
    {99, 100},
    {166, 167},
    {105, 106},
    {80, 81},
    {70, 71},
    {78, 79},
    {74, 75},
    {72, 73},
    {86, 87},
    {82, 83},
    {113, 114},
    {262, 263},
}};

// Gives the name that CDesktopError reports; an interface not compared here comes out as the
// contact item.
const char* InterfaceName(const IID& iid) {
    if (iid == COutlookContactSource::kApplicationInterface) {
        return "application";
    }
    if (iid == COutlookContactSource::kNamespaceInterface) {
        return "namespace";
    }
    if (iid == COutlookContactSource::kFolderInterface) {
        return "folder";
    }
    if (iid == COutlookContactSource::kItemsInterface) {
        return "items";
    }
    return "contact item";
}

void Check(HRESULT result, const IID& iid) {
    if (Failed(result)) {
        throw CDesktopError(result, InterfaceName(iid), GuidToString(iid));
    }
}

HRESULT Call(IUnknown* object, int slot, std::span<const VARIANT> arguments, VARIANT* result) {
    // A null object becomes an ordinary failing result, so a chain of calls needs no test at each
    // step: if Open gets no namespace, its next GetObject throws with E_POINTER.
    return object ? object->CallSlot(slot, arguments, result) : E_POINTER;
}

// Calls a get slot that returns an object, and takes over its reference.
CComPtr GetObject(IUnknown* object, int slot, std::span<const VARIANT> arguments, const IID& iid) {
    CVariantHolder result;
    // The iid is that of the interface being called, not of the object returned, and serves only
    // the error report.
    Check(Call(object, slot, arguments, &result), iid);
    VARIANT& value = result.Get();
    if (value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) {
        return CComPtr();
    }
    // Emptying the variant leaves the holder nothing to release; otherwise the reference would be
    // given up twice, here and by the returned pointer.
    value.vt = VT_EMPTY;
    return CComPtr(std::exchange(value.punkVal, nullptr));
}

std::string RightmostBytes(std::string text, std::size_t count) {
    // Keeps the end of the text: of 300 bytes with a count of 256, the first 44 are dropped.
    return text.size() > count ? text.substr(text.size() - count) : text;
}

} // namespace

bool COutlookContactSource::OpenApplication() {
    CComPtr unknown;
    HRESULT result =
        CoCreateInstance(kApplicationClass, nullptr,
                         CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                         IID_IUnknown, unknown.Receive());
    if (Succeeded(result)) {
        // OleRun brings the object into its running state before the application interface is
        // asked for. Each step runs only if the one before succeeded, so result keeps the first
        // failure.
        result = OleRun(unknown.Get());
    }
    if (Succeeded(result)) {
        result = unknown->QueryInterface(kApplicationInterface, m_application.Receive());
    }
    return Succeeded(result) && m_application;
}

// Only an application that cannot be started is reported through the prompt. A missing folder or
// item list gives NoFolder, and a call that fails after the start throws CDesktopError.
IContactSource::OpenResult COutlookContactSource::Open() {
    if (!OpenApplication()) {
        m_application.Reset();
        m_prompt.ReportDesktopUnavailable();
        return OpenResult::Unavailable;
    }
    const VARIANT mapi = MakeStringVariant(u"MAPI");
    CVariantHolder mapiHolder(mapi);
    CComPtr nameSpace = GetObject(m_application.Get(), kApplicationGetNamespace,
                                  std::span(&mapi, 1), kApplicationInterface);
    const VARIANT contactsFolder = MakeLongVariant(kDefaultContactsFolder);
    m_folder = GetObject(nameSpace.Get(), kNamespaceGetDefaultFolder, std::span(&contactsFolder, 1),
                         kNamespaceInterface);
    nameSpace.Reset();
    if (!m_folder) {
        return OpenResult::NoFolder;
    }
    m_items = GetObject(m_folder.Get(), kFolderGetItems, {}, kFolderInterface);
    return m_items ? OpenResult::Opened : OpenResult::NoFolder;
}

std::string COutlookContactSource::GetText(IUnknown* object, int slot, const IID& iid) {
    CVariantHolder result;
    Check(Call(object, slot, {}, &result), iid);
    const VARIANT& value = result.Get();
    // A property that holds no string reads as empty text and is not an error.
    if (value.vt != VT_BSTR || !value.bstrVal) {
        return {};
    }
    try {
        // SysStringLen gives the stored length, so a text with a zero character inside is
        // converted whole. Running out of memory is rethrown as a desktop error, so callers meet
        // one kind of failure.
        return ContactCodePage().FromUtf16(
            std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
    } catch (const std::bad_alloc&) {
        throw CDesktopError(E_OUTOFMEMORY, InterfaceName(iid), GuidToString(iid));
    }
}

std::string COutlookContactSource::FolderIdentifier() {
    return RightmostBytes(GetText(m_folder.Get(), kFolderGetIdentifier, kFolderInterface),
                          kMaxIdentifier);
}

int COutlookContactSource::ItemCount() {
    CVariantHolder result;
    Check(Call(m_items.Get(), kItemsGetCount, {}, &result), kItemsInterface);
    return result.Get().vt == VT_I4 ? result.Get().lVal : 0;
}

// Makes item the current one if it is a contact. The previous item is released first, so after
// false or an exception no later call can work on it by mistake.
bool COutlookContactSource::TakeContactItem(CComPtr item) {
    m_currentItem.Reset();
    if (!item) {
        // Check throws for E_POINTER, so item is not null below this block.
        Check(E_POINTER, kItemsInterface);
    }
    const HRESULT result = item->QueryInterface(kContactItemInterface, m_currentItem.Receive());
    // A contacts folder can also hold other kinds of item, such as distribution lists. They give
    // false, so that the caller can pass over them, while other failures throw.
    if (result == E_NOINTERFACE) {
        m_currentItem.Reset();
        return false;
    }
    Check(result, kContactItemInterface);
    return static_cast<bool>(m_currentItem);
}

// Outlook collections count from 1 and position is passed on unchanged, so it runs from 1 to
// ItemCount.
bool COutlookContactSource::SelectItem(int position) {
    const VARIANT index = MakeLongVariant(position);
    return TakeContactItem(
        GetObject(m_items.Get(), kItemsGetItem, std::span(&index, 1), kItemsInterface));
}

IUnknown* COutlookContactSource::CurrentItem() const {
    if (!m_currentItem) {
        Check(E_POINTER, kContactItemInterface);
    }
    return m_currentItem.Get();
}

std::unique_ptr<CContactRecord> COutlookContactSource::ReadItem() {
    IUnknown* item = CurrentItem();
    auto record = std::make_unique<CContactRecord>();
    record->SetIdentifier(ReadIdentifier());
    for (int index = 0; index < FIELD_COUNT; ++index) {
        const FieldSlots slots = kFieldSlots[static_cast<std::size_t>(index)];
        if (index == DATE_FIELD) {
            CVariantHolder result;
            Check(Call(item, slots.get, {}, &result), kContactItemInterface);
            const double date = result.Get().vt == VT_DATE ? result.Get().date : 0.0;
            // The record stands for a missing date with 0.0 and the desktop with kNoDate;
            // WriteDate makes the opposite exchange. A value that is not a date also becomes 0.0.
            record->Field(index).SetDate(date == kNoDate ? 0.0 : date);
            continue;
        }
        std::string text = GetText(item, slots.get, kContactItemInterface);
        // Each character is replaced on its own, so a line break of "\r\n" becomes two spaces and
        // the text keeps its length.
        std::replace_if(
            text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        record->Field(index).SetText(std::move(text));
    }
    return record;
}

void COutlookContactSource::DeleteItem() {
    Check(Call(CurrentItem(), kItemDelete, {}, nullptr), kContactItemInterface);
}

void COutlookContactSource::WriteText(int index, const std::string& text) {
    // The date has its own slot type and goes through WriteDate, so a text for that field is
    // ignored, as is a write without a current item.
    if (!m_currentItem || index == DATE_FIELD) {
        return;
    }
    const VARIANT value = MakeStringVariant(ContactCodePage().ToUtf16(text));
    CVariantHolder holder(value);
    Call(m_currentItem.Get(), kFieldSlots[static_cast<std::size_t>(index)].put,
         std::span(&value, 1), nullptr);
}

void COutlookContactSource::WriteDate(double date) {
    if (!m_currentItem) {
        return;
    }
    const VARIANT value = MakeDateVariant(date == 0.0 ? kNoDate : date);
    Call(m_currentItem.Get(), kItemPutBirthday, std::span(&value, 1), nullptr);
}

void COutlookContactSource::SaveItem() {
    // What the two write methods put into the item is stored in the address book only by this
    // call.
    Check(Call(CurrentItem(), kItemSave, {}, nullptr), kContactItemInterface);
}

bool COutlookContactSource::CreateItem() {
    // Leaving out the optional type makes Outlook create the folder's default kind of item, which
    // is a contact in a contacts folder.
    const VARIANT defaultKind = MakeMissingVariant();
    return TakeContactItem(
        GetObject(m_items.Get(), kItemsAdd, std::span(&defaultKind, 1), kItemsInterface));
}

// Cuts the identifier just as FolderIdentifier does, so that the same item gives the same text
// each time. Outlook assigns a new item its identifier on saving, so after CreateItem this belongs
// after SaveItem.
std::string COutlookContactSource::ReadIdentifier() {
    return RightmostBytes(GetText(CurrentItem(), kItemGetIdentifier, kContactItemInterface),
                          kMaxIdentifier);
}

void COutlookContactSource::Close() {
    // The references are released in the reverse of the order in which they were obtained, the
    // application last.
    m_currentItem.Reset();
    m_items.Reset();
    m_folder.Reset();
    m_application.Reset();
}

} // namespace contacts
