// Registry of the built-in stand-in modules that LoadLibraryA finds by name.
//
// A stand-in registers its module once, before the engine loads it, for example from a static
// registrar in the same source file as a function the engine links directly (a static library
// keeps an object file only when something in it is referenced):
//
//     Kernel32RegisterModule("DDRAW.DLL", {{"DirectDrawCreateEx",
//                                           reinterpret_cast<FARPROC>(&DirectDrawCreateEx)}});
//
// Names are matched without regard to case; a name without an extension gets ".DLL", as
// LoadLibraryA does. Export names are matched exactly. Registering a name again replaces its
// exports.
#pragma once

#include "platform/win32/Win32Types.h"

#include <initializer_list>

struct Kernel32ModuleExport {
    const char* name;
    FARPROC proc;
};

void Kernel32RegisterModule(const char* name, std::initializer_list<Kernel32ModuleExport> exports);
