// platform/library: loading the sound library and finding its entry points,
// in place of LoadLibraryA, GetProcAddress and FreeLibrary. The real program
// links the built-in player (platform/player), which answers for "fmod.dll";
// tests link platform/fake, whose library a test scripts.
#pragma once

namespace platform {

using LibraryHandle = void*;

// The library of that file name, or nullptr when it cannot be had.
LibraryHandle library_load(const char* name);
// The entry point exported under the decorated name ("_FSOUND_Init@12"), or
// nullptr when the library has no such export.
void* library_symbol(LibraryHandle library, const char* name);
// Releases the library; nullptr is allowed and does nothing.
void library_free(LibraryHandle library);

}  // namespace platform
