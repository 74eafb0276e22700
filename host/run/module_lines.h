// In a list of modules every line the host writes on standard error names
// the module it is about. While a ModuleLines lives, each line written to
// std::cerr gets the module's name after the program's name ("tonvala:
// songs/A.MOD: cannot write ..."); a line that names it already is left
// as it is. The program's own lines go to the screen and are never touched.
#pragma once
#include <iosfwd>
#include <streambuf>
#include <string>

namespace host {

class ModuleLines {
 public:
  ModuleLines(std::string program, std::string module);
  ~ModuleLines();
  ModuleLines(const ModuleLines&) = delete;
  ModuleLines& operator=(const ModuleLines&) = delete;

  // The line as it is written while a ModuleLines for `module` lives.
  static std::string Named(const std::string& line, const std::string& program, const std::string& module);

 private:
  // Holds each line until its end, then hands it on named.
  class Buffer : public std::streambuf {
   public:
    Buffer(std::streambuf* target, std::string program, std::string module);
    void Flush();

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

   private:
    std::streambuf* target_;
    std::string program_;
    std::string module_;
    std::string line_;
  };

  Buffer buffer_;
  std::streambuf* saved_;
};

}  // namespace host
