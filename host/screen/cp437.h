// The PC's character set, code page 437, as Unicode for the host's terminal and files.
#pragma once
#include <cstdint>
#include <string>

namespace host {

char32_t Cp437ToUnicode(std::uint8_t c);
void AppendUtf8(std::string& out, char32_t cp);
std::string Cp437ToUtf8(std::uint8_t c);

}  // namespace host
