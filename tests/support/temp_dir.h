// A temporary folder for a test's files, and reading and writing whole files.
// The folder is made under /tmp when the object is made and removed, with everything in
// it, when the object goes.
#pragma once

#include <string>

namespace testsupport {

class TempDir {
 public:
  // `prefix` names the folder (/tmp/PREFIX-XXXXXX), so a left-over folder says whose it is.
  explicit TempDir(const std::string& prefix = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the folder (which need not exist yet).
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes `content` to `name` inside the folder; its path.
  std::string write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);
// Replaces a file's content; throws when it cannot be written.
void writeFile(const std::string& path, const std::string& content);

}  // namespace testsupport
