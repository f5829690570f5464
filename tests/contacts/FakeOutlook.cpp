// The fake automation object model of the adapter tests.
#include "FakeOutlook.h"

#include "contacts/OutlookContactSource.h"

#include <algorithm>

namespace contacts::testing {

using namespace platform;

namespace {

// Plays the desktop application through objects whose numbered slots are handlers working on data
// that tests can read and change. The constructor registers a class factory, and each request to
// it builds a new application with its namespace, folder and items collection, which are reached
// one from the other. Item objects are made on each fetch and share their FakeItem with the
// model's list, so what one object writes the next one reads. A test's fault function can make any
// slot call or interface request fail. Handlers keep the model's address, so the model must
// outlive the objects it hands out.
HRESULT ReturnObject(IUnknown* object, VARIANT* result) {
    *result = MakeObjectVariant(object);
    return S_OK;
}

HRESULT ReturnText(const std::u16string& text, VARIANT* result) {
    *result = MakeStringVariant(text);
    return S_OK;
}

} // namespace

// An object starts with one reference, which belongs to its maker. The count of live objects goes
// up here and down in the destructor, so a test can tell whether a reference was left over.
CFakeObject::CFakeObject(CFakeOutlook& model, std::string name, std::vector<IID> interfaces)
    : m_model(model), m_name(std::move(name)), m_interfaces(std::move(interfaces)) {
    ++m_model.liveObjects;
}

CFakeObject::~CFakeObject() {
    --m_model.liveObjects;
}

ULONG CFakeObject::Release() {
    // The count is copied because the member can no longer be read after the object deletes
    // itself.
    const ULONG left = --m_references;
    if (left == 0) {
        delete this;
    }
    return left;
}

// The fault function sees this as slot 0, but the request is not added to the model's calls. The
// result is set to null first, so it is null on each failure.
HRESULT CFakeObject::QueryInterface(const IID& iid, void** object) {
    *object = nullptr;
    if (m_model.fault) {
        const HRESULT failure = m_model.fault(m_name, 0);
        if (Failed(failure)) {
            return failure;
        }
    }
    if (iid != IID_IUnknown &&
        std::find(m_interfaces.begin(), m_interfaces.end(), iid) == m_interfaces.end()) {
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IUnknown*>(this);
    return S_OK;
}

HRESULT CFakeObject::CallSlot(int slot, std::span<const VARIANT> arguments, VARIANT* result) {
    // Recorded before the fault function is asked, so a call that is made to fail is listed too.
    m_model.calls.push_back(m_name + " " + std::to_string(slot));
    if (m_model.fault) {
        const HRESULT failure = m_model.fault(m_name, slot);
        if (Failed(failure)) {
            return failure;
        }
    }
    const auto handler = slots.find(slot);
    return handler == slots.end() ? E_NOTIMPL : handler->second(arguments, result);
}

CFakeOutlook::CFakeOutlook() {
    RegisterClassFactory(COutlookContactSource::kApplicationClass,
                         [this](const IID& iid, void** object) {
                             CComPtr application = MakeApplication();
                             // The local pointer gives up its reference on return; the one added
                             // by a successful QueryInterface keeps the application alive for the
                             // caller.
                             return application->QueryInterface(iid, object);
                         });
}

CFakeOutlook::~CFakeOutlook() {
    // The factory holds this model's address and must not be called once the model is gone.
    RevokeClassFactory(COutlookContactSource::kApplicationClass);
}

std::shared_ptr<FakeItem> CFakeOutlook::AddContact(const std::u16string& fileAs,
                                                   const std::u16string& entryId) {
    auto item = std::make_shared<FakeItem>();
    item->texts[125] = fileAs;
    // The folder's identifier is copied in at this point, so a later change to folderIdentifier
    // does not reach items already added.
    item->texts[24] = folderIdentifier + entryId;
    items.push_back(item);
    return item;
}

// Gives the caller a new object with one reference. Its handlers share ownership of the item,
// which therefore lives on after its removal from the list while such an object exists.
IUnknown* CFakeOutlook::MakeItemObject(const std::shared_ptr<FakeItem>& item) {
    std::vector<IID> interfaces;
    // Another kind of item offers IUnknown alone, so a request for the contact interface ends in
    // E_NOINTERFACE.
    if (item->isContact) {
        interfaces.push_back(COutlookContactSource::kContactItemInterface);
    }
    auto* object = new CFakeObject(*this, item->isContact ? "contact" : "list", interfaces);
    // The text properties, by get slot; each put slot follows its get slot.
    for (int slot : {125, 154, 144, 152, 148, 146, 158, 198, 156, 107, 99,
                     166, 105, 80,  70,  78,  74,  72,  86,  82,  113, 262}) {
        object->slots[slot] = [item, slot](std::span<const VARIANT>, VARIANT* result) {
            const auto text = item->texts.find(slot);
            return ReturnText(text == item->texts.end() ? u"" : text->second, result);
        };
        // Slot 126, for instance, writes the text that slot 125 reads, both under key 125. A
        // number one above another in the list would make a getter and a setter share a slot.
        object->slots[slot + 1] = [item, slot](std::span<const VARIANT> arguments, VARIANT*) {
            if (arguments.size() != 1 || arguments[0].vt != VT_BSTR) {
                return E_INVALIDARG;
            }
            item->texts[slot] = arguments[0].bstrVal;
            return S_OK;
        };
    }
    object->slots[24] = [item](std::span<const VARIANT>, VARIANT* result) {
        return ReturnText(item->texts[24], result);
    };
    object->slots[64] = [item](std::span<const VARIANT>, VARIANT* result) {
        *result = MakeDateVariant(item->date);
        return S_OK;
    };
    object->slots[65] = [item](std::span<const VARIANT> arguments, VARIANT*) {
        if (arguments.size() != 1 || arguments[0].vt != VT_DATE) {
            return E_INVALIDARG;
        }
        item->date = arguments[0].date;
        return S_OK;
    };
    object->slots[50] = [this, item](std::span<const VARIANT>, VARIANT*) {
        std::erase(items, item);
        return S_OK;
    };
    object->slots[54] = [item](std::span<const VARIANT>, VARIANT*) {
        // The put slots change the item at once, so this count is the only sign that a save was
        // called.
        ++item->saves;
        return S_OK;
    };
    return object;
}

CComPtr CFakeOutlook::MakeApplication() {
    auto* items = new CFakeObject(*this, "items", {COutlookContactSource::kItemsInterface});
    items->slots[11] = [this](std::span<const VARIANT>, VARIANT* result) {
        *result = MakeLongVariant(static_cast<std::int32_t>(this->items.size()));
        return S_OK;
    };
    items->slots[12] = [this](std::span<const VARIANT> arguments, VARIANT* result) {
        // Positions count from 1: with three items, 1 to 3 are accepted and 1 gives the first
        // element.
        if (arguments.size() != 1 || arguments[0].vt != VT_I4 || arguments[0].lVal < 1 ||
            arguments[0].lVal > static_cast<int>(this->items.size())) {
            return E_INVALIDARG;
        }
        return ReturnObject(
            MakeItemObject(this->items[static_cast<std::size_t>(arguments[0].lVal - 1)]), result);
    };
    items->slots[16] = [this](std::span<const VARIANT> arguments, VARIANT* result) {
        // The one argument has to be the automation marker for an omitted parameter, not a missing
        // argument.
        if (arguments.size() != 1 || arguments[0].vt != VT_ERROR ||
            arguments[0].scode != DISP_E_PARAMNOTFOUND) {
            return E_INVALIDARG;
        }
        auto item = std::make_shared<FakeItem>();
        item->isContact = addCreatesContact;
        // The last letter comes from the number of items before the new one is added: with two
        // present it is "c".
        item->texts[24] =
            folderIdentifier + u"-created-" + std::u16string(1, u'a' + this->items.size());
        this->items.push_back(item);
        return ReturnObject(MakeItemObject(item), result);
    };
    auto* folder = new CFakeObject(*this, "folder", {COutlookContactSource::kFolderInterface});
    folder->slots[15] = [this](std::span<const VARIANT>, VARIANT* result) {
        return ReturnText(folderIdentifier, result);
    };
    folder->slots[17] = [this, items](std::span<const VARIANT>, VARIANT* result) {
        if (!hasItems) {
            return ReturnObject(nullptr, result);
        }
        // The variant takes over a reference, so one is added for each hand-out; otherwise the
        // caller's release would use up the one that the application's children hold.
        items->AddRef();
        return ReturnObject(items, result);
    };
    auto* nameSpace =
        new CFakeObject(*this, "namespace", {COutlookContactSource::kNamespaceInterface});
    nameSpace->slots[16] = [this, folder](std::span<const VARIANT> arguments, VARIANT* result) {
        if (arguments.size() != 1 || arguments[0].vt != VT_I4 || arguments[0].lVal != 10) {
            return E_INVALIDARG;
        }
        if (!hasFolder) {
            return ReturnObject(nullptr, result);
        }
        folder->AddRef();
        return ReturnObject(folder, result);
    };
    auto* application = new CFakeObject(
        *this, "application", {COutlookContactSource::kApplicationInterface, IID_IRunnableObject});
    application->slots[19] = [nameSpace](std::span<const VARIANT> arguments, VARIANT* result) {
        if (arguments.size() != 1 || arguments[0].vt != VT_BSTR ||
            std::u16string_view(arguments[0].bstrVal) != u"MAPI") {
            return E_INVALIDARG;
        }
        nameSpace->AddRef();
        return ReturnObject(nameSpace, result);
    };
    // Run through the IRunnableObject interface that the application also offers.
    application->slots[3] = [this](std::span<const VARIANT>, VARIANT*) { return runResult; };
    // The handlers capture these objects as raw pointers. The children keep them alive, so the
    // pointers hold for as long as the application does.
    application->children.emplace_back(items);
    application->children.emplace_back(folder);
    application->children.emplace_back(nameSpace);
    return CComPtr(application);
}

} // namespace contacts::testing
