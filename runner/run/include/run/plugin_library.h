// A plug-in library loaded the way a host loads one: dlopen, then its two entry points found by name.
#pragma once

#include <stdexcept>
#include <string>

namespace runner {

class PluginLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PluginLibrary {
 public:
  // Loads the library and finds zelusr and zelusr_ask_unload. Throws PluginLoadError naming the file.
  explicit PluginLibrary(const std::string& path);
  // Unloads the library unless KeepLoaded was called.
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // Calls zelusr with an empty parameter and returns the return code it set.
  int Register();
  int AskUnload();
  // The library stays loaded until the process ends, as an unload policy of 3 asks.
  void KeepLoaded() { keep_loaded_ = true; }

  const std::string& path() const { return path_; }

 private:
  using RegisterFunction = void (*)(char*, int*, int);
  using AskUnloadFunction = int (*)();

  std::string path_;
  void* handle_ = nullptr;
  RegisterFunction register_ = nullptr;
  AskUnloadFunction ask_unload_ = nullptr;
  bool keep_loaded_ = false;
};

// The plug-in library beside the runner's executable: where the build tree puts it, or where an installation does.
std::string DefaultPluginPath();

}  // namespace runner
