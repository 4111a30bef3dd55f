/*
 * Turns a comment whose text reads "qreg name[n]" or "creg name[n]" into a RegisterDeclaration,
 * and gives nullopt for any other text. The name must start with a lowercase letter and hold only
 * letters, digits and underscores. The size must be from 1 to max_register_elements.
 */
#include "zemble/qasm/registers.hpp"

#include <charconv>
#include <string_view>
#include <system_error>

namespace zemble {

std::optional<RegisterDeclaration> register_declaration(const Comment& c) {
  const bool quantum = c.text.starts_with("qreg ");
  if (!quantum && !c.text.starts_with("creg ")) return std::nullopt;
  const std::string_view rest = std::string_view(c.text).substr(5);
  const auto open = rest.find('[');
  if (open == 0 || open == std::string_view::npos || rest.back() != ']') return std::nullopt;
  if (!(rest[0] >= 'a' && rest[0] <= 'z')) return std::nullopt;
  for (char ch : rest.substr(0, open)) {
    if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
          ch == '_'))
      return std::nullopt;
  }
  std::int64_t size = 0;
  const char* first = rest.data() + open + 1;
  const char* last = rest.data() + rest.size() - 1;
  // For "qreg q[3]", first points at '3' and last at ']'; ptr != last rejects trailing text such
  // as "q[3x]".
  auto [ptr, ec] = std::from_chars(first, last, size);
  if (ec != std::errc() || ptr != last || size <= 0 || size > max_register_elements)
    return std::nullopt;
  // A quantum register must carry exactly one label per qubit; a bit register must carry none.
  if (quantum ? static_cast<std::int64_t>(c.labels.size()) != size : !c.labels.empty())
    return std::nullopt;
  return RegisterDeclaration{quantum, std::string(rest.substr(0, open)), size};
}

}  // namespace zemble
