#include "platform/shared_lib.h"

#include <dlfcn.h>

namespace {

std::string LoaderError() {
  const char* message = dlerror();
  return message ? message : "unknown error of the dynamic loader";
}

}  // namespace

void* OpenSharedLib(const char* soname, std::string* error) {
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!lib && error) *error = LoaderError();
  return lib;
}

void* SharedLibSymbol(void* lib, const char* name, std::string* error) {
  dlerror();
  void* address = dlsym(lib, name);
  if (!address && error) *error = LoaderError();
  return address;
}
