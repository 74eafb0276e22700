/*
 * Gathers the run's exit code, the machine's counters and whatever the devices add into one
 * ordered list, then writes it as text in a single call.
 */
#include "host/outputs/run_report.h"

#include <iostream>

#include "host/outputs/text_file.h"

namespace host {

void RunReport::Finish(const RunEnd& end) {
  platform::Device::ReportLines lines;
  lines.emplace_back("exit_code", std::to_string(end.code));
  lines.emplace_back("virtual_ticks", std::to_string(machine_.clock.now()));
  lines.emplace_back("interrupts_delivered", std::to_string(machine_.cpu.deliveredCount()));
  lines.emplace_back("video_mode", std::to_string(machine_.video.Mode()));
  lines.emplace_back("open_files", std::to_string(machine_.dosFiles.openCount()));
  lines.emplace_back("dos_largest_free_paragraphs", std::to_string(machine_.dosMemory.LargestFree()));
  lines.emplace_back("desqview_time_slices", std::to_string(machine_.desqview.timeSliceReleases()));
  lines.emplace_back("desqview_critical_begins", std::to_string(machine_.desqview.criticalBegins()));
  lines.emplace_back("desqview_critical_ends", std::to_string(machine_.desqview.criticalEnds()));
  // Devices append to the same list, so their lines follow the fixed ones, in the order of the
  // machine's devices.
  for (const auto& device : machine_.devices()) device->Report(lines);
  std::string text;
  // A code of 3 becomes the line exit_code=3; keys and values go out unescaped, so a line break in
  // one would split its line.
  for (const auto& [key, value] : lines) text += key + "=" + value + "\n";
  failed_ = !WriteTextFile(path_, text);
  if (failed_) std::cerr << "tonvala: cannot write the report to " << path_ << "\n";
}

}  // namespace host
