// Runs one of the real programs as a child process and collects what it did.
#pragma once
#include <string>
#include <vector>

#include "tests/support/wav_file.h"

namespace testing_support {

struct ProgramRun {
  int exitCode = -1;   // the process's exit status, or -1 when it did not exit normally
  int signal = 0;      // the signal that ended it, if one did
  std::string out;
  std::string err;
  bool timedOut = false;
  long peakKilobytes = 0;  // the most memory the process held at once (resident)
};

struct RunOptions {
  std::string workDir{};                  // empty: the current one
  double timeoutSeconds = 120;            // then the program is killed
  std::vector<std::string> environment{}; // NAME=VALUE added to the inherited environment
  int signal = 0;                         // sent once after `signalAfterSeconds`
  double signalAfterSeconds = 0;
  long long fileSizeLimit = -1;           // bytes a file may grow to, as with ulimit -f
};

// A server or other helper process the test started in the background,
// killed hard (as a crash would end it) by Kill and at the latest by the
// destructor.
class Background {
 public:
  explicit Background(int pid) : pid_(pid) {}
  ~Background() { Kill(); }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  void Kill();

 private:
  int pid_;
};

// Starts `exe` with `args` in place of the calling child process; 127 when it cannot.
[[noreturn]] void ExecProgram(const std::string& exe, const std::vector<std::string>& args);

// Runs `exe` with `args`, standard input from /dev/null.
ProgramRun RunProgram(const std::string& exe, const std::vector<std::string>& args, const RunOptions& options = {});

// The files a recorded run asks for, each written into its working directory.
enum RecordedFile : unsigned {
  RECORD_WAV = 1,        // --wav=out.wav
  RECORD_TEXT_DUMP = 2,  // --text-dump=dump.txt
  RECORD_REPORT = 4,     // --report=report.txt
};

struct RecordedRun {
  ProgramRun run;
  WavFile wav;
  std::vector<std::string> dump;  // DumpLines of the text dump
  std::string report;
};

// Runs `exe` in `options.workDir` with the options for `files` before `args`,
// then reads back what it wrote.
RecordedRun RunRecorded(const std::string& exe, unsigned files, const std::vector<std::string>& args,
                        const RunOptions& options);

// The bundled demo song, assets/demo.mod of the source tree.
std::string DemoModulePath();
// The inputs kept from fuzzing findings, tests/fuzz/regressions of the source tree.
std::vector<std::string> FuzzRegressionFiles();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// A fresh, empty directory below the system's temporary directory.
std::string MakeTempDir(const std::string& tag);

// The lines of a text dump (25 lines of 80 characters in UTF-8).
std::vector<std::string> DumpLines(const std::string& dump);
// Key=value lines of a run report.
std::string ReportValue(const std::string& report, const std::string& key);

}  // namespace testing_support
