#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The process's environment: variables, HOME, the current directory and programs on PATH.
namespace kestl::env {

// The variable's value, or nothing when it is unset.
std::optional<std::string> get(const char* name);
// The variable's value when it is set and valid UTF-8; otherwise nothing.
std::optional<std::string> get_utf8(const char* name);
// Sets the variable in this process's environment (children inherit it).
void set(const char* name, const std::string& value);

// HOME when set and not empty, else the password database's entry, else nothing.
std::optional<std::filesystem::path> home_dir();
// The current working directory, or nothing when it cannot be determined.
std::optional<std::filesystem::path> current_dir();

// Whether a program of this name is found on PATH (a name with a '/' is taken as a path).
bool program_on_path(std::string_view program);

}  // namespace kestl::env
