/*
 * Renders 32-bit integers and 80-bit extended floats as console text. oneDecimalText classifies
 * the value, answers zero, infinity and NaN at once, and rounds the rest to significant digits.
 * keepOneDecimal then cuts and rounds those digits at the first decimal place, and they are laid
 * out in plain or E form with the locale's decimal separator.
 */
#include "text/number_text.h"

#include "text/decimal_digits.h"

namespace quennix {
namespace {

void appendSeparator(std::string& text, char separator) {
  if (separator != '\0') text += separator;
}

std::string zeroText(char separator) {
  std::string text = "0";
  appendSeparator(text, separator);
  text += '0';
  return text;
}

// The 18-digit string cut to one decimal, half away from zero on the
// digits. Leaves `kept` empty when the value is zero at that place.
void keepOneDecimal(DecimalDigits& rounded, std::string& kept) {
  // The code reads the value as 0.d1d2... times 10^exponent, so `keep` counts the digits up to and
  // including the first decimal: digits 441... with exponent 2 give keep 3 and kept "441", which
  // is later shown as 44.1.
  int keep = rounded.exponent + 1;
  std::string digits(rounded.digits.begin(), rounded.digits.end());
  if (keep < 0) {
    kept.clear();
  } else if (keep >= kSignificantDigits) {
    kept = digits;
  } else {
    kept = digits.substr(0, static_cast<std::size_t>(keep));
    // Rounds on the first dropped digit: "449..." with keep 2 becomes "45".
    if (digits[static_cast<std::size_t>(keep)] >= '5' && addOneInLastPlace(kept)) {
      // A carry with nothing kept leaves the single digit 1; in either case the exponent grows by
      // one, since the value has gained a leading place.
      if (kept.empty()) kept.push_back('1');
      ++rounded.exponent;
    }
  }
  // Trailing zeros are dropped, so an all-zero result becomes empty and is printed as zero;
  // digitAt supplies them again as '0'.
  std::size_t last = kept.find_last_not_of('0');
  kept.erase(last == std::string::npos ? 0 : last + 1);
}

}  // namespace

std::string integerText(std::int32_t value) {
  std::int64_t wide = value;
  char digits[12];
  std::size_t start = sizeof digits;
  // Widening to 64 bits first lets the most negative int32 be negated without overflow; its 10
  // digits and sign fit in 12 bytes.
  std::uint64_t magnitude = static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
  do {
    digits[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (wide < 0) digits[--start] = '-';
  return std::string(digits + start, sizeof digits - start);
}

std::string oneDecimalText(const Extended80& value, char decimalSeparator) {
  switch (classify(value)) {
    case Extended80Class::zero:
    case Extended80Class::denormal:
      return zeroText(decimalSeparator);
    case Extended80Class::infinity:
      return value.negative ? "-INF" : "INF";
    case Extended80Class::quietNaN:
    case Extended80Class::signallingNaN:
    case Extended80Class::refused:
      return "NAN";
    case Extended80Class::normal:
      break;
  }
  // Below 2^-7 (0.0078125) the 18 digits begin in the third decimal place or
  // later, so the text is zero: no need to write out thousands of digits.
  if (unbiasedExponent(value) < -7) return zeroText(decimalSeparator);
  DecimalDigits rounded = roundToSignificantDigits(value);
  std::string kept;
  keepOneDecimal(rounded, kept);
  // Zero here means the value rounded to nothing at the first decimal, so it prints as 0.0 with
  // the separator.
  if (kept.empty()) return zeroText(decimalSeparator);

  std::string text = value.negative ? "-" : "";
  int exponent = rounded.exponent;
  // More integer digits than the significant ones switches to E form: exponent 20 with kept "12"
  // gives "1.2E19".
  if (exponent > kSignificantDigits) {
    text += kept[0];
    if (kept.size() > 1) {
      appendSeparator(text, decimalSeparator);
      text.append(kept, 1);
    }
    return text + "E" + integerText(exponent - 1);
  }
  auto digitAt = [&](int index) {
    return index < static_cast<int>(kept.size()) ? kept[static_cast<std::size_t>(index)] : '0';
  };
  // Below 1, the integer part is a lone 0. Otherwise digitAt pads with zeros: exponent 3 with kept
  // "1" gives "100", and then digitAt(3) gives the decimal, producing "100.0".
  if (exponent <= 0) {
    text += '0';
  } else {
    for (int i = 0; i < exponent; ++i) text += digitAt(i);
  }
  appendSeparator(text, decimalSeparator);
  text += exponent < 0 ? '0' : digitAt(exponent);
  return text;
}

}  // namespace quennix
