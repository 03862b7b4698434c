// LoadLibraryA, GetProcAddress and FreeLibrary of the kernel32 stand-in: they find the
// built-in stand-in modules that other stand-ins register by name.
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32Modules.h"
#include "platform/win32/Kernel32_test.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Keeps named modules with their exported functions and hands them out through the LoadLibraryA
// family of calls. Registration fills a record, loading finds it by normalized name and counts a
// reference, and the record's address serves as the module handle. Later calls accept a handle
// only if it matches a record that still has references. One mutex guards the whole registry.
struct Module {
    std::string name;
    std::map<std::string, FARPROC> exports;
    int32_t references = 0;
    bool hidden = false;
};

struct ModuleRegistry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<Module>> byName;  // records never move or go away
};

ModuleRegistry& Registry()
{
    static ModuleRegistry registry;
    return registry;
}

// "ddraw" and "C:\WINDOWS\SYSTEM\DDRAW.DLL" both become "DDRAW.DLL".
std::string Normalize(const std::string& fileName)
{
    std::string name = fileName;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The folder part is already gone, so a dot in it does not count: "C:\v1.0\ddraw" still gets
    // ".DLL".
    if (name.find('.') == std::string::npos)
        name += ".DLL";
    return name;
}

// Creates the record on first use, so a module can be hidden before it is registered. The caller
// must hold the registry's mutex.
Module& Entry(ModuleRegistry& registry, const std::string& name)
{
    auto& slot = registry.byName[name];
    if (!slot) {
        slot = std::make_unique<Module>();
        slot->name = name;
    }
    return *slot;
}

Module* FindByHandle(ModuleRegistry& registry, HMODULE module)
{
    // Compares addresses without reading through the handle, so a null or unknown value just finds
    // nothing.
    for (auto& [name, entry] : registry.byName) {
        if (reinterpret_cast<HMODULE>(entry.get()) == module)
            return entry.get();
    }
    return nullptr;
}

}  // namespace

void Kernel32RegisterModule(const char* name, std::initializer_list<Kernel32ModuleExport> exports)
{
    ModuleRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    Module& module = Entry(registry, Normalize(name ? name : ""));
    // Only the exports are replaced. References and the hidden flag stay, so handles already
    // loaded remain usable and see the new functions.
    module.exports.clear();
    for (const Kernel32ModuleExport& e : exports)
        module.exports[e.name] = e.proc;
}

HMODULE LoadLibraryA(LPCSTR fileName)
{
    if (!fileName) {
        SetLastError(EINVAL);
        return nullptr;
    }
    ModuleRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.byName.find(Normalize(fileName));
    // A record made only by hiding has no exports and counts as not found. Hiding is checked here
    // alone, so it does not affect handles already loaded.
    if (it == registry.byName.end() || it->second->hidden || it->second->exports.empty()) {
        SetLastError(ENOENT);
        return nullptr;
    }
    ++it->second->references;
    return reinterpret_cast<HMODULE>(it->second.get());
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    ModuleRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    Module* entry = FindByHandle(registry, module);
    if (!entry || entry->references == 0) {
        SetLastError(EBADF);
        return nullptr;
    }
    // Lookups by ordinal (a small number in place of a name) are not supported.
    if (reinterpret_cast<uintptr_t>(procName) < 0x10000) {
        // A null name ends up here too, before the lookup would build a string from it.
        SetLastError(ENOENT);
        return nullptr;
    }
    auto it = entry->exports.find(procName);
    if (it == entry->exports.end()) {
        SetLastError(ENOENT);
        return nullptr;
    }
    return it->second;
}

BOOL FreeLibrary(HMODULE module)
{
    ModuleRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    Module* entry = FindByHandle(registry, module);
    if (!entry || entry->references == 0) {
        SetLastError(EBADF);
        return FALSE;
    }
    // Each load needs its own free: after two loads, the third free fails with EBADF. At 0 the
    // record stays, and loading again gives the same handle.
    --entry->references;
    return TRUE;
}

namespace Kernel32Test {

void HideModule(const std::string& name, bool hidden)
{
    ModuleRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    Entry(registry, Normalize(name)).hidden = hidden;
}

}  // namespace Kernel32Test
