/*
 * Judges a file by the owner and write permissions of its folder, then of the file itself, then of
 * the folder its resolved path lies in. The first objection is kept, and later checks run only
 * while there is none.
 */
#include "host/native/trusted_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {
namespace fs = std::filesystem;

// What is wrong with one file or folder, or nothing.
std::string WhyNotSafe(const fs::path& path, const char* what) {
  struct stat info {};
  // stat follows links, so for a link the owner and mode are those of its target.
  if (::stat(path.c_str(), &info) != 0) return path.string() + ": " + std::strerror(errno);
  if (info.st_uid != 0 && info.st_uid != ::geteuid()) return std::string(what) + " " + path.string() + " belongs to another user";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::string(what) + " " + path.string() + " may be written by " +
           ((info.st_mode & S_IWOTH) != 0 ? "anyone" : "its group");
  }
  return {};
}

// A bare name such as "a.so" has no parent path and is looked up in the current folder.
fs::path FolderOf(const fs::path& file) {
  const fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

std::string WhyNotTrusted(const fs::path& file) {
  std::string why = WhyNotSafe(FolderOf(file), "its folder");
  if (why.empty()) why = WhyNotSafe(file, "the file");
  // A link may lead into another folder, which must pass as well.
  std::error_code failed;
  const fs::path real = fs::canonical(file, failed);
  if (why.empty() && failed) why = file.string() + ": " + failed.message();
  // A relative path also differs from its canonical form; its folder is then simply checked again.
  if (why.empty() && real != file) why = WhyNotSafe(FolderOf(real), "the folder of its target");
  return why.empty() ? why : file.string() + " is not loaded: " + why;
}

}  // namespace host
