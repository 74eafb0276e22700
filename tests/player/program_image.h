// Puts the program into a test machine as DOS loads it, with the segment
// state its entry sets up, for tests that call the program's routines directly.
#pragma once
#include <string>

#include "app/image_layout.h"
#include "app/program.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace program_image {

inline void Load(platform::Machine& machine, const std::string& tail = " 00000000 X") {
  machine.dos.LoadProgram(BuildProgramImage(), {reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()});
  Program.PspSegment = machine.cpu.regs.es;
  Program.DataSegment = ImageSegment(Program.PspSegment, IMAGE_DATA_PARA);
  machine.cpu.regs.ds = Program.DataSegment;
}

// As start-up does before it loads a module: the picture's memory goes back to DOS.
inline void ShrinkAsAtStartUp() {
  dos::Resize(Program.PspSegment, static_cast<std::uint16_t>(ImageSegment(Program.PspSegment, IMAGE_PICTURE_PARA) -
                                                             Program.PspSegment + 1));
}

}  // namespace program_image
