#pragma once
// Libraries that only some runs need (the sysop's curses, the telnet codec) are loaded on first
// use, so that a node which never needs one does not map and relocate it at every start.
#include <string>

// The library `soname`, opened once however often it is asked for; nullptr, with the loader's
// message in `error`, when it cannot be.
void* OpenSharedLib(const char* soname, std::string* error);
// The address of `name` in `lib` or in what it depends on; nullptr, with the loader's message in
// `error`, when there is none.
void* SharedLibSymbol(void* lib, const char* name, std::string* error);

// `*slot` := the symbol `name`, as the type of the slot.
template <typename T>
bool BindSymbol(void* lib, const char* name, T* slot, std::string* error) {
  void* address = SharedLibSymbol(lib, name, error);
  *slot = reinterpret_cast<T>(address);
  return address != nullptr;
}
