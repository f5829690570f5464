// The desktop address book of a Windows PC, reached through the automation
// object model of its mail and contacts application: the default contacts
// folder and its items, called slot by slot.
#pragma once

#include "contacts/ContactPrompt.h"
#include "contacts/ContactSource.h"
#include "platform/ComPtr.h"
#include "platform/ComTypes.h"
#include "platform/Variant.h"

namespace contacts {

class COutlookContactSource : public IContactSource {
public:
    // The date the application stores for "no date": 1 January 4501.
    static constexpr double kNoDate = 949998.0;

    static const platform::CLSID kApplicationClass;
    static const platform::IID kApplicationInterface;
    static const platform::IID kNamespaceInterface;
    static const platform::IID kFolderInterface;
    static const platform::IID kItemsInterface;
    static const platform::IID kContactItemInterface;

    explicit COutlookContactSource(IContactPrompt& prompt) : m_prompt(prompt) {}

    OpenResult Open() override;
    std::string FolderIdentifier() override;
    int ItemCount() override;
    bool SelectItem(int position) override;
    std::unique_ptr<CContactRecord> ReadItem() override;
    void DeleteItem() override;
    void WriteText(int index, const std::string& text) override;
    void WriteDate(double date) override;
    void SaveItem() override;
    bool CreateItem() override;
    std::string ReadIdentifier() override;
    void Close() override;

private:
    bool OpenApplication();
    // Makes the contact-item interface of a returned item current; false, with
    // no current item, when the item is of another kind.
    bool TakeContactItem(platform::CComPtr item);
    platform::IUnknown* CurrentItem() const;
    std::string GetText(platform::IUnknown* object, int slot, const platform::IID& iid);

    IContactPrompt& m_prompt;
    platform::CComPtr m_application;
    platform::CComPtr m_folder;
    platform::CComPtr m_items;
    platform::CComPtr m_currentItem;
};

} // namespace contacts
