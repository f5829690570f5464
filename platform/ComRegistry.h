// The class registry behind CoCreateInstance, and the per-thread initialisation
// that object creation needs. No class is registered unless a caller (a test's
// fake object model) registers one.
#pragma once

#include "platform/ComTypes.h"

#include <functional>

namespace platform {

// Creates a new object of the class and returns its interface iid in *object.
using ClassFactory = std::function<HRESULT(const IID& iid, void** object)>;

void RegisterClassFactory(const CLSID& clsid, ClassFactory factory);
void RevokeClassFactory(const CLSID& clsid);
// Whether a factory is registered for the class, without creating an object.
bool IsClassRegistered(const CLSID& clsid);

// Counted per thread; creation fails with CO_E_NOTINITIALIZED on a thread that
// has not initialised.
HRESULT CoInitializeEx(void* reserved, DWORD model);
void CoUninitialize();

// REGDB_E_CLASSNOTREG for a class nobody registered; CLASS_E_NOAGGREGATION when
// outer is given.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid,
                         void** object);
// Puts an object into its running state: objects that offer IRunnableObject are
// run through its slot 3, all others are running already.
HRESULT OleRun(IUnknown* object);

} // namespace platform
