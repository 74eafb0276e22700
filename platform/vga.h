// The VGA: four 64 KB bit planes behind the A000h window, the latches, the
// sequencer, graphics controller, attribute controller and DAC as a program
// reaches them through ports 3C0h-3CFh and 3DAh. Only planar addressing is
// modelled (the 16-colour graphic modes); the text modes keep their text in
// the BIOS buffer at B800h, which is ordinary memory outside this device.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/vga_window.h"
#include "platform/zeroed_table.h"

namespace platform {

class Ports;

// The VGA's registers and latches: one record, so that a restart is one
// assignment (and one of the planes beside it).
struct VgaState {
  VgaWindow window_;  // the access record, the latches and the counts of reads and writes
  std::array<std::uint8_t, 5> sequencer_{};
  std::array<std::uint8_t, 9> graphics_{};
  std::array<std::uint8_t, 0x15> attribute_{};
  std::array<std::array<std::uint8_t, 3>, 256> dac_{};
  std::array<std::uint8_t, 25> crtc_{};
  std::uint8_t sequencerIndex_ = 0;
  std::uint8_t graphicsIndex_ = 0;
  std::uint8_t crtcIndex_ = 0;
  // The attribute controller's single port: the flip-flop says whether the
  // next write is an index (with the palette-address-source bit) or data.
  std::uint8_t attributeAddress_ = 0x20;
  bool attributeExpectsData_ = false;
  std::uint8_t miscOutput_ = 0x63;
  std::uint8_t pelMask_ = 0xFF;
  // DAC index state: 3C8h starts a write, 3C7h a read; three data accesses
  // move to the next register.
  std::uint8_t dacWriteIndex_ = 0;
  std::uint8_t dacReadIndex_ = 0;
  int dacComponent_ = 0;
  bool dacReading_ = false;
  std::array<std::uint8_t, 3> dacPending_{};
  std::uint8_t retraceCounter_ = 0;
  std::uint64_t changes_ = 0;  // besides the video writes, which change the picture too
};

class Vga : public VgaMemoryDevice, public Device, private VgaState {
 public:
  static constexpr int WIDTH = 640;
  static constexpr int HEIGHT = 480;
  static constexpr int BYTES_PER_ROW = WIDTH / 8;
  static constexpr std::size_t PLANE_SIZE = 0x10000;
  // The four planes side by side: one word per offset, plane p in bits 8p
  // to 8p+7, so that the latches load and a write stores all four at once.
  using PlaneWords = std::array<std::uint32_t, PLANE_SIZE>;

  // One plane's bytes, as a test reads them.
  class PlaneView {
   public:
    PlaneView(const PlaneWords& words, int plane) : words_(words), shift_(8 * (plane & 3)) {}
    std::uint8_t operator[](std::size_t offset) const { return static_cast<std::uint8_t>(words_[offset] >> shift_); }

   private:
    const PlaneWords& words_;
    int shift_;
  };

  // Register indices the BIOS and the tests name.
  enum SequencerIndex : std::uint8_t { SEQ_MAP_MASK = 2, SEQ_MEMORY_MODE = 4 };
  enum GraphicsIndex : std::uint8_t {
    GC_SET_RESET = 0,
    GC_ENABLE_SET_RESET = 1,
    GC_COLOR_COMPARE = 2,
    GC_DATA_ROTATE = 3,
    GC_READ_MAP = 4,
    GC_MODE = 5,
    GC_MISC = 6,
    GC_COLOR_DONT_CARE = 7,
    GC_BIT_MASK = 8,
  };
  enum AttributeIndex : std::uint8_t {
    AC_MODE_CONTROL = 0x10,
    AC_OVERSCAN = 0x11,
    AC_COLOR_PLANE_ENABLE = 0x12,
    AC_HORIZONTAL_PAN = 0x13,
    AC_COLOR_SELECT = 0x14,
  };

  Vga();

  // Decodes the VGA's ports on the bus.
  void MapPorts(Ports& ports);
  // Programs the registers the way the BIOS mode set does; mode bit 7 keeps
  // video memory. Text modes (0-3, 7) leave the planes alone and unmap the
  // A000h window; every other mode is set up as 640x480 planar.
  void SetMode(std::uint8_t mode);

  // CPU access to the A000h window (offset from A0000h). Memory applies
  // the window record itself.
  std::uint8_t ReadVideo(std::uint32_t offset) final {
    return window_.Decodes(offset) ? window_.ReadDecoded(offset) : std::uint8_t{0xFF};
  }
  void WriteVideo(std::uint32_t offset, std::uint8_t value) final {
    if (window_.Decodes(offset)) window_.WriteDecoded(offset, value);
  }
  VgaWindow* DirectWindow() final { return &window_; }

  // Register access as the ports give it, without the index registers.
  std::uint8_t Sequencer(std::uint8_t index) const { return sequencer_[index % sequencer_.size()]; }
  void SetSequencer(std::uint8_t index, std::uint8_t value);
  std::uint8_t Graphics(std::uint8_t index) const { return graphics_[index % graphics_.size()]; }
  void SetGraphics(std::uint8_t index, std::uint8_t value);
  std::uint8_t Attribute(std::uint8_t index) const { return attribute_[index % attribute_.size()]; }
  void SetAttribute(std::uint8_t index, std::uint8_t value);
  // DAC register as 6-bit red, green, blue.
  std::array<std::uint8_t, 3> Dac(std::uint8_t index) const { return dac_[index]; }
  void SetDac(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  std::uint8_t Latch(int plane) const { return static_cast<std::uint8_t>(window_.latches >> (8 * (plane & 3))); }

  // What a test or the host sees.
  PlaneView Plane(int plane) const { return PlaneView(planes_, plane); }
  // The 4-bit colour index of a pixel of the 640x480 screen.
  std::uint8_t Pixel(int x, int y) const;
  // A colour index through the attribute palette and the DAC, as 0x00RRGGBB
  // with each 6-bit DAC value scaled to 8 bits.
  std::uint32_t ColourRgb(std::uint8_t index) const;
  std::uint32_t PixelRgb(int x, int y) const { return ColourRgb(Pixel(x, y)); }
  // The whole 640x480 screen, row by row, 0x00RRGGBB per pixel. While the
  // attribute controller has the palette unlocked from the display (address
  // bit 5 clear), a real VGA shows the overscan colour, and so does this.
  void Render(std::span<std::uint32_t> out) const;
  std::vector<std::uint32_t> Render() const;
  // What the pixels of one picture were made from, so that the next picture
  // into the same pixels converts only the rows whose planes changed since:
  // a playing song redraws a few small windows of the screen at a time.
  struct Shown {
    std::vector<std::uint32_t> planes;
    std::array<std::uint32_t, 16> colours{};
    // The rows the last picture converted, top to bottom: a viewer that
    // hands on only what changed looks at these alone.
    std::vector<int> converted;
  };
  void Render(std::span<std::uint32_t> out, Shown& shown) const;
  // Counts every change that can alter the picture, so a host can tell when
  // to draw again.
  std::uint64_t changeCount() const { return changes_ + window_.writes; }

  void Report(ReportLines& lines) const override;
  void RememberPowerOn() override;
  void Restart() override;

 private:
  std::array<std::uint32_t, 16> Colours() const;
  void RenderRows(std::span<std::uint32_t> out, const std::array<std::uint32_t, 16>& colours, std::size_t firstByte,
                  std::size_t bytes) const;
  std::uint8_t InputStatus1();
  void WriteAttributePort(std::uint8_t value);
  std::uint8_t ReadAttributeData() const;
  void WriteDacData(std::uint8_t value);
  std::uint8_t ReadDacData();
  // The whole access from the registers, or the part that reads, or
  // the part that writes.
  void DeriveAccess();
  void DeriveRead();
  void DeriveWrite();
  void LoadModeRegisters(bool graphic);
  void LoadDefaultDac();
  std::uint8_t DacIndexFor(std::uint8_t colour) const;
  std::uint32_t DacRgb(std::uint8_t index) const;

  ZeroedTable<PlaneWords> planeTable_;
  PlaneWords& planes_ = *planeTable_;
  std::unique_ptr<std::pair<VgaState, PlaneWords>> powerOn_;
};

// The VGA of a machine, or null when none is installed.
Vga* FindVga(Machine& machine);

}  // namespace platform
