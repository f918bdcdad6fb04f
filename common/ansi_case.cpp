#include "common/ansi_case.h"

namespace orvena {

char AnsiUpperChar(char c) {
  const auto b = static_cast<unsigned char>(c);
  unsigned char u = b;
  if (b >= 'a' && b <= 'z') {
    u = static_cast<unsigned char>(b - 0x20);
  } else if (b >= 0xE0 && b != 0xF7 && b != 0xFF) {
    u = static_cast<unsigned char>(b - 0x20);  // ŕ..ţ, except the division sign and dot above
  } else {
    switch (b) {
      case 0x9A:
        u = 0x8A;
        break;  // š
      case 0x9C:
        u = 0x8C;
        break;  // ś
      case 0x9D:
        u = 0x8D;
        break;  // ť
      case 0x9E:
        u = 0x8E;
        break;  // ž
      case 0x9F:
        u = 0x8F;
        break;  // ź
      case 0xB3:
        u = 0xA3;
        break;  // ł
      case 0xB9:
        u = 0xA5;
        break;  // ą
      case 0xBA:
        u = 0xAA;
        break;  // ş
      case 0xBE:
        u = 0xBC;
        break;  // ľ
      case 0xBF:
        u = 0xAF;
        break;  // ż
      default:
        break;
    }
  }
  return static_cast<char>(u);
}

std::string AnsiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AnsiUpperChar(c);
  return out;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (AnsiUpperChar(a[k]) != AnsiUpperChar(b[k])) return false;
  return true;
}

}  // namespace orvena
