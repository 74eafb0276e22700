/*
 * Resets the player's data, then hands its image and the command tail to the machine's DOS;
 * ProgramTooBig becomes false with a reason, while other exceptions pass through to the caller.
 */
#include "host/run/program_run.h"

#include "host/face/player.h"
#include "host/run/options.h"
#include "platform/dos_process.h"

namespace host {

bool LoadProgram(platform::Machine& machine, const std::vector<std::string>& tail, std::string& problem) {
  player::Reset();
  const std::string characters = CommandTailCharacters(tail);
  try {
    machine.dos.LoadProgram(player::Image(),
                            {reinterpret_cast<const std::uint8_t*>(characters.data()), characters.size()});
  } catch (const platform::ProgramTooBig& e) {
    problem = e.what();
    return false;
  }
  return true;
}

}  // namespace host
