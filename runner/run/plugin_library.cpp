#include "run/plugin_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace runner {
namespace {

// Finds a symbol by name; dlsym's result for a function is converted through a union-free cast that both
// compilers accept under -Wpedantic.
template <typename Function>
Function FindFunction(void* handle, const char* name) {
  void* symbol = dlsym(handle, name);
  Function function = nullptr;
  static_assert(sizeof(function) == sizeof(symbol));
  __builtin_memcpy(&function, &symbol, sizeof(function));
  return function;
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) throw PluginLoadError(path + ": no such plug-in library");
  // Local binding: the plug-in's own symbols stay out of the process's global scope; the host's functions it
  // needs are resolved from the stand-in host library that the runner is linked with.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    throw PluginLoadError(path + ": cannot load the plug-in library: " + (reason ? reason : "unknown reason"));
  }
  register_ = FindFunction<RegisterFunction>(handle_, "zelusr");
  ask_unload_ = FindFunction<AskUnloadFunction>(handle_, "zelusr_ask_unload");
  if (register_ == nullptr || ask_unload_ == nullptr) {
    const std::string missing = register_ == nullptr ? "zelusr" : "zelusr_ask_unload";
    dlclose(handle_);
    handle_ = nullptr;
    throw PluginLoadError(path + ": not a plug-in library: it has no entry point " + missing);
  }
}

PluginLibrary::~PluginLibrary() {
  if (handle_ != nullptr && !keep_loaded_) dlclose(handle_);
}

int PluginLibrary::Register() {
  char parameter[1] = {'\0'};
  int return_code = 0;
  register_(parameter, &return_code, 0);
  return return_code;
}

int PluginLibrary::AskUnload() { return ask_unload_(); }

std::string DefaultPluginPath() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path folder = error ? std::filesystem::current_path(error) : executable.parent_path();
  // In a build tree the library lies where the build put it; in an installed tree, in the library folder beside
  // the program's folder. The build tree's path is the answer when neither exists, so that the error names it.
  const std::filesystem::path built = (folder / CENTERLINE_PLUGIN_RELATIVE_PATH).lexically_normal();
  const std::filesystem::path installed = (folder / CENTERLINE_PLUGIN_INSTALLED_PATH).lexically_normal();
  if (!std::filesystem::exists(built, error) && std::filesystem::exists(installed, error)) return installed.string();
  return built.string();
}

}  // namespace runner
