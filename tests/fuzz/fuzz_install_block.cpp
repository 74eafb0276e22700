// libFuzzer entry for the installer's block reader: the input's first four
// bytes are the rate asked for (little-endian), the rest a program file. The
// marker search, the values it reads and describes, the plan for the rate
// and the rates near it; values written back read the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "installer/install_values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint32_t rate = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
  const std::span<const std::uint8_t> file(data + 4, size - 4);

  const installer::RatePlan plan = installer::PlanRate(rate);
  if (plan.values.has_value() == !plan.refusal.empty()) std::abort();
  (void)installer::ListRates(std::span<const std::uint32_t>(&rate, 1));

  const installer::MarkerSearch search = installer::FindMarker(file);
  if (!search.offset) {
    if (search.problem.empty()) std::abort();
    return 0;
  }
  if (*search.offset + installer::MARKER_SIZE + installer::BODY_SIZE > file.size()) std::abort();
  std::vector<std::uint8_t> body(file.begin() + static_cast<long>(*search.offset + installer::MARKER_SIZE),
                                 file.begin() + static_cast<long>(*search.offset + installer::MARKER_SIZE +
                                                                  installer::BODY_SIZE));
  const installer::InstallValues values = installer::ReadValues(body);
  (void)installer::DescribeValues(values);
  const std::vector<std::uint8_t> before = body;
  installer::WriteValues(values, body);
  if (body != before) std::abort();
  if (plan.values) {
    installer::WriteValues(*plan.values, body);
    if (!(installer::ReadValues(body) == *plan.values)) std::abort();
    (void)installer::DescribeValues(*plan.values);
  }
  return 0;
}
