// The per-user data and cache folders, their named subfolders, path keys and
// handing web and mail addresses to the desktop.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace norvane {

// The folder named by `override_var` when it is set and not empty; otherwise
// `base_var` (an absolute XDG_* folder) or `home_fallback` under $HOME, followed by
// Tovrin/Norvane. Creates nothing.
std::filesystem::path folder_from_env(const char* override_var, const char* base_var, const char* home_fallback);

// Each returns the folder after trying to create it (and its parents); never fails.
std::filesystem::path data_dir();
std::filesystem::path cache_dir();
std::filesystem::path backups_dir();
std::filesystem::path signatures_dir();
std::filesystem::path temp_dir();

// The form in which two ways of writing one file's path compare equal: the absolute,
// lexically normalised path, case unchanged.
std::string path_key(const std::filesystem::path& path);

// The path's file name as text (invalid characters replaced), as tabs, notices and lists
// of left-out files show it; empty when there is none.
std::string file_name_text(const std::filesystem::path& path);

// Whether the text is an address that platform::shell_open hands on: it begins with "http://",
// "https://" or "mailto:", in any case.
bool opens_in_shell(std::string_view text);

}  // namespace norvane
