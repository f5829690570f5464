// A fake of the desktop application's automation object model: application,
// namespace, default contacts folder, its items (contacts and other kinds), all
// served through the same slots as the real one, each call able to fail.
#pragma once

#include "platform/Platform.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace contacts::testing {

class CFakeOutlook;

// One object with counted references; its slots are served by handlers.
class CFakeObject : public platform::IUnknown {
public:
    using Handler =
        std::function<platform::HRESULT(std::span<const platform::VARIANT>, platform::VARIANT*)>;

    CFakeObject(CFakeOutlook& model, std::string name, std::vector<platform::IID> interfaces);
    virtual ~CFakeObject();

    platform::HRESULT QueryInterface(const platform::IID& iid, void** object) override;
    platform::ULONG AddRef() override { return ++m_references; }
    platform::ULONG Release() override;
    platform::HRESULT CallSlot(int slot, std::span<const platform::VARIANT> arguments,
                               platform::VARIANT* result) override;

    const std::string& Name() const { return m_name; }
    std::map<int, Handler> slots;
    // Objects this one keeps alive, as an application keeps its folders.
    std::vector<platform::CComPtr> children;

private:
    CFakeOutlook& m_model;
    std::string m_name;
    std::vector<platform::IID> m_interfaces;
    platform::ULONG m_references = 1;
};

// A contact (or another kind of item) with its properties by get slot.
struct FakeItem {
    bool isContact = true;
    std::map<int, std::u16string> texts; // get slot to value
    double date = 949998.0;
    int saves = 0;
};

class CFakeOutlook {
public:
    // Registers the application class; revoked by the destructor.
    CFakeOutlook();
    ~CFakeOutlook();

    std::vector<std::shared_ptr<FakeItem>> items;
    std::u16string folderIdentifier = u"00000000F0LDER0123456789ABCDEF0123456789ABCDEF";
    bool hasFolder = true;
    bool hasItems = true;
    bool addCreatesContact = true;
    platform::HRESULT runResult = platform::S_OK;
    // Asked before every call, QueryInterface being slot 0: a failure result
    // makes the call fail with it.
    std::function<platform::HRESULT(const std::string& object, int slot)> fault;
    // Every call made, as "object slot".
    std::vector<std::string> calls;
    int liveObjects = 0;

    std::shared_ptr<FakeItem> AddContact(const std::u16string& fileAs,
                                         const std::u16string& entryId);

private:
    platform::CComPtr MakeApplication();
    platform::IUnknown* MakeItemObject(const std::shared_ptr<FakeItem>& item);
    friend class CFakeObject;
};

} // namespace contacts::testing
