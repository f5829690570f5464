// A process-wide map from class identifier to factory, and per-thread
// initialisation counts.
#include "platform/ComRegistry.h"

#include "platform/Variant.h"

#include <map>
#include <mutex>

namespace platform {
namespace {

// Creates objects through factories kept in one map for the whole process, guarded by
// g_registryMutex, while a counter in each thread says whether that thread may create at all. A
// factory must be registered, and CoInitializeEx called on the creating thread, before
// CoCreateInstance can succeed.
struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const {
        return GuidToString(a) < GuidToString(b);
    }
};

std::mutex g_registryMutex;
std::map<CLSID, ClassFactory, GuidLess> g_factories;
thread_local int t_initialised = 0;

} // namespace

void RegisterClassFactory(const CLSID& clsid, ClassFactory factory) {
    std::lock_guard lock(g_registryMutex);
    g_factories[clsid] = std::move(factory);
}

void RevokeClassFactory(const CLSID& clsid) {
    std::lock_guard lock(g_registryMutex);
    g_factories.erase(clsid);
}

bool IsClassRegistered(const CLSID& clsid) {
    std::lock_guard lock(g_registryMutex);
    return g_factories.contains(clsid);
}

HRESULT CoInitializeEx(void*, DWORD) {
    return t_initialised++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    // An unmatched call is ignored: a count of -1 would pass for initialised in CoCreateInstance,
    // which tests for 0.
    if (t_initialised > 0) {
        --t_initialised;
    }
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD, const IID& iid,
                         void** object) {
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    if (t_initialised == 0) {
        return CO_E_NOTINITIALIZED;
    }
    if (outer) {
        return CLASS_E_NOAGGREGATION;
    }
    // Copied under the lock and called outside it: a factory that itself registers or creates a
    // class would otherwise lock the same mutex twice, and a revocation meanwhile cannot destroy
    // the copy that is running.
    ClassFactory factory;
    {
        std::lock_guard lock(g_registryMutex);
        const auto found = g_factories.find(clsid);
        if (found == g_factories.end()) {
            return REGDB_E_CLASSNOTREG;
        }
        factory = found->second;
    }
    return factory(iid, object);
}

HRESULT OleRun(IUnknown* object) {
    if (!object) {
        return E_INVALIDARG;
    }
    IUnknown* runnable = nullptr;
    if (Failed(object->QueryInterface(IID_IRunnableObject, reinterpret_cast<void**>(&runnable))) ||
        !runnable) {
        return S_OK;
    }
    const HRESULT result = runnable->CallSlot(3, {}, nullptr);
    // Gives back the reference that QueryInterface added; the caller's own reference to the object
    // stays.
    runnable->Release();
    return result;
}

} // namespace platform
