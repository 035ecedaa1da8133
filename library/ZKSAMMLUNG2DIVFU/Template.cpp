#include "ZKSAMMLUNG2DIVFU/Template.h"

namespace zk {
namespace {

constexpr int kArgumentCount = 10;

// Pass n of the formatter: every "%n" of text, scanned left to right without overlaps, gives
// way to arg. The text of arg itself is not searched again in this pass. Pass 1 leaves "%1"
// alone where a "0" follows, because that is the tenth argument's placeholder.
std::string ReplaceOnePlaceholder(const std::string& text, int n, std::string_view arg) {
  const std::string placeholder = "%" + std::to_string(n);
  std::string out;
  out.reserve(text.size() + arg.size());
  std::size_t from = 0;
  std::size_t at = text.find(placeholder);
  while (at != std::string::npos) {
    const std::size_t after = at + placeholder.size();
    if (n == 1 && after < text.size() && text[after] == '0') {
      out.append(text, from, after - from);  // keep "%1" of "%10" for pass 10
    } else {
      out.append(text, from, at - from);
      out.append(arg);
    }
    from = after;
    at = text.find(placeholder, from);
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace

std::string ReplacePlaceholders(std::string_view tmpl, const std::vector<std::string>& args) {
  std::string text(tmpl);
  for (int n = 1; n <= kArgumentCount; ++n) {
    const auto index = static_cast<std::size_t>(n - 1);
    const std::string_view arg = index < args.size() ? std::string_view(args[index]) : "";
    text = ReplaceOnePlaceholder(text, n, arg);
  }
  return text;
}

std::string ExpandEscapes(std::string_view text) {
  // Escapes are ASCII; a backslash before a multi-byte UTF-8 character copies its lead byte,
  // and the continuation bytes follow as ordinary bytes, so the character stays whole.
  std::string out;
  out.reserve(text.size());
  bool afterBackslash = false;
  for (const char ch : text) {
    if (!afterBackslash) {
      if (ch == '\\') {
        afterBackslash = true;
      } else {
        out.push_back(ch);
      }
      continue;
    }
    afterBackslash = false;
    switch (ch) {
      case 'T':
      case 't':
        out.push_back('\t');
        break;
      case 'N':
      case 'n':
        out.push_back('\r');
        break;
      case 'L':
      case 'l':
        out.push_back('\n');
        break;
      case 'H':
      case 'h':
        out.push_back('"');
        break;
      default:
        out.push_back(ch);
        break;
    }
  }
  return out;  // a lone backslash at the end is dropped
}

std::string FormatTemplate(std::string_view tmpl, const std::vector<std::string>& args) {
  return ExpandEscapes(ReplacePlaceholders(tmpl, args));
}

}  // namespace zk
