#include "module/loader.h"

#include "app/messages.h"
#include "app/program.h"
#include "app/text_output.h"
#include "mixer/tables.h"
#include "module/effects.h"
#include "module/module.h"
#include "platform/pc.h"
#include "replay/sequencer.h"

SampleNameText SampleNameBuffer = SAMPLE_NAME_BUFFER_START;

namespace {
constexpr std::uint32_t SAMPLE_COUNT_PROBE_OFFSET = 470;
constexpr std::uint32_t SIGNATURE_OFFSET = 1080;
constexpr int SIGNATURE_LENGTH = 4;
// The four-channel signatures that only a 31-sample file carries.
constexpr std::uint8_t FOUR_CHANNEL_SIGNATURES[][SIGNATURE_LENGTH + 1] = {"M.K.", "M!K!", "FLT4", "4CHN"};
constexpr std::uint8_t TEMPO_DIVISOR = 20;
constexpr std::uint8_t TEMPO_DEFAULT = 120;
constexpr int NAME_COLUMN_STEP = 26;
constexpr int NAME_COLUMN_LIMIT = 78;
// A sample can hold at most what a 16-bit play position reaches, in whole words.
constexpr std::uint16_t LONGEST_SAMPLE = 0xFFFE;

std::uint8_t Signature[SIGNATURE_LENGTH];
std::uint8_t DiscardBuffer[512];

void ReadOrFail(std::uint8_t* buffer, std::uint16_t count) {
  if (dos::Read(Program.ModuleHandle, buffer, count).carry) FatalExit(MsgReadError);
}

void ReadBlockOrFail(std::uint16_t segment, std::uint16_t count) {
  if (dos::Read(Program.ModuleHandle, segment, 0, count).carry) FatalExit(MsgReadError);
}

void SeekOrFail(std::uint32_t offset) {
  if (dos::Seek(Program.ModuleHandle, 0, offset).carry) FatalExit(MsgReadError);
}

// Real 31-sample files often carry umlauts or control bytes in sample 16's
// name, which the name test takes for a 15-sample file: a four-channel
// signature at its place settles it. A short file reads fewer bytes, so the
// buffer is cleared first.
bool HasFourChannelSignature() {
  for (std::uint8_t& b : Signature) b = 0;
  SeekOrFail(SIGNATURE_OFFSET);
  ReadOrFail(Signature, SIGNATURE_LENGTH);
  for (const auto& known : FOUR_CHANNEL_SIGNATURES) {
    bool same = true;
    for (int i = 0; i < SIGNATURE_LENGTH; ++i) same = same && Signature[i] == known[i];
    if (same) return true;
  }
  return false;
}

std::uint16_t AllocateOrFail(std::uint16_t paragraphs) {
  const dos::DosResult r = dos::Allocate(paragraphs);
  if (r.carry) FatalExit(MsgAllocationError);
  return r.ax;
}

void BlanksForNuls(std::uint8_t* text, int length) {
  for (int i = 0; i < length; ++i) {
    if (text[i] == 0) text[i] = ' ';
  }
}

std::uint16_t Swapped(std::uint16_t w) { return static_cast<std::uint16_t>((w << 8) | (w >> 8)); }

std::uint16_t& HeaderWord(SampleHeader& h, int offset) {
  return *reinterpret_cast<std::uint16_t*>(reinterpret_cast<std::uint8_t*>(&h) + offset);
}

// The four words behind the name are big-endian in the file.
void SwapHeaderWords(SampleHeader& h) {
  for (int offset = SAMPLE_NAME_LENGTH; offset < static_cast<int>(sizeof(SampleHeader)); offset += 2) {
    HeaderWord(h, offset) = Swapped(HeaderWord(h, offset));
  }
}

// Sample records whose length word is 8000h or more describe more data than
// a sample can hold: the first 65534 bytes are kept, the rest of its data
// in the file is read past so that the following samples load from their
// own places.
std::uint32_t FileLengthBeyondSample[SAMPLE_HEADER_SLOTS];

// Words to bytes in native order; the data that does not fit is noted for skipping.
void ConvertSampleHeader(SampleHeader& h, int i) {
  SwapHeaderWords(h);
  FileLengthBeyondSample[i] = 0;
  if (h.length >= 0x8000) {
    FileLengthBeyondSample[i] = 2u * h.length - LONGEST_SAMPLE;
    h.length = LONGEST_SAMPLE;
  } else {
    h.length = static_cast<std::uint16_t>(h.length * 2);
  }
  h.repeatLength = static_cast<std::uint16_t>(h.repeatLength * 2);
  if (h.repeatLength == 0) h.repeatLength = NO_LOOP_REPEAT_LENGTH;
}

void SkipFileBytes(std::uint32_t count) {
  while (count > 0) {
    const auto n = static_cast<std::uint16_t>(count < sizeof DiscardBuffer ? count : sizeof DiscardBuffer);
    ReadOrFail(DiscardBuffer, n);
    count -= n;
  }
}
}  // namespace

void DetectSampleCount() {
  SeekOrFail(SAMPLE_COUNT_PROBE_OFFSET);
  TextCursor.CursorColumn = 26;
  TextCursor.CursorRow = 13;
  TextCursor.TextAttribute = ATTR_YELLOW;
  PrintString(MsgVersion);
  TextCursor.TextAttribute = ATTR_LIGHT_RED;
  ReadOrFail(SampleNameBuffer.data(), SAMPLE_NAME_LENGTH);
  // Sample 16's name in a 31-sample file; song length, tempo byte and the
  // first order entries in a 15-sample file, which rarely all look like text.
  Module.SampleCount = 31;
  for (int i = 0; i < SAMPLE_NAME_LENGTH; ++i) {
    const std::uint8_t b = SampleNameBuffer[i];
    if (b != 0 && (b < 0x20 || b > 0x7F)) Module.SampleCount = 15;
  }
  if (Module.SampleCount == 15 && HasFourChannelSignature()) Module.SampleCount = 31;
  SeekOrFail(0);
}

void LoadTitle() {
  ReadOrFail(Module.ModuleTitle, TITLE_LENGTH);
  BlanksForNuls(Module.ModuleTitle, TITLE_LENGTH);
  Module.ModuleTitle[TITLE_LENGTH] = '\r';
  Module.ModuleTitle[TITLE_LENGTH + 1] = '\n';
  Module.ModuleTitle[TITLE_LENGTH + 2] = '$';
  TextCursor.CursorColumn = 0;
  TextCursor.CursorRow = 2;
  PrintString(MsgTitle);
  PrintString(Module.ModuleTitle);
}

void LoadSampleHeaders() {
  TextCursor.CursorColumn = 52;
  TextCursor.CursorRow = 2;
  PrintString(MsgInstruments);
  Module.SampleHeaders[0].length = 0;
  Module.SampleHeaders[0].repeatLength = NO_LOOP_REPEAT_LENGTH;
  int column = 0;
  int row = 3;
  for (int i = 1; i <= Module.SampleCount; ++i) {
    SampleHeader& h = Module.SampleHeaders[i];
    ReadOrFail(reinterpret_cast<std::uint8_t*>(&h), sizeof(SampleHeader));
    ConvertSampleHeader(h, i);
    for (int k = 0; k < SAMPLE_NAME_LENGTH; ++k) SampleNameBuffer[k] = h.name[k];
    BlanksForNuls(SampleNameBuffer.data(), SAMPLE_NAME_LENGTH);
    TextCursor.CursorColumn = static_cast<std::uint16_t>(column);
    TextCursor.CursorRow = static_cast<std::uint16_t>(row);
    PrintString(SampleNameBuffer.data());
    column += NAME_COLUMN_STEP;
    if (column >= NAME_COLUMN_LIMIT) {
      column = 0;
      ++row;
    }
  }
}

void LoadOrderList() {
  ReadOrFail(&Module.SongLength, 1);
  ReadOrFail(&Module.TempoByte, 1);
  ReadOrFail(Module.OrderTable, ORDER_TABLE_SIZE);
  std::uint8_t q = Module.TempoByte / TEMPO_DIVISOR;
  if (q == 0) {
    Module.TempoByte = TEMPO_DEFAULT;
    q = Module.TempoByte / TEMPO_DIVISOR;
  }
  SongPosition.speed = TickTable[q];
  // Only patterns 0-127 exist: a larger entry plays pattern 0 and does not
  // make the loader look for patterns that no file holds.
  Module.HighestPattern = 0;
  for (std::uint8_t& entry : Module.OrderTable) {
    if (entry >= PATTERN_SLOTS) entry = 0;
    if (entry > Module.HighestPattern) Module.HighestPattern = entry;
  }
  if (Module.SampleCount == 31) ReadOrFail(Signature, sizeof Signature);
}

void LoadPatterns() {
  for (int p = 0; p <= Module.HighestPattern; ++p) {
    const std::uint16_t segment = AllocateOrFail(PATTERN_PARAGRAPHS);
    Module.PatternSegments[p] = segment;
    ReadBlockOrFail(segment, PATTERN_BYTES);
    std::uint8_t* cell = pc::Span(segment, 0, PATTERN_BYTES);
    for (int c = 0; c < PATTERN_BYTES / 4; ++c, cell += 4) {
      const std::uint8_t b0 = cell[0];
      cell[0] = cell[1];
      cell[1] = b0;
      if ((cell[2] & EFFECT_NUMBER_MASK) == EFFECT_SET_VOLUME && cell[3] > MAX_VOLUME) cell[3] = MAX_VOLUME;
    }
  }
}

void LoadSampleData() {
  for (int i = 0; i <= Module.SampleCount; ++i) {
    const std::uint16_t length = Module.SampleHeaders[i].length;
    if (length == 0) continue;
    const auto paragraphs = static_cast<std::uint16_t>((std::uint32_t{length} + 15) / 16);
    const std::uint16_t segment = AllocateOrFail(paragraphs);
    Module.SampleSegments[i] = segment;
    ReadBlockOrFail(segment, length);
    BiasSampleBytes(pc::Span(segment, 0, length), length);
    if (i > 0) SkipFileBytes(FileLengthBeyondSample[i]);
  }
}

void LoadModuleSteps() {
  DetectSampleCount();
  LoadTitle();
  LoadSampleHeaders();
  LoadOrderList();
  LoadPatterns();
  LoadSampleData();
}
